// Standard deviations and correlations of fitted parameters.
//
// The residual R is sampled around the fitted point: along each parameter's axis
// and along the diagonal and anti-diagonal of each pair's plane.  Quadratic
// surfaces fitted to those samples give the curvature matrix H = ½∇²R, which for
// a least-squares residual is JᵀJ; the covariance is s²·H⁻¹ with
// s² = R_min / (N − n), N the number of data points and n the number of
// parameters.  One parameter reads its curvature off its own axis, more read
// every entry off the pair surfaces, and both give the same covariance.
#pragma once

#include <string>
#include <vector>

#include "data/array.h"
#include "fitting/minimisers.h"

namespace fitting {

struct Uncertainties {
  bool estimated = false;        // sigma and correlation hold the estimate
  std::vector<double> sigma;     // one standard deviation per parameter
  data::Array<double, 2> correlation;     // (n, n); the off-diagonal elements are used
  std::string note;              // a line for the report when nothing was estimated
};

// Passes of the step search per parameter, and passes of each surface fit.
inline constexpr int kStepSearchPasses = 200;
inline constexpr int kSurfaceFitPasses = 200;

// Estimates the uncertainties of the fitted parameters (n = fitted.size()) whose
// residual is r0, from npoints data points, evaluating the residual f.  Sets
// data::uncert_in_progress to 1 for the estimate (the caller clears it).  With no
// more points than parameters nothing is evaluated and the note says so; a
// parameter whose step search finds no step that raises the residual by about 5 %,
// and a covariance that is not positive definite, get one run-log line and
// nothing is estimated.  A singular curvature matrix ends the job.  The caller
// tests the abort flag afterwards.
void estimate_uncertainties(double r0, const std::vector<double>& fitted, int npoints,
                            double ftol, const Objective& f, Uncertainties& out);

// The quadratic surface of one parameter pair: the 16 samples (x, y, z) and the
// residual of a fit to them, log10 of the sum of squared deviations.  With five
// coefficients the model is a1 x² + a2 x + a3 y² + a4 y + a5 x y; with one, the
// coefficients of x², x, y² and y are fixed by the outer samples of each axis
// (rows 1, 4, 5 and 8) and only a5 is fitted.
struct PairSurface {
  double x[16] = {}, y[16] = {}, z[16] = {};
  // The four fixed coefficients A, B, C, D of the one-coefficient model.
  void axis_coefficients(double& a, double& b, double& c, double& d) const;
  double misfit(const std::vector<double>& coefficients) const;
};

}  // namespace fitting
