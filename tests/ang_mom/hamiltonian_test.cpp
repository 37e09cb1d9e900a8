// The Hamiltonian assembly: known spectra, the element convention, the real and
// complex paths, and the fast assembly against the element-by-element one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <type_traits>
#include <vector>

#include "ang_mom/hamiltonian.h"
#include "data/state.h"
#include "model.h"
#include "support/literal_assembly.h"
#include "support/recording_bridge.h"
#include "support/tolerances.h"
#include "zan.h"

namespace {

using zan_test::kBeta;
using zan_test::kEnergyConvert;
using zan_test::Params;
using cplx = std::complex<double>;
using RMat = data::Array<double, 2>;
using CMat = data::Array<cplx, 2>;

class Hamiltonian : public ::testing::Test {
 protected:
  void TearDown() override { ang_test::clear_abort(); }
};

struct Selectors {
  int soc = 0, inter = 0, zeeman = 0, cf = 0, dkappa = 0;
};
constexpr Selectors kZeroField{1, 1, 0, 1, 0};
constexpr Selectors kAll{1, 1, 1, 1, 0};

// The selected terms as the engine assembles them, real ('R') or complex ('I').
template <class T>
data::Array<T, 2> assemble(const Params& p, Selectors s, const double* field, char uplo) {
  const double zero[3] = {0, 0, 0};
  RMat r;
  CMat c;
  data::Array<T, 2>* h = nullptr;
  if constexpr (std::is_same_v<T, double>) h = &r;
  else h = &c;
  h->allocate(data::totaldim, data::totaldim);
  ang_mom::matrix_elements(std::is_same_v<T, double> ? 'R' : 'I', uplo, r, c, field ? field : zero,
                           p, s.soc, s.inter, s.zeeman, s.cf, s.dkappa);
  return std::move(*h);
}

CMat complex_h(const Params& p, Selectors s, const double field[3] = nullptr, char uplo = 'U') {
  return assemble<cplx>(p, s, field, uplo);
}

RMat real_h(const Params& p, Selectors s, const double field[3] = nullptr, char uplo = 'U') {
  return assemble<double>(p, s, field, uplo);
}

// Levels in cm-1.
template <class M>
std::vector<double> levels(const M& h) {
  std::vector<double> w = ang_test::eigenvalues(h);
  for (double& x : w) x /= kEnergyConvert;
  return w;
}

void expect_levels(const std::vector<double>& w, std::vector<std::pair<double, int>> expected,
                   double tol = 1e-9) {
  std::vector<double> e;
  for (auto [v, g] : expected) e.insert(e.end(), g, v);
  std::sort(e.begin(), e.end());
  ASSERT_EQ(w.size(), e.size());
  for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(w[i], e[i], tol) << i;
}

template <class T>
double max_abs(const data::Array<T, 2>& a) {
  double m = 0.0;
  for (const T& x : a) m = std::max(m, std::abs(x));
  return m;
}

template <class T>
double max_diff(const data::Array<T, 2>& a, const data::Array<T, 2>& b) {
  double m = 0.0;
  for (data::Index i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a.data()[i] - b.data()[i]));
  return m;
}

// ------------------------------------------------------------ known spectra

