// Every line kind of the input, written with commas, extra blanks, doubled commas
// and letters glued to its numbers: each variant of a valid line either reads as
// its blank twin (the same model state, field by field) or is refused with a
// message that is true of the line.  And the lines that once read as something
// their writer never wrote.
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "data/input/items.h"
#include "data/numread.h"
#include "reader_fixture.h"

namespace {

using namespace reader_test;
using LineVariants = ReaderTest;

// ------------------------------------------------------------ the read state

void put(std::ostream& os, double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g ", v);
  os << buf;
}
void put(std::ostream& os, int v) { os << v << ' '; }
void put(std::ostream& os, const std::string& v) { os << '[' << v << "] "; }
template <class T, int R>
void put(std::ostream& os, const data::Array<T, R>& a) {
  os << '{' << (a.allocated() ? a.size() : -1) << ": ";
  for (const T& v : a) put(os, v);
  os << "} ";
}
void put(std::ostream& os, const data::Sweep& s) {
  put(os, s.low);
  put(os, s.high);
  put(os, s.points);
  put(os, s.scale);
  put(os, s.intlevel);
  put(os, s.intcover);
  for (double v : s.field_vec) put(os, v);
}

// Everything the input reader sets, as text.
std::string read_state() {
  using namespace data;
  std::ostringstream os;
  const auto all = [&os](const auto&... v) { (put(os, v), ...); };
  all(operationmode, operationmodeb, approx, maxcpu, noprint, high_prec, fullwf, singlextal,
      num_sites, twos, twol, metaltype, ln_j, gfactor, job.model.lamda, job.model.orbred,
      job.model.exmat, job.model.gmat, job.model.a2, job.model.a4, job.model.a6, sf2, sf4, sf6,
      nooef, do_rotate, force_cubic, d_not_b20, jss, dss, do_exrotate, jj_not_ss,
      use_interaction_matrix, energy_shift, ored_only_zeeman, static_field_magnitude,
      static_field_direction[0], static_field_direction[1], static_field_direction[2],
      given_multiplicities, num_mult, gtendegen, sus_tip, sus_zj, imps, impquant,
      heat_lattice[0], heat_lattice[1]);
  const EprInputs& e = job.epr;
  all(e.linewidth, e.voigt, e.mosaic, e.strain_lamda, e.strain_orbred, e.strain_exmat,
      e.strain_jss, e.strain_dss, e.strain_gfactor, e.strain_a2, e.strain_a4, e.strain_a6,
      e.cfp_rot, e.ex_rot, job.epr_type, job.epr_normalise, job.epr_parallel_mode,
      job.epr_do_subspace, job.epr_subdim, job.epr_iso_g_strain, job.epr_iso_ex_strain);
  all(job.sus_sweep, job.tensor_sweep, job.mag_sweep, job.mce_sweep, job.heat_sweep,
      job.epr_sweep, job.zee_sweep, sus_fields, tensor_fields, mag_temps, mce_fields,
      heat_fields, epr_freqs, epr_temps, job.sus_differential, job.sus_autoscale,
      job.mag_autoscale, job.mce_integration, job.mce_mass);
  all(fitmethod, fit_codes, fit_nums, fit_init, fit_limits, fitvigour, fittolerance, fitlimit,
      fit_max_iter, fit_uncertainties, residualtype, gdir, surveytarget, sur_codes, sur_nums,
      sur_init, sur_final, sur_steps, sur_save);
  return os.str();
}

// ------------------------------------------------------------ the line kinds

// A valid line of one kind in a job that places it: `head` (the keyword, or
// nothing on a line of values) and the items after it, blank-separated, go
// where the job has "@".
struct Kind {
  const char* job;
  const char* head;
  const char* items;
};

// What a line takes after its items: a keyword line of values takes words (a
// unit, not read); a line of words (opmode, residual, the letters of a field
// line), a line of values alone (the model, site and Fit and Survey lines) and
// a code line take nothing more.
bool takes_note(const Kind& k) {
  const std::string head = k.head;
  const bool code_line = std::string(k.job).find("@\n--") != std::string::npos;
  return !head.empty() && head != "opmode" && head != "residual" && head != "field" &&
         !code_line;
}

// Three sites, the second with an orbital moment; blocks follow.
const std::string kSites = "****Spin\n1\n1\n1\n****Orbit\n0\n2\n0\n";

const Kind kKinds[] = {
    // Keyword lines of the property blocks.
    {"****Sus\n@\n", "field powder", "4"},
    {"****Sus\n@\n", "field vector", "1 0.5 0.25"},
    {"****Sus\n@\n", "field angles", "54.7 45"},
    {"****Sus\n@\n", "field axial", "5"},
    {"****Sus\n@\n", "field", "zyx"},
    {"****Zeeman\n@\n", "field", "y"},
    {"****Sus\n@\n", "bsus", "0.1 1.5"},
    {"****Sus\n@\n", "tip", "0.0002"},
    {"****Sus\n@\n", "zj", "-0.1"},
    {"****Sus\n@\n", "sweep", "2 300 7"},
    {"****Sus\n@\n", "sweep", "2 300 7 log"},
    {"****Tensor\n@\n", "bsus", "0.01 1.5"},
    {"****Mag\n@\n", "tmag", "2 4.5"},
    {"****Mag\n@\n", "sweep", "0 7 20"},
    {"****MCE\n@\n", "bmce", "1.0 3.5"},
    {"****MCE\n@\n", "mass", "500.5"},
    {"****MCE\n@\n", "integrate", "10"},
    {"****HeatCapacity\n@\n", "bheat", "0.1 1.5"},
    {"****HeatCapacity\n@\n", "debye", "150 3"},
    {"****EPR\n@\n", "fepr", "9.5 34"},
    {"****EPR\nfepr 9.5 34\n@\n", "lw", "0.5 1"},
    {"****EPR\nfepr 9.5 34\n@\n", "lwz", "0 2"},
    {"****EPR\nfepr 9.5 34\n@\n", "type", "1 0"},
    {"****EPR\nfepr 9.5 34\n@\n", "voigt", "0.5 1"},
    {"****EPR\nfepr 9.5 34\n@\n", "mosaic", "1 2"},
    {"****EPR\nfepr 9.5\n@\n", "tepr", "4 10.5"},
    {"****EPR\nfepr 9.5\n@\n", "subspace", "4"},
    {"****EPR\nfepr 9.5\n@\n", "sweep", "0 1.6 100"},
    {"****Zeeman\n@\n", "sweep", "0 10 50 log"},
    {"****Zeeman\n@\n", "field vector", "0 1 1"},
    // The Params keywords.
    {"****Params\n@\n", "opmode", "sim sl"},
    {"****Params\n@\n", "residual", "hight"},
    {"****Params\n@\n", "fitvigour", "20.5"},
    {"****Params\n@\n", "fittolerance", "1e-8"},
    {"****Params\n@\n", "fititer", "100"},
    {"****Params\n@\n", "fitlimit", "5"},
    {"****Params\n@\n", "imp", "2 0.01"},
    {"****Params\n@\n", "zfs", "1 3"},
    {"****Params\n@\n", "cubic", "1 3"},
    {"****Params\n@\n", "jj", "1 2"},
    {"****Params\n@\n", "staticb", "0.5 90 30"},
    {"****Params\n@\n", "staticb", "0.5 1 0 1"},
    {"****Params\n@\n", "mults", "2 2 2"},
    {"****Params\n@\n", "maxcpu", "2"},
    {"****Params\n@\n", "rotate", "1 10 20.5 30"},
    {"****Exchange\n1 2 -5\n****Params\n@\n", "exrotate", "1 2 5 5.5 5"},
    // Lines of values: the sites and the model.
    {"****Shift\n@\n", "", "2 500.5"},
    {"****GFactor\n@\n", "", "1 2.1"},
    {"****GFactor\n@\n", "", "1 2.0 2.0 2.2(0.01)"},
    {"****SOCoupling\n@\n", "", "2 -170 1.5"},
    {"****SOCoupling\n@\n", "", "2 -1.705e+02"},
    {"****OReduction\n@\n", "", "2 0.9"},
    {"****CrystalField\n@\n", "", "1 2 0 -3.5"},
    {"****Exchange\n@\n", "", "1 2 -20.5"},
    {"****Exchange\n@\n", "", "1 2 -1 -2.5 -3"},
    {"****Antisymmetric\n@\n", "", "1 2 0.1 0.2 0.3"},
    {"****Interaction\n@\n1 0 0\n0 1 0\n0 0 1\n--\n", "", "1 2"},
    {"****Interaction\n1 2\n1 0 0\n@\n0 0 1\n--\n", "", "0.5 1 0"},
    // The Fit and Survey blocks: value lines and code lines.
    {"****Fit\nsimplex\n@\nex 1 2 4\n--\n", "", "-20 -5.5 0"},
    {"****Fit\nsimplex\n@\nex 1 2 4\n--\n", "", "-5.5"},
    {"****Fit\nsimplex\n-20 -5 0\n@\n--\n", "ex", "1 2 4"},
    {"****Fit\nsimplex\n1.9 2.0 2.1\n@\n--\n", "gf", "1 4"},
    {"****Survey\nr\n@\nex 1 2 4\n--\n", "", "-14 -6 17"},
    {"****EPR\nfepr 9.5\n****Survey\nr\n0.1 1 4\n@\n--\n", "lw", "1 4"},
    {"****EPR\nfepr 9.5\n****Survey\nr\n0.1 1 4\n@\n--\n", "vo", "1"},
};

std::vector<std::string> split(const std::string& items) {
  std::vector<std::string> out;
  std::istringstream is(items);
  for (std::string w; is >> w;) out.push_back(w);
  return out;
}

std::string join(const std::vector<std::string>& items, const std::vector<std::string>& gaps) {
  std::string s = items[0];
  for (std::size_t i = 1; i < items.size(); ++i) s += gaps[i - 1] + items[i];
  return s;
}

bool whole_digits(std::string s) {
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.erase(0, 1);
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}
bool leading_digit(const std::string& s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

enum class Expect {
  kTwin,             // reads as the blank twin
  kTwinOrDecimal,    // reads as the blank twin, or is refused as a decimal comma
  kEmpty,            // "A value is missing between two commas."
  kLeadingComma,     // "A value is missing before the first comma."
  kRule,             // refused, the rule one of `rules`
};

struct Variant {
  std::string line;
  Expect expect;
  std::vector<std::string> rules = {};  // the rule of the report begins with one of these
};

using data::input::not_a_number_message;
using data::input::one_more_message;

bool is_number_item(const std::string& s) {
  double v = 0.0;
  return data::read_real(s, v);
}

// The last word of a keyword ("powder" of "field powder").
std::string last_word(const std::string& head) { return head.substr(head.rfind(' ') + 1); }

// The variants of a line: its items with other separators, each number with a
// letter or a punctuation mark glued to it, signs, characters beyond ASCII,
// words between and after the numbers, a slash with a note and extra letters
// on the keyword.
std::vector<Variant> variants(const Kind& k) {
  const std::string head = k.head;
  const std::vector<std::string> items = split(k.items);
  const std::size_t gaps = items.size() - 1;
  const auto line = [&](const std::string& sep, const std::string& body) {
    return head.empty() ? body : head + sep + body;
  };
  const auto with_gap = [&](std::size_t g, const std::string& sep) {
    std::vector<std::string> seps(gaps, " ");
    seps[g] = sep;
    return join(items, seps);
  };
  const auto blanks = [&](const std::vector<std::string>& its) {
    return line(" ", join(its, std::vector<std::string>(its.size() - 1, " ")));
  };
  const std::string blank_body = join(items, std::vector<std::string>(gaps, " "));
  const bool numbers_first = is_number_item(items[0]);
  std::vector<Variant> out;
  // Separators around the keyword.
  if (!head.empty()) {
    out.push_back({line(",", blank_body), Expect::kTwin});
    out.push_back({line(" , ", blank_body), Expect::kTwin});
    out.push_back({line("  \t ", blank_body), Expect::kTwin});
    out.push_back({line(",,", blank_body), Expect::kEmpty});
  } else {
    out.push_back({"," + blank_body, Expect::kLeadingComma});
  }
  // Each gap between two items.
  for (std::size_t g = 0; g < gaps; ++g) {
    const bool decimal_shape = whole_digits(items[g]) && leading_digit(items[g + 1]);
    out.push_back({line(" ", with_gap(g, ",")),
                   decimal_shape ? Expect::kTwinOrDecimal : Expect::kTwin});
    out.push_back({line(" ", with_gap(g, ", ")), Expect::kTwin});
    out.push_back({line(" ", with_gap(g, " ,")), Expect::kTwin});
    out.push_back({line(" ", with_gap(g, " \t  ")), Expect::kTwin});
    out.push_back({line(" ", with_gap(g, ",,")), Expect::kEmpty});
    out.push_back({line(" ", with_gap(g, ", ,")), Expect::kEmpty});
  }
  // Every gap a comma: a group of three or more items holds no decimal comma.
  if (gaps >= 1) {
    const bool decimal_shape =
        gaps == 1 && whole_digits(items[0]) && leading_digit(items[1]);
    out.push_back({line(",", join(items, std::vector<std::string>(gaps, ","))),
                   decimal_shape ? Expect::kTwinOrDecimal : Expect::kTwin});
  }
  // A letter or a punctuation mark glued to each number, and a doubled sign.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!leading_digit(items[i]) && items[i][0] != '-') continue;
    if (items[i].find('(') != std::string::npos) continue;
    std::vector<std::string> glued = items;
    glued[i] += "t";
    out.push_back({blanks(glued), Expect::kRule,
                   {"The item " + glued[i] + " is a number run into letters: put a blank "
                                             "between a value and its unit."}});
    for (const char* mark : {";", "..5", ":", "="}) {
      glued[i] = items[i] + mark;
      out.push_back({blanks(glued), Expect::kRule, {not_a_number_message(glued[i])}});
    }
    // (A line of values that begins with "--" closes a Fit or Survey group.)
    if (head.empty() && i == 0) continue;
    glued[i] = "-" + (items[i][0] == '-' ? items[i] : "-" + items[i]);
    out.push_back({blanks(glued), Expect::kRule, {not_a_number_message(glued[i])}});
  }
  if (numbers_first) {
    // A lone sign, and a word, before the first number and between two.
    for (const char* lone : {"-", "+", "x"}) {
      std::vector<std::string> with = items;
      with.insert(with.begin(), lone);
      out.push_back({blanks(with), Expect::kRule, {not_a_number_message(lone)}});
      if (gaps == 0) continue;
      with = items;
      with.insert(with.begin() + 1, lone);
      out.push_back({blanks(with), Expect::kRule, {not_a_number_message(lone)}});
    }
    // A Unicode minus for the sign of a number.
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i][0] != '-') continue;
      std::vector<std::string> minus = items;
      minus[i] = "\u2212" + items[i].substr(1);
      out.push_back({blanks(minus), Expect::kRule,
                     {"The item " + minus[i] +
                      " holds the character U+2212 (minus sign), which only a quoted word may "
                      "hold."}});
    }
  }
  // Blanks that are no blanks: a no-break space, a form feed or a vertical tab
  // between two items, or between the keyword and the first.
  const struct {
    const char* text;
    const char* name;
  } strange[] = {{"\u00a0", "U+00A0 (no-break space)"},
                 {"\f", "U+000C (form feed)"},
                 {"\v", "U+000B (vertical tab)"}};
  for (const auto& c : strange) {
    const std::string rule_end = " holds the character " + std::string(c.name) +
                                 ", which only a quoted word may hold.";
    if (gaps >= 1)
      out.push_back({line(" ", with_gap(0, c.text)), Expect::kRule,
                     {"The item " + items[0] + c.text + items[1] + rule_end}});
    if (!head.empty())
      out.push_back({line(c.text, blank_body), Expect::kRule,
                     {"The item " + std::string(c.text) + items[0] + rule_end}});
  }
  // A full-width digit for a digit.
  if (numbers_first && items[0].find('1') != std::string::npos) {
    std::vector<std::string> wide = items;
    wide[0].replace(wide[0].find('1'), 1, "\uff11");
    out.push_back({blanks(wide), Expect::kRule,
                   {"The item " + wide[0] +
                    " holds the character U+FF11 (full-width digit), which only a quoted word "
                    "may hold."}});
  }
  // A word after the items: a note on a keyword line, else refused.
  {
    std::vector<std::string> with = items;
    with.push_back("abc");
    if (head == "sweep" && items.size() == 3)  // the place of the scale word
      out.push_back({blanks(with), Expect::kRule, {"Sweep scale must be lin or log."}});
    else if (takes_note(k))
      out.push_back({blanks(with), Expect::kTwin});
    else
      out.push_back({blanks(with), Expect::kRule,
                     {not_a_number_message("abc"), one_more_message("abc")}});
  }
  // A slash ends the line, whatever follows it.
  out.push_back({blanks(items) + " / a note, 5 (and more)", Expect::kTwin});
  out.push_back({blanks(items) + "/ 1 2 3", Expect::kTwin});
  // Extra letters on the keyword, where the values begin: the report says
  // which word to write, or, where the keyword's first value is a word (which
  // the letters may be), which the keyword is.
  if (!head.empty()) {
    const std::string word = last_word(head);
    const bool first_word = word == head;
    const bool word_value = head == "opmode" || head == "residual" || head == "field";
    out.push_back({head + "s " + blank_body, Expect::kRule,
                   {"The word " + word + "s is " +
                    (first_word ? "no keyword of this block" : "no word of this line") +
                    (word_value ? ": the keyword is " : ": write ") + word + "."}});
  }
  return out;
}

