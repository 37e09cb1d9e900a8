// The ****Fit and ****Survey blocks of the input file.
//
// Both share one layout: a first line (the minimiser, or the survey target), then
// one group per parameter: a value line, code lines that tie the parameter to its
// targets in the model (a two-letter code and up to three indices), and a line
// beginning with "--" that closes the group.  Lines after the last separator are
// ignored.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "data/input/model_lines.h"
#include "data/input/property_lines.h"
#include "data/input/reader.h"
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

bool exchange_code(std::string_view c) { return c == "ex" || c == "es"; }
bool matrix_code(std::string_view c) { return c == "in" || c == "is"; }

// Line 1 of the block: the minimiser's name or the survey target.
bool read_first_line(const Block& b, const std::string& line) {
  FreeFormat f(line);
  if (b.fit) {
    std::string word = fitmethod;
    if (!f.word(word)) {
      read_failure(f.status(), line, b.hint);
      return false;
    }
    fitmethod = trimmed(word);
    return true;
  }
  std::string word = surveytarget;
  f.word(word);
  if (f.ok()) surveytarget = trimmed(word);
  const char first = surveytarget.empty() ? ' ' : surveytarget[0];
  if (std::string_view("rsmhc").find(first) == std::string_view::npos) {
    error("Invalid survey target", b.hint);
    return false;
  }
  if (!f.ok()) {
    read_failure(f.status(), line, b.hint);
    return false;
  }
  return true;
}

// Counts the groups; targets[p] is the number of lines between the value line of
// group p and its separator (-1 when the separator follows the previous one).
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
    targets.push_back(t);
    used += t + 2;
    if (b.fit && t <= 0) {
      error(lines.line(b.tag, k - 1),
            "A variable with no parameters has been specified in the ****Fit block");
      return false;
    }
  }
  return true;
}

// The value line of parameter p.
bool read_value_line(const Block& b, int p, const std::string& line) {
  if (b.fit) {
    double lo = infinity, init = 0.0, hi = infinity;  // a slash leaves the rest unread
    const int st = read_items(line, lo, init, hi);
    if (st == 0) {
      fit_limits(p, 1) = lo;
      fit_init(p) = init;
      fit_limits(p, 2) = hi;
      // The minimiser starts there: outside the bounds the penalty would rule the
      // residual from the first evaluation on (and overflow a double far outside).
      if (init < std::min(lo, hi) || init > std::max(lo, hi)) {
        error(line, b.in_block("A start value outside its bounds has been specified"));
        return false;
      }
      return true;
    }
    if (st == kNotFiniteStatus) {
      read_failure(st, line, b.hint);
      return false;
    }
    if (!read_values(line, 1, b.hint, init)) return false;
    fit_init(p) = init;
    fit_limits(p, 1) = infinity;
    fit_limits(p, 2) = infinity;
    return true;
  }
  double first = 0.0, last = 0.0;
  int steps = 0;
  if (!read_values(line, 1, b.hint, first, last, steps)) return false;
  sur_init(p) = first;
  sur_final(p) = last;
  sur_steps(p) = steps;
  if (steps <= 1) {
    error(line, "Range must be more than one in the ****Survey block");
    return false;
  }
  return true;
}

