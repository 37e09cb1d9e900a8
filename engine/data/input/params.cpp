// The ****Params block of the input file: the job's options, one keyword per line.
// Values are range-checked here; what each option does belongs to its readers.
#include <climits>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/constants.h"
#include "data/input/model_lines.h"
#include "data/input/property_lines.h"
#include "data/input/reader.h"
#include "data/model_params.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {

namespace {

constexpr std::string_view kHint = "Check: ****Params block";

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A keyword that must stand alone as a word.
bool whole_word(const std::string& line, std::string_view keyword) {
  return begins(line, keyword) && (line.size() == keyword.size() || line[keyword.size()] == ' ');
}

// Reads the items after the keyword; a failed read is reported.
template <class... T>
bool values(const std::string& line, std::string_view keyword, T&... v) {
  return read_values(line, keyword.size() + 1, kHint, v...);
}

// One value after the keyword, refused with message when bad(value) holds.
template <class T, class Bad>
bool checked(const std::string& line, std::string_view keyword, T& value, Bad bad,
             std::string_view message) {
  if (!values(line, keyword, value)) return false;
  if (bad(value)) {
    error(message, kHint);
    return false;
  }
  return true;
}

bool site_exists(int s) { return s >= 1 && s <= num_sites; }
bool pair_exists(int a, int b) { return site_exists(a) && site_exists(b) && a != b; }

// The residual weighting words and their codes.
void set_residual_type(const std::string& word) {
  struct Entry { std::string_view word; int code; };
  static constexpr Entry kTable[] = {
      {"", 0},           {"lowt", 1},        {"hight", 2},        {"lowb", 3},
      {"highb", 4},      {"lowt/lowb", 13},  {"lowb/lowt", 13},   {"lowt/highb", 14},
      {"highb/lowt", 14}, {"hight/lowb", 23}, {"lowb/hight", 23},  {"hight/highb", 24},
      {"highb/hight", 24}, {"lowe", 6},       {"highe", 7},        {"gfix", 5},
  };
  const std::string w = trimmed(word);
  for (const Entry& e : kTable) {
    if (w == e.word) {
      residualtype = e.code;
      return;
    }
  }
  // The weighting stays as it was; stored inputs with such a word ran that way,
  // so the run goes on, but the log says which word was not understood.
  output_warning("Unknown residual weighting " + w + " is ignored. " + std::string(kHint));
}

// Euler angles of a rotation, in degrees: beyond a full turn they mean nothing
// more, and huge ones lose every digit of the angle (and end in NaN).
bool angles_ok(double alpha, double beta_angle, double gamma) {
  for (double a : {alpha, beta_angle, gamma}) {
    if (std::fabs(a) > kMaxAngle) {
      error("Rotation angles must lie between -360 and 360 degrees", kHint);
      return false;
    }
  }
  return true;
}

// A code of the ****Fit or ****Survey block that sets a coupling of sites a and b,
// named in either order: a pair rotation acts on what it sets.
bool coded_coupling(int a, int b) {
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
  return in_table(fit_nops, fit_n2, fit_codes, fit_nums) ||
         in_table(sur_nops, sur_n2, sur_codes, sur_nums);
}

// zfs and cubic: the leading integers of the line (at most 100), each a site.
void mark_sites(const std::string& line, std::string_view keyword, IArr<1>& flags,
                std::string_view message) {
  std::vector<int> sites;
  if (!read_list_values(line, keyword.size() + 1, kHint, sites)) return;
  for (int s : sites) {
    if (!site_exists(s)) {
      error(message, kHint);
      return;
    }
    flags(s) = 1;
  }
}

// staticb B x y z (direction normalised) or staticb B theta phi (degrees): the
// numbers before a note or a slash choose the form, four the vector form.  A
// slash leaves the values after it at 0.
void read_static_field(const std::string& line) {
  const std::optional<LineItems> found = keyword_items(line, 8, kHint);
  if (!found) return;
  const LineItems& items = *found;
  LineForm rule("r", 4);
  rule.least = 3;
  rule.note_after = true;
  LineNumbers numbers;
  if (!items_ok(line, items, rule, LineReport{kHint}, &numbers)) return;
  double b = 0.0, x = 0.0, y = 0.0, z = 0.0;
  const bool vector_form = numbers.count == 4;
  const int st4 = vector_form ? read_items(items, b, x, y, z) : -1;
  if (st4 == 0) {
    if (x == 0.0 && y == 0.0 && z == 0.0) {
      error("Static field direction must not be zero", kHint);
      return;
    }
    double len = std::sqrt(x * x + y * y + z * z);
    if (!std::isfinite(len)) {
      // Components beyond 1e154: the direction of the vector scaled down.
      const double m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
      x /= m;
      y /= m;
      z /= m;
      len = std::sqrt(x * x + y * y + z * z);
    }
    if (std::fabs(b) > kMaxField) {
      error(line, field_bound_message(kHint));
      return;
    }
    static_field_magnitude = b;
    static_field_direction[0] = x / len;
    static_field_direction[1] = y / len;
    static_field_direction[2] = z / len;
    return;
  }
  double theta = 0.0, phi = 0.0;
  const int st = read_items(items, b, theta, phi);
  if (st != 0) {
    read_failure(st, line, kHint);
    return;
  }
  if (std::fabs(b) > kMaxField) {
    error(line, field_bound_message(kHint));
    return;
  }
  const double t = theta * kPi / 180.0;
  const double p = phi * kPi / 180.0;
  static_field_magnitude = b;
  static_field_direction[0] = std::sin(t) * std::cos(p);
  static_field_direction[1] = std::sin(t) * std::sin(p);
  static_field_direction[2] = std::cos(t);
}

// mults k m1 .. mk: every value is read and checked before anything is sized, and a
// later mults line replaces the earlier one.
void read_multiplicities(const std::string& line) {
  const std::optional<LineItems> found = keyword_items(line, 6, kHint);
  if (!found) return;
  const LineItems& items = *found;
  LineForm rule("i", INT_MAX);
  rule.note_after = true;
  if (!items_ok(line, items, rule, LineReport{kHint})) return;
  ItemReader f(items);
  int k = 0;
  if (!f.integer(k)) {
    read_failure(f.status(), line, kHint);
    return;
  }
  if (k < 1) {
    error("Number of multiplicities must be greater than 0", kHint);
    return;
  }
  // k multiplicities follow k (no line holds as many numbers as the largest k).
  rule.most = k < INT_MAX ? k + 1 : INT_MAX;
  rule.least = rule.most;
  if (!items_ok(line, items, rule, LineReport{kHint})) return;
  std::vector<int> mult;
  for (int i = 0; i < k; ++i) {
    int m = 0;
    if (!f.integer(m)) {
      read_failure(f.status(), line, kHint);
      return;
    }
    // A slash leaves the remaining multiplicities unset, which no state can have.
    if (!f.stored()) {
      mult.push_back(0);
      break;
    }
    mult.push_back(m);
  }
  for (int m : mult) {
    if (m < 1) {
      error("Multiplicities must be greater than 0", kHint);
      return;
    }
  }
  given_multiplicities = 1;
  num_mult = k;
  gtendegen.allocate(k);
  g_calc.allocate(3, k);
  gdir_calc.allocate(3, 3, k);
  for (int i = 1; i <= k; ++i) gtendegen(i) = mult[static_cast<std::size_t>(i - 1)];
}

// opmode MODE LETTERS: both words are needed (the modes cou and mat compute no
// observable, but take a letter all the same).
void read_opmode(const std::string& line) {
  const std::optional<LineItems> found = keyword_items(line, 7, kHint, Keyword::word);
  if (!found) return;
  const LineItems& items = *found;
  if (!items_ok(line, items, LineForm{"ww", 0}, LineReport{kHint})) return;
  if (items.size() < 2 && !items.slashed()) {
    error(line, std::string(items.size() == 0
                                ? "opmode takes two words: the mode and the letters of what "
                                  "to compute (opmode sim sl)."
                                : "The letters of what to compute are missing: opmode takes the "
                                  "mode and its letters (opmode sim sl; in the modes cou and mat "
                                  "any letter, as l).") +
                    " " + std::string(kHint));
    return;
  }
  std::string mode = operationmode, letters = operationmodeb;
  const int st = read_items(items, mode, letters);
  if (st != 0) {
    read_failure(st, line, kHint);
    return;
  }
  operationmode = trimmed(mode);
  operationmodeb = trimmed(letters);
}

// The exrotate line of each pair rotated so far, by (smaller, larger) site.
using PairLines = std::map<std::pair<int, int>, std::string>;

void read_params_line(const std::string& line, PairLines& rotated_pairs) {
  if (begins(line, "percent")) {
    if (no_values(line, kHint)) printpercent = 1;
  } else if (begins(line, "residual")) {
    std::string word;
    const std::optional<LineItems> found = keyword_items(line, 9, kHint, Keyword::word);
    if (!found) return;
    const LineItems& items = *found;
    if (!items_ok(line, items, LineForm{"w", 0}, LineReport{kHint})) return;
    ItemReader f(items);
    if (!f.word(word)) {
      read_failure(f.status(), line, kHint);
      return;
    }
    if (f.stored()) set_residual_type(word);  // a slash reads no word
  } else if (begins(line, "opmode")) {
    read_opmode(line);
  } else if (begins(line, "fitvigour")) {
    double v = fitvigour * 100.0;  // in percent
    if (checked(line, "fitvigour", v, [](double x) { return x < 0.0 || x > 100.0; },
                "FitVigour must be between 0 and 100"))
      fitvigour = v / 100.0;
  } else if (begins(line, "fittolerance")) {
    double t = fittolerance;
    if (checked(line, "fittolerance", t, [](double x) { return x < eps; },
                "FitTolerance must be greater than machine accuracy"))
      fittolerance = t;
  } else if (begins(line, "fititer")) {
    int k = fit_max_iter;
    if (checked(line, "fititer", k, [](int x) { return x < 1; }, "FitIter must be greater than 0"))
      fit_max_iter = k;
  } else if (begins(line, "fitlimit")) {
    double s = fitlimit;
    if (checked(line, "fitlimit", s, [](double x) { return x < 1.0; },
                "FitLimit must be greater than 1"))
      fitlimit = s;
  } else if (begins(line, "imp")) {
    int twos_imp = imps;
    double fraction = impquant;
    if (!values(line, "imp", twos_imp, fraction)) return;
    if (twos_imp < 1) {
      error("Impurity spin must be greater than 0", kHint);
      return;
    }
    if (impurity_fraction_bad(fraction)) {
      error(kImpurityFractionMessage, kHint);
      return;
    }
    imps = twos_imp;
    impquant = fraction;
  } else if (begins(line, "zfs")) {
    mark_sites(line, "zfs", d_not_b20, "Site does not exist for application of ZFS convention");
  } else if (begins(line, "jj")) {
    int a = 0, b = 0;
    if (!values(line, "jj", a, b)) return;
    if (!pair_exists(a, b)) {
      error("Error in J.J coupling input", kHint);
      return;
    }
    jj_not_ss(a, b) = 1;
    jj_not_ss(b, a) = 1;
  } else if (begins(line, "gdir")) {
    std::string word = gdir;
    // The word begins one character after the keyword, which stands apart.
    if (!keyword_apart(line, 4, LineReport{kHint}, Keyword::word) ||
        !read_values(line, 6, kHint, word))
      return;
    gdir = trimmed(word.substr(0, 3));
  } else if (begins(line, "oredonlyzeeman")) {
    if (no_values(line, kHint)) ored_only_zeeman = 1;
  } else if (begins(line, "approx")) {
    if (no_values(line, kHint)) approx = 1;
  } else if (begins(line, "highprec")) {
    if (no_values(line, kHint)) high_prec = 1;
  } else if (begins(line, "staticb")) {
    read_static_field(line);
  } else if (begins(line, "mults")) {
    read_multiplicities(line);
  } else if (begins(line, "maxcpu")) {
    int c = std::max(maxcpu, 0);
    if (!values(line, "maxcpu", c)) return;
    maxcpu = c == INT_MIN ? INT_MAX : std::abs(c);
  } else if (begins(line, "noprint")) {
    if (no_values(line, kHint)) noprint = 1;
  } else if (whole_word(line, "single")) {
    if (no_values(line, kHint)) singlextal = 1;
  } else if (whole_word(line, "fullwf")) {
    if (no_values(line, kHint)) fullwf = 1;
  } else if (begins(line, "save")) {
    if (no_values(line, kHint)) sur_save = 1;
  } else if (begins(line, "nooef")) {
    if (no_values(line, kHint)) nooef = 1;
  } else if (begins(line, "cubic")) {
    mark_sites(line, "cubic", force_cubic, "Site does not exist for cubic enforcement");
  } else if (begins(line, "nouncert")) {
    if (no_values(line, kHint)) fit_uncertainties = 0;
  } else if (begins(line, "uncert")) {
    // Uncertainties are estimated unless nouncert is given.
    no_values(line, kHint);
  } else if (begins(line, "rotate")) {
    int site = 0;
    double alpha = 0.0, beta_angle = 0.0, gamma = 0.0;
    if (!values(line, "rotate", site, alpha, beta_angle, gamma)) return;
    if (!site_exists(site)) {
      error("Rotating a site which doesn't exist?", kHint);
      return;
    }
    if (!angles_ok(alpha, beta_angle, gamma)) return;
    do_rotate(site) = 1;
    cfp_rot(site, 1) = alpha;
    cfp_rot(site, 2) = beta_angle;
    cfp_rot(site, 3) = gamma;
  } else if (begins(line, "exrotate")) {
    int a = 0, b = 0;
    double alpha = 0.0, beta_angle = 0.0, gamma = 0.0;
    if (!values(line, "exrotate", a, b, alpha, beta_angle, gamma)) return;
    if (!pair_exists(a, b)) {
      error("Incorrect exchange pair specified", kHint);
      return;
    }
    if (!angles_ok(alpha, beta_angle, gamma)) return;
    if (!pair_slot(a, b).coupled && !coded_coupling(a, b)) {
      error(line, use_interaction_matrix == 1
                      ? "Rotating a pair without a coupling? Check: ****Interaction block"
                      : "Rotating a pair without a coupling? Check: ****Exchange and "
                        "****Antisymmetric blocks");
      return;
    }
    // A second rotation of the pair would replace the first; the user may mean
    // either the last one or both turns in a row, so neither is guessed.
    const auto [earlier, first_time] = rotated_pairs.try_emplace(std::minmax(a, b), line);
    if (!first_time) {
      fatal_lines({"One pair is rotated twice: give it one exrotate line", earlier->second, line,
                   kHint});
      return;
    }
    const double angles[3] = {alpha, beta_angle, gamma};
    for (int c = 1; c <= 3; ++c) set_pair_rotation(job.epr, a, b, c, angles[c - 1]);
  } else {
    unrecognized(line, kHint);
  }
}

}  // namespace

void read_params() {
  if (aborted()) return;
  PairLines rotated_pairs;
  for_each_line(kParams, [&](const std::string& line) { read_params_line(line, rotated_pairs); });
}

}  // namespace data::input
