// Total-spin block solver on Heisenberg rings of spins 5/2 (nearest neighbours,
// J = -1 cm-1, g = 2).
//
// Eight spins 5/2 give 135954 multiplets in 21 blocks, the largest of 16576; the
// solve is dominated by the symmetric eigensolver of those blocks (on an 8-core
// development machine: 75 min on two threads, 2.5 h of CPU, 12.3 GB peak, each
// of the two largest blocks holding its matrix and the eigensolver's workspace).
// Select single cases with --benchmark_filter, e.g.
//   coupled_bench --benchmark_filter='Ring/7/'
// The team size is the second argument (data::maxcpu).  Counters: multiplets,
// largest block, the ground level in cm-1 and the peak resident memory of the
// process in MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include "ang_mom/coupled.h"
#include "ang_mom/coupled_solver.h"
#include "data/run_log.h"
#include "data/state.h"
#include "null_bridge.h"
#include "zan.h"

namespace {

void set_ring(int n, int twos, int threads) {
  return_all.store(0);
  data::free_model_state();
  data::set_consts();
  data::energyconvert = 6.62606957e-34 * 2.99792458e10;
  data::beta = 9.27400968e-24;
  data::maxcpu = threads;
  data::num_sites = n;
  data::maxsnum = n;
  data::maxlnum = 0;
  data::twos.allocate(n);
  data::twol.allocate(n);
  data::gfactor.allocate(3, n);
  data::jss.allocate(n, n, 3);
  data::totaldim = 1;
  for (int i = 1; i <= n; ++i) {
    data::twos(i) = twos;
    data::totaldim *= twos + 1;
    for (int c = 1; c <= 3; ++c) data::gfactor(c, i) = 2.0;
  }
  for (int i = 1; i < n; ++i) data::jss(i, i + 1, 3) = -1.0;
  data::jss(1, n, 3) = -1.0;
}

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_CoupledBasisRing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    set_ring(n, 5, 1);
    state.ResumeTiming();
    ang_mom::couple_states(0);
  }
  state.counters["multiplets"] = data::sdim;
  state.counters["peak_MB"] = peak_rss_mb();
}
BENCHMARK(BM_CoupledBasisRing)->Arg(8)->Unit(benchmark::kMillisecond);

// Every block solved, energies, g-values and projections kept; the eigenvectors
// are dropped block by block (the dense sdim x sdim matrix of eight spins 5/2
// would take 148 GB).
void solve_ring(benchmark::State& state, int twos) {
  const int n = static_cast<int>(state.range(0));
  set_ring(n, twos, static_cast<int>(state.range(1)));
  ang_mom::couple_states(0);
  int largest = 0;
  for (int b = 1; b <= data::numblocks; ++b)
    largest = std::max(largest, data::s_localdim(b, 2) - data::s_localdim(b, 1) + 1);
  std::atomic<double> ground{std::numeric_limits<double>::infinity()};
  for (auto _ : state) {
    ang_mom::evaluate_coupled_blocks(data::jss, data::gfactor, [&](const ang_mom::CoupledBlock& b) {
      double g = ground.load();
      while (b.energies[0] < g && !ground.compare_exchange_weak(g, b.energies[0])) {
      }
    });
  }
  state.counters["multiplets"] = data::sdim;
  state.counters["largest_block"] = largest;
  state.counters["ground_cm-1"] = ground.load() / data::energyconvert;
  state.counters["peak_MB"] = peak_rss_mb();
  if (return_all.load() != 0) state.SkipWithError("the solve was aborted");
}

void BM_CoupledRing(benchmark::State& state) { solve_ring(state, 5); }
BENCHMARK(BM_CoupledRing)
    ->Args({6, 1})
    ->Args({7, 1})
    ->Args({7, 4})
    ->Args({8, 2})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Many small spins: fourteen spins 1/2 (3432 multiplets, largest block 1001),
// where every site's projection chain couples most multiplets of a block.
void BM_CoupledRingHalf(benchmark::State& state) { solve_ring(state, 1); }
BENCHMARK(BM_CoupledRingHalf)->Args({14, 1})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
