// Powder susceptibility (chi T, 1 field, 50 temperatures) and magnetisation
// (M(H), 20 fields, 3 temperatures) over a ZCW level-3 hemisphere (89
// orientations) for two models of dimension above 500:
//   dy_gd:  a Dy(III) ion (L = 5, S = 5/2, spin-orbit, ligand field on L) coupled to
//           a Gd(III) spin 7/2, dimension 66 x 8 = 528;
//   mn3ni:  three Mn(II) spins 5/2 and a Ni(II) spin 1 with zero-field splittings
//           and exchange, dimension 6^3 x 3 = 648;
//   ring4:  four spins 5/2 on a ring (J = -5 cm-1) with small zero-field
//           splittings, dimension 6^4 = 1296.
// Each calculator runs with one thread and with every processor; the "literal"
// variants rebuild the whole Hamiltonian with matrix_elements at every point
// (no zero-field matrix kept, no unit Zeeman parts) and diagonalise it with the
// simple zheev driver, as a straightforward implementation would, on every
// processor.  BM_EigenFloor takes the eigenvalues of the same matrices as the
// powder susceptibility (every orientation at its three field points) with the
// plain LAPACK driver on the same team and kernels, and nothing else: the floor
// of the calculator's time.  BM_Ring4Job runs the whole chi T job
// bench/jobs/ring4_sus (ring4 over a ZCW powder, 150 temperatures) through
// ZanFort as the window does, on every processor but one.
// BM_Ring4HandOut times the powder loop of the M/B susceptibility of ring4 at
// 0.1 T (89 orientations at two fields each: 178 complex solves of order 1296)
// on the team of maxcpu 0, and right after it the same 178 solves with the
// engine's eigensolver on a team of the same size, handed out one at a time as
// threads free up, and nothing else.  Each repetition reports both wall times
// and their ratio (loop / free: what the loop's hand-out costs); the two are
// timed back to back so that a load that comes and goes on a shared machine
// weighs on both alike.  Compare the medians.
//
//   build/bench/thermo_bench --benchmark_filter=dy_gd
#include <benchmark/benchmark.h>
#include <lapacke.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/run_log.h"
#include "data/state.h"
#include "data/teams.h"
#include "powder/zcw.h"
#include "props/calculator_frame.h"
#include "props/props.h"
#include "support/model.h"
#include "zan.h"

namespace {

constexpr double kB = 1.3806488e-23;
constexpr double kNA = 6.02214129e23;

void fill(data::RArr<1>& a, const std::vector<double>& v) {
  a.allocate(static_cast<data::Index>(v.size()));
  for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<data::Index>(i + 1)) = v[i];
}

void sites(const std::vector<int>& twos, const std::vector<int>& twol) {
  std::vector<zan_test::Site> list;
  for (std::size_t s = 0; s < twos.size(); ++s) list.push_back({twos[s], twol[s], 0, 0});
  zan_test::fill_model_state(list);
  const int n = data::num_sites;
  data::erg_beta = 1000.0 * data::beta;
  data::operationmode = "fit";  // no progress messages
  data::gmat.allocate(3, 3, n);
  for (int s = 1; s <= n; ++s)
    for (int p = 1; p <= 3; ++p) data::gmat(p, p, s) = 2.0;
  data::lamda.allocate(n, 6);
  data::orbred.allocate(n);
  for (int s = 1; s <= n; ++s) data::orbred(s) = 1.0;
  data::exmat.allocate(3, 3, n, n);
  data::a2.allocate(n, data::Dim{-2, 2});
  data::a4.allocate(n, data::Dim{-4, 4});
  data::a6.allocate(n, data::Dim{-6, 6});
}

void exchange(int a, int b, double j) {
  for (int p = 1; p <= 3; ++p) data::exmat(p, p, a, b) = j;
}

void dy_gd() {
  sites({5, 7}, {10, 0});
  data::lamda(1, 1) = -380.0;
  data::metaltype(1) = 1;
  data::a2(1, 0) = 150.0;
  data::a2(1, 2) = 40.0;
  data::a4(1, 0) = -8.0;
  data::a4(1, 3) = 3.0;
  data::a6(1, 0) = 0.3;
  data::a6(1, 6) = 0.2;
  exchange(1, 2, -0.2);
}

