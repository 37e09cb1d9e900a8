// Residuals of the calculated observables against the measured ones.
//
// Each observable's residual is a (weighted) sum of squared differences over the
// points whose measured value is not missing (NaN); the total is the PRODUCT of
// the residuals of the requested observables.  The points used are counted in
// data::fit_npoints for the uncertainty estimate.  A residual that is NaN or
// infinite is reported with a dump of the compared values and ends the job.
#pragma once

namespace fitting {

// The product of the residuals of the requested observables, in the order m, c,
// s, e, h, t, l, g, d, x.  res is left alone when the job is aborting.
void get_residual(double& res);

void mag_residual(double& res);
void mce_residual(double& res);
void sus_residual(double& res);
void heat_residual(double& res);
void tensor_residual(double& res);
void epr_residual(double& res);
void levs_residual(double& res);
void g_residual(double& res);
void gdir_residual(double& res);
void me_residual(double& res);

// The weight of a point at temperature t and field b under the weighting code of
// the "residual" keyword (1: 1/T², 2: T², 3: 1/B², 4: B², 13: 1/(TB)², 14: B²/T²,
// 23: T²/B², 24: (TB)²; a weight that would divide by zero, and any other code,
// is 1).
double point_weight(int code, double t, double b);

}  // namespace fitting
