// The input reader's frame: the cleaning of every line, the block
// headers and their extents, the rules on which blocks must or must not be
// present together, the per-site arrays and the fixed order of the block parsers.
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "data/helpers.h"
#include "data/input/job_mode.h"
#include "data/input/property_lines.h"
#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"
#include "data/text_lines.h"

namespace data {
namespace input {
namespace {

struct TagInfo {
  const char* search;  // looked for in the first seven characters of a line
  const char* name;    // the block's name in messages
  int* done;           // the header variable (nullptr for End)
};

// Tag numbers 1..23; index 0 is unused.
const TagInfo kTags[24] = {
    {"", "", nullptr},
    {"*spi", "Spin", &done_spin},
    {"*ion", "Ion", &done_ion},
    {"*orb", "Orbit", &done_orbit},
    {"*met", "MetalType", &done_metaltype},
    {"*gfa", "GFactor", &done_gfac},
    {"*exc", "Exchange", &done_exch},
    {"*ant", "Antisymmetric", &done_anti},
    {"*int", "Interaction", &done_inter},
    {"*soc", "SOCoupling", &done_soc},
    {"*ore", "OReduction", &done_ored},
    {"*cry", "CrystalField", &done_crys},
    {"*sus", "Sus", &done_sus},
    {"*mag", "Mag", &done_mag},
    {"*mce", "MCE", &done_mce},
    {"*epr", "EPR", &done_epr},
    {"*sur", "Survey", &done_survey},
    {"*fit", "Fit", &done_fit},
    {"*par", "Params", &done_params},
    {"*zee", "Zeeman", &done_zee},
    {"*hea", "HeatCapacity", &done_heat},
    {"*ten", "Tensor", &done_tensor},
    {"*shi", "Shift", &done_shift},
    {"*end", "End", nullptr},
};

// The block parsers in the order they run: a later block overrides what an
// earlier one set (Orbit after the Ion presets), and Params sees every model block.
struct Parser {
  int tag;
  void (*read)();
};
const Parser kParsers[] = {
    {kSpin, read_spin},
    {kIon, read_ion},
    {kOrbit, read_orbit},
    {kMetalType, read_metaltype},
    {kGFactor, read_gfactor},
    {kExchange, read_exchange},
    {kAntisymmetric, read_antisymmetric},
    {kInteraction, read_interaction},
    {kSOCoupling, read_soc},
    {kOReduction, read_ored},
    {kShift, read_shift},
    {kCrystalField, read_crystalfield},
    {kSus, read_sus},
    {kTensor, read_tensor},
    {kMag, read_mag},
    {kMCE, read_mce},
    {kEPR, read_epr},
    {kZeeman, read_zeeman},
    {kHeatCapacity, read_heat},
    {kSurvey, read_survey},
    {kFit, read_fit},
    {kParams, read_params},
};

// Every site adds at least a factor 2 to the dimension of the product basis,
// which must stay below 2147483646: more sites can never be computed.
constexpr int kMaxSites = 30;

// One line of the file as the blocks see it: leading blanks removed, lower case,
// TABs as blanks, single blanks, "* *" as "**" and at most four stars in a row.
// Returns false for a line that is dropped (blank or a comment).
bool clean_line(std::string_view raw, std::string& out) {
  std::size_t first = 0;
  while (first < raw.size() && raw[first] == ' ') ++first;  // a TAB is not skipped here
  if (first == raw.size()) return false;
  const char lead = raw[first];
  if (lead == '!' || lead == '#' || lead == '/') return false;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  out.clear();
  for (std::size_t i = first; i < raw.size(); ++i) {
    char c = raw[i];
    if (blank(c)) {
      if (!out.empty() && out.back() == ' ') continue;  // a run of blanks is one blank
      // A blank between two stars goes: "* *" becomes "**".
      std::size_t next = i + 1;
      while (next < raw.size() && blank(raw[next])) ++next;
      if (!out.empty() && out.back() == '*' && next < raw.size() && raw[next] == '*') continue;
      c = ' ';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '*' && out.size() >= 4 && out.compare(out.size() - 4, 4, "****") == 0) {
      continue;  // runs of five or more stars become four
    }
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return true;
}

// The tag whose header the line is, or 0 for a data line.
int header_tag(const std::string& line) {
  std::string_view head = std::string_view(line).substr(0, 7);
  while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  for (int t = 1; t <= 23; ++t)
    if (head.find(kTags[t].search) != std::string_view::npos) return t;
  return 0;
}

// A line that begins like a header, stars and then a letter, but names no
// block: most likely a misspelt header.
struct UnknownHeader {
  int line;          // index of the kept line
  std::string name;  // the name as written, after its stars
};

bool looks_like_header(const std::string& clean) {
  const std::size_t i = clean.find_first_not_of('*');
  return i > 0 && i != std::string::npos && clean[i] >= 'a' && clean[i] <= 'z';
}

// The block name of a header line in its own letter case: the word after the
// leading blanks and stars.
std::string written_name(std::string_view raw) {
  const std::size_t start = raw.find_first_not_of(" \t*");
  if (start == std::string_view::npos) return "";
  return std::string(raw.substr(start, raw.find_first_of(" \t", start) - start));
}

// The most an input file may hold: far beyond any model, and small enough that
// its lines always fit in memory.
constexpr std::size_t kMaxInputBytes = std::size_t{16} << 20;

// Reads the file into kept, cleaned lines and notes the lines that look like
// headers of no block.  False after a report.
bool read_kept_lines(const std::filesystem::path& path, std::vector<std::string>& kept,
                     std::vector<UnknownHeader>& unknown) {
  std::string clean;
  const TextLinesResult r = read_text_lines(path, kMaxInputBytes, [&](std::string_view line) {
    if (!clean_line(line, clean)) return true;
    kept.push_back(clean);
    if (looks_like_header(clean) && header_tag(clean) == 0)
      unknown.push_back({static_cast<int>(kept.size()), written_name(line)});
    return true;
  });
  switch (r.status) {
    case TextLinesResult::ok:
      return true;
    case TextLinesResult::not_regular:
      if (r.directory) break;
      fatal_lines({input_name() + " is not a regular file", check_input_hint()});
      return false;
    case TextLinesResult::line_too_long:
      fatal_lines({line_too_long_message(r.line, input_name()), check_input_hint()});
      return false;
    case TextLinesResult::too_large:
      fatal_lines({input_name() + " is larger than 16 MB", check_input_hint()});
      return false;
    case TextLinesResult::unreadable:
      break;
  }
  fatal_lines({input_name() + " could not be read"});
  return false;
}

// Finds the headers; false after a report.  Lines after the first End are ignored.
bool scan_headers(Lines& lines) {
  const int count = static_cast<int>(lines.kept.size());
  for (int k = 1; k <= count; ++k) {
    const int t = header_tag(lines.kept[static_cast<std::size_t>(k - 1)]);
    if (t == 0) continue;
    if (t == kEnd) {
      lines.block_line[kEnd] = k;
      return true;
    }
    if (lines.block_line[t] != 0) {
      error(std::string("More than one ****") + kTags[t].name + " block found!",
            check_input_hint());
      return false;
    }
    lines.block_line[t] = k;
    *kTags[t].done = k;
  }
  fatal_lines({"No ****End block found before end of file!", check_input_hint()});
  return false;
}

// A misspelt header would otherwise be a data line of the block before it and be
// reported as that block's error (or be skipped as the unread fifth line of an
// interaction group).  Lines before the first header belong to no block and are
// ignored, as before: for those a warning names the header.  Lines after ****End
// are not looked at.  False after a report.
bool known_headers_only(const Lines& lines, const std::vector<UnknownHeader>& unknown) {
  for (const UnknownHeader& u : unknown) {
    if (u.line > lines.block_line[kEnd]) break;
    int block = 0;  // the block whose data line this is
    for (int t = 1; t < kEnd; ++t) {
      if (lines.block_line[t] != 0 && lines.block_line[t] < u.line &&
          lines.block_line[t] > lines.block_line[block])
        block = t;
    }
    const std::string header = "Unknown block ****" + u.name;
    if (block == 0) {
      output_warning(header + " is ignored. " + check_input_hint());
      continue;
    }
    if (block == kInteraction && (u.line - lines.block_line[kInteraction]) % 5 == 0) continue;
    error(header, check_input_hint());
    return false;
  }
  return true;
}

// Blocks that must be present, and pairs that cannot be given together.
bool blocks_fit_together(const Lines& lines) {
  auto present = [&](int t) { return lines.block_line[t] != 0; };
  const char* message = nullptr;
  if (!present(kSpin) && !present(kIon))
    message = "****Spin or ****Ion block must be present!";
  else if (present(kSpin) && present(kIon))
    message = "****Spin and ****Ion blocks cannot coexist!";
  else if (present(kFit) && present(kSurvey))
    message = "****Fit and ****Survey blocks cannot coexist!";
  else if (present(kExchange) && present(kInteraction))
    message = "****Exchange and ****Interaction blocks cannot coexist!";
  else if (present(kAntisymmetric) && present(kInteraction))
    message = "****Antisymmetric and ****Interaction blocks cannot coexist!";
  if (message == nullptr) return true;
  error(message, check_input_hint());
  return false;
}

// Orders the tags by header line (absent tags first, End last) and marks blocks
// without data lines as absent.
bool order_blocks(Lines& lines) {
  double where[23];
  for (int t = 1; t <= 23; ++t) where[t - 1] = lines.block_line[t];
  re_order(23, where, &lines.block_order[1], "min");
  if (aborted()) return false;
  for (int i = 1; i <= 22; ++i) {
    const int t = lines.block_order[i];
    if (lines.block_line[lines.block_order[i + 1]] - lines.block_line[t] == 1)
      *kTags[t].done = 0;
  }
  return true;
}

// A data line that a TAB indents keeps one blank before its first item (only
// blanks are removed before a line is read), so that its items would not be
// where its block reads them: a keyword line would be no command, a comment no
// comment.  Such a line is refused, naming it; so is a line of TABs only,
// which is kept as an empty data line.  The lines a block does not read (the
// fifth line of an interaction group, the lines after the last separator of
// ****Fit and ****Survey) are passed over.  False after the report.
bool no_tab_indent(const Lines& lines) {
  for (int t = 1; t < kEnd; ++t) {
    if (*kTags[t].done == 0) continue;
    int last_read = lines.count(t);
    if (t == kFit || t == kSurvey) {
      while (last_read > 0 && lines.line(t, last_read).rfind("--", 0) != 0) --last_read;
    }
    for (int k = 1; k <= last_read; ++k) {
      if (t == kInteraction && k % 5 == 0) continue;
      const std::string& line = lines.line(t, k);
      if (!line.empty() && line[0] != ' ') continue;
      error(line.empty() ? std::string(kTabsOnlyTitle) : line,
            std::string(kTabIndentMessage) + " Check: ****" + kTags[t].name + " block");
      return false;
    }
  }
  return true;
}

// Reads the file up to the per-site arrays; false after a report.
bool read_frame(Lines& lines) {
  // Plain concatenation: a job name never replaces the working directory.
  const std::filesystem::path path = workdir + "/" + jobtitle + ".input";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    fatal_lines({input_name() + " not found"});
    return false;
  }
  std::vector<UnknownHeader> unknown;
  if (!read_kept_lines(path, lines.kept, unknown)) return false;
  if (!lines.kept.empty() && !scan_headers(lines)) return false;
  if (!known_headers_only(lines, unknown)) return false;
  if (!blocks_fit_together(lines)) return false;
  if (!order_blocks(lines)) return false;
  // An empty Spin or Ion block leaves no site to read.
  if (done_spin == 0 && done_ion == 0) {
    error("****Spin or ****Ion block must be present!", check_input_hint());
    return false;
  }
  if (done_inter != 0) use_interaction_matrix = 1;
  num_sites = done_spin != 0 ? lines.count(kSpin) : lines.count(kIon);
  if (num_sites > kMaxSites) {
    fatal_lines({"Dimensionality of problem exceeds hardware limit",
                 "You may require 64-bit integers"});
    return false;
  }
  if (!allocate_site_arrays()) {
    error("Not enough memory for the model of " + std::to_string(num_sites) + " sites",
          check_input_hint());
    return false;
  }
  return no_tab_indent(lines);
}

}  // namespace

bool allocate_site_arrays() {
  const int ns = num_sites;  // the site count
  bool ok = job.model.allocate(ns) && job.epr.allocate_site_arrays(ns) && twos.allocate(ns) &&
            twol.allocate(ns) && gfactor.allocate(3, ns) && jss.allocate(ns, ns, 3) &&
            dss.allocate(ns, ns, 3) && metaltype.allocate(ns) && do_rotate.allocate(ns) &&
            force_cubic.allocate(ns) && ln_j.allocate(ns) && d_not_b20.allocate(ns) &&
            jj_not_ss.allocate(ns, ns) && do_exrotate.allocate(ns, ns) && sf2.allocate(ns) &&
            sf4.allocate(ns) && sf6.allocate(ns) && epr_strain_gmat.allocate(3, 3, ns) &&
            epr_iso_g_strain.allocate(ns) && epr_iso_ex_strain.allocate(ns, ns) &&
            energy_shift.allocate(ns);
  if (!ok) return false;
  gfactor.fill(2.0);
  orbred.fill(1.0);
  sf2.fill(1.0);
  sf4.fill(1.0);
  sf6.fill(1.0);
  return true;
}

JobMode read_job_mode(std::string_view text) {
  JobMode job;
  job.end = text.size();  // no ****End line: the whole text
  bool in_params = false, params_found = false;
  std::string clean;
  for_each_text_line(text, [&](std::string_view line, std::size_t offset) {
    if (!clean_line(line, clean)) return true;
    const int tag = header_tag(clean);
    if (tag == kEnd) {
      job.end = offset + line.size();
      return false;
    }
    if (tag != 0) {
      // A second ****Params block is refused: its lines are not the job's.
      in_params = tag == kParams && !params_found;
      params_found = params_found || tag == kParams;
    } else if (in_params && begins(clean, "opmode")) {
      bool refused = false;
      opmode_words(clean, LineReport::quiet(&refused), job.mode, job.letters);
    }
    return true;
  });
  return job;
}

}  // namespace input

void smart_reading() {
  using namespace input;
  if (aborted()) return;
  // The settings start at their defaults: the job state was reset before the job.

  Lines lines;
  const bool ok = read_frame(lines);
  if (ok) {
    set_current(std::move(lines));
    for (const Parser& p : kParsers) {
      if (*kTags[p.tag].done == 0) continue;
      p.read();
      if (aborted()) break;
    }
  }
  set_current(Lines{});  // the line store lives only while the blocks are read
  if (ok && !aborted()) validate();
}

}  // namespace data
