// The frame shared by the thermodynamic calculators.
#include "props/calculator_frame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "ang_mom/basis.h"
#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/helpers.h"
#include "data/run_log.h"
#include "powder/zcw.h"
#include "zan.h"

namespace props::frame {

double field_step(double x, double exponent) {
  // Any x below 1, negative included, is scaled as 1, and a NaN x makes the scale NaN, so the step
  // comes out NaN. For x = 4 and exponent 0.5, s is about 4 + 4 sqrt(eps) and h is the gap
  // actually stored.
  const double scale = std::isnan(x) ? x : std::max(1.0, x);
  double s = std::pow(data::eps, exponent) * scale + x;
  // Handing s to data::donothing keeps s a stored double, so the subtraction measures the rounded
  // sum and x + h gives back s.
  data::donothing(s);
  return s - x;
}

double min_ignoring_nan(const double* v, long long n) {
  // Starts as NaN so the first non-NaN value takes over; with n = 0 or every value NaN the result
  // stays NaN.
  double m = std::nan("");
  for (long long i = 0; i < n; ++i) {
    if (std::isnan(v[i])) continue;
    if (std::isnan(m) || v[i] < m) m = v[i];
  }
  return m;
}

namespace {

// Sum of exp(-(E - e0)/kT) over the levels, from 0 in the order given.
double boltzmann_sum(const double* levels, long long n, double e0, double kt) {
  double z = 0.0;
  for (long long l = 0; l < n; ++l) {
    const double x = (levels[l] - e0) / kt;
    if (x > 746.0) continue;  // exp(-x) is exactly 0: skip the call
    z += std::exp(-x);
  }
  return z;
}

}  // namespace

double log_partition(const double* levels, long long n, double kt) {
  const double z = boltzmann_sum(levels, n, 0.0, kt);
  // The negated test also sends a NaN sum straight to the log. Only a zero or subnormal sum takes
  // the shifted path, as with a single level 800 kT above 0.
  if (!(z < std::numeric_limits<double>::min())) return std::log(z);
  // Every level of this column lies so far above the common zero (a column at
  // another field, at a temperature near 0 K) that the sum has lost its leading
  // terms: take it relative to the column's own lowest level, where the sum is at
  // least 1, and add that level back.
  const double e0 = min_ignoring_nan(levels, n);
  // For a single level at 800 kT, e0/kT = 800, the shifted sum is exactly 1, and ln Z = -800.
  return -e0 / kt + std::log(boltzmann_sum(levels, n, e0, kt));
}

void log_partition_changes(const double* ref, const double* const* cols, int count, long long n,
                           double kt, double* out) {
  // exp(-x) of a level x kT above 0; exactly 0 past the double range.
  const auto factor = [](double x) { return x > 746.0 ? 0.0 : std::exp(-x); };
  double z = 0.0;
  // One running Z(col) - Z(ref) per column. Both branches below add the same exp(-col/kT) -
  // exp(-ref/kT) term, so s[c] / z is Z(col)/Z(ref) - 1.
  double s[kMaxChanges] = {};
  for (long long l = 0; l < n; ++l) {
    const double f = factor(ref[l] / kt);
    z += f;
    for (int c = 0; c < count; ++c) {
      const double y = (cols[c][l] - ref[l]) / kt;
      // p_l expm1(-y) times Z(ref); for a large change the two factors differ
      // enough that their plain difference loses nothing.
      s[c] += std::fabs(y) < 0.5 ? f * std::expm1(-y) : factor(cols[c][l] / kt) - f;
    }
  }
  for (int c = 0; c < count; ++c) {
    const double r = s[c] / z;
    // log1p is used only while z is a normal double and Z(col) exceeds half of Z(ref). Otherwise,
    // as when z underflowed to 0, the two logarithms are differenced.
    if (z >= std::numeric_limits<double>::min() && r > -0.5)
      out[c] = std::log1p(r);
    else
      out[c] = log_partition(cols[c], n, kt) - log_partition(ref, n, kt);
  }
}

bool temperatures_valid(const data::RArr<1>& temps, int n) {
  for (int k = 1; k <= n; ++k) {
    const double t = temps(k);
    const char* problem = nullptr;
    // The negated test catches NaN as well as zero and negatives, so NaN gets the positive-values
    // message; +inf passes it and is caught by the finiteness test.
    if (!(t > 0.0))
      problem = "Temperatures must be positive values, please check input";
    else if (!std::isfinite(t))
      problem = "Temperatures must be finite values, please check input";
    else if (t < kLowestTemperature)
      problem = "Temperatures below 1e-100 K cannot be computed, please check input";
    if (problem != nullptr) {
      data::fatal_lines({problem});
      return false;
    }
  }
  return true;
}

bool start_call(data::RArr<2>& result, const data::RArr<1>& temps, int nt) {
  // The result is zeroed before the check, so it reads as zeros even when the call stops at a bad
  // temperature.
  result.fill(0.0);
  return temperatures_valid(temps, nt);
}

bool start_twin(LevelTable& levels, const data::IArr<1>& spins, int points,
                data::RArr<2>& result, const data::RArr<1>& temps, int nt) {
  long long dim = 0;
  // The level count sums ang_mom::states_of over the data::sdim states, the same order in which
  // TwinLevels writes them.
  for (int k = 1; k <= data::sdim; ++k) dim += ang_mom::states_of(spins(k));
  if (!levels.allocate(dim, points)) return no_memory(dim);
  return start_call(result, temps, nt);
}

bool no_memory(long long dim) { return data::report_matrix_memory(dim); }

bool may_send() { return !data::aborted() && data::uncert_in_progress == 0; }

void send_table(const char* key, const char* signal, int rows, const data::RArr<1>& abscissa,
                int curves, const std::function<double(int curve, int row)>& value) {
  // Column by column: all abscissa values first, then the rows of curve 1, curve 2 and so on. rows
  // = 3 with curves = 2 makes nine data calls, then one signal.
  for (int r = 1; r <= rows; ++r) send_plot_data(key, rows, abscissa(r));
  for (int c = 1; c <= curves; ++c)
    for (int r = 1; r <= rows; ++r) send_plot_data(key, rows, value(c, r));
  send_plot_signal(signal, data::ptr_to_c_code);
}

bool fitting_mode() {
  const std::string m = data::mode();
  return m == "fit" || m == "sur";
}

double value_or_nan(const data::RArr<2>& a, int i, int j) {
  // An unallocated table, or any index outside 1..extent, yields NaN without reading the table.
  if (!a.allocated() || i < 1 || j < 1 || i > a.extent(1) || j > a.extent(2))
    return std::nan("");
  return a(i, j);
}

void autoscale(int n, const std::function<double&(int)>& calc,
               const std::function<double(int)>& exp) {
  const auto usable = [](double v) { return std::isfinite(v) && v != 0.0; };
  // Scans from the last point backward and stops at the first usable pair. With n = 4, exp(4) NaN,
  // exp(3) = 2 and calc(3) = 4, all four calc values are halved, and calc(3) then equals exp(3).
  for (int r = n; r >= 1; --r) {
    const double e = exp(r), c = calc(r);
    if (!usable(e) || !usable(c)) continue;
    const double f = e / c;
    for (int k = 1; k <= n; ++k) calc(k) *= f;
    return;
  }
}

bool LevelTable::allocate(long long dim, int points) {
  dim_ = dim;
  return t_.allocate(dim, points);
}

void LevelTable::shift(int points) {
  // Columns 1..points are read as one run of dim_ * points doubles from the start of column 1, so
  // the shift and range_ cover all of them together.
  double* all = column(1);
  const long long n = dim_ * points;
  const double e0 = min_ignoring_nan(all, n);
  range_ = 0.0;
  for (long long i = 0; i < n; ++i) {
    // range_ takes the largest magnitude before the shift; this is the figure resolves compares
    // against.
    if (std::fabs(all[i]) > range_) range_ = std::fabs(all[i]);
    all[i] -= e0;
  }
}

void LevelTable::log_z_changes(int ref, std::initializer_list<int> cols, double kt,
                               double* out) const {
  const double* c[kMaxChanges] = {};
  int count = 0;
  // Columns past kMaxChanges are not passed on, so out receives at most that many values.
  for (int col : cols)
    if (count < kMaxChanges) c[count++] = column(col);
  log_partition_changes(column(ref), c, count, dim_, kt, out);
}

bool LevelTable::resolves(double h) const {
  const double rounding = data::eps * range_;
  // Passes when beta h is at least kStepMargin times eps max |E|. The report prints that range in
  // cm-1 by dividing by data::energyconvert.
  if (data::beta * h >= kStepMargin * rounding) return true;
  char range_cm[32];
  std::snprintf(range_cm, sizeof range_cm, "%.3g", range_ / data::energyconvert);
  data::fatal_lines({"The Zeeman energy of the field step is lost in the rounding of the energies",
                     std::string("(levels up to ") + range_cm +
                         " cm-1): the result would be noise, please check input"});
  return false;
}

bool TwinLevels::operator()(double b, int column) const {
  if (data::aborted()) return false;
  const double b_eff = total_field(b);
  double* out = table_.column(column);
  long long l = 0;
  // spins_ holds 2S and m2 is 2M in steps of 2. Spin 3 gives m2 = -3, -1, 1, 3: four levels
  // written one after another.
  for (int k = 1; k <= data::sdim; ++k)
    for (int m2 = -spins_(k); m2 <= spins_(k); m2 += 2)
      out[l++] = (m2 * 0.5) * gfactors_(k) * data::beta * b_eff + energies_(k);
  return true;
}

// ------------------------------------------------------------------ Hamiltonians

bool ZeemanSweep::prepare(char kind, const ModelParams& p) {
  kind_ = kind;
  dim_ = data::totaldim;
  // H0 is taken as the matrix elements at zero field. The 1 x 1 placeholders fill the argument of
  // the kind not in use.
  const double zero[3] = {0.0, 0.0, 0.0};
  data::RArr<2> placeholder_r;
  data::CArr<2> placeholder_c;
  if (!placeholder_r.allocate(1, 1) || !placeholder_c.allocate(1, 1)) return no_memory(dim_);
  const bool ok = kind_ == 'R' ? h0r_.allocate(dim_, dim_) : h0c_.allocate(dim_, dim_);
  if (!ok) return no_memory(dim_);
  ang_mom::matrix_elements(kind_, 'U', kind_ == 'R' ? h0r_ : placeholder_r,
                           kind_ == 'R' ? placeholder_c : h0c_, zero, p, 1, 1, 0, 1, 0);
  // Testing the abort flag before building the Zeeman parts stops the work after a failed H0.
  if (data::aborted()) return false;
  zeeman_.build(kind_, 'U', p);
  return !data::aborted();
}

bool ZeemanSweep::make_work(Work& w) const {
  // The matrix of the other kind is 1 x 1, so each thread holds one full matrix.
  const long long nr = kind_ == 'R' ? dim_ : 1;
  const long long nc = kind_ == 'R' ? 1 : dim_;
  return w.hr.allocate(nr, nr) && w.hc.allocate(nc, nc) &&
         w.ws.reserve(kind_, 'N', static_cast<int>(dim_));
}

void ZeemanSweep::hamiltonian(const double field[3], Work& w) const {
  if (kind_ == 'R')
    zeeman_.hamiltonian(field, h0r_, w.hr);
  else
    zeeman_.hamiltonian(field, h0c_, w.hc);
}

bool ZeemanSweep::eigenvalues(const double field[3], Work& w, double* out) const {
  if (data::aborted()) return false;
  hamiltonian(field, w);
  // 'N' asks for eigenvalues only; out receives dim_ of them.
  ang_mom::diagonalize(kind_, 'N', 'U', static_cast<int>(dim_), w.hr.data(), w.hc.data(), out,
                       w.ws);
  return !data::aborted();
}

char matrix_kind(int n_or, const data::RArr<2>& vecdir) {
  // Gives 'I' unless the model is isotropic and the table has a single orientation with zero x and
  // y components.
  if (data::aniso != 0 || n_or != 1) return 'I';
  if (!(vecdir(1, 1) == 0.0 && vecdir(1, 2) == 0.0)) return 'I';
  // The real kind carries only the z component of the field, so a static field
  // must lie along z (or be absent) too.
  const double sx = data::static_field_direction[0] * data::static_field_magnitude;
  const double sy = data::static_field_direction[1] * data::static_field_magnitude;
  return (sx == 0.0 && sy == 0.0) ? 'R' : 'I';
}

// ---------------------------------------------------------------- powder calls

namespace {

// Bytes as a figure with its unit: "133 GB", "512 MB".
std::string byte_figure(double bytes) {
  static constexpr const char* kUnits[] = {"bytes", "kB", "MB", "GB", "TB", "PB"};
  int u = 0;
  // Divides by 1000 up to PB, so 1.33e11 bytes prints as 133 GB.
  while (bytes >= 1000.0 && u < 5) {
    bytes /= 1000.0;
    ++u;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.3g %s", bytes, kUnits[u]);
  return text;
}

// The report of a table of contributions that does not fit: every orientation
// contributes one value per temperature at each field, and the values of a field
// are kept until the field is done.
bool report_table_memory(const char* block, int fields, int temperatures, long long orientations) {
  // Counts 8 bytes a double and at least one temperature.
  const double per_field = 8.0 * std::max(temperatures, 1) * static_cast<double>(orientations);
  data::fatal_lines({"Not enough memory for the " + std::string(block) + " table of " +
                         std::to_string(fields) + " fields x " + std::to_string(temperatures) +
                         " temperatures x " + std::to_string(orientations) + " orientations,",
                     "which takes " + byte_figure(per_field) +
                         " at each field: use fewer temperatures or a smaller powder grid",
                     "Check: " + std::string(block) + " block"});
  return false;
}

}  // namespace

bool PowderRun::prepare(const ModelParams& p, const char* block, int level, int cover,
                        const double field_vec[3], int points, int values, int field_points) {
  powder::orientations(level, cover, field_vec, n_or_, vecdir_);
  if (data::aborted()) return false;
  values_ = values;
  field_points_ = std::max(field_points, 0);
  // group_ is the number of field points whose contributions fit kMaxContributions, clamped to
  // 1..field_points. For example, 10 values and 1000 orientations give 4194304 / 10000 = 419
  // points a group.
  const long long per_point = static_cast<long long>(std::max(values, 1)) * std::max(n_or_, 1);
  group_ = static_cast<int>(
      std::clamp<long long>(kMaxContributions / per_point, 1, std::max(field_points_, 1)));
  // The table of contributions before the Hamiltonians: one that cannot fit is
  // reported before a large model is assembled.
  if (!contrib_.allocate(std::max(values, 1), n_or_, group_))
    return report_table_memory(block, field_points_, values, n_or_);
  if (!sweep_.prepare(matrix_kind(n_or_, vecdir_), p)) return false;
  const double d = static_cast<double>(sweep_.dim());
  // The team is chosen by data::region_team from the number of (field point, orientation) pairs in
  // one group and d cubed times points.
  team_ = data::region_team(static_cast<long long>(std::min(group_, field_points_)) * n_or_,
                            d * d * d * points);
  threads_.resize(team_);
  make_thread_ = [this, points, values](Thread& t) {
    // A thread's storage is made on its first item. A failed allocation reports through no_memory,
    // whose false result marks the slot failed.
    return (sweep_.make_work(t.work) && t.levels.allocate(sweep_.dim(), points) &&
            t.scratch.allocate(std::max(values, 1))) ||
           no_memory(sweep_.dim());
  };
  return true;
}

void PowderRun::field_at(long long i, double b, double f[3]) const {
  for (int c = 0; c < 3; ++c)
    f[c] = vecdir_(i, c + 1) * b +
           data::static_field_direction[c] * data::static_field_magnitude;
}

bool PowderRun::field_is_zero(long long i, double b) const {
  double f[3];
  field_at(i, b, f);
  return f[0] == 0.0 && f[1] == 0.0 && f[2] == 0.0;
}

bool PowderRun::levels_at(Thread& t, long long i, double b, int point) const {
  double f[3];
  field_at(i, b, f);
  return sweep_.eigenvalues(f, t.work, t.levels.column(point));
}

double PowderRun::total(int g, int value) const {
  double s = 0.0;
  // Summed over i = 1..n_or in fixed order, so the total does not depend on which thread filled
  // which slot.
  for (long long i = 1; i <= n_or_; ++i) s += contrib_(value, i, g);
  return s;
}

}  // namespace props::frame