std::string fill(const char* job, const std::string& line) {
  std::string text = job;
  text.replace(text.find('@'), 1, line);
  return kSites + text + "****End\n";
}

// A line as the reader keeps it: lower case, runs of blanks and TABs one blank.
std::string cleaned(const std::string& line) {
  std::string shown;
  for (char c : line) {
    if (c == '\t') c = ' ';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == ' ' && !shown.empty() && shown.back() == ' ') continue;
    shown += c;
  }
  return shown;
}

// The hint line of the report: the line after the title.
bool report_says(const Log& log, const std::string& line, const std::string& rule) {
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i].find(line) != std::string::npos && log[i + 1].rfind(rule, 0) == 0) return true;
  }
  return false;
}

TEST_F(LineVariants, EveryVariantReadsAsItsBlankTwinOrIsRefusedTruly) {
  for (const Kind& k : kKinds) {
    const std::string twin_line =
        std::string(k.head) + (*k.head != '\0' ? " " : "") + k.items;
    SCOPED_TRACE(twin_line);
    ASSERT_TRUE(read(fill(k.job, twin_line))) << zan_test::text_log();
    const std::string twin = read_state();
    for (const Variant& v : variants(k)) {
      SCOPED_TRACE("variant: " + v.line);
      const bool ok = read(fill(k.job, v.line));
      const Log report = log();
      const std::string shown = cleaned(v.line);
      switch (v.expect) {
        case Expect::kTwin:
          ASSERT_TRUE(ok) << zan_test::text_log();
          EXPECT_EQ(read_state(), twin);
          break;
        case Expect::kTwinOrDecimal:
          if (ok)
            EXPECT_EQ(read_state(), twin);
          else
            EXPECT_TRUE(report_says(report, shown, std::string(data::input::kDecimalCommaMessage)))
                << zan_test::text_log();
          break;
        case Expect::kEmpty:
          EXPECT_FALSE(ok);
          EXPECT_TRUE(report_says(report, shown, std::string(data::input::kEmptyItemMessage)))
              << zan_test::text_log();
          break;
        case Expect::kLeadingComma:
          EXPECT_FALSE(ok);
          EXPECT_TRUE(report_says(report, shown, std::string(data::input::kLeadingCommaMessage)))
              << zan_test::text_log();
          break;
        case Expect::kRule: {
          EXPECT_FALSE(ok);
          bool said = false;
          for (const std::string& rule : v.rules) said = said || report_says(report, shown, rule);
          EXPECT_TRUE(said) << testing::PrintToString(v.rules) << "\n" << zan_test::text_log();
          break;
        }
      }
    }
  }
}

