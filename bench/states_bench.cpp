// Eigenstates at the static field for a Kramers cluster of dimension 432: three
// Mn(II) spins 5/2 with zero-field splittings and a Cu(II) spin 1/2, all coupled
// by isotropic exchange.  Every level is one of 216 Kramers doublets.
//   levels:      a fit of energy levels (eigenvalues only);
//   g_tensors:   a fit of g-tensors (eigenvectors, then the moment matrices of
//                the doublets' columns only);
//   g_literal:   the same g-tensor input built the straightforward way: the three
//                moment matrices transformed whole into the eigenstate basis;
//   report:      a simulation's states report with its operator files.
//
//   build/bench/states_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/run_log.h"
#include "data/state.h"
#include "props/props.h"
#include "props/states.h"
#include "support/model.h"


namespace {

// The model's parameter set, passed as a fit passes its working copies.
zan_test::Params* g_params = nullptr;

void cluster() {
  using namespace data;
  zan_test::fill_model_state({{5, 0, 2, 0}, {5, 0, 2, 0}, {5, 0, 2, 0}, {1, 0, 0, 0}});
  static zan_test::Params p;
  p = zan_test::Params();
  for (int i = 1; i <= num_sites; ++i) p.isotropic_g(i, 2.0 + 0.05 * i);
  for (int i = 1; i <= 3; ++i) {
    p.a2(i, 0) = -0.3 * i;
    p.a2(i, 2) = 0.05;
  }
  const double j[4][4] = {{0, -3, -2, -8}, {0, 0, -4, -6}, {0, 0, 0, -7}, {0, 0, 0, 0}};
  for (int a = 1; a <= 4; ++a)
    for (int b = a + 1; b <= 4; ++b) p.isotropic_j(a, b, j[a - 1][b - 1]);
  g_params = &p;
  fullwf = 0;
  static_field_magnitude = 0.0;
  static_field_direction[2] = 1.0;
  levs_calc.allocate(totaldim);
}

void run(benchmark::State& state, const char* mode, const char* letters) {
  cluster();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zan_states_bench";
  std::filesystem::create_directories(dir);
  data::workdir = dir.string();
  data::jobtitle = "bench";
  data::operationmode = mode;
  data::operationmodeb = letters;
  for (auto _ : state) {
    const zan_test::Params& p = *g_params;
    props::calc_states(p);
    if (data::aborted()) state.SkipWithError("the job ended");
  }
  std::filesystem::remove_all(dir);
  state.counters["dim"] = data::totaldim;
}

void levels(benchmark::State& state) { run(state, "fit", "l"); }
void g_tensors(benchmark::State& state) { run(state, "fit", "g"); }
void report(benchmark::State& state) { run(state, "sim", "l"); }

// Eigenvectors plus the three whole basis changes of the moment matrices.
void g_literal(benchmark::State& state) {
  cluster();
  using namespace data;
  const zan_test::Params& p = *g_params;
  const int td = totaldim;
  for (auto _ : state) {
    CArr<2> vecs;
    RArr<2> dummyr;
    props::static_hamiltonian('U', p, vecs, dummyr);
    ang_mom::diagonalize('I', 'V', 'U', td, dummyr, vecs, levs_calc);
    props::OperatorBuilder ops(p);
    CArr<2> m;
    for (int k = 1; k <= 3; ++k) ops.eigenstate_basis(props::OperatorSet::moment, k, vecs, m);
    benchmark::DoNotOptimize(m.data());
  }
}

BENCHMARK(levels)->Unit(benchmark::kMillisecond);
BENCHMARK(g_tensors)->Unit(benchmark::kMillisecond);
BENCHMARK(g_literal)->Unit(benchmark::kMillisecond);
BENCHMARK(report)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
