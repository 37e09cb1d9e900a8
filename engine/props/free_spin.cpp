// Monomer impurities: free-spin averages with shifted exponents.
#include "props/free_spin.h"

#include <cmath>

#include "data/run_log.h"
#include "data/state.h"
#include "props/calculator_frame.h"

namespace props::free_spin {
namespace {

// Weights exp(2 m y - 2 S |y|) for 2m = -2S, -2S + 2, ..., 2S; returns their sum
// and <2m>.
struct Averages {
  double z = 0.0;
  double mean2m = 0.0;
};

Averages averages(int twos, double y, double* w) {
  Averages a;
  const double top = twos * std::fabs(y);
  double s2m = 0.0;
  for (int k = 0, m2 = -twos; m2 <= twos; m2 += 2, ++k) {
    w[k] = std::exp(m2 * y - top);
    a.z += w[k];
    s2m += m2 * w[k];
  }
  a.mean2m = s2m / a.z;
  return a;
}

}  // namespace

double mean_2m(int twos, double y) {
  double w[16];
  return averages(twos, y, w).mean2m;
}

double variance_m(int twos, double y) {
  double w[16];
  const Averages a = averages(twos, y, w);
  // Two passes: the deviations from the mean stay accurate when the spin is
  // nearly saturated and the variance is exponentially small.
  double s = 0.0;
  for (int k = 0, m2 = -twos; m2 <= twos; m2 += 2, ++k) {
    const double d = 0.5 * (m2 - a.mean2m);
    s += d * d * w[k];
  }
  return s / a.z;
}

double sus_ratio(int twos, double b, double t) {
  const double y = data::beta * b / (kBoltzmann * t);
  return kAvogadro * data::beta / (10.0 * b) * mean_2m(twos, y);
}

double sus_differential(int twos, double b, double t) {
  const double y = data::beta * b / (kBoltzmann * t);
  return 0.4 * kAvogadro * data::beta * data::beta / (kBoltzmann * t) * variance_m(twos, y);
}

double heat(int twos, double b, double t) {
  const double y = data::beta * b / (kBoltzmann * t);
  const double x2 = b * b * data::beta * data::beta / (kBoltzmannSq * t * t);
  return 4.0 * x2 * variance_m(twos, y);
}

int impurity_spin(double impquant, int numb) {
  // A NaN fraction counts as given.
  if (data::imps == 0 || impquant == 0.0 || numb <= 0 || data::imps < 0) return 0;
  if (data::imps > data::kMaxImpurityTwoS) {
    data::fatal_lines({"Monomer impurities with S > 3.5 are not yet implemented"});
    return 0;
  }
  return data::imps;
}

}  // namespace props::free_spin