TEST_F(Hamiltonian, ZeemanOfSpinHalfAndTheElementConvention) {
  ang_test::set_model({{1}});
  Params p;
  p.isotropic_g(1, 2.0);
  const double bz[3] = {0, 0, 1}, bx[3] = {1, 0, 0}, by[3] = {0, 1, 0};
  const CMat hz = complex_h(p, {0, 0, 1, 0, 0}, bz);
  EXPECT_DOUBLE_EQ(hz(1, 1).real(), -kBeta);  // row 1 is m = -1/2
  EXPECT_DOUBLE_EQ(hz(2, 2).real(), kBeta);
  EXPECT_EQ(hz(1, 2), cplx(0.0));
  const auto w = levels(hz);
  EXPECT_NEAR(w[1] - w[0], 0.9337289972849179, zan_test::kLongSums);
  EXPECT_DOUBLE_EQ(complex_h(p, {0, 0, 1, 0, 0}, bx)(1, 2).real(), kBeta);
  // Row 1, column 2 holds <+1/2|H|-1/2>* ... the conjugate of the textbook element.
  const cplx y12 = complex_h(p, {0, 0, 1, 0, 0}, by)(1, 2);
  EXPECT_DOUBLE_EQ(y12.real(), 0.0);
  EXPECT_DOUBLE_EQ(y12.imag(), -kBeta);
  // The real matrix takes B_z only.
  EXPECT_EQ(max_abs(real_h(p, {0, 0, 1, 0, 0}, bx)), 0.0);
  EXPECT_DOUBLE_EQ(real_h(p, {0, 0, 1, 0, 0}, bz)(2, 2), kBeta);
}

TEST_F(Hamiltonian, ExchangeDimers) {
  // H = -2J S1.S2: a Cu(II) dimer's triplet at -J/2, singlet at 3J/2 (gap 2|J|).
  for (double j : {-37.5, 12.0}) {
    ang_test::set_model({{1}, {1}});
    Params p;
    p.isotropic_j(1, 2, j);
    expect_levels(levels(complex_h(p, kZeroField)), {{-j / 2, 3}, {1.5 * j, 1}});
    expect_levels(levels(real_h(p, kZeroField)), {{-j / 2, 3}, {1.5 * j, 1}});
  }
  // Two S = 5/2 with J = -10: the Landé interval rule E(S) - E(S-1) = -2JS.
  ang_test::set_model({{5}, {5}});
  Params p;
  p.isotropic_j(1, 2, -10.0);
  expect_levels(levels(complex_h(p, kZeroField)),
                {{-175, 1}, {-155, 3}, {-115, 5}, {-55, 7}, {25, 9}, {125, 11}});
  // Antisymmetric exchange D_z on two spins 1/2: -J/2 twice and J/2 +- sqrt(J^2 + D^2).
  ang_test::set_model({{1}, {1}});
  Params dm;
  dm.isotropic_j(1, 2, 10.0);
  dm.exmat(1, 2, 1, 2) = 4.0;
  dm.exmat(2, 1, 1, 2) = -4.0;
  const double r = std::sqrt(116.0);
  expect_levels(levels(complex_h(dm, kZeroField)), {{-5, 2}, {5 - r, 1}, {5 + r, 1}});
}

TEST_F(Hamiltonian, ZeroFieldSplitting) {
  ang_test::set_model({{2, 0, 2}});  // S = 1, B_2^0 = D/3, B_2^2 = E
  Params p;
  p.a2(1, 0) = 5.0 / 3.0;
  p.a2(1, 2) = 1.0;
  expect_levels(levels(complex_h(p, kZeroField)), {{-10.0 / 3, 1}, {2.0 / 3, 1}, {8.0 / 3, 1}});
  p.a2(1, 2) = 0.0;  // axial only: m = 0 at -2D/3, m = +-1 a distance D above
  expect_levels(levels(complex_h(p, kZeroField)), {{-10.0 / 3, 1}, {5.0 / 3, 2}});
  EXPECT_EQ(max_abs(real_h(p, kZeroField)), 0.0);  // no crystal field in the real path
  ang_test::set_model({{5, 0, 2}});  // S = 5/2, axial: gaps 2D and 4D
  Params q;
  q.a2(1, 0) = 2.0 / 3.0;
  expect_levels(levels(complex_h(q, kZeroField)), {{-16.0 / 3, 2}, {-4.0 / 3, 2}, {20.0 / 3, 2}});
}