void mn3ni() {
  sites({5, 5, 5, 2}, {0, 0, 0, 0});
  for (int s = 1; s <= 3; ++s) {
    data::metaltype(s) = 2;
    data::a2(s, 0) = -0.1 * s;
    data::a2(s, 2) = 0.03;
  }
  data::metaltype(4) = 2;
  data::a2(4, 0) = 5.0 / 3.0;
  exchange(1, 2, -5.0);
  exchange(2, 3, -5.0);
  exchange(1, 3, -1.0);
  exchange(3, 4, -2.0);
}

void ring4() {
  sites({5, 5, 5, 5}, {0, 0, 0, 0});
  for (int s = 1; s <= 4; ++s) {
    data::metaltype(s) = 2;
    data::a2(s, 0) = -0.1;
    data::a2(s, 2) = 0.02 * s;
  }
  for (int s = 1; s <= 4; ++s) exchange(s, s % 4 + 1, -5.0);
}

void grids() {
  std::vector<double> temps, fields;
  for (int k = 1; k <= 50; ++k) temps.push_back(2.0 + 298.0 * (k - 1) / 49.0);
  for (int i = 1; i <= 20; ++i) fields.push_back(0.35 * i);
  fill(data::sus_fields, {0.1});
  fill(data::sus_temps, temps);
  data::sus_numb = 1;
  data::sus_numt = 50;
  data::sus_calc.allocate(1, 50);
  data::sus_differential = 1;
  data::sus_intlevel = 3;
  data::sus_intcover = 2;
  fill(data::mag_fields, fields);
  fill(data::mag_temps, {2.0, 5.0, 10.0});
  data::mag_numb = 20;
  data::mag_numt = 3;
  data::mag_calc.allocate(3, 20);
  data::mag_intlevel = 3;
  data::mag_intcover = 2;
}

void setup(const std::string& model, int maxcpu) {
  if (model == "dy_gd") dy_gd();
  else if (model == "ring4") ring4();
  else mn3ni();
  grids();
  data::maxcpu = maxcpu;
}

void run_sus() {
  props::calc_sus(data::job.model, 0.0, 0.0, 0.0);
}
void run_mag() {
  props::calc_mag(data::job.model, 0.0);
}

// The straightforward way: per orientation and field point, the whole Hamiltonian
// from matrix_elements and its eigenvalues; ln Z differences as the calculators
// form them.  sus: true for chi (3 points about 0.1 T), false for M(H).
void literal(bool sus) {
  data::RArr<2> vecdir;
  int n_or = 0;
  const int level = 3, cover = 2;
  const double vec[3] = {0, 0, 1};
  powder::zcw(level, cover, vec, n_or, vecdir);
  const long long d = data::totaldim;
  const int nb = sus ? data::sus_numb : data::mag_numb;
  const int nt = sus ? data::sus_numt : data::mag_numt;
  std::vector<double> result(static_cast<std::size_t>(nb) * nt, 0.0);
  for (int j = 1; j <= nb; ++j) {
    const double b = sus ? data::sus_fields(j) : data::mag_fields(j);
    double s = std::pow(data::eps, sus ? 1.0 / 6 : 1.0 / 3) * std::max(1.0, b) + b;
    const double h = s - b;
    const int points = sus ? 3 : 2;
    const double off[3] = {-h, sus ? 0.0 : h, h};
#pragma omp parallel for schedule(static) num_threads(omp_get_num_procs())
    for (int i = 1; i <= n_or; ++i) {
      data::RArr<2> hr;
      data::CArr<2> hc;
      data::RArr<1> w;
      hr.allocate(1, 1);
      hc.allocate(d, d);
      w.allocate(d);
      std::vector<double> e(static_cast<std::size_t>(d) * points);
      for (int c = 0; c < points; ++c) {
        double f[3];
        for (int x = 0; x < 3; ++x) f[x] = vecdir(i, x + 1) * (b + off[c]);
        ang_mom::matrix_elements('I', 'U', hr, hc, f, data::job.model, 1, 1, 1, 1, 0);
        LAPACKE_zheev(LAPACK_COL_MAJOR, 'N', 'U', static_cast<lapack_int>(d),
                      reinterpret_cast<lapack_complex_double*>(hc.data()),
                      static_cast<lapack_int>(d), w.data());
        for (long long l = 0; l < d; ++l) e[static_cast<std::size_t>(c * d + l)] = w(l + 1);
      }
      double e0 = e[0];
      for (double v : e) e0 = std::min(e0, v);
      for (int k = 1; k <= nt; ++k) {
        const double t = sus ? data::sus_temps(k) : data::mag_temps(k);
        double lz[3] = {0, 0, 0};
        for (int c = 0; c < points; ++c) {
          double z = 0;
          for (long long l = 0; l < d; ++l) z += std::exp(-(e[static_cast<std::size_t>(c * d + l)] - e0) / (kB * t));
          lz[c] = std::log(z);
        }
        const double v = sus ? 0.1 * vecdir(i, 10) * kNA * kB * t * (lz[2] + lz[0] - 2 * lz[1]) / (h * h)
                             : kB * vecdir(i, 10) * t * 0.5 * (lz[1] - lz[0]) / (h * data::beta);
#pragma omp critical
        result[static_cast<std::size_t>((j - 1) * nt + k - 1)] += v;
      }
    }
  }
  benchmark::DoNotOptimize(result.data());
}

