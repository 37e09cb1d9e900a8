// The objective of the fit and of the survey: one evaluation of a trial model.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace fitting {

// Builds the trial model of the parameter values params (in table order) from the
// job's model, evaluates every requested observable with it and returns in res
// the product of the observables' residuals, times the bound penalty in a fit.
// Counts the evaluation in data::fevals, keeps data::initresidual and
// data::bestresidual and reports fit iterations to the run log.  A fit's first
// evaluation and each strict improvement rewrite <job>.best and the result
// tables, which go into place together; no other evaluation of a fit writes
// them.  At the evaluation limit the result tables become the best point's (it
// is evaluated once more when it was not the last evaluation) and the job ends.
// res is left alone when the evaluation ends the job or the job is aborting;
// callers test the abort flag.
void funk(const std::vector<double>& params, double& res);

// True when fit parameter i has a target with one of the codes.
bool has_code(int i, std::initializer_list<const char*> codes);

// The value printed for parameter i: its absolute value when one of its targets
// stores the absolute value (IM, LW, VO, MO, DT, DA), else the value itself.
double printed_value(int i, double v);

// The lines of one parameter block of the iteration report and of the
// best-parameter block: the value line, one line per target (the indices the
// code uses) and a rule of 44 "-".
void parameter_block(const std::vector<double>& params, std::vector<std::string>& lines);

// The penalty factor of parameters outside their bounds (and of Voigt fractions
// outside 0..1 or negative g-factors) applied to a residual res: the penalised
// residual.  Where the factors would take it beyond 1e300 it grows only with the
// logarithm of the rest of their exponent, so that it stays finite and larger the
// farther out a point lies.
double penalised(const std::vector<double>& params, double res);

}  // namespace fitting