TEST_F(Hamiltonian, SpinOrbitMultiplets) {
  ang_test::set_model({{1, 2}});  // S = 1/2, L = 1
  Params p;
  p.lamda(1, 1) = 100.0;
  expect_levels(levels(complex_h(p, kZeroField)), {{50, 4}, {-100, 2}});
  expect_levels(levels(real_h(p, kZeroField)), {{50, 4}, {-100, 2}});
  p.orbred(1) = -1.5;
  expect_levels(levels(complex_h(p, kZeroField)), {{-75, 4}, {150, 2}});

  // Co(II) in the T-P isomorphism: S = 3/2, L = 1, kappa = -1.5, lambda = -100:
  // Landé interval rule and an effective g of 13/3 in the ground doublet.
  ang_test::set_model({{3, 2}});
  Params co;
  co.lamda(1, 1) = -100.0;
  co.orbred(1) = -1.5;
  co.isotropic_g(1, 2.0);
  expect_levels(levels(complex_h(co, kZeroField)), {{-375, 2}, {-150, 4}, {225, 6}});
  const double b[3] = {0, 0, 0.1};
  const auto w = levels(complex_h(co, kAll, b));
  EXPECT_NEAR((w[1] - w[0]) / (0.1 * kBeta / kEnergyConvert), 13.0 / 3.0, 2e-6);
}

// Exchange with a J-form lanthanide acts on the spin inside its J multiplet:
// Dy(III) (J = 15/2, g_J - 1 = 1/3) with a spin 1/2 and J = 1 gives F = 8 at -2.5
// and F = 7 at 17/6 (plain J would give -7.5 and 8.5).
TEST_F(Hamiltonian, ExchangeWithJFormLanthanide) {
  ang_test::set_model({{15, 0, 2, 66}, {1}});
  Params p;
  p.isotropic_j(1, 2, 1.0);
  expect_levels(levels(complex_h(p, kZeroField)), {{-2.5, 17}, {17.0 / 6.0, 15}});
  expect_levels(levels(real_h(p, kZeroField)), {{-2.5, 17}, {17.0 / 6.0, 15}});
}

TEST_F(Hamiltonian, OrbitalReductionOfCrystalFieldAndZeeman) {
  ang_test::set_model({{1, 2, 1}});  // crystal field on L = 1
  Params p;
  p.a2(1, 0) = 1.0;
  p.orbred(1) = 0.8;
  const auto scaled = levels(complex_h(p, {0, 0, 0, 1, 0}));
  EXPECT_NEAR(scaled.back() - scaled.front(), 0.64 * 3.0, zan_test::kIterative);
  const double b[3] = {0, 0, 1};
  const CMat orbital = complex_h(p, {0, 0, 1, 0, 0}, b);
  EXPECT_NEAR(orbital(1, 1).real(), -0.8 * kBeta, 1e-36);  // m_L = -1 (g = 0)
  data::ored_only_zeeman = 1;
  const auto unscaled = levels(complex_h(p, {0, 0, 0, 1, 0}));
  EXPECT_NEAR(unscaled.back() - unscaled.front(), 3.0, zan_test::kIterative);
  EXPECT_NEAR(complex_h(p, {0, 0, 1, 0, 0}, b)(1, 1).real(), -0.8 * kBeta, 1e-36);
}

