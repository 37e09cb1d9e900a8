// Derivative-free minimisers: the downhill simplex (Nelder-Mead) and Powell's
// direction-set method with its line search (bracketing and Brent's method).
//
// Both work on any objective: the fit hands them the model's residual, the
// uncertainty estimate a quadratic surface fit.  An objective leaves its value
// untouched when the job is aborting; every routine here tests the abort flag
// after each evaluation and then returns at once.  Work vectors are sized by the
// number of parameters, so any number of parameters is served.
#pragma once

#include <functional>
#include <vector>

#include "data/array.h"

namespace fitting {

// The function a minimiser evaluates: point (its first n values) in, value out.
using Objective = std::function<void(const std::vector<double>& point, double& value)>;
// The objective along one line: f(x) at origin + x * direction.
using LineFunction = std::function<double(double x)>;

// The value of f at point; NaN when the objective leaves it alone (the job is
// aborting).
double evaluate(const Objective& f, const std::vector<double>& point);

// ------------------------------------------------------------------ simplex

// Nelder-Mead iteration on the simplex p (rows 1..ndim+1 are the vertices, columns
// 1..ndim the parameters) with the objective values y (1..ndim+1), until the
// vertices agree coordinate by coordinate within ftol relative to their centroid,
// or their values agree within ftol relative.  iter counts the evaluations made
// here.  More than 4999999 of them end the job ("ITMAX exceeded in Simplex
// algorithm", kill step).
void amoeba(data::Array<double, 2>& p, data::Array<double, 1>& y, int ndim, double ftol, int& iter,
            const Objective& f);

// One trial step through the face opposite vertex ihi, with factor fac; replaces
// that vertex when the trial point is strictly better.  psum holds the column sums
// of p and is kept up to date; ptry (ndim values) is the work vector of the trial
// point.  Returns the value at the trial point.
double amotry(data::Array<double, 2>& p, data::Array<double, 1>& y, std::vector<double>& psum,
              std::vector<double>& ptry, int ndim, int ihi, double fac, const Objective& f);

// ------------------------------------------------------------------- Powell

// Minimises from p (n values, moved in place) along the directions of xi (n x n,
// one direction per column, updated in place) until one pass over all directions
// lowers the value by no more than ftol relative (equal values, infinite ones
// included, count as converged).  iter counts the passes; fret is the value at
// the returned p.  max_passes > 0 ends the search after that many passes (for
// objectives that count no evaluations of their own); 0 sets no limit.
void powell(std::vector<double>& p, data::Array<double, 2>& xi, int n, double ftol, int& iter,
            double& fret, const Objective& f, int max_passes = 0);

// Minimises along xi from p: on return p is the minimum on the line, xi the
// displacement made and fret the value there.  p and xi are left alone when the
// job is aborting.
void linmin(std::vector<double>& p, std::vector<double>& xi, int n, double& fret,
            const Objective& f);

// From the abscissae ax and bx, a triple ax, bx, cx with f(bx) below f(ax) and not
// above f(cx), and the three values.
void mnbrak(double& ax, double& bx, double& cx, double& fa, double& fb, double& fc,
            const LineFunction& f);

// Brent's parabolic and golden-section search inside the bracket ax < bx < cx (or
// reversed) to the relative tolerance tol: xmin and its value fret.  At most 100
// iterations; the best point so far is returned after them.
void brent(double ax, double bx, double cx, double tol, double& xmin, double& fret,
           const LineFunction& f);

}  // namespace fitting
