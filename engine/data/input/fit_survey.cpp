// The ****Fit and ****Survey blocks of the input file.
//
// Both share one layout: a first line (the minimiser, or the survey target), then
// one group per parameter: a value line, code lines that tie the parameter to its
// targets in the model (a two-letter code and up to three indices), and a line
// beginning with "--" that closes the group.  A group must be closed: a parameter
// left open before ****End would otherwise never be fitted, and nothing would
// say so.  Each model value is set by one code line at most (the table of
// data/parameter_targets.h says which values a line sets), so that no parameter
// is silently undone by another.
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "data/input/model_lines.h"
#include "data/input/property_lines.h"
#include "data/input/reader.h"
#include "data/model_params.h"
#include "data/numread.h"
#include "data/parameter_targets.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {

namespace {

constexpr int kMaxParameters = 100;

// The tables of one block.
struct Block {
  bool fit;
  Tag tag;
  std::string_view name;  // "Fit" or "Survey"
  std::string hint;       // "Check: ****Fit block"
  int& nops;
  IArr<1>& n2;
  int& npops;
  Array<std::string, 2>& codes;
  IArr<3>& nums;

  std::string in_block(std::string_view text) const {
    return std::string(text) + " in the ****" + std::string(name) + " block";
  }
};

bool one_of(std::string_view code, std::initializer_list<std::string_view> set) {
  for (std::string_view c : set) {
    if (code == c) return true;
  }
  return false;
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool known_code(std::string_view c) {
  return code_index_count(c) > 0 || one_of(c, {"ti", "zj", "im", "dt", "da"});
}

bool exchange_code(std::string_view c) { return c == "ex" || c == "es"; }
bool matrix_code(std::string_view c) { return c == "in" || c == "is"; }

// Line 1 of the block: the minimiser's name or the survey target.
bool read_first_line(const Block& b, const std::string& line) {
  const LineItems items(line, false);
  // A survey target is judged by its first letter before anything else.
  if (!b.fit) {
    const std::string_view first = items.size() > 0 ? items[0].text : std::string_view();
    if (first.empty() || std::string_view("rsmhc").find(first[0]) == std::string_view::npos) {
      error("Invalid survey target", b.hint);
      return false;
    }
  }
  if (!items_ok(line, items, LineForm{"w", 0}, LineReport{b.hint})) return false;
  ItemReader f(items);
  std::string& word = b.fit ? fitmethod : surveytarget;
  std::string read = word;
  if (!f.word(read)) {
    read_failure(f.status(), line, b.hint);
    return false;
  }
  word = trimmed(read);
  if (b.fit) return true;
  // Blanks in the brackets of a target do not matter: "s(1, 3)" is s(1,3).
  if (surveytarget[0] != 'r') std::erase(surveytarget, ' ');
  SurveyTarget target;
  if (!parse_survey_target(surveytarget, target)) {
    const std::string letter(1, target.what);
    error(line, "A survey target of " + letter +
                    " takes two whole numbers in brackets, the index of a field and of a "
                    "temperature, as in " + letter + "(1,3). " + b.hint);
    return false;
  }
  return true;
}

// A line that begins with a code where a group's value line belongs.
bool code_line(const std::string& line) {
  const LineItems items(line, false);
  return items.size() > 0 && items[0].text.size() == 2 && known_code(items[0].text);
}

// Refuses a group whose first line, in the place of its value line, is a code
// line (the value line is missing or comes later).
bool begins_with_value_line(const Block& b, const std::string& first) {
  if (!code_line(first)) return true;
  error(first, "The code line " + first +
                   " comes before any value line: a parameter begins with its value line. " +
                   b.hint);
  return false;
}

// Counts the groups; targets[p] is the number of lines between the value line of
// group p and its separator.  A separator with no line of its own before it, a
// group that begins with a code line, and lines after the last separator (a
// parameter not closed) are refused.
bool count_groups(const Block& b, std::vector<int>& targets) {
  const Lines& lines = current();
  const int count = lines.count(b.tag);
  int used = 0;  // lines 2.. taken by the groups so far
  for (int k = 2; k <= count; ++k) {
    const std::string& line = lines.line(b.tag, k);
    if (!begins(line, "--")) continue;
    if (static_cast<int>(targets.size()) == kMaxParameters) {
      error(line, b.in_block("A maximum of 100 parameters is supported"));
      return false;
    }
    const int t = (k - 3) - used;
    if (t < 0) {
      error(line, "This -- line closes no parameter: a parameter is a value line, its code lines "
                  "and a -- line. " + b.hint);
      return false;
    }
    if (!begins_with_value_line(b, lines.line(b.tag, used + 2))) return false;
    targets.push_back(t);
    used += t + 2;
    if (b.fit && t == 0) {
      error(lines.line(b.tag, k - 1),
            "A variable with no parameters has been specified in the ****Fit block");
      return false;
    }
  }
  if (used + 1 < count) {
    const std::string& first = lines.line(b.tag, used + 2);
    if (!begins_with_value_line(b, first)) return false;
    error(first, "The parameter of the value line " + first + " has no closing -- line. " + b.hint);
    return false;
  }
  return true;
}

// The value line of parameter p: in a fit the start value alone, or low, start
// and high (a slash after low and start leaves the upper bound open); in a
// survey first, last and steps, all three before a slash.  A line without a
// number is a read failure.
bool read_value_line(const Block& b, int p, const std::string& line) {
  const bool fit = b.fit;
  const LineItems items(line, false);
  LineForm rule(fit ? "r" : "rri", 3);
  rule.takes = [fit](int count, bool slashed) {
    return count == 0 || count == 3 || (fit && count == 1) || (slashed && count < 3);
  };
  const std::string count_message =
      b.in_block(b.fit ? "A value line takes 1 or 3 numbers" : "A value line takes 3 numbers");
  rule.refuse_count = [&] { error(line, count_message); };
  LineNumbers numbers;
  if (!items_ok(line, items, rule, LineReport{b.hint}, &numbers)) return false;
  if (b.fit) {
    // The start value alone, or low and start with a slash (the upper bound
    // open), or low, start and high.
    double lo = infinity, init = 0.0, hi = infinity;
    const int st = numbers.count == 1 ? read_items(items, init) : read_items(items, lo, init, hi);
    if (st != 0) {
      read_failure(st, line, b.hint);
      return false;
    }
    fit_limits(p, 1) = lo;
    fit_init(p) = init;
    fit_limits(p, 2) = hi;
    // The minimiser starts there: outside the bounds the penalty would rule the
    // residual from the first evaluation on (and overflow a double far outside).
    if (numbers.count > 1 && (init < std::min(lo, hi) || init > std::max(lo, hi))) {
      error(line, b.in_block("A start value outside its bounds has been specified"));
      return false;
    }
    return true;
  }
  // A grid has no earlier value to keep.
  if (numbers.slashed && numbers.count < 3) {
    static constexpr std::string_view kLeftOut[] = {
        "the first value, the last and the number of steps",
        "the last value and the number of steps", "the number of steps"};
    refuse_left_out(line, kLeftOut[numbers.count],
                    "a value line takes the first value, the last and the number of steps; "
                    "write them before the slash",
                    b.hint);
    return false;
  }
  double first = 0.0, last = 0.0;
  int steps = 0;
  const int st = read_items(items, first, last, steps);
  if (st != 0) {
    read_failure(st, line, b.hint);
    return false;
  }
  sur_init(p) = first;
  sur_final(p) = last;
  sur_steps(p) = steps;
  if (steps <= 1) {
    error(line, "Range must be more than one in the ****Survey block");
    return false;
  }
  return true;
}

// The noun of an index with its article: "a site", "an order".
std::string with_article(std::string_view noun) {
  const bool vowel =
      !noun.empty() && std::string_view("aeiouAEIOU").find(noun[0]) != std::string_view::npos;
  return (vowel ? "an " : "a ") + std::string(noun);
}

// The refusal of an index outside the range of its component: "The item 10 is
// not a component of ex (1 to 9)."; the order of cf and cs names its rank.
std::string index_message(std::string_view item, std::string_view code, const IndexRange& range,
                          int rank) {
  std::string of = " of " + std::string(code);
  if (range.noun == "order" && (code == "cf" || code == "cs"))
    of += " of rank " + std::to_string(rank);
  return "The item " + std::string(item) + " is not " + with_article(range.noun) + of + " (" +
         range.text() + ").";
}

// Code line j of parameter p, which has t targets in all.
bool read_code_line(const Block& b, int p, int j, int t, const std::string& line) {
  // The code is the first two letters; its indices follow them.
  std::string code;
  const LineItems code_items(std::string_view(line).substr(0, 2), false);
  int st = read_items(code_items, code);
  if (st != 0) {
    read_failure(st, line, b.hint);
    return false;
  }
  code = trimmed(code);
  b.codes(p, j) = code;
  int idx[3] = {0, 0, 0};
  const int wanted = code_index_count(code);
  // A longer word that begins with no code's letters gets no code to write.
  if (!known_code(code) && !keyword_apart(line, 2, LineReport{b.hint}, Keyword::none)) return false;
  const std::optional<LineItems> found = keyword_items(line, 3, b.hint);
  if (!found) return false;
  const LineItems& items = *found;
  LineForm rule("i", wanted);
  rule.refuse_count = [&] {
    error(line, "The code " + code + " takes " +
                    (wanted == 0 ? std::string("no index")
                                 : std::to_string(wanted) + (wanted == 1 ? " index" : " indices")) +
                    ". " + b.hint);
  };
  // A code no target has takes whatever follows it (the fit refuses the code).
  if (!known_code(code)) rule.most = kMaxListValues;
  if (!items_ok(line, items, rule, LineReport{b.hint})) return false;
  // A code line has no earlier value to keep: a slash before its last index
  // leaves out which target the line names, and is refused with the first index
  // it leaves out.
  const int given = static_cast<int>(items.size());
  if (items.slashed() && given < wanted) {
    const int place = given + 1;
    refuse_left_out(line,
                    "index " + std::to_string(place) + " of " + code + ", " +
                        with_article(index_range(code, place, idx).noun),
                    "a code line takes all its indices; write " +
                        std::string(place < wanted ? "them" : "it") + " before the slash",
                    b.hint);
    return false;
  }
  ItemReader f(items);
  for (int i = 0; i < wanted; ++i) {
    if (!f.integer(idx[i])) {
      read_failure(f.status(), line, b.hint);
      return false;
    }
  }
  for (int i = 0; i < 3; ++i) b.nums(p, j, i + 1) = idx[i];

  // Every index within its range: a site or a frequency that exists, a
  // component, rank, order, axis or angle the code has.  Every index was read
  // from its own item (a line short of an index is refused above).
  for (int place = 1; place <= wanted; ++place) {
    const IndexRange range = index_range(code, place, idx);
    if (range.holds(idx[place - 1])) continue;
    if (range.kind == IndexRange::Kind::site) {
      error(line, b.in_block("A non-existent centre has been specified"));
    } else if (range.kind == IndexRange::Kind::frequency) {
      error(line, b.in_block("A non-existent frequency has been specified"));
    } else {
      error(line, index_message(items[static_cast<std::size_t>(place - 1)].text, code, range,
                                idx[1]) + " " + b.hint);
    }
    return false;
  }
  // The pair blocks hold no coupling of a site with itself: such a target would
  // change nothing.
  if (one_of(code, {"ex", "in", "re", "es", "is"}) && idx[0] == idx[1]) {
    error(line, b.in_block("A pair of a centre with itself has been specified"));
    return false;
  }
  // The orbital reduction scales the orbital moment: the ****OReduction block
  // refuses a site without one, on which the code would act on nothing.
  if (one_of(code, {"or", "os"}) && twol(idx[0]) == 0) {
    error(line, b.in_block("An orbital reduction of a site with L = 0 has been specified"));
    return false;
  }
  // So does a strain of the spin-orbit coupling, which ****SOCoupling takes only
  // for a site with L > 0.
  if (code == "ss" && twol(idx[0]) == 0) {
    error(line, b.in_block("A spin-orbit coupling strain of a site with L = 0 has been specified"));
    return false;
  }
  // So does a crystal field that MetalType 1 puts on L.
  if (one_of(code, {"cf", "cs"}) && metaltype(idx[0]) == 1 && twol(idx[0]) == 0) {
    error(line, b.in_block("A crystal field on L (MetalType 1) of a site with L = 0 has been "
                           "specified"));
    return false;
  }
  if (t > 1) {
    struct Untied { std::string_view code, what; };
    static constexpr Untied kUntied[] = {
        {"ti", "TIP"},        {"im", "Impurity fraction"}, {"vo", "Voigt parameter"},
        {"mo", "Mosaicity"}, {"dt", "Debye temperature"}, {"da", "Debye alpha"},
    };
    for (const Untied& u : kUntied) {
      if (code == u.code) {
        error(line, std::string(u.what) + " cannot be tied to any other parameters");
        return false;
      }
    }
  }
  return true;
}

// Exchange constants and interaction matrices cannot both be parameters, nor be
// fitted against the other kind of exchange block.
bool check_exchange_kinds(const Block& b) {
  bool any_exchange = false, any_matrix = false;
  for (int p = 1; p <= b.nops; ++p) {
    for (int j = 1; j <= b.n2(p); ++j) {
      const std::string& c = b.codes(p, j);
      if (exchange_code(c)) {
        any_exchange = true;
        if (use_interaction_matrix == 1) {
          error(b.fit ? "EX/ES codes are not compatible with" : "EX codes are not compatible with",
                "****Interaction block");
          return false;
        }
      } else if (matrix_code(c)) {
        any_matrix = true;
        if (done_exch != 0 || done_anti != 0) {
          error("IN/IS codes are not compatible with", "****Exchange or ****Antisymmetric block");
          return false;
        }
      }
    }
  }
  if (any_exchange && any_matrix) {
    error("EX/ES and IN/IS codes are not compatible", b.hint);
    return false;
  }
  // Fitted matrix elements need the exchange as full 3x3 matrices.
  if (any_matrix) use_interaction_matrix = 1;
  return true;
}

// The sign limits of the quantities whose codes store the absolute value of the
// parameter: a value on the wrong side would be computed as its absolute value but
// reported and recorded as given.  Empty when v keeps them, else the message of the
// block that sets the quantity, naming the limit, followed by the hint.
std::string sign_limit_broken(std::string_view code, double v, std::string_view hint) {
  const auto message = [&](std::string_view m, std::string_view stop = "") {
    return std::string(m) + std::string(stop) + " " + std::string(hint);
  };
  if (code == "lw" && epr_width_bad(v)) return message(kWidthRangeMessage);
  if (code == "vo" && v < 0.0) return message(kVoigtRangeMessage);
  if (code == "vo" && v > 1.0) return message(kVoigtAboveOneMessage);
  if (code == "mo" && mosaic_bad(v)) return message(kMosaicRangeMessage);
  if (code == "im" && impurity_fraction_bad(v)) return message(kImpurityFractionMessage, ".");
  return {};
}

// The magnitudes the model blocks accept for the quantity that a code sets: empty
// when v is accepted, else the block's message followed by the hint.
std::string beyond_limits(std::string_view code, double v, std::string_view hint) {
  const double a = std::fabs(v);
  if (one_of(code, {"ex", "es", "in", "is", "so", "ss", "cf", "cs", "zj"}) && !(a <= kMaxEnergy))
    return energy_bound_message(hint);
  if (one_of(code, {"gf", "gs"}) && !(a <= kMaxG)) return g_bound_message(hint);
  if (code == "lw" && epr_width_unphysical(a))
    return std::string(kWidthPhysicalMessage) + " " + std::string(hint);
  if (one_of(code, {"rc", "re"}) && !(a <= kMaxAngle))
    return "Rotation angles must lie between -360 and 360 degrees. " + std::string(hint);
  return {};
}

// A bound exactly 0 on a line width: the usual way of asking for positive widths.
// The width itself is never 0 (a start or grid value of 0 is refused), so the bound
// is taken as meaning that and is neither refused nor warned about.
bool positive_width_bound(std::string_view code, double bound) {
  return code == "lw" && bound == 0.0;
}

// The message of the first target of parameter p whose limit, as limit(code, v,
// hint) judges it, v breaks; empty when every target accepts v.  A bound that
// asks for positive widths (positive_width_bound) is passed over.
template <class Limit>
std::string first_broken(const Block& b, int p, double v, bool bound, Limit limit) {
  for (int j = 1; j <= b.n2(p); ++j) {
    const std::string& code = b.codes(p, j);
    if (bound && positive_width_bound(code, v)) continue;
    std::string message = limit(code, v, b.hint);
    if (!message.empty()) return message;
  }
  return {};
}

// The values parameter p can take, checked against the limits of its targets.  A
// start value of a fit or any grid value of a survey that breaks a sign limit or
// lies beyond a magnitude is refused with the value line as title.  A fit bound on
// the wrong side of a sign limit is refused as well, since the minimiser may go as
// far as the bound; a bound beyond a magnitude only gives a warning, as bounds far
// out are a common way of leaving a parameter free.
bool values_within_limits(const Block& b, int p, const std::string& value_line) {
  const auto refused = [&](double v) {
    std::string message = first_broken(b, p, v, false, sign_limit_broken);
    if (message.empty()) message = first_broken(b, p, v, false, beyond_limits);
    if (message.empty()) return false;
    error(value_line, message);
    return true;
  };
  if (!b.fit) {
    for (int k = 0; k < sur_steps(p); ++k)
      if (refused(survey_value(p, k))) return false;
    return true;
  }
  if (refused(fit_init(p))) return false;
  const auto given = [&](int side) { return fit_limits(p, side) != infinity; };
  for (int side = 1; side <= 2; ++side) {
    if (!given(side)) continue;
    const std::string message = first_broken(b, p, fit_limits(p, side), true, sign_limit_broken);
    if (message.empty()) continue;
    error(value_line, "A bound breaks this limit: " + message);
    return false;
  }
  for (int side = 1; side <= 2; ++side) {
    if (!given(side)) continue;
    const std::string message = first_broken(b, p, fit_limits(p, side), true, beyond_limits);
    if (message.empty()) continue;
    output_warning("Warning: a bound of parameter " + std::to_string(p) +
                   " lies beyond what the model accepts: " + value_line);
    output_text(message);
    return true;
  }
  return true;
}

// The indices of target j of parameter p.
std::array<int, 3> indices(const Block& b, int p, int j) {
  return {b.nums(p, j, 1), b.nums(p, j, 2), b.nums(p, j, 3)};
}

// A pair rotation turns the pair's coupling: on a pair that no block and no ex or
// in code couples it would turn nothing, as the exrotate line of ****Params.
bool rotated_pairs_coupled(const Block& b, const std::vector<const std::string*>& code_lines) {
  std::size_t k = 0;
  for (int p = 1; p <= b.nops; ++p) {
    for (int j = 1; j <= b.n2(p); ++j, ++k) {
      if (b.codes(p, j) != "re") continue;
      const int a = b.nums(p, j, 1), c = b.nums(p, j, 2);
      if (!rotated_pair_coupled(*code_lines[k], a, c)) return false;
    }
  }
  return true;
}

// The lattice term of the heat capacity, 234 (T/theta)^alpha, is there only
// with a Debye temperature: a debye line of ****HeatCapacity gives both values,
// and without one a dt code would fit theta under an exponent nobody wrote (0,
// which leaves theta without effect) and a da code an exponent of a term that
// is not there.  Each needs the other value from a debye line or from the other
// code (a line "debye 0 3" gives no term, but writes the exponent of dt).
bool lattice_term_given(const Block& b, const std::vector<const std::string*>& code_lines) {
  const bool theta_given = heat_lattice[0] != 0.0;
  const bool alpha_given = theta_given || heat_lattice[1] != 0.0;
  const std::string* line_of[2] = {nullptr, nullptr};  // the dt and the da line
  std::size_t k = 0;
  for (int p = 1; p <= b.nops; ++p) {
    for (int j = 1; j <= b.n2(p); ++j, ++k) {
      if (b.codes(p, j) == "dt") line_of[0] = code_lines[k];
      if (b.codes(p, j) == "da") line_of[1] = code_lines[k];
    }
  }
  const bool dt_alone = line_of[0] != nullptr && line_of[1] == nullptr && !alpha_given;
  const bool da_alone = line_of[1] != nullptr && line_of[0] == nullptr && !theta_given;
  if (!dt_alone && !da_alone) return true;
  if (dt_alone) {
    error(*line_of[0], "The code dt fits the Debye temperature of a lattice term whose exponent "
                       "no debye line gives: write a debye line in ****HeatCapacity, or fit the "
                       "exponent with da too. " + b.hint);
  } else {
    error(*line_of[1], "The code da fits the exponent of a lattice term that no debye line "
                       "gives: write a debye line in ****HeatCapacity, or fit the Debye "
                       "temperature with dt too. " + b.hint);
  }
  return false;
}

// Two code lines, of one parameter or of two, that set one model value are
// refused with both lines: the later would overwrite what the earlier set, so
// that one of them (and, across groups, its parameter) would do nothing.
bool one_line_per_value(const Block& b, const std::vector<const std::string*>& code_lines) {
  using Place = std::array<int, 5>;
  struct Written { TargetEntry entry; std::size_t line; };
  std::map<Place, Written> written;
  std::vector<TargetEntry> entries;
  std::size_t k = 0;
  for (int p = 1; p <= b.nops; ++p) {
    for (int j = 1; j <= b.n2(p); ++j, ++k) {
      const std::array<int, 3> idx = indices(b, p, j);
      // A code no target has writes nothing (the fit refuses it).
      if (!target_entries(b.codes(p, j), idx.data(), entries)) continue;
      for (const TargetEntry& e : entries) {
        const Place place = {static_cast<int>(e.what), e.index[0], e.index[1], e.index[2],
                             e.index[3]};
        const auto [at, first] = written.try_emplace(place, Written{e, k});
        if (first || !entries_clash(at->second.entry, e)) continue;
        fatal_lines({"Two code lines set one model value, " + entry_name(e) + ": keep one of them",
                     *code_lines[at->second.line], *code_lines[k], b.hint});
        return false;
      }
    }
  }
  return true;
}

void read_block(const Block& b) {
  if (aborted()) return;
  const Lines& lines = current();
  if (!read_first_line(b, lines.line(b.tag, 1))) return;

  std::vector<int> targets;
  if (!count_groups(b, targets)) return;
  const int np = static_cast<int>(targets.size());
  b.nops = np;
  int total = 0;
  for (int p = 1; p <= np; ++p) {
    const int t = targets[static_cast<std::size_t>(p - 1)];
    b.n2(p) = t;
    if (t > 0) total += t;
  }
  b.npops = total;

  if (b.fit) {
    if (fitmethod == "powell") {
      fit_init.allocate(np);
      fit_vec.allocate(np, np);
    } else if (fitmethod == "simplex") {
      fit_init.allocate(np);
      fit_yq.allocate(np + 1);
      fit_vec.allocate(np + 1, np);
    } else {
      error(fitmethod + " is not a valid fitting algorithm",
            "Please use Powell or Simplex in the ****Fit block");
      return;
    }
  }
  b.codes.allocate(np, total);
  b.nums.allocate(np, total, 3);
  if (b.fit) {
    fit_limits.allocate(np, 2);
    fit_limits.fill(infinity);
  } else {
    sur_init.allocate(np);
    sur_final.allocate(np);
    sur_steps.allocate(np);
  }

  int k = 2;
  std::vector<const std::string*> code_lines;  // of the targets, parameter by parameter
  double points = 1.0;  // of the survey grid so far
  for (int p = 1; p <= np; ++p) {
    const std::string& value_line = lines.line(b.tag, k++);
    if (!read_value_line(b, p, value_line)) return;
    if (!b.fit) {
      points *= sur_steps(p);
      if (points > kMaxSurveyPoints) {
        error(value_line, "A survey may have at most " + std::to_string(kMaxSurveyPoints) +
                              " points (the steps of all parameters multiplied). " + b.hint);
        return;
      }
    }
    const int t = targets[static_cast<std::size_t>(p - 1)];
    for (int j = 1; j <= t; ++j) {
      code_lines.push_back(&lines.line(b.tag, k));
      if (!read_code_line(b, p, j, t, lines.line(b.tag, k++))) return;
    }
    if (!values_within_limits(b, p, value_line)) return;
    ++k;  // the separator
  }
  if (!check_exchange_kinds(b)) return;
  if (!rotated_pairs_coupled(b, code_lines)) return;
  if (!lattice_term_given(b, code_lines)) return;
  one_line_per_value(b, code_lines);
}

}  // namespace

bool parse_survey_target(std::string_view text, SurveyTarget& t) {
  t = SurveyTarget{};
  t.what = text.empty() ? ' ' : text[0];
  if (t.what == 'r') return true;
  // Letters, then "(field,temperature)" and nothing after it.
  std::size_t open = 0;
  while (open < text.size() && text[open] >= 'a' && text[open] <= 'z') ++open;
  const std::size_t comma = text.find(',', open);
  const std::size_t close = text.find(')', open);
  if (open == 0 || open >= text.size() || text[open] != '(' || comma == std::string_view::npos ||
      close == std::string_view::npos || comma > close || close + 1 != text.size())
    return false;
  const LineItems field(text.substr(open + 1, comma - open - 1), false);
  const LineItems temp(text.substr(comma + 1, close - comma - 1), false);
  return field.size() == 1 && temp.size() == 1 && !field.slashed() && !temp.slashed() &&
         read_int(field[0].text, t.field) && read_int(temp[0].text, t.temp);
}

double survey_value(int p, long long k) {
  return (sur_final(p) - sur_init(p)) / (sur_steps(p) - 1) * static_cast<double>(k) + sur_init(p);
}

int code_index_count(std::string_view code) {
  const int none[3] = {0, 0, 0};
  int count = 0;
  while (count < 3 && index_range(code, count + 1, none).kind != IndexRange::Kind::none) ++count;
  return count;
}

bool rotated_pair_coupled(const std::string& line, int a, int b) {
  const auto in_table = [&](int nops, const IArr<1>& n2, const Array<std::string, 2>& codes,
                            const IArr<3>& nums) {
    for (int p = 1; p <= nops; ++p) {
      for (int t = 1; t <= n2(p); ++t) {
        if ((codes(p, t) == "ex" || codes(p, t) == "in") &&
            std::minmax(nums(p, t, 1), nums(p, t, 2)) == std::minmax(a, b))
          return true;
      }
    }
    return false;
  };
  if (pair_slot(a, b).coupled || in_table(fit_nops, fit_n2, fit_codes, fit_nums) ||
      in_table(sur_nops, sur_n2, sur_codes, sur_nums))
    return true;
  error(line, use_interaction_matrix == 1
                  ? "Rotating a pair without a coupling? Check: ****Interaction block"
                  : "Rotating a pair without a coupling? Check: ****Exchange and "
                    "****Antisymmetric blocks");
  return false;
}

void read_fit() {
  read_block(Block{true, kFit, "Fit", "Check: ****Fit block", fit_nops, fit_n2, fit_npops,
                   fit_codes, fit_nums});
}

void read_survey() {
  read_block(Block{false, kSurvey, "Survey", "Check: ****Survey block", sur_nops, sur_n2,
                   sur_npops, sur_codes, sur_nums});
}

}  // namespace data::input