// The derivative term is dH/dkappa of the spin-orbit, orbital Zeeman and
// crystal-field-on-L terms (a central difference of the assembled Hamiltonian).
TEST_F(Hamiltonian, DerivativeWithRespectToOrbitalReduction) {
  ang_test::set_model({{3, 2, 1}, {1, 4, 1}});
  Params p;
  p.lamda(1, 1) = -150.0;
  p.lamda(1, 2) = 7.0;
  p.lamda(2, 3) = 3.0;
  p.orbred(1) = 0.85;
  p.orbred(2) = 0.7;
  p.a2(1, 0) = 20.0;
  p.a2(2, 2) = -15.0;
  p.a4(2, -3) = 2.0;
  p.isotropic_g(1, 2.0);
  p.isotropic_g(2, 2.1);
  p.isotropic_j(1, 2, 3.0);
  const double b[3] = {0.3, -0.2, 0.5};
  const CMat d = complex_h(p, {0, 0, 0, 0, 1}, b, 'A');
  const double h = 1e-4;
  Params up = p, down = p;
  for (int s = 1; s <= 2; ++s) {
    up.orbred(s) += h;
    down.orbred(s) -= h;
  }
  const Selectors kappa_terms{1, 0, 1, 1, 0};
  const CMat hp = complex_h(up, kappa_terms, b, 'A'), hm = complex_h(down, kappa_terms, b, 'A');
  double err = 0.0;
  for (data::Index i = 0; i < d.size(); ++i)
    err = std::max(err, std::abs((hp.data()[i] - hm.data()[i]) / (2 * h) - d.data()[i]));
  EXPECT_LT(err / max_abs(d), 1e-7);
  // Under oredonlyzeeman kappa leaves spin-orbit and crystal field alone, yet the
  // spin-orbit part of the derivative stays sum_k k lambda_k (L.S)^k.
  data::ored_only_zeeman = 1;
  ang_test::set_model({{1, 2}});
  Params q;
  q.lamda(1, 1) = 10.0;
  q.lamda(1, 2) = 1.0;
  q.orbred(1) = 0.5;
  Params r = q;
  r.lamda(1, 2) = 2.0;
  data::ored_only_zeeman = 1;
  const CMat dq = complex_h(q, {0, 0, 0, 0, 1}, nullptr, 'A');
  data::ored_only_zeeman = 0;
  r.orbred(1) = 1.0;
  EXPECT_LT(max_diff(dq, complex_h(r, {1, 0, 0, 0, 0}, nullptr, 'A')), 1e-30);
}

// ------------------------------------------------------------ fills and kinds

TEST_F(Hamiltonian, UpperTriangleAndWholeMatrix) {
  ang_test::set_model({{3, 2}, {2, 0, 2}});
  Params p;
  p.lamda(1, 1) = 50.0;
  p.isotropic_j(1, 2, -4.0);
  p.exmat(1, 2, 1, 2) = 1.5;
  p.a2(2, -1) = 3.0;
  p.gmat(1, 2, 1) = 0.3;
  p.isotropic_g(2, 2.0);
  const double b[3] = {0.2, 0.4, -1.0};
  const CMat u = complex_h(p, kAll, b, 'U'), a = complex_h(p, kAll, b, 'A');
  const int d = data::totaldim;
  for (int c = 1; c <= d; ++c)
    for (int r = 1; r <= d; ++r) {
      EXPECT_EQ(a(r, c), std::conj(a(c, r)));
      if (r <= c) EXPECT_EQ(u(r, c), a(r, c));
      else EXPECT_EQ(u(r, c), cplx(0.0));
    }
}

// For an isotropic model with the field along z the real and complex matrices
// have the same spectrum.
TEST_F(Hamiltonian, RealPathEqualsComplexPath) {
  ang_test::set_model({{1, 2}, {3}, {2}});
  Params p;
  p.lamda(1, 1) = -120.0;
  p.lamda(1, 2) = 4.0;
  p.orbred(1) = 0.9;
  p.isotropic_g(1, 2.0);
  p.isotropic_g(2, 1.98);
  p.isotropic_g(3, 2.1);
  p.isotropic_j(1, 2, -3.0);
  p.isotropic_j(2, 3, 7.0);
  p.isotropic_j(1, 3, 0.5);
  const double b[3] = {0, 0, 2.5};
  const auto wr = levels(real_h(p, kAll, b)), wi = levels(complex_h(p, kAll, b));
  for (std::size_t i = 0; i < wr.size(); ++i) EXPECT_NEAR(wr[i], wi[i], 1e-12 * 200);
}