// Code line j of parameter p, which has t targets in all.
bool read_code_line(const Block& b, int p, int j, int t, const std::string& line) {
  std::string code;
  int st = read_items(std::string_view(line).substr(0, 2), code);
  if (st != 0) {
    read_failure(st, line, b.hint);
    return false;
  }
  code = trimmed(code);
  b.codes(p, j) = code;
  int idx[3] = {0, 0, 0};
  const int wanted = code_index_count(code);
  if (wanted > 0) {
    FreeFormat f(from_col(line, 3));
    for (int i = 0; i < wanted; ++i) {
      if (!f.integer(idx[i])) {
        read_failure(f.status(), line, b.hint);
        return false;
      }
    }
  }
  for (int i = 0; i < 3; ++i) b.nums(p, j, i + 1) = idx[i];

  const auto on_site = [](int s) { return s >= 1 && s <= num_sites; };
  if (one_of(code, {"ex", "in", "so", "gf", "cf", "rc", "re", "or", "es", "is", "ss", "gs",
                    "cs", "os"}) &&
      !on_site(idx[0])) {
    error(line, b.in_block("A non-existent centre has been specified"));
    return false;
  }
  if (one_of(code, {"ex", "in", "re", "es", "is"}) && !on_site(idx[1])) {
    error(line, b.in_block("A non-existent centre has been specified"));
    return false;
  }
  // The pair blocks hold no coupling of a site with itself: such a target would
  // change nothing.
  if (one_of(code, {"ex", "in", "re", "es", "is"}) && idx[0] == idx[1]) {
    error(line, b.in_block("A pair of a centre with itself has been specified"));
    return false;
  }
  if (one_of(code, {"lw", "vo", "mo"}) && (idx[0] < 0 || idx[0] > epr_numf)) {
    error(line, b.in_block("A non-existent frequency has been specified"));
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

// What the model blocks accept for the quantity that a code sets, judged on the
// value the code stores (the absolute value for LW and VO): empty when v is
// accepted, else the block's message followed by the hint.
std::string beyond_limits(std::string_view code, double v, std::string_view hint) {
  const double a = std::fabs(v);
  if (one_of(code, {"ex", "es", "in", "is", "so", "ss", "cf", "cs", "zj"}) && !(a <= kMaxEnergy))
    return energy_bound_message(hint);
  if (one_of(code, {"gf", "gs"}) && !(a <= kMaxG)) return g_bound_message(hint);
  const auto epr_message = [&](std::string_view m) {
    return std::string(m) + " " + std::string(hint);
  };
  if (code == "lw" && epr_width_bad(a)) return epr_message(kWidthRangeMessage);
  if (code == "lw" && epr_width_unphysical(a)) return epr_message(kWidthPhysicalMessage);
  if (code == "vo" && voigt_bad(a)) return epr_message(kVoigtRangeMessage);
  if (one_of(code, {"rc", "re"}) && !(a <= kMaxAngle))
    return "Rotation angles must lie between -360 and 360 degrees. " + std::string(hint);
  return {};
}

// The values parameter p can take, checked against the limits of its targets: a
// start value of a fit or any grid value of a survey beyond them is refused with
// the value line as title; a fit bound beyond them only gives a warning, as bounds
// far out are a common way of leaving a parameter free.
bool values_within_limits(const Block& b, int p, const std::string& value_line) {
  const auto refused = [&](double v) {
    for (int j = 1; j <= b.n2(p); ++j) {
      const std::string message = beyond_limits(b.codes(p, j), v, b.hint);
      if (message.empty()) continue;
      error(value_line, message);
      return true;
    }
    return false;
  };
  if (!b.fit) {
    for (int k = 0; k < sur_steps(p); ++k)
      if (refused(survey_value(p, k))) return false;
    return true;
  }
  if (refused(fit_init(p))) return false;
  for (int side = 1; side <= 2; ++side) {
    const double bound = fit_limits(p, side);
    if (bound == infinity) continue;
    for (int j = 1; j <= b.n2(p); ++j) {
      const std::string message = beyond_limits(b.codes(p, j), bound, b.hint);
      if (message.empty()) continue;
      output_warning("Warning: a bound of parameter " + std::to_string(p) +
                     " lies beyond what the model accepts: " + value_line);
      output_text(message);
      return true;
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
      if (!read_code_line(b, p, j, t, lines.line(b.tag, k++))) return;
    }
    if (!values_within_limits(b, p, value_line)) return;
    ++k;  // the separator
  }
  check_exchange_kinds(b);
}

}  // namespace

double survey_value(int p, long long k) {
  return (sur_final(p) - sur_init(p)) / (sur_steps(p) - 1) * static_cast<double>(k) + sur_init(p);
}

int code_index_count(std::string_view code) {
  if (one_of(code, {"ex", "in", "cf", "re", "es", "is", "cs"})) return 3;
  if (one_of(code, {"so", "gf", "rc", "lw", "ss", "gs"})) return 2;
  if (one_of(code, {"or", "vo", "mo", "os"})) return 1;
  return 0;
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
