// Total-spin block solver on Heisenberg rings of spins 5/2 (nearest neighbours,
// J = -1 cm-1, g = 2), and the eigenvalue drivers for its blocks.
//
// Eight spins 5/2 give 135954 multiplets in 21 blocks, the largest of 16576; the
// solve is the symmetric eigensolver of those blocks: for eigenvalues alone
// 10 to 14 min on eight threads of an 8-core development machine that other work
// kept at a load of 14 to 21 (with eigenvectors it took 75 min on two threads);
// the whole chi T job bench/jobs/ring8_sus on the default team of an idle 8-core
// AMD EPYC (Zen 5, zen3 kernels) took 295 s with a peak of 9.0 GB, ring7_sus 2.9 s.
// The blocks held at once stay within 40 % of the available memory (with 22 GB
// free, the largest four run together, about 8.5 GB).
// Select single cases with --benchmark_filter, e.g.
//   coupled_bench --benchmark_filter='Ring/7/'
// The team size is the second argument (data::maxcpu, 0 the default: all
// processors but one), the third 1 to keep the eigenvectors.  Counters:
// multiplets, largest block, the ground level in cm-1 and the peak resident
// memory of the process in MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ang_mom/coupled.h"
#include "ang_mom/coupled_solver.h"
#include "ang_mom/linalg.h"
#include "data/linalg_c.h"
#include "data/run_log.h"
#include "data/state.h"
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

// Every block solved for its energies and g-values; with the third argument 1
// also for its eigenvectors and projections, which are dropped block by block (the
// dense sdim x sdim matrix of eight spins 5/2 would take 148 GB).
void solve_ring(benchmark::State& state, int twos) {
  const int n = static_cast<int>(state.range(0));
  set_ring(n, twos, static_cast<int>(state.range(1)));
  ang_mom::CoupledNeeds needs;
  needs.vectors = needs.projections = state.range(2) != 0;
  ang_mom::couple_states(0);
  int largest = 0;
  for (int b = 1; b <= data::numblocks; ++b)
    largest = std::max(largest, data::s_localdim(b, 2) - data::s_localdim(b, 1) + 1);
  std::atomic<double> ground{std::numeric_limits<double>::infinity()};
  for (auto _ : state) {
    ang_mom::evaluate_coupled_blocks(data::jss, data::gfactor, needs, [&](const ang_mom::CoupledBlock& b) {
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
    ->Args({6, 1, 0})
    ->Args({6, 1, 1})
    ->Args({7, 1, 0})
    ->Args({7, 1, 1})
    ->Args({7, 8, 0})
    ->Args({7, 8, 1})
    ->Args({7, 0, 0})
    ->Args({8, 8, 0})
    ->Args({8, 0, 0})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// Many small spins: fourteen spins 1/2 (3432 multiplets, largest block 1001),
// where every site's projection chain couples most multiplets of a block.
void BM_CoupledRingHalf(benchmark::State& state) { solve_ring(state, 1); }
BENCHMARK(BM_CoupledRingHalf)->Args({14, 1, 1})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

// Eigenvalues of one real symmetric block of dimension d (a random one: the cost
// of the reduction to tridiagonal form does not depend on the entries) by the
// engine's wrapper, by dsyevd and by the two-stage dsyevd_2stage, with the given
// number of BLAS threads.  Measured here (single runs, machine under load): the
// two-stage reduction is the slower below 1000, level at 1000 to 1500, 1.1 to 1.2
// times faster at 2000, 1.1 to 2.5 times at 3150 and 1.7 times at 6000; several
// BLAS threads on one block gain little (d = 6000: 1.2 times faster on two, 1.7
// on four) and lose badly once the machine is busy (12 times slower on eight), so
// the blocks run side by side on single-threaded BLAS.
void BM_BlockEigenvalues(benchmark::State& state) {
  const int d = static_cast<int>(state.range(0));
  const int driver = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  return_all.store(0);
  std::vector<double> a0(static_cast<std::size_t>(d) * static_cast<std::size_t>(d)), a, w(static_cast<std::size_t>(d));
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& x : a0) x = u(rng);
  const char jobz = 'N', uplo = 'U';
  int lwork = -1, liwork = -1, info = 0, iq = 0;
  double q = 0.0;
  if (driver == 1) dsyevd_(&jobz, &uplo, &d, a0.data(), &d, w.data(), &q, &lwork, &iq, &liwork, &info, 1, 1);
  if (driver == 2) dsyevd_2stage_(&jobz, &uplo, &d, a0.data(), &d, w.data(), &q, &lwork, &iq, &liwork, &info, 1, 1);
  lwork = std::max(1, static_cast<int>(q));
  liwork = std::max(1, iq);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  ang_mom::diagonalize('R', 'N', 'U', 1, a0.data(), nullptr, w.data());  // BLAS set up
  bli_thread_set_num_threads(threads);
  for (auto _ : state) {
    state.PauseTiming();
    a = a0;
    state.ResumeTiming();
    if (driver == 0) ang_mom::diagonalize('R', 'N', 'U', d, a.data(), nullptr, w.data());
    if (driver == 1)
      dsyevd_(&jobz, &uplo, &d, a.data(), &d, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
    if (driver == 2)
      dsyevd_2stage_(&jobz, &uplo, &d, a.data(), &d, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info,
                     1, 1);
    benchmark::DoNotOptimize(w.data());
  }
  bli_thread_set_num_threads(1);
  static const char* names[] = {"engine", "dsyevd", "dsyevd_2stage"};
  state.SetLabel(std::string(names[driver]) + ", d=" + std::to_string(d) + ", " +
                 std::to_string(threads) + " BLAS thread(s)");
}
BENCHMARK(BM_BlockEigenvalues)
    ->ArgsProduct({{500, 1000, 1500, 2000, 3150}, {0, 1, 2}, {1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockEigenvalues)
    ->ArgsProduct({{6000}, {2}, {1, 2, 4}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
