// Susceptibility tensor chi_ab T (cm3 K/mol) from second differences of ln Z in
// the field components: three points along an axis for a diagonal component,
// four points about the bisector for a mixed one.  The (field point, component)
// pairs of the sweep are handed out as threads free up; every cell is written
// by exactly one of them.
#include <algorithm>

#include "data/run_log.h"
#include "data/state.h"
#include "props/calculator_frame.h"
#include "props/props.h"

namespace props {
namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr int kComponents = 6;
// Axes of components 1..6: xx, xy, xz, yy, yz, zz.
constexpr int kAxisA[kComponents] = {0, 0, 0, 1, 1, 2};
constexpr int kAxisB[kComponents] = {0, 1, 2, 1, 2, 2};

struct TensorThread {
  frame::ZeemanSweep::Work work;
  frame::LevelTable levels;
};

// The field points (without the static field) of component c (0-based); returns
// their number.
int component_points(int c, double b, double h, bool forward, double v[4][3]) {
  for (int l = 0; l < 4; ++l) v[l][0] = v[l][1] = v[l][2] = 0.0;
  const int a = kAxisA[c], e = kAxisB[c];
  if (a == e) {
    const double along[3] = {forward ? b : b - h, forward ? b + h : b,
                             forward ? b + 2.0 * h : b + h};
    for (int l = 0; l < 3; ++l) v[l][a] = along[l];
    return 3;
  }
  const double m = b / kSqrt2;
  const double pa[4] = {m + h, forward ? m + h : m - h, forward ? m : m + h, forward ? m : m - h};
  const double pe[4] = {m + h, forward ? m : m - h, forward ? m + h : m - h, forward ? m : m + h};
  for (int l = 0; l < 4; ++l) {
    v[l][a] = pa[l];
    v[l][e] = pe[l];
  }
  return 4;
}

// Component c (1-based) of field point i into tensor_calc(i, :, c), on the
// thread's storage; stops when the job is aborted.
void component(const frame::ZeemanSweep& sweep, TensorThread& th, int i, int c) {
  const int nt = data::tensor_numt;
  const double b = data::tensor_fields(i);
  const double h = frame::field_step(b, kStepSixth);
  const bool forward = h > b;
  double v[4][3];
  const int n_c = component_points(c - 1, b, h, forward, v);
  for (int l = 0; l < n_c; ++l) {
    double f[3];
    for (int x = 0; x < 3; ++x)
      f[x] = v[l][x] + data::static_field_magnitude * data::static_field_direction[x];
    if (!sweep.eigenvalues(f, th.work, th.levels.column(l + 1))) return;
  }
  th.levels.shift(n_c);
  if (!th.levels.resolves(h)) return;
  for (int j = 1; j <= nt; ++j) {
    const double temp = data::tensor_temps(j);
    const double kt = kBoltzmann * temp;
    // The second differences of ln Z as sums of changes from one point.
    double dz[3];
    double d = 0.0;
    if (n_c == 3) {
      th.levels.log_z_changes(2, {1, 3}, kt, dz);  // ln Z1 + ln Z3 - 2 ln Z2
      d = dz[0] + dz[1];
    } else if (forward) {
      th.levels.log_z_changes(4, {1, 2, 3}, kt, dz);  // ln Z1 - ln Z2 - ln Z3 + ln Z4
      d = dz[0] - dz[1] - dz[2];
    } else {
      th.levels.log_z_changes(3, {1, 2, 4}, kt, dz);  // ln Z1 + ln Z2 - ln Z3 - ln Z4
      d = 0.25 * (dz[0] + dz[1] - dz[2]);
    }
    data::tensor_calc(i, j, c) = d * kGasConstantTenth * temp / (h * h);
  }
}

}  // namespace

void calc_tensor(const ModelParams& params) {
  if (data::aborted()) return;
  const int nb = data::tensor_numb, nt = data::tensor_numt;
  data::tensor_calc.fill(0.0);
  if (!frame::temperatures_valid(data::tensor_temps, nt)) return;
  frame::ZeemanSweep sweep;
  if (!sweep.prepare('I', params)) return;
  const long long items = static_cast<long long>(std::max(nb, 0)) * kComponents;
  const double d = static_cast<double>(sweep.dim());
  const int team = data::region_team(items, 3.5 * d * d * d);
  frame::PerThread<TensorThread> threads;
  threads.resize(team);
  const auto make = [&sweep](TensorThread& t) {
    return (sweep.make_work(t.work) && t.levels.allocate(sweep.dim(), 4)) ||
           frame::no_memory(sweep.dim());
  };

  // The (field point, component) pairs of the whole sweep, handed out as
  // threads free up; each writes its own cells.
  data::PartProgress progress(kComponents);
  data::hand_out(team, items, [&](int id, long long k) {
    const int i = static_cast<int>((k - 1) / kComponents) + 1;
    const int c = static_cast<int>((k - 1) % kComponents) + 1;
    TensorThread* t = data::aborted() ? nullptr : threads.get(id, make);
    if (t != nullptr && !data::aborted()) component(sweep, *t, i, c);
    progress.part_done();
  });
  progress.steps_done(nb);
  if (data::aborted()) return;
  for (int j = 1; j <= nt; ++j)
    for (int c = 1; c <= kComponents; ++c)
      for (int i = 1; i <= nb; ++i) data::tensor_calc(i, j, c) *= data::tensor_temps(j);
}

}  // namespace props
