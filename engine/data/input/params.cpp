// The ****Params block of the input file: the job's options, one keyword per line.
// Values are range-checked here; what each option does belongs to its readers.
#include <climits>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/constants.h"
#include "data/input/job_mode.h"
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

// Reads the items after the keyword, which a slash may end early (the values it
// leaves out keep what they hold); a failed read is reported (nullopt).
template <class... T>
std::optional<LineItems> line_values(const std::string& line, std::string_view keyword,
                                     T&... v) {
  std::optional<LineItems> found = keyword_items(line, keyword.size() + 1, kHint);
  if (found && !read_item_values(line, *found, kHint, v...)) found.reset();
  return found;
}

template <class... T>
bool values(const std::string& line, std::string_view keyword, T&... v) {
  return line_values(line, keyword, v...).has_value();
}

// One value after the keyword, refused with message when bad(value) holds; a
// slash that leaves it out stores nothing (false, without a report).
template <class T, class Bad>
bool checked(const std::string& line, std::string_view keyword, T& value, Bad bad,
             std::string_view message) {
  const std::optional<LineItems> items = line_values(line, keyword, value);
  if (!items || values_given(*items, 1) == 0) return false;
  if (bad(value)) {
    error(message, kHint);
    return false;
  }
  return true;
}

bool site_exists(int s) { return s >= 1 && s <= num_sites; }
bool pair_exists(int a, int b) { return site_exists(a) && site_exists(b) && a != b; }

