// EPR powder spectra, one thread and every processor:
//   s52_job:  the example job s_five_halves_epr through the engine entry, as
//             zan_run runs it: an S = 5/2 with D = 0.1, E = 0.02 cm-1, X band,
//             Gaussian lines of 0.5 GHz, 5 K, ZCW hemisphere level 8 (987
//             directions), 501 field points from 0 to 1 T;
//   cu_dimer: two spins 1/2 (dimension 4), axial g, J = -20 cm-1 with a small
//             anisotropy, 77 and 300 K, level 8, 501 points;
//   mn_dimer: two spins 5/2 (dimension 36) with D = -0.05 cm-1 each and
//             J = -2 cm-1, 10 K, level 5 (233 directions), 101 points;
//   s_half_line:   an S = 1/2 along one direction, 200 points, 9.5 GHz, 5 K
//                  (what one evaluation of a small EPR fit computes);
//   s_half_powder: an S = 1/2 with axial g, 9.5 and 34 GHz, level 6, 500 points;
// the Zeeman diagrams of an S = 1 with D (dimension 3) and of the Mn(II) dimer,
// 101 points each;
// and the transformation V^H M V of the line model on every thread at once, by
// whole-matrix products (zhemm + zgemm) and by the workspace form, which goes
// column by column below 20 rows: BLIS's level-3 routines take their packing
// buffers from one locked pool, so small products on many threads queue.
//
//   build-rel/bench/epr_bench --benchmark_filter=s52_job
#include <benchmark/benchmark.h>
#include <omp.h>

#include <complex>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ang_mom/linalg.h"
#include "data/state.h"
#include "props/props.h"
#include "support/model.h"
#include "zan.h"

namespace {

constexpr double kGHz = 1e9 * 6.62606957e-34;

// ------------------------------------------------------------ the example job

std::filesystem::path source_dir() {
  return std::filesystem::path(__FILE__).parent_path().parent_path();
}

// Copies the example into a fresh folder with the thread limit added.
std::filesystem::path job_folder(int maxcpu) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zan_epr_bench_" + std::to_string(maxcpu));
  fs::create_directories(dir);
  std::ifstream in(source_dir() / "examples/s_five_halves_epr/s_five_halves_epr.input");
  std::ofstream out(dir / "s_five_halves_epr.input");
  std::string line;
  while (std::getline(in, line)) {
    if (line == "****End") out << "maxcpu " << maxcpu << "\n";
    out << line << "\n";
  }
  return dir;
}

void BM_Job(benchmark::State& state, bool all) {
  const std::string dir = job_folder(all ? omp_get_num_procs() : 1).string();
  const std::string job = "s_five_halves_epr";
  const std::int64_t dl = static_cast<std::int64_t>(dir.size());
  const std::int64_t jl = static_cast<std::int64_t>(job.size());
  for (auto _ : state) {
    return_all.store(0);
    ZanFort(dir.data(), &dl, job.data(), &jl, nullptr);
  }
  std::filesystem::remove_all(dir);
}

// ------------------------------------------------------ models set up directly

void fill(data::RArr<1>& a, const std::vector<double>& v) {
  a.allocate(static_cast<data::Index>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<data::Index>(i + 1)) = v[i];
}

void sites(const std::vector<int>& twos) {
  std::vector<zan_test::Site> list;
  for (int t : twos) list.push_back({t, 0, 0, 0});
  zan_test::fill_model_state(list);
  const int n = data::num_sites;
  data::operationmode = "fit";  // no progress messages, no level diagram
  data::aniso = 1;
  data::ModelParams& m = data::job.model;
  m.gmat.allocate(3, 3, n);
  m.lamda.allocate(n, 6);
  m.orbred.allocate(n);
  m.exmat.allocate(3, 3, n, n);
  m.a2.allocate(n, data::Dim{-2, 2});
  m.a4.allocate(n, data::Dim{-4, 4});
  m.a6.allocate(n, data::Dim{-6, 6});
  for (int s = 1; s <= n; ++s) {
    m.orbred(s) = 1.0;
    for (int p = 1; p <= 3; ++p) m.gmat(p, p, s) = 2.0;
  }
  data::EprInputs& e = data::job.epr;
  e.strain_lamda.allocate(n, 6);
  e.strain_orbred.allocate(n);
  e.strain_exmat.allocate(3, 3, n, n);
  e.strain_jss.allocate(n, n, 3);
  e.strain_dss.allocate(n, n, 3);
  e.strain_gfactor.allocate(3, n);
  e.strain_a2.allocate(n, data::Dim{-2, 2});
  e.strain_a4.allocate(n, data::Dim{-4, 4});
  e.strain_a6.allocate(n, data::Dim{-6, 6});
  e.cfp_rot.allocate(n, 3);
  e.ex_rot.allocate(n, n, 3);
  data::epr_iso_ex_strain.allocate(n, n);
  data::epr_iso_g_strain.allocate(n);
  data::do_rotate.allocate(n);
  data::do_exrotate.allocate(n, n);
}

void sweep(double ghz, double lw_ghz, double voigt, const std::vector<double>& temps, double lo,
           double hi, int points, int level) {
  data::EprInputs& e = data::job.epr;
  data::epr_numf = 1;
  fill(data::epr_freqs, {ghz * kGHz});
  e.linewidth.allocate(1, 3);
  for (int c = 1; c <= 3; ++c) e.linewidth(1, c) = lw_ghz * kGHz;
  fill(e.voigt, {voigt});
  fill(e.mosaic, {0.0});
  data::epr_type.allocate(1);
  data::epr_type(1) = 1;
  data::epr_normalise = 1;
  fill(data::epr_temps, temps);
  data::epr_numt = static_cast<int>(temps.size());
  std::vector<double> b;
  for (int k = 0; k < points; ++k) b.push_back(lo + (hi - lo) * k / (points - 1));
  fill(data::epr_fields, b);
  data::epr_numb = points;
  data::epr_calc.allocate(1, data::epr_numt, points);
  data::epr_intlevel = level;
  data::epr_intcover = 2;
}

