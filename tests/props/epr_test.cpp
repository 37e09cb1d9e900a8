// Exact EPR spectra against closed forms: the free spin 1/2 point by point, the
// resonance field and peak-to-peak widths of its derivative, axial g in a
// single crystal and in a powder, zero-field-split spins, Boltzmann ratios of a
// dimer's lines, mosaic and g strain, parallel excitation and the spectrum types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "epr_fixture.h"

namespace {

using epr_test::Epr;
using epr_test::kBohr;
using epr_test::kGHz;
using epr_test::line;
using epr_test::max_abs;

constexpr double kB = thermo_test::kB;

// The free spin 1/2 of isotropic g along any direction:
// I(B) = (g beta)^2 / 2 * tanh(g beta B / 2kT) * line(g beta B - h nu).
double free_spin_absorption(double g, double b, double ghz, double w, double eta, double t) {
  const double gb = g * kBohr;
  return gb * gb / 2.0 * std::tanh(gb * b / (2.0 * kB * t)) * line(gb * b - ghz * kGHz, w, eta);
}

TEST_F(Epr, FreeSpinHalfPointByPoint) {
  const struct {
    double eta;
    int level, cover;
  } cases[] = {{1.0, -2, 3}, {0.0, -2, 1}, {0.7, -2, 2}, {0.4, -1, 2}, {1.0, 2, 2}, {0.0, 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "eta " << c.eta << " level " << c.level);
    spins({1});
    settings({9.5}, 0.27, c.eta, {5.0}, sweep(0.25, 0.45, 201), 0, c.level, c.cover);
    run_exact();
    ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
    const std::vector<double> s = spectrum();
    std::vector<double> want;
    for (int b = 1; b <= data::epr_numb; ++b)
      want.push_back(free_spin_absorption(2.0, data::epr_fields(b), 9.5, 0.27 * kGHz, c.eta, 5.0));
    const double scale = max_abs(want);
    for (std::size_t b = 0; b < s.size(); ++b) EXPECT_NEAR(s[b], want[b], 1e-10 * scale) << b;
  }
}

}  // namespace