// With ****Interaction every ordered pair enters: exmat(.,.,2,1) = M is the same
// coupling as exmat(.,.,1,2) = M^T.
TEST_F(Hamiltonian, InteractionMatrixOfEitherOrder) {
  ang_test::set_model({{1}, {2}, {3}});
  data::use_interaction_matrix = 1;
  Params p21, p12;
  const double m[3][3] = {{2.0, -1.0, 0.5}, {0.7, 3.0, 0.0}, {-0.2, 1.1, -4.0}};
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) {
      p21.exmat(x + 1, y + 1, 2, 1) = m[x][y];
      p12.exmat(y + 1, x + 1, 1, 2) = m[x][y];
    }
  const CMat a = complex_h(p21, kZeroField, nullptr, 'A'), b = complex_h(p12, kZeroField, nullptr, 'A');
  EXPECT_LT(max_diff(a, b), 1e-12 * max_abs(a));
}

TEST_F(Hamiltonian, NanElementEndsTheJob) {
  ang_test::set_model({{1, 2}});
  Params p;
  p.lamda(1, 1) = std::nan("");
  const CMat h = complex_h(p, kZeroField);
  EXPECT_NE(return_all.load(), 0);
  EXPECT_EQ(zan_test::recording().text.at(0), "Element        1       1 is NaN");
  (void)h;
  // A NaN in an off-diagonal parameter is reported at the first element it
  // reaches, zeros of the operator included, as an element-by-element fill would.
  ang_test::set_model({{2, 0, 2}});
  Params q;
  q.a2(1, 2) = std::nan("");
  complex_h(q, kZeroField);
  EXPECT_EQ(zan_test::recording().text.at(0), "Element        1       1 is NaN");
}

// ------------------------------------------------------ fast against literal

double rnd(std::mt19937& g, double lo, double hi) {
  return std::uniform_real_distribution<double>(lo, hi)(g);
}

// A random model of at most 160 states: mixed spins and orbits, all kinds of
// sites, every parameter.
Params random_model(std::mt19937& g, bool with_lanthanide) {
  std::vector<zan_test::Site> sites;
  int n = 0, dim = 0;
  do {
    sites.clear();
    n = 2 + static_cast<int>(g() % 2);
    dim = 1;
    for (int s = 0; s < n; ++s) {
      zan_test::Site site;
      site.twos = 1 + static_cast<int>(g() % 3);
      site.twol = (g() % 2) ? 2 * static_cast<int>(g() % 2 + 1) : 0;
      site.metaltype = static_cast<int>(g() % 3);
      if (with_lanthanide && s == 0) site = {15, 0, 2, 66};
      sites.push_back(site);
      dim *= (site.twos + 1) * (site.twol + 1);
    }
  } while (dim > 160);
  ang_test::set_model(sites);
  data::use_interaction_matrix = static_cast<int>(g() % 2);
  data::ored_only_zeeman = static_cast<int>(g() % 2);
  Params p;
  for (int s = 1; s <= n; ++s) {
    for (int k = 1; k <= 6; ++k) p.lamda(s, k) = (g() % 3 == 0) ? 0.0 : rnd(g, -100, 100) / k;
    p.orbred(s) = rnd(g, 0.5, 1.0);
    for (int x = 1; x <= 3; ++x)
      for (int y = 1; y <= 3; ++y) p.gmat(x, y, s) = (x == y ? 2.0 : 0.0) + rnd(g, -0.2, 0.2);
    for (int q = -2; q <= 2; ++q) p.a2(s, q) = rnd(g, -5, 5);
    for (int q = -4; q <= 4; ++q) p.a4(s, q) = (g() % 2) ? 0.0 : rnd(g, -0.1, 0.1);
    for (int q = -6; q <= 6; ++q) p.a6(s, q) = (g() % 2) ? 0.0 : rnd(g, -0.01, 0.01);
    for (int t = 1; t <= n; ++t) {
      if (t == s) continue;
      data::jj_not_ss(s, t) = static_cast<int>(g() % 2);
      for (int x = 1; x <= 3; ++x)
        for (int y = 1; y <= 3; ++y) p.exmat(x, y, s, t) = (g() % 3 == 0) ? 0.0 : rnd(g, -10, 10);
    }
  }
  return p;
}