// The eigenvalues alone of every matrix the powder susceptibility diagonalises
// (orientation i at 0.1 T and 0.1 T -+ the step), by zheevr on every processor.
void eigen_floor() {
  data::RArr<2> vecdir;
  int n_or = 0;
  const double vec[3] = {0, 0, 1};
  powder::zcw(data::sus_intlevel, data::sus_intcover, vec, n_or, vecdir);
  const int d = data::totaldim;
  data::CArr<2> h0;
  data::RArr<2> unused;
  h0.allocate(d, d);
  const double zero[3] = {0, 0, 0};
  ang_mom::matrix_elements('I', 'U', unused, h0, zero, data::job.model, 1, 1, 0, 1, 0);
  ang_mom::ZeemanSplit split;
  split.build('I', 'U', data::job.model);
  const double b = 0.1, h = std::pow(data::eps, 1.0 / 6) * 1.0;
  const double at[3] = {b - h, b, b + h};
#pragma omp parallel num_threads(omp_get_num_procs())
  {
    data::CArr<2> m;
    m.allocate(d, d);
    std::vector<double> w(static_cast<std::size_t>(d));
    std::vector<lapack_int> support(2 * static_cast<std::size_t>(d));
    lapack_int found = 0;
#pragma omp for schedule(static)
    for (int k = 0; k < 3 * n_or; ++k) {
      const int i = k / 3 + 1;
      double f[3];
      for (int x = 0; x < 3; ++x) f[x] = vecdir(i, x + 1) * at[k % 3];
      split.hamiltonian(f, h0, m);
      LAPACKE_zheevr(LAPACK_COL_MAJOR, 'N', 'A', 'U', d,
                     reinterpret_cast<lapack_complex_double*>(m.data()), d, 0.0, 0.0, 0, 0,
                     0.0, &found, w.data(), nullptr, d, support.data());
    }
  }
}

// The matrices of the M/B susceptibility at 0.1 T (orientation i at B - h and
// B + h), diagonalised for eigenvalues by the engine's solver on `team` threads,
// handed out as threads free up.
void free_solves(const data::RArr<2>& vecdir, int n_or, const data::CArr<2>& h0,
                 const ang_mom::ZeemanSplit& split, int team) {
  const int d = data::totaldim;
  const double b = 0.1, h = props::frame::field_step(b, props::kStepTwoNinths);
#pragma omp parallel num_threads(team)
  {
    data::CArr<2> m;
    data::RArr<2> unused;
    m.allocate(d, d);
    unused.allocate(1, 1);
    std::vector<double> w(static_cast<std::size_t>(d));
    ang_mom::Workspace ws;
    ws.reserve('I', 'N', d);
#pragma omp for schedule(dynamic, 1)
    for (int k = 0; k < 2 * n_or; ++k) {
      const int i = k / 2 + 1;
      const double at = k % 2 == 0 ? b - h : b + h;
      double f[3];
      for (int x = 0; x < 3; ++x) f[x] = vecdir(i, x + 1) * at;
      split.hamiltonian(f, h0, m);
      ang_mom::diagonalize('I', 'N', 'U', d, unused.data(), m.data(), w.data(), ws);
    }
  }
}

