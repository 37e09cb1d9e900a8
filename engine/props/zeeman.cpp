// Zeeman diagrams: every level of the model along a field swept in one direction.
//
// The exact calculator diagonalises H0 + Zeeman(B d + B_static) at every field
// point (eigenvalues only), the points handed out as threads free up to a team
// sized by their work, each point written into its own column; the total-spin
// twin writes the levels E + M g beta B of the sorted total-spin states branch
// by branch.
#include <algorithm>

#include "ang_mom/basis.h"
#include "data/run_log.h"
#include "data/state.h"
#include "powder/zcw.h"
#include "props/calculator_frame.h"
#include "props/props.h"

namespace props {
namespace {

void finish_zeeman() {
  const int nb = std::max(data::zee_numb, 0);
  for (double& v : data::zee_calc) v /= data::energyconvert;
  if (!frame::may_send()) return;
  frame::send_table("zee_cal", "zeeC", nb, data::zee_fields, data::totaldim,
                    [](int level, int point) { return data::zee_calc(level, point); });
}

}  // namespace

void calc_zee(const ModelParams& params) {
  if (data::aborted()) return;
  data::zee_calc.fill(0.0);
  int n_or = 0;
  data::RArr<2> vecdir;
  powder::zcw(data::zee_intlevel, data::zee_intcover, data::zee_field_vec, n_or, vecdir);
  if (data::aborted()) return;
  if (n_or < 1) {
    data::fatal_lines({"No field direction for the Zeeman diagram, please check input"});
    return;
  }
  // Only the first direction of the set is swept.
  const double dir[3] = {vecdir(1, 1), vecdir(1, 2), vecdir(1, 3)};
  frame::ZeemanSweep sweep;
  if (!sweep.prepare(frame::matrix_kind(n_or, vecdir), params)) return;

  const int nb = std::max(data::zee_numb, 0);
  const double d = static_cast<double>(sweep.dim());
  const int team = data::region_team(nb, d * d * d);
  frame::PerThread<frame::ZeemanSweep::Work> work;
  work.resize(team);
  const auto make = [&sweep](frame::ZeemanSweep::Work& w) {
    return sweep.make_work(w) || frame::no_memory(sweep.dim());
  };
  data::PartProgress progress(1);
  data::hand_out(team, nb, [&](int id, long long m) {
    frame::ZeemanSweep::Work* w = data::aborted() ? nullptr : work.get(id, make);
    if (w != nullptr && !data::aborted()) {
      const double b = data::zee_fields(m);
      double f[3];
      for (int c = 0; c < 3; ++c)
        f[c] = dir[c] * b + data::static_field_direction[c] * data::static_field_magnitude;
      sweep.eigenvalues(f, *w, &data::zee_calc(1, m));
    }
    progress.part_done();
  });
  progress.steps_done(nb);
  if (data::aborted()) return;
  finish_zeeman();
}

void calc_zee_coupled(const IArr<1>& spins, const RArr<1>& energies, const RArr<1>& gfactors) {
  if (data::aborted()) return;
  data::zee_calc.fill(0.0);
  long long dim = 0;
  for (int k = 1; k <= data::sdim; ++k) dim += ang_mom::states_of(spins(k));
  frame::LevelTable table;
  if (!table.allocate(dim, 1)) return void(frame::no_memory(dim));
  const frame::TwinLevels levels(spins, energies, gfactors, table);
  // Rows branch by branch: each state's 2S + 1 levels, lowest projection first.
  const long long rows = std::min<long long>(dim, data::totaldim);
  for (int k = 1; k <= data::zee_numb; ++k) {
    if (!levels(data::zee_fields(k), 1)) return;
    for (long long i = 1; i <= rows; ++i) data::zee_calc(i, k) = table.column(1)[i - 1];
  }
  finish_zeeman();
}

}  // namespace props