TEST_F(Hamiltonian, FastAssemblyEqualsLiteralAssembly) {
  std::mt19937 gen(20240611);
  const Selectors sets[] = {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0},
                            {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}};
  int models = 0;
  for (int trial = 0; trial < 24; ++trial) {
    const Params p = random_model(gen, trial % 6 == 5);
    const double b[3] = {rnd(gen, -3, 3), rnd(gen, -3, 3), rnd(gen, -3, 3)};
    for (const Selectors& s : sets)
      for (char uplo : {'U', 'A'}) {
        const CMat fast = complex_h(p, s, b, uplo);
        CMat ref;
        ref.allocate(data::totaldim, data::totaldim);
        zan_test::literal_assembly('I', uplo, ref, b, p, s.soc, s.inter, s.zeeman, s.cf, s.dkappa);
        EXPECT_LE(max_diff(fast, ref), 1e-12 * std::max(max_abs(ref), 1e-30))
            << "trial " << trial << " uplo " << uplo << " sel " << s.soc << s.inter << s.zeeman
            << s.cf << s.dkappa;
        const RMat fast_r = real_h(p, s, b, uplo);
        RMat ref_r;
        ref_r.allocate(data::totaldim, data::totaldim);
        zan_test::literal_assembly('R', uplo, ref_r, b, p, s.soc, s.inter, s.zeeman, s.cf,
                                   s.dkappa);
        EXPECT_LE(max_diff(fast_r, ref_r), 1e-12 * std::max(max_abs(ref_r), 1e-30)) << "trial " << trial;
      }
    ASSERT_EQ(return_all.load(), 0);
    ++models;
  }
  EXPECT_EQ(models, 24);
}

// ------------------------------------------------------------ ZeemanSplit

// H0 + B.Z from the split equals the Zeeman-only assembly added to H0.
template <class T>
void expect_split_matches(const Params& p, const double b[3]) {
  ang_mom::ZeemanSplit split;
  split.build(std::is_same_v<T, double> ? 'R' : 'I', 'U', p);
  const data::Array<T, 2> h0 = assemble<T>(p, kZeroField, nullptr, 'U');
  const data::Array<T, 2> z = assemble<T>(p, {0, 0, 1, 0, 0}, b, 'U');
  data::Array<T, 2> h, zo, expected = h0;
  split.hamiltonian(b, h0, h);
  for (data::Index i = 0; i < z.size(); ++i) expected.data()[i] += z.data()[i];
  EXPECT_LE(max_diff(h, expected), 1e-13 * max_abs(expected));
  zo.allocate(data::totaldim, data::totaldim);
  split.zeeman(b, zo);
  EXPECT_LE(max_diff(zo, z), 1e-13 * max_abs(z));
}

TEST_F(Hamiltonian, ZeemanSplitEqualsZeemanTermPlusZeroField) {
  std::mt19937 gen(7);
  for (int trial = 0; trial < 6; ++trial) {
    const Params p = random_model(gen, trial == 3);
    for (int k = 0; k < 3; ++k) {
      const double b[3] = {rnd(gen, -5, 5), rnd(gen, -5, 5), rnd(gen, -5, 5)};
      expect_split_matches<cplx>(p, b);
      expect_split_matches<double>(p, b);
    }
  }
}

TEST_F(Hamiltonian, ZeemanSplitReportsNanLikeTheAssembly) {
  ang_test::set_model({{1}, {1}});
  Params p;
  p.isotropic_g(1, 2.0);
  p.gmat(2, 1, 2) = std::nan("");
  ang_mom::ZeemanSplit split;
  split.build('I', 'U', p);
  EXPECT_EQ(return_all.load(), 0);
  const CMat h0 = complex_h(p, kZeroField);
  CMat h;
  const double b[3] = {0, 0, 1};
  split.hamiltonian(b, h0, h);
  EXPECT_NE(return_all.load(), 0);
  EXPECT_EQ(zan_test::recording().text.at(0), "Element        1       1 is NaN");
}

}  // namespace