void cu_dimer() {
  sites({1, 1});
  data::ModelParams& m = data::job.model;
  for (int s = 1; s <= 2; ++s) {
    m.gmat(1, 1, s) = m.gmat(2, 2, s) = 2.06;
    m.gmat(3, 3, s) = 2.30;
  }
  m.exmat(1, 1, 1, 2) = m.exmat(2, 2, 1, 2) = -20.0;
  m.exmat(3, 3, 1, 2) = -20.15;
  sweep(9.4, 0.6, 0.5, {77.0, 300.0}, 0.1, 0.5, 501, 8);
}

void mn_dimer() {
  sites({5, 5});
  data::ModelParams& m = data::job.model;
  for (int s = 1; s <= 2; ++s) {
    data::metaltype(s) = 2;
    m.a2(s, 0) = -0.05 / 3.0;
  }
  for (int p = 1; p <= 3; ++p) m.exmat(p, p, 1, 2) = -2.0;
  sweep(9.5, 1.0, 0.0, {10.0}, 0.0, 0.8, 101, 5);
}

void s_half_line() {
  sites({1});
  sweep(9.5, 0.3, 0.0, {5.0}, 0.31, 0.35, 200, -2);
  data::epr_intcover = 3;  // along z
}

void s_half_powder() {
  sites({1});
  data::job.model.gmat(3, 3, 1) = 2.2;
  sweep(9.5, 0.5, 0.0, {5.0}, 0.2, 1.4, 500, 6);
  data::epr_numf = 2;
  fill(data::epr_freqs, {9.5 * kGHz, 34.0 * kGHz});
  data::EprInputs& e = data::job.epr;
  e.linewidth.allocate(2, 3);
  for (int f = 1; f <= 2; ++f)
    for (int c = 1; c <= 3; ++c) e.linewidth(f, c) = 0.5 * kGHz;
  fill(e.voigt, {0.0, 0.0});
  fill(e.mosaic, {0.0, 0.0});
  data::epr_type.allocate(2);
  data::epr_type(1) = data::epr_type(2) = 1;
  data::epr_calc.allocate(2, data::epr_numt, data::epr_numb);
}

void BM_Model(benchmark::State& state, void (*model)(), bool all) {
  model();
  data::maxcpu = all ? omp_get_num_procs() : 1;
  for (auto _ : state) props::calc_epr(data::job.model, data::job.epr);
  state.counters["dim"] = data::totaldim;
}

// ------------------------------------------------------ Zeeman diagrams

void s_one_zfs() {
  sites({2});
  data::metaltype(1) = 2;
  data::job.model.a2(1, 0) = 0.5 / 3.0;
}

void BM_Zeeman(benchmark::State& state, void (*model)(), bool all) {
  model();
  std::vector<double> b;
  for (int k = 0; k <= 100; ++k) b.push_back(0.02 * k);
  fill(data::zee_fields, b);
  data::zee_numb = static_cast<int>(b.size());
  data::zee_calc.allocate(data::totaldim, data::zee_numb);
  data::zee_intlevel = -2;
  data::zee_intcover = 1;  // along x
  data::maxcpu = all ? omp_get_num_procs() : 1;
  for (auto _ : state) props::calc_zee(data::job.model);
  state.counters["dim"] = data::totaldim;
}

// ------------------------------------------------------ transformations

void BM_Transform(benchmark::State& state, bool workspace) {
  const int n = static_cast<int>(state.range(0));
  const int threads = static_cast<int>(state.range(1));
  const long per_thread = 2000;
  for (auto _ : state) {
#pragma omp parallel num_threads(threads)
    {
      std::mt19937 g(static_cast<unsigned>(omp_get_thread_num()));
      std::normal_distribution<double> d;
      std::vector<std::complex<double>> v(static_cast<std::size_t>(n) * n), m0(v.size()), m(v.size());
      for (auto& x : v) x = {d(g), d(g)};
      for (auto& x : m0) x = {d(g), d(g)};
      ang_mom::Workspace ws;
      ws.reserve('I', 'V', n);
      for (long r = 0; r < per_thread; ++r) {
        m = m0;
        if (workspace) ang_mom::expectation('I', n, nullptr, v.data(), nullptr, m.data(), ws);
        else ang_mom::expectation('I', n, nullptr, v.data(), nullptr, m.data());
      }
      benchmark::DoNotOptimize(m.data());
    }
  }
  state.counters["per_product_us"] = benchmark::Counter(
      static_cast<double>(per_thread), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Job, s52_job_1thread, false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Job, s52_job_all, true)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Model, cu_dimer_1thread, cu_dimer, false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Model, cu_dimer_all, cu_dimer, true)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Model, mn_dimer_1thread, mn_dimer, false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Model, mn_dimer_all, mn_dimer, true)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Model, s_half_line_1thread, s_half_line, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Model, s_half_line_all, s_half_line, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Model, s_half_powder_1thread, s_half_powder, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Model, s_half_powder_all, s_half_powder, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Zeeman, s_one_1thread, s_one_zfs, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Zeeman, s_one_all, s_one_zfs, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Zeeman, mn_dimer_1thread, mn_dimer, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Zeeman, mn_dimer_all, mn_dimer, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Transform, whole_matrix, false)
    ->ArgsProduct({{6, 10, 12, 16, 24, 48}, {1, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Transform, workspace, true)
    ->ArgsProduct({{6, 10, 12, 16, 24, 48}, {1, 7}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