// A line that names a pair must give both sites before a slash: there is no
// pair to keep.  False after the report.
bool pair_named(const std::string& line, int given) {
  if (given >= 2) return true;
  refuse_left_out(line, given == 0 ? "the pair" : "a site of the pair",
                  "write both sites before the slash", kHint);
  return false;
}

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
// slash after B keeps the direction (after nothing, the field); one that cuts
// the direction is refused, as its count would choose another form.
void read_static_field(const std::string& line) {
  const std::optional<LineItems> found = keyword_items(line, 8, kHint);
  if (!found) return;
  const LineItems& items = *found;
  LineForm rule("r", 4);
  rule.least = 3;
  rule.note_after = true;
  LineNumbers numbers;
  if (!items_ok(line, items, rule, LineReport{kHint}, &numbers)) return;
  if (numbers.slashed && numbers.count == 2) {
    refuse_left_out(line, "a part of the direction",
                    "write x y z or theta phi whole, or only B to keep the direction", kHint);
    return;
  }
  double b = static_field_magnitude, x = 0.0, y = 0.0, z = 0.0;
  if (numbers.slashed && numbers.count < 2) {
    if (read_items(items, b) != 0) return;  // items_ok read them
    if (std::fabs(b) > kMaxField) {
      error(line, field_bound_message(kHint));
      return;
    }
    static_field_magnitude = b;
    return;
  }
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
  LineNumbers numbers;
  if (!items_ok(line, items, rule, LineReport{kHint}, &numbers)) return;
  // "mults /" keeps what an earlier line gave (or the groups found from the
  // spectrum); k chooses how many multiplicities follow, so none may be left out.
  if (numbers.slashed && numbers.count == 0) return;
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
  if (numbers.slashed && numbers.count < rule.most) {
    refuse_left_out(line, "multiplicities", "write all k of them before the slash", kHint);
    return;
  }
  std::vector<int> mult;
  for (int i = 0; i < k; ++i) {
    int m = 0;
    if (!f.integer(m)) {
      read_failure(f.status(), line, kHint);
      return;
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

// opmode MODE LETTERS.
void read_opmode(const std::string& line) {
  std::string mode = operationmode, letters = operationmodeb;
  if (!opmode_words(line, LineReport{kHint}, mode, letters)) return;
  operationmode = mode;
  operationmodeb = letters;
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
    const std::optional<LineItems> items = line_values(line, "imp", twos_imp, fraction);
    if (!items) return;
    // "imp /" keeps the impurity of an earlier line, or the default: none.
    if (values_given(*items, 2) == 0) return;
    if (twos_imp < 1) {
      error("Impurity spin must be greater than 0", kHint);
      return;
    }
    // The impurity is computed for spins up to 7/2.
    if (twos_imp > kMaxImpurityTwoS && values_given(*items, 1) == 1) {
      error(line, "The item " + (*items)[0].text + " is no impurity spin: imp takes 2S from 1 to " +
                      std::to_string(kMaxImpurityTwoS) + ". " + std::string(kHint));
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
    const std::optional<LineItems> items = line_values(line, "jj", a, b);
    if (!items || !pair_named(line, values_given(*items, 2))) return;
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
    int c = 0;
    const std::optional<LineItems> items = line_values(line, "maxcpu", c);
    // A slash keeps the count of an earlier line, or the default.
    if (items && values_given(*items, 1) == 1) maxcpu = c == INT_MIN ? INT_MAX : std::abs(c);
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
    double a[3] = {0.0, 0.0, 0.0};
    const std::optional<LineItems> items = line_values(line, "rotate", site, a[0], a[1], a[2]);
    if (!items) return;
    const int given = values_given(*items, 4);
    if (given == 0) {
      refuse_left_out(line, "the site", "write it before the slash", kHint);
      return;
    }
    if (!site_exists(site)) {
      error("Rotating a site which doesn't exist?", kHint);
      return;
    }
    // The angles a slash leaves out keep those of the site's last rotate line.
    for (int c = given; c <= 3; ++c) a[c - 1] = cfp_rot(site, c);
    if (!angles_ok(a[0], a[1], a[2])) return;
    do_rotate(site) = 1;
    for (int c = 1; c <= 3; ++c) cfp_rot(site, c) = a[c - 1];
  } else if (begins(line, "exrotate")) {
    int a = 0, b = 0;
    double angles[3] = {0.0, 0.0, 0.0};
    const std::optional<LineItems> items =
        line_values(line, "exrotate", a, b, angles[0], angles[1], angles[2]);
    if (!items) return;
    const int given = values_given(*items, 5);
    if (!pair_named(line, given)) return;
    if (!pair_exists(a, b)) {
      error("Incorrect exchange pair specified", kHint);
      return;
    }
    // The angles a slash leaves out keep what the pair holds (0: a pair is rotated once).
    for (int c = given - 1; c <= 3; ++c) angles[c - 1] = job.epr.ex_rot(a, b, c);
    if (!angles_ok(angles[0], angles[1], angles[2])) return;
    if (!rotated_pair_coupled(line, a, b)) return;
    // A second rotation of the pair would replace the first; the user may mean
    // either the last one or both turns in a row, so neither is guessed.
    const auto [earlier, first_time] = rotated_pairs.try_emplace(std::minmax(a, b), line);
    if (!first_time) {
      fatal_lines({"One pair is rotated twice: give it one exrotate line", earlier->second, line,
                   kHint});
      return;
    }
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

// Both words are needed (the modes cou and mat compute no observable, but take
// a letter all the same).
bool opmode_words(const std::string& line, const LineReport& report, std::string& mode,
                  std::string& letters) {
  if (!keyword_apart(line, 6, report, Keyword::word)) return false;
  const LineItems items(from_col(line, 7), true);
  if (!items_ok(line, items, LineForm{"ww", 0}, report)) return false;
  if (items.size() < 2 && !items.slashed()) {
    report.refuse(line, items.size() == 0
                            ? "opmode takes two words: the mode and the letters of what to "
                              "compute (opmode sim sl)."
                            : "The letters of what to compute are missing: opmode takes the "
                              "mode and its letters (opmode sim sl; in the modes cou and mat "
                              "any letter, as l).");
    return false;
  }
  std::string m = mode, l = letters;
  const int st = read_items(items, m, l);
  if (st != 0) {
    report.refuse_read(line, st);
    return false;
  }
  mode = trimmed(m);
  letters = trimmed(l);
  return true;
}

}  // namespace data::input
