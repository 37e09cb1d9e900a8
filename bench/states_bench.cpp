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

#include "ang_mom/basis.h"
#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/run_log.h"
#include "data/state.h"
#include "props/props.h"
#include "props/states.h"
#include "zan.h"

extern "C" {
void send_text(const char*, int, void*) {}
void send_plot_data(const char*, int, double) {}
void send_plot_signal(const char*, void*) {}
void send_progress(int, void*) {}
void send_states_signal(void*) {}
}

namespace {

void cluster() {
  using namespace data;
  free_model_state();
  return_all.store(0);
  set_consts();
  beta = 9.27400968e-24;
  energyconvert = 6.62606957e-34 * 2.99792458e10;
  n = 4;
  twos.allocate(n);
  twol.allocate(n);
  metaltype.allocate(n);
  ln_j.allocate(n);
  jj_not_ss.allocate(n, n);
  for (int i = 1; i <= 3; ++i) {
    twos(i) = 5;
    metaltype(i) = 2;
  }
  twos(4) = 1;
  ang_mom::set_totaldim();
  ang_mom::construct_map();
  lamda.allocate(n, 6);
  orbred.allocate(n);
  exmat.allocate(3, 3, n, n);
  gmat.allocate(3, 3, n);
  a2.allocate(n, Dim{-2, 2});
  a4.allocate(n, Dim{-4, 4});
  a6.allocate(n, Dim{-6, 6});
  for (int i = 1; i <= n; ++i) {
    orbred(i) = 1.0;
    for (int k = 1; k <= 3; ++k) gmat(k, k, i) = 2.0 + 0.05 * i;
  }
  for (int i = 1; i <= 3; ++i) {
    a2(i, 0) = -0.3 * i;
    a2(i, 2) = 0.05;
  }
  const double j[4][4] = {{0, -3, -2, -8}, {0, 0, -4, -6}, {0, 0, 0, -7}, {0, 0, 0, 0}};
  for (int a = 1; a <= 4; ++a)
    for (int b = a + 1; b <= 4; ++b)
      for (int k = 1; k <= 3; ++k) exmat(k, k, a, b) = j[a - 1][b - 1];
  mpi_rank = 0;
  fullwf = 0;
  approx = 0;
  given_multiplicities = 0;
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
    using namespace data;
    props::calc_states(lamda, orbred, exmat, gmat, a2, a4, a6);
    if (aborted()) state.SkipWithError("the job ended");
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
  const int td = totaldim;
  for (auto _ : state) {
    CArr<2> vecs;
    RArr<2> dummyr;
    props::static_hamiltonian('U', lamda, orbred, exmat, gmat, a2, a4, a6, vecs, dummyr);
    ang_mom::diagonalize('I', 'V', 'U', td, dummyr, vecs, levs_calc);
    props::OperatorBuilder ops(lamda, orbred, exmat, gmat, a2, a4, a6);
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