// Lines that once ended normally with values their writer never wrote, or were
// refused with a message that was not true of them.
TEST_F(LineVariants, LinesThatOnceReadAsSomethingElse) {
  const std::string kComma = std::string(data::input::kDecimalCommaMessage) + " ";
  const std::string kEmpty = std::string(data::input::kEmptyItemMessage) + " ";
  const auto glued = [](const std::string& item) {
    return "The item " + item +
           " is a number run into letters: put a blank between a value and its unit. ";
  };
  // Read as the blank line beside it.
  const struct {
    const char* job;  // "@" stands for the line
    const char* line;
    const char* twin;
  } same[] = {
      {"****Params\n@\n", "staticb,0.5,90,30", "staticb 0.5 90 30"},
      {"****Params\n@\n", "opmode,sim,sl", "opmode sim sl"},
      {"****Params\n@\n", "residual,hight", "residual hight"},
      {"****HeatCapacity\n@\n", "bheat,0.1,1.5", "bheat 0.1 1.5"},
      {"****MCE\n@\n", "bmce,1.0,3.5", "bmce 1.0 3.5"},
      {"****Tensor\n@\n", "bsus,0.01,1.5", "bsus 0.01 1.5"},
      {"****Sus\n@\n", "bsus,0.1", "bsus 0.1"},
      {"****EPR\n@\n", "fepr,9.5", "fepr 9.5"},
      {"****EPR\nfepr 9.5\n****Survey\nr\n0.1 1 4\n@\n--\n", "lw,1,4", "lw 1 4"},
      {"****EPR\nfepr 9.5\n****Survey\nr\n0 1 4\n@\n--\n", "vo,1", "vo 1"},
      {"****Fit\nsimplex\n1.9 2.0 2.1\n@\n--\n", "gf,1,4", "gf 1 4"},
      {"****MCE\n@\n", "field vector,1,0.5,0.25", "field vector 1 0.5 0.25"},
      {"****Mag\n@\n", "sweep,2,300,7", "sweep 2 300 7"},
      {"****CrystalField\n@\n", "1,2,0,-3.5", "1 2 0 -3.5"},
      {"****Survey\n@\n-14 -6 17\nex 1 2 4\n--\n", "m(3,2)", "'m(3,2)'"},
  };
  for (const auto& c : same) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(read(fill(c.job, c.twin))) << zan_test::text_log();
    const std::string twin = read_state();
    ASSERT_TRUE(read(fill(c.job, c.line))) << zan_test::text_log();
    EXPECT_EQ(read_state(), twin);
  }
  // Refused, with the line and the rule it breaks.
  const struct {
    const char* job;
    const char* line;
    std::string rule;
    const char* hint;
  } refused[] = {
      {"****HeatCapacity\n@\n", "bheat 0.1,,1.5", kEmpty, "HeatCapacity"},
      {"****Params\n@\n", "staticb 0,5, 90, 30", kComma, "Params"},
      {"****Params\n@\n", "staticb 0.5 ,90,5 ,30", kComma, "Params"},
      {"****Fit\nsimplex\n@\nex 1 2 4\n--\n", "-20.0, -4,5, /", kComma, "Fit"},
      {"****Fit\nsimplex\n@\nex 1 2 4\n--\n", "-20 -5,5", kComma, "Fit"},
      {"****Fit\nsimplex\n@\nex 1 2 4\n--\n", "0 1,5", kComma, "Fit"},
      {"****Mag\n@\n", "tmag 4,2", kComma, "Mag"},
      {"****EPR\n@\n", "fepr 9,5", kComma, "EPR"},
      {"****Sus\n@\n", "tip 0,0002x", glued("0,0002x"), "Sus"},
      {"****MCE\n@\n", "mass 500,5g", glued("500,5g"), "MCE"},
      {"****Params\n@\n", "imp 1 0,05x", glued("0,05x"), "Params"},
      {"****Params\n@\n", "staticb 0.5 0 1 1t", glued("1t"), "Params"},
      {"****Sus\n@\n", "bsus 0.1t", glued("0.1t"), "Sus"},
      {"****Mag\n@\n", "sweep 2 300 20log", glued("20log"), "Mag"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(read(fill(c.job, c.line)));
    EXPECT_EQ(log(), error_report(c.line, c.rule + "Check: ****" + c.hint + " block"));
  }
  // The model lines refuse a decimal comma in scientific notation too.
  EXPECT_FALSE(read(fill("****SOCoupling\n@\n", "2 -1,705e+02")));
  EXPECT_EQ(log(), count_report("SOC incorrectly specified!", "2 -1,705e+02",
                                kComma + "Check: ****SOCoupling block"));
  // Lines once refused with a message not true of them now read as written.
  ASSERT_TRUE(read(fill("****Mag\n@\n", "field vector,1,0.5,0.25"))) << zan_test::text_log();
  ASSERT_TRUE(read(fill("****Sus\n@\n", "bsus,0.1"))) << zan_test::text_log();
  EXPECT_EQ(data::sus_fields(1), 0.1);
  // A line of values that begins with a comma leaves its first value out.
  EXPECT_FALSE(read(fill("****GFactor\n@\n", ",1 2.1")));
  EXPECT_EQ(log(), count_report("G-factors incorrectly specified!", ",1 2.1",
                                std::string(data::input::kLeadingCommaMessage) +
                                    " Check: ****GFactor block"));
}

