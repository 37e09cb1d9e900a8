// Cost of one Hamiltonian at a field point: assembly (sparse structure against
// the element-by-element fill), the Zeeman update of a field point, and the
// diagonalisation (divide and conquer against the simple zheev/dsyev driver), on
// models of 64 to 2048 states.
//
// Run: build/bench/hamiltonian_bench --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <complex>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ang_mom/basis.h"
#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/linalg_c.h"
#include "data/run_log.h"
#include "data/state.h"
#include "support/literal_assembly.h"
#include "support/model.h"
#include "zan.h"


namespace {

using cplx = std::complex<double>;
using RMat = data::Array<double, 2>;
using CMat = data::Array<cplx, 2>;

using zan_test::Params;
using zan_test::Site;

struct Model {
  const char* name;
  std::vector<Site> sites;
  bool ring;  // exchange between neighbours of a ring, else every pair
};

// 64 ... 2048 states.
const Model kModels[] = {
    {"6 spins 1/2", std::vector<Site>(6, {1, 0, 2, 0}), true},
    {"3 spins 5/2", std::vector<Site>(3, {5, 0, 2, 0}), false},
    {"3 spins 7/2", std::vector<Site>(3, {7, 0, 2, 0}), false},
    {"Dy(III) J=15/2 + 2 spins 5/2", {{15, 0, 2, 66}, {5, 0, 2, 0}, {5, 0, 2, 0}}, false},
    {"5 spins 3/2", std::vector<Site>(5, {3, 0, 2, 0}), true},
    {"4 spins 5/2", std::vector<Site>(4, {5, 0, 2, 0}), true},
    {"11 spins 1/2", std::vector<Site>(11, {1, 0, 2, 0}), true},
};

// Fills the model state and a parameter set: g = 2 with a small rhombic part,
// axial and rhombic zero-field terms (the lanthanide gets ranks 2 to 6), and an
// exchange with a small antisymmetric part.
std::unique_ptr<Params> set_model(const Model& m) {
  zan_test::fill_model_state(m.sites);
  const int n = data::num_sites;
  auto p = std::make_unique<Params>();
  for (int s = 1; s <= n; ++s) {
    for (int x = 1; x <= 3; ++x) p->gmat(x, x, s) = 2.0 + 0.01 * x;
    p->a2(s, 0) = -1.5;
    p->a2(s, 2) = 0.3;
    if (m.sites[s - 1].ln_j != 0) {
      p->a4(s, 0) = -2e-3;
      p->a4(s, 3) = 1e-2;
      p->a6(s, 0) = 1e-5;
      p->a6(s, -3) = 2e-5;
      p->a6(s, 6) = 4e-6;
    }
    for (int t = s + 1; t <= n; ++t) {
      const bool bonded = !m.ring || t == s + 1 || (s == 1 && t == n);
      if (!bonded) continue;
      p->isotropic_j(s, t, -5.0);
      p->exmat(1, 2, s, t) = 0.2;
      p->exmat(2, 1, s, t) = -0.2;
    }
  }
  return p;
}

const double kZero[3] = {0, 0, 0};
const double kField[3] = {0.3, -0.4, 1.2};

CMat zero_field(const Params& p) {
  CMat h;
  RMat dummy;
  h.allocate(data::totaldim, data::totaldim);
  ang_mom::matrix_elements('I', 'U', dummy, h, kZero, p, 1, 1, 0, 1, 0);
  return h;
}

// ----------------------------------------------------------------- assembly

std::string label(int model) {
  return std::string(kModels[model].name) + ", d=" + std::to_string(data::totaldim);
}

// The zero-field Hamiltonian: the engine (range(1) = 0) or the element-by-element
// fill (range(1) = 1).
void BM_Assembly(benchmark::State& state) {
  const auto p = set_model(kModels[state.range(0)]);
  const bool literal = state.range(1) != 0;
  CMat h;
  RMat dummy;
  h.allocate(data::totaldim, data::totaldim);
  for (auto _ : state) {
    if (literal)
      zan_test::literal_assembly('I', 'U', h, kZero, *p, 1, 1, 0, 1, 0);
    else
      ang_mom::matrix_elements('I', 'U', dummy, h, kZero, *p, 1, 1, 0, 1, 0);
    benchmark::DoNotOptimize(h.data());
  }
  state.SetLabel(std::string(literal ? "element by element, " : "engine, ") + label(state.range(0)));
}

// ------------------------------------------------------- one field point

// The Hamiltonian at a field from the zero-field matrix H0: the split Zeeman term
// (range(1) = 0), a Zeeman-only assembly plus H0 element by element (1), or the
// same from the element-by-element Zeeman fill (2).
void BM_FieldPoint(benchmark::State& state) {
  const auto p = set_model(kModels[state.range(0)]);
  const int how = static_cast<int>(state.range(1));
  const CMat h0 = zero_field(*p);
  ang_mom::ZeemanSplit split;
  split.build('I', 'U', *p);
  CMat h;
  RMat dummy;
  h.allocate(data::totaldim, data::totaldim);
  for (auto _ : state) {
    if (how == 0) {
      split.hamiltonian(kField, h0, h);
    } else {
      if (how == 1)
        ang_mom::matrix_elements('I', 'U', dummy, h, kField, *p, 0, 0, 1, 0, 0);
      else
        zan_test::literal_assembly('I', 'U', h, kField, *p, 0, 0, 1, 0, 0);
      for (data::Index i = 0; i < h.size(); ++i) h.data()[i] += h0.data()[i];
    }
    benchmark::DoNotOptimize(h.data());
  }
  static const char* names[] = {"Zeeman split", "Zeeman assembly + H0", "element by element + H0"};
  state.SetLabel(std::string(names[how]) + ", " + label(state.range(0)));
}

// --------------------------------------------------------- diagonalisation

// The simple drivers with their workspace query on every call, as a plain
// wrapper does it, and the engine's alternatives (zheevd, dsyevr).
void zheev_literal(char jobz, int n, cplx* a, double* w) {
  int info = 0, lwork = -1;
  cplx q;
  std::vector<double> rwork(std::max(1, 3 * n - 2));
  zheev_(&jobz, "U", &n, a, &n, w, &q, &lwork, rwork.data(), &info, 1, 1);
  lwork = std::max(1, static_cast<int>(q.real()));
  std::vector<cplx> work(lwork);
  zheev_(&jobz, "U", &n, a, &n, w, work.data(), &lwork, rwork.data(), &info, 1, 1);
}

void dsyev_literal(char jobz, int n, double* a, double* w) {
  int info = 0, lwork = -1;
  double q;
  dsyev_(&jobz, "U", &n, a, &n, w, &q, &lwork, &info, 1, 1);
  lwork = std::max(1, static_cast<int>(q));
  std::vector<double> work(lwork);
  dsyev_(&jobz, "U", &n, a, &n, w, work.data(), &lwork, &info, 1, 1);
}

void zheevd_once(char jobz, int n, cplx* a, double* w) {
  int info = 0, lwork = -1, lrwork = -1, liwork = -1, iq = 0;
  double rq = 0;
  cplx q;
  zheevd_(&jobz, "U", &n, a, &n, w, &q, &lwork, &rq, &lrwork, &iq, &liwork, &info, 1, 1);
  lwork = static_cast<int>(q.real());
  lrwork = static_cast<int>(rq);
  liwork = iq;
  std::vector<cplx> work(lwork);
  std::vector<double> rwork(lrwork);
  std::vector<int> iwork(liwork);
  zheevd_(&jobz, "U", &n, a, &n, w, work.data(), &lwork, rwork.data(), &lrwork, iwork.data(),
          &liwork, &info, 1, 1);
}

void dsyevr_once(char jobz, int n, double* a, double* w) {
  int info = 0, lwork = -1, liwork = -1, iq = 0, m = 0, il = 0, iu = 0;
  double q, vl = 0, vu = 0, abstol = 0;
  std::vector<double> z(jobz == 'V' ? static_cast<std::size_t>(n) * n : 1);
  std::vector<int> isuppz(2 * n);
  dsyevr_(&jobz, "A", "U", &n, a, &n, &vl, &vu, &il, &iu, &abstol, &m, w, z.data(), &n,
          isuppz.data(), &q, &lwork, &iq, &liwork, &info, 1, 1, 1);
  lwork = static_cast<int>(q);
  liwork = iq;
  std::vector<double> work(lwork);
  std::vector<int> iwork(liwork);
  dsyevr_(&jobz, "A", "U", &n, a, &n, &vl, &vu, &il, &iu, &abstol, &m, w, z.data(), &n,
          isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1, 1);
}

enum Driver { kEngine = 0, kSimple = 1, kOther = 2 };

// One diagonalisation of the Hamiltonian at a field, complex (the anisotropic
// model) or real (its isotropic part along z).
template <class T>
void BM_Diagonalize(benchmark::State& state) {
  constexpr bool real = std::is_same_v<T, double>;
  const auto p = set_model(kModels[state.range(0)]);
  const char jobz = state.range(1) ? 'V' : 'N';
  const Driver driver = static_cast<Driver>(state.range(2));
  const int n = data::totaldim;
  RMat hr, ar;
  CMat hc, ac;
  (real ? hr.allocate(n, n) : hc.allocate(n, n));
  ang_mom::matrix_elements(real ? 'R' : 'I', 'U', hr, hc, kField, *p, 1, 1, 1, 1, 0);
  std::vector<double> w(n);
  for (auto _ : state) {
    state.PauseTiming();
    ar = hr;
    ac = hc;
    state.ResumeTiming();
    if (driver == kEngine) ang_mom::diagonalize(real ? 'R' : 'I', jobz, 'U', n, ar.data(), ac.data(), w.data());
    else if constexpr (real) (driver == kSimple ? dsyev_literal : dsyevr_once)(jobz, n, ar.data(), w.data());
    else (driver == kSimple ? zheev_literal : zheevd_once)(jobz, n, ac.data(), w.data());
    benchmark::DoNotOptimize(w.data());
  }
  static const char* complex_names[] = {"engine (zheevr)", "zheev", "zheevd"};
  static const char* real_names[] = {"engine (dsyevr below 200, dsyevd)", "dsyev", "dsyevr"};
  state.SetLabel(std::string((real ? real_names : complex_names)[driver]) + " " + jobz +
                 ", d=" + std::to_string(n));
}

}  // namespace

BENCHMARK(BM_Assembly)->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldPoint)->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {0, 1, 2}})->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Diagonalize, cplx)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {0, 1}, {kEngine, kSimple, kOther}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Diagonalize, double)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {1}, {kEngine, kSimple, kOther}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