void BM_Ring4HandOut(benchmark::State& state) {
  setup("ring4", 0);
  data::sus_differential = 0;
  data::RArr<2> vecdir;
  int n_or = 0;
  const double vec[3] = {0, 0, 1};
  powder::zcw(data::sus_intlevel, data::sus_intcover, vec, n_or, vecdir);
  data::CArr<2> h0;
  data::RArr<2> unused;
  h0.allocate(data::totaldim, data::totaldim);
  const double zero[3] = {0, 0, 0};
  ang_mom::matrix_elements('I', 'U', unused, h0, zero, data::job.model, 1, 1, 0, 1, 0);
  ang_mom::ZeemanSplit split;
  split.build('I', 'U', data::job.model);
  const int team = data::allowed_threads(0, omp_get_num_procs());
  using clock = std::chrono::steady_clock;
  double loop_s = 0.0, free_s = 0.0;
  for (auto _ : state) {
    const auto t0 = clock::now();
    run_sus();
    const auto t1 = clock::now();
    free_solves(vecdir, n_or, h0, split, team);
    const auto t2 = clock::now();
    loop_s += std::chrono::duration<double>(t1 - t0).count();
    free_s += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["loop_s"] = loop_s;
  state.counters["free_s"] = free_s;
  state.counters["ratio"] = loop_s / free_s;
  state.counters["threads"] = team;
  state.counters["solves"] = 2 * n_or;
}

void BM_EigenFloor(benchmark::State& state, const std::string& model) {
  setup(model, 0);
  for (auto _ : state) eigen_floor();
  state.counters["dim"] = data::totaldim;
}

// A whole job through ZanFort, as the window runs it, in a copy of its folder.
void BM_Ring4Job(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(ZAN_SOURCE_DIR) / "bench/jobs/ring4_sus";
  const fs::path dir = fs::temp_directory_path() / "zan_bench_ring4_sus";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::copy(from, dir, fs::copy_options::recursive);
    const std::string d = dir.string(), job = "ring4_sus";
    const std::int64_t dl = static_cast<std::int64_t>(d.size()),
                       jl = static_cast<std::int64_t>(job.size());
    return_all.store(0);
    state.ResumeTiming();
    ZanFort(d.data(), &dl, job.data(), &jl, nullptr);
  }
  fs::remove_all(dir);
}

void BM_Sus(benchmark::State& state, const std::string& model, bool all) {
  setup(model, all ? omp_get_num_procs() : 1);
  for (auto _ : state) run_sus();
  state.counters["chiT_300K"] = data::sus_calc(1, 50);
  state.counters["dim"] = data::totaldim;
}
void BM_Mag(benchmark::State& state, const std::string& model, bool all) {
  setup(model, all ? omp_get_num_procs() : 1);
  for (auto _ : state) run_mag();
  state.counters["M_7T_2K"] = data::mag_calc(1, 20);
  state.counters["dim"] = data::totaldim;
}
void BM_Literal(benchmark::State& state, const std::string& model, bool sus) {
  setup(model, 0);
  for (auto _ : state) literal(sus);
  state.counters["dim"] = data::totaldim;
}

BENCHMARK_CAPTURE(BM_Sus, dy_gd_1thread, std::string("dy_gd"), false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Sus, dy_gd_all, std::string("dy_gd"), true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Literal, dy_gd_sus_all, std::string("dy_gd"), true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Mag, dy_gd_1thread, std::string("dy_gd"), false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Mag, dy_gd_all, std::string("dy_gd"), true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Literal, dy_gd_mag_all, std::string("dy_gd"), false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Sus, mn3ni_1thread, std::string("mn3ni"), false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Sus, mn3ni_all, std::string("mn3ni"), true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Literal, mn3ni_sus_all, std::string("mn3ni"), true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Mag, mn3ni_1thread, std::string("mn3ni"), false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Mag, mn3ni_all, std::string("mn3ni"), true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Literal, mn3ni_mag_all, std::string("mn3ni"), false)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Sus, ring4_all, std::string("ring4"), true)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_EigenFloor, ring4, std::string("ring4"))->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Ring4HandOut)->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_Ring4Job)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