// Every item of a line is read in its place or refused, naming it: the lines
// that once ended normally with numbers nobody wrote, or took another form.
TEST_F(LineVariants, EveryItemIsReadInItsPlaceOrRefused) {
  const std::string kEpr2 = "****EPR\nfepr 9.5 34\n@\n";
  const std::string kSurvey = "****Survey\n@\n1.9 2.1 3\ngf 1 4\n--\n****Params\nopmode sur s\n";
  // Read as the line beside it.
  const struct {
    std::string job;  // "@" stands for the line
    const char* line;
    const char* twin;
  } same[] = {
      // A slash ends the line: the form is chosen from the items before it.
      {"****Exchange\n@\n", "1 2 -20.5 / J", "1 2 -20.5"},
      {"****GFactor\n@\n", "1 2.1 / Cu(II)", "1 2.1"},
      {"****Params\n@\n", "staticb 0.5 90 30 / note", "staticb 0.5 90 30"},
      {"****Params\n@\n", "mults 2 2 2 /", "mults 2 2 2"},
      {"****Fit\nsimplex\n@\nex 1 2 4\n--\n", "2.05 /", "2.05"},
      // A value in exponent notation with a strain.
      {"****Exchange\n@\n", "1 2 -2.05e1(0.5)", "1 2 -20.5(0.5)"},
      {"****GFactor\n@\n", "1 2.2E+00(0.01)", "1 2.2(0.01)"},
      // Blanks in the brackets of a survey target.
      {kSurvey, "s(1, 3)", "'s(1,3)'"},
      // The forms of a number, and words after the values of a keyword line.
      {"****Mag\n@\n", "tmag 1d3 +2 .5 5. 1.0E-03", "tmag 1000 2 0.5 5 0.001"},
      {"****MCE\n@\n", "mass 500 g/mol", "mass 500"},
      {"****Sus\n@\n", "bsus 0.1 1.5 T", "bsus 0.1 1.5"},
      {"****Params\n@\n", "single crystal", "single"},
  };
  for (const auto& c : same) {
    SCOPED_TRACE(c.line);
    ASSERT_TRUE(read(fill(c.job.c_str(), c.twin))) << zan_test::text_log();
    const std::string twin = read_state();
    ASSERT_TRUE(read(fill(c.job.c_str(), c.line))) << zan_test::text_log();
    EXPECT_EQ(read_state(), twin);
  }
  const auto nan = [](const char* item) { return not_a_number_message(item); };
  const auto character = [](const char* item, const char* name) {
    return "The item " + std::string(item) + " holds the character " + name +
           ", which only a quoted word may hold.";
  };
  const std::string tab = std::string(data::input::kTabIndentMessage);
  const std::string target =
      "A survey target of s takes two whole numbers in brackets, the index of a field and of a "
      "temperature, as in s(1,3).";
  // Refused, with the line, the rule and the block.
  const struct {
    std::string job;
    const char* line;
    std::string rule;
    const char* block;
  } refused[] = {
      {"****Sus\n@\n", "bsus abc", nan("abc"), "Sus"},
      {"****Sus\n@\n", "bsus 2.5.1", nan("2.5.1"), "Sus"},
      {"****Sus\n@\n", "bsus --0.5", nan("--0.5"), "Sus"},
      {"****Sus\n@\n", "bsus 0..5", nan("0..5"), "Sus"},
      {"****Sus\n@\n", "bsus = 0.1 1.5", nan("="), "Sus"},
      {"****Mag\n@\n", "tmag 2 four 10", nan("four"), "Mag"},
      {"****Mag\n@\n", "tmag K 2 4 10", nan("k"), "Mag"},
      {"****Mag\n@\n", "tmag 2; 4; 10", nan("2;"), "Mag"},
      {"****Mag\n@\n", "tmags 2 4 10",
       "The word tmags is no keyword of this block: write tmag.", "Mag"},
      {"****Sus\n@\n", "bsus 0.1\u00a01.5", character("0.1\u00a01.5", "U+00A0 (no-break space)"),
       "Sus"},
      {"****Sus\n@\n", "bsus 0.1\f1.5", character("0.1\f1.5", "U+000C (form feed)"), "Sus"},
      {"****Sus\n@\n", "bsus 0.1\v1.5", character("0.1\v1.5", "U+000B (vertical tab)"), "Sus"},
      {"****Params\n@\n", "staticb 0.5 1 0 \u22121", character("\u22121", "U+2212 (minus sign)"),
       "Params"},
      {"****EPR\n@\n", "fepr 9.5 \uff13\uff14",
       character("\uff13\uff14", "U+FF13 (full-width digit)"), "EPR"},
      {kEpr2, "lw 0.5 1;", nan("1;"), "EPR"},
      {"****Params\n@\n", "zfs 1 3;", nan("3;"), "Params"},
      {"****Fit\nsimplex\n@\nex 1 2 4\n--\n", "1.8 2.0\u00a02.3",
       character("2.0\u00a02.3", "U+00A0 (no-break space)"), "Fit"},
      {"****Params\n@\n", "opmode sim s l", one_more_message("l"), "Params"},
      {"****Exchange\n@\n", "1 2 -20.5(0.5)5",
       "The item -20.5(0.5)5 goes on after its bracket: a value is written as 2.0 or 2.0(0.05).",
       "Exchange"},
      {kSurvey, "s(1,3,5)", target, "Survey"},
      {"****Shift\n@\n", "2 500 cm-1", one_more_message("cm-1"), "Shift"},
      {"****MetalType\n@\n0\n0\n", "2 spin", one_more_message("spin"), "MetalType"},
      {"****Interaction\n@\n1 0 0\n0 1 0\n0 0 1\n--\n", "1 2 pair", one_more_message("pair"),
       "Interaction"},
      // A line that a TAB indents: a keyword line, a model line, a comment.
      {"****Sus\n@\n", "\tbsus 0.1", tab, "Sus"},
      {"****GFactor\n@\n", "\t1 2.1", tab, "GFactor"},
      {"****Sus\nbsus 0.1\n@\n", "\t! a note", tab, "Sus"},
      // Items of a line of a fixed count that are no numbers.
      {"****Sus\n@\n", "tip 0.0002\u00b0", character("0.0002\u00b0", "U+00B0 (degree sign)"), "Sus"},
      {"****Params\n@\n", "rotate 1 10\u00b0 20.5 30", character("10\u00b0", "U+00B0 (degree sign)"),
       "Params"},
      {"****Sus\n@\n", "tip '0.0002'", nan("'0.0002'"), "Sus"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(read(fill(c.job.c_str(), c.line)));
    EXPECT_TRUE(report_says(log(), cleaned(c.line),
                            c.rule + " Check: ****" + c.block + " block"))
        << zan_test::text_log();
  }
}

// ------------------------------------------------------------ a slash keeps

// A keyword line cut by a slash after k of its values.  Where the line keeps
// what the slash leaves out, it reads as the line with those values written
// out: the values of an earlier line of the keyword when one stands before it,
// else the defaults; a value that no earlier line and no default gives makes
// the cut line refused.
struct Cut {
  const char* job;       // "@" stands for the lines
  const char* head;      // the keyword
  const char* items;     // the values of a whole line
  const char* earlier;   // an earlier line's values (nullptr: the block takes no second line)
  // What gives each value a slash leaves out when no earlier line of the
  // keyword stands before it, one word per value (a field line: the form and
  // the values that give its default): its default as written; kNothing where
  // nothing gives it (a cut line that leaves it out is refused); kNoLine where
  // the default is the keyword's absence (a cut line that leaves it out is as
  // if it stood nowhere, whatever else it leaves out).  nullptr: nothing gives
  // any value.
  const char* defaults;
  // For each k, what the line cut after k values is: 'K' the line with the
  // kept values, 'L' the line of its first k values (a list, or a form its
  // count chooses), 'R' refused (a site or pair, or a form its count chooses).
  const char* cuts;
};

constexpr const char* kNothing = "-";
constexpr const char* kNoLine = "*";

const std::string kEprBlock = "****EPR\nfepr 9.5 34\n@\n";
const std::string kPairBlock = "****Exchange\n1 2 -5\n****Params\n@\n";

const Cut kCuts[] = {
    // The field line: the letters, and the values of each form.
    {"****Sus\n@\n", "field", "z", "x", "*", "K"},
    {"****Mag\n@\n", "field", "z", "x", "powder 3", "K"},
    {"****Zeeman\n@\n", "field", "x", "y", "z", "K"},
    {"****Mag\n@\n", "field powder", "4", "6", "3", "K"},
    {"****HeatCapacity\n@\n", "field powder", "4", "6", "3", "K"},
    {kEprBlock.c_str(), "field powder", "4", "8", "6", "K"},
    {"****Sus\n@\n", "field powder", "4", "6", nullptr, "K"},
    {"****MCE\n@\n", "field axial", "5", "7", nullptr, "K"},
    {"****Sus\n@\n", "field vector", "1 0.5 0.25", "0 1 2", nullptr, "KKK"},
    {"****Zeeman\n@\n", "field angles", "54.7 45", "10 20", nullptr, "KK"},
    // The sweep of every block.
    {"****Sus\n@\n", "sweep", "2 300 7 log", "5 50 30 lin", "1.8 300 250 lin", "KKKK"},
    {"****Tensor\n@\n", "sweep", "2 300 7 log", "5 50 30 lin", "0.01 300 250 lin", "KKKK"},
    {"****Mag\n@\n", "sweep", "1 7 20 log", "0 5 30 lin", "0 7 10 lin", "KKKK"},
    {"****MCE\n@\n", "sweep", "2 40 7 log", "5 50 30 lin", "1.8 50 250 lin", "KKKK"},
    {"****HeatCapacity\n@\n", "sweep", "1 30 7 lin", "2 10 30 log", "0.5 20 250 log", "KKKK"},
    {kEprBlock.c_str(), "sweep", "0.1 1 100 log", "0.2 0.6 30 lin", "0 1.6 250 lin", "KKKK"},
    {"****Zeeman\n@\n", "sweep", "1 10 50 log", "0 5 30 lin", "0 7 250 lin", "KKKK"},
    // Values of the property blocks.  Without a debye line there is no lattice
    // term: its exponent has no default.
    {"****Sus\n@\n", "tip", "0.0002", "0.0001", "0", "K"},
    {"****Sus\n@\n", "zj", "-0.1", "-0.3", "0", "K"},
    {"****MCE\n@\n", "mass", "500.5", "300", "2000", "K"},
    {"****MCE\n@\n", "integrate", "10", "20", "50", "K"},
    {"****HeatCapacity\n@\n", "debye", "150 3", "100 2", "* -", "KK"},
    {kEprBlock.c_str(), "subspace", "4", "6", nullptr, "K"},
    // Lists, and the lines that take one value or one per frequency.
    {"****Sus\n@\n", "bsus", "0.1 1.5", "0.2 0.3", nullptr, "LL"},
    {"****Tensor\n@\n", "bsus", "0.01 1.5", "0.2 0.3", nullptr, "LL"},
    {"****Mag\n@\n", "tmag", "2 4.5", "3 5", nullptr, "LL"},
    {"****MCE\n@\n", "bmce", "1.0 3.5", "2 4", nullptr, "LL"},
    {"****HeatCapacity\n@\n", "bheat", "0.1 1.5", "2 4", nullptr, "LL"},
    {"****EPR\n@\n", "fepr", "9.5 34", "1 2", nullptr, "LL"},
    {"****EPR\nfepr 9.5\n@\n", "tepr", "4 10.5", "2 3", nullptr, "LL"},
    {kEprBlock.c_str(), "lw", "0.5 1", "0.2 0.3", nullptr, "LL"},
    {kEprBlock.c_str(), "lwz", "0 2", "0.2 0.3", nullptr, "LL"},
    {kEprBlock.c_str(), "type", "1 0", "2 -1", nullptr, "LL"},
    {kEprBlock.c_str(), "voigt", "0.5 1", "0.2 0.3", nullptr, "LL"},
    {kEprBlock.c_str(), "mosaic", "1 2", "3 4", nullptr, "LL"},
    {"****Params\n@\n", "zfs", "1 3", "2", nullptr, "LL"},
    {"****Params\n@\n", "cubic", "1 3", "2", nullptr, "LL"},
    // The Params keywords.  Without an imp line there is no impurity (a fraction
    // of 0 is what no impurity means); the static field points along z unless a
    // staticb line turns it.
    {"****Params\n@\n", "opmode", "sim sl", "cou s", "sim l", "KK"},
    {"****Params\n@\n", "residual", "hight", "lowb", "''", "K"},
    {"****Params\n@\n", "gdir", "xy", "z", "xyz", "K"},
    {"****Params\n@\n", "fitvigour", "20.5", "30", "10", "K"},
    {"****Params\n@\n", "fittolerance", "1e-8", "1e-6", "*", "K"},
    {"****Params\n@\n", "fititer", "100", "50", "2147483646", "K"},
    {"****Params\n@\n", "fitlimit", "5", "3", "12", "K"},
    {"****Params\n@\n", "maxcpu", "2", "3", "*", "K"},
    {"****Params\n@\n", "imp", "2 0.01", "4 0.02", "* 0", "KK"},
    {"****Params\n@\n", "jj", "1 2", "2 3", nullptr, "RR"},
    {"****Params\n@\n", "staticb", "0.5 90 30", "1 90 0", "* 0 0", "KKR"},
    {"****Params\n@\n", "staticb", "0.5 1 0 1", "2 0 1 0", "* 0 0 1", "KKRL"},
    {"****Params\n@\n", "mults", "2 2 2", "3 1 2 1", "* - -", "KRR"},
    {"****Params\n@\n", "rotate", "1 10 20.5 30", "1 40 50 60", "- 0 0 0", "RKKK"},
    {kPairBlock.c_str(), "exrotate", "1 2 5 5.5 5", nullptr, "- - 0 0 0", "RRKKK"},
};

// The line "head v1 v2 ..." of the given values.
std::string keyword_line(const std::string& head, const std::vector<std::string>& values) {
  std::string s = head;
  for (const std::string& v : values) s += " " + v;
  return s;
}

// What the reader made of a job: the state it read, or its report.
struct Outcome {
  bool ok = false;
  std::string state;
  Log report;
};

TEST_F(LineVariants, ASlashKeepsWhatItLeavesOutOrIsRefused) {
  const auto outcome = [&](const char* job, const std::string& lines) {
    Outcome o;
    o.ok = read(fill(job, lines));
    if (o.ok)
      o.state = read_state();
    else
      o.report = log();
    return o;
  };
  for (const Cut& c : kCuts) {
    const std::vector<std::string> items = split(c.items);
    ASSERT_EQ(std::string(c.cuts).size(), items.size()) << c.head;
    for (const bool after_earlier : {false, true}) {
      if (after_earlier && c.earlier == nullptr) continue;
      const std::string before =
          after_earlier ? keyword_line(c.head, split(c.earlier)) + "\n" : std::string();
      // What gives the values the slash leaves out: the earlier line, or else
      // the defaults (nothing, where none is listed).
      std::vector<std::string> kept(items.size(), kNothing);
      if (after_earlier)
        kept = split(c.earlier);
      else if (c.defaults != nullptr)
        kept = split(c.defaults);
      for (std::size_t k = 0; k < items.size(); ++k) {
        const std::vector<std::string> given(items.begin(),
                                             items.begin() + static_cast<std::ptrdiff_t>(k));
        const std::string cut = keyword_line(c.head, given) + " /";
        SCOPED_TRACE(before + cut);
        const char kind = c.cuts[k];
        if (kind == 'K') {
          ASSERT_GT(kept.size(), k);
        }
        const std::vector<std::string> rest(
            kept.begin() + static_cast<std::ptrdiff_t>(std::min(k, kept.size())), kept.end());
        const bool no_line = kind == 'K' && rest.front() == kNoLine;
        const bool nothing_kept =
            kind == 'K' && !no_line && std::find(rest.begin(), rest.end(), kNothing) != rest.end();
        if (kind == 'R' || nothing_kept) {
          EXPECT_FALSE(read(fill(c.job, before + cut)));
          EXPECT_TRUE(report_says(log(), cut, "The slash leaves out")) << zan_test::text_log();
          if (nothing_kept) {
            const std::string said = ", which no earlier " + std::string(c.head) +
                                     " line of the block or its default gives: write it before "
                                     "the slash.";
            EXPECT_NE(zan_test::text_log().find(said), std::string::npos) << zan_test::text_log();
          }
          continue;
        }
        // The line with what it keeps written out (no line at all for kNoLine).
        std::string twin;
        if (kind == 'L') {
          twin = keyword_line(c.head, given);
        } else if (!no_line) {
          std::vector<std::string> whole = given;
          whole.insert(whole.end(), rest.begin(), rest.end());
          twin = keyword_line(c.head, whole);
        }
        SCOPED_TRACE("as " + (twin.empty() ? std::string("no line") : twin));
        const Outcome expected = outcome(c.job, before + twin);
        // What a line keeps makes a line the block takes.
        if (kind == 'K') {
          ASSERT_TRUE(expected.ok) << zan_test::text_log();
        }
        Outcome got = outcome(c.job, before + cut);
        // A refusal names the line as written.
        for (std::string& l : got.report)
          if (l == cut) l = twin;
        EXPECT_EQ(got.ok, expected.ok) << zan_test::text_log();
        EXPECT_EQ(got.state, expected.state);
        EXPECT_EQ(got.report, expected.report);
        // The defaults are what the reader leaves when the keyword is absent.
        if (kind == 'K' && !after_earlier && k == 0 && !no_line) {
          EXPECT_EQ(expected.state, outcome(c.job, "").state);
        }
      }
    }
  }
}

}  // namespace
