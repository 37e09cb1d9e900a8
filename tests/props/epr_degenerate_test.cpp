// EPR lines between degenerate levels: an equilateral triangle of three spins
// 1/2 with isotropic exchange and equal g keeps its two S = 1/2 doublets
// degenerate at every field, so the eigensolver's basis inside them is
// arbitrary.  The strain widths must not depend on it: they follow first-order
// degenerate perturbation theory.  References: an independent numpy calculation
// of the same rule (lines split over the eigenvectors of sum_p sigma_p^2 L_p^2),
// and the closed form of a g strain on one site.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "epr_fixture.h"
#include "props/epr_lines.h"

namespace {

using epr_test::Epr;
using epr_test::kBohr;
using epr_test::max_abs;

class EprDegenerate : public Epr {
 protected:
  // Three spins 1/2, g = 2.1, J = -30 cm-1 on every pair (the quartet 90 cm-1
  // up, unpopulated at 2 K), 9.5 GHz, line width lw (GHz) of Lorentzian
  // fraction eta, absorption along the three axes.
  void triangle(double lw, double eta, const std::vector<double>& fields) {
    spins({1, 1, 1}, 2.1);
    for (int a = 1; a <= 3; ++a)
      for (int b = a + 1; b <= 3; ++b) exchange(a, b, -30.0);
    settings({9.5}, lw, eta, {2.0}, fields, 0, -2, 3);
  }
  static void iso_exchange_strain(int a, int b, double sigma) {
    data::epr_iso_ex_strain(a, b) = 1;
    for (int c = 1; c <= 3; ++c) data::epr_strain_jss(a, b, c) = sigma;
  }
  static void iso_g_strain(int a, double sigma) {
    data::epr_iso_g_strain(a) = 1;
    for (int c = 1; c <= 3; ++c) data::epr_strain_gfactor(c, a) = sigma;
  }
};

TEST_F(EprDegenerate, StrainWidthsOfATriangleAreBasisIndependent) {
  // An exchange strain on one pair commutes with the moments (no width at all);
  // a g strain on one site splits each doublet, so each line splits into two of
  // different widths; equal g strains on all three sites cancel in any weighted
  // sum of the operators, so no choice of basis inside a doublet can serve.
  // The three axes see the doublets in different eigensolver bases; the subspace
  // of the four doublet states gives the same lines; so does any thread count.
  const std::vector<double> b = sweep(0.316, 0.330, 8);
  const zan_test::WholeTeams whole;
  const struct {
    const char* what;
    double lw, eta;
    void (*strain)();
    std::vector<double> want;  // J per T^2
  } cases[] = {
      {"exchange strain on one pair", 0.3, 1.0, [] { iso_exchange_strain(1, 2, 0.5); },
       {2.247368425194e-23, 3.317397197786e-23, 4.885137047901e-23, 6.498389677780e-23,
        6.750236309051e-23, 5.357448561458e-23, 3.722717120839e-23, 2.542879156644e-23}},
      {"g strain on one site", 0.1, 0.0, [] { iso_g_strain(1, 0.1); },
       {1.958455034067e-23, 3.502124425749e-23, 6.830230900029e-23, 1.079368380366e-22,
        1.133975642626e-22, 7.852816077992e-23, 4.212434344753e-23, 2.333977957473e-23}},
      {"equal g strains on every site", 0.1, 0.0,
       [] {
         for (int a = 1; a <= 3; ++a) iso_g_strain(a, 0.1);
       },
       {3.551535001678e-23, 4.250804275078e-23, 4.791603029087e-23, 5.097621201930e-23,
        5.128862383994e-23, 4.889897448500e-23, 4.426210427996e-23, 3.810811090102e-23}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    triangle(c.lw, c.eta, b);
    c.strain();
    data::maxcpu = 1;
    run_exact();
    ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
    const std::vector<double> exact = spectrum();
    for (std::size_t k = 0; k < b.size(); ++k)
      EXPECT_NEAR(exact[k], c.want[k], 1e-9 * max_abs(c.want)) << b[k];
    data::maxcpu = 3;
    run_exact();
    EXPECT_EQ(spectrum(), exact);
    run_subspace(4);
    const std::vector<double> sub = spectrum();
    for (std::size_t k = 0; k < b.size(); ++k)
      EXPECT_NEAR(sub[k], c.want[k], 1e-9 * max_abs(c.want)) << b[k];
  }
}

TEST_F(EprDegenerate, GStrainOnOneSiteMakesTwoLines) {
  // Inside a doublet of fixed M the operator S_1z has the eigenvalues M and
  // -M/3 (the projections of site 1 in the two S = 1/2 states), so a spread
  // sigma of g_1 gives two lines of equal intensity whose strain widths are
  // sigma beta B and sigma beta B / 3: at each field the spectrum is the mean of
  // the unstrained spectra of those two total widths.
  const double lw = 0.1, sigma = 0.1;
  const std::vector<double> b = sweep(0.314, 0.332, 10);
  triangle(lw, 0.0, b);
  iso_g_strain(1, sigma);
  run_exact();
  ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
  const std::vector<double> strained = spectrum();
  for (std::size_t k = 0; k < b.size(); ++k) {
    double mean = 0.0;
    for (double share : {1.0, 1.0 / 3.0}) {
      const double w = std::hypot(lw, share * sigma * kBohr * b[k] / epr_test::kGHz);
      triangle(w, 0.0, {b[k]});
      run_exact();
      mean += 0.5 * spectrum()[0];
    }
    EXPECT_NEAR(strained[k], mean, 1e-10 * max_abs(strained)) << b[k];
  }
}

TEST_F(EprDegenerate, DegenerateLevelsAgreeToRoundingOfTheSpectrum) {
  // Levels are degenerate when they agree to a tiny fraction of the spectrum's
  // largest magnitude, wherever they lie: a Kramers pair near zero energy among
  // levels of +-100 is one level; levels split by 1e-6 of the spectrum are not.
  const double e = 1.1e-16;  // about one rounding step of 100
  const struct {
    const char* what;
    std::vector<double> levels;
    std::vector<int> sizes;  // empty: no degenerate level
  } cases[] = {
      {"pairs at -100 and near 0", {-100.0, -100.0 + 100 * e, -3e-15, 2e-15, 100.0}, {2, 2, 1}},
      {"split by 1e-6 of the spectrum", {-100.0, -100.0 + 1e-4, 0.0, 100.0}, {}},
      {"single levels", {-1.0, 0.0, 1.0}, {}},
      {"all at zero", {0.0, 0.0, 0.0, 0.0}, {4}},
      {"a multiplet beyond the blocks", std::vector<double>(20, 5.0), {20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    props::epr::LevelGroups g;
    const int n = static_cast<int>(c.levels.size());
    ASSERT_TRUE(g.reserve(n));
    g.find(n, c.levels.data());
    ASSERT_EQ(g.count, static_cast<int>(c.sizes.size()));
    int first = 0;
    std::ptrdiff_t offset = 0;
    for (int k = 0; k < g.count; ++k) {
      const int m = c.sizes[static_cast<std::size_t>(k)];
      EXPECT_EQ(g.first[static_cast<std::size_t>(k)], first);
      EXPECT_EQ(g.size[static_cast<std::size_t>(k)], m);
      const bool block = m >= 2 && m <= props::epr::kMaxDegenerate;
      EXPECT_EQ(g.offset[static_cast<std::size_t>(k)], block ? offset : -1);
      if (block) offset += m * m;
      first += m;
    }
  }
}

}  // namespace
