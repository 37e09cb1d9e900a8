// Downhill simplex and Powell's method on functions with known minima, and the
// decision rules of the simplex on scripted values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/run_log.h"
#include "data/state.h"
#include "fitting/minimisers.h"
#include "support/engine_fixture.h"
#include "support/recording_bridge.h"
#include "support/tolerances.h"

namespace {

using fitting::Objective;

class Minimisers : public zan_test::EngineTest {};

// A direction set with the given diagonal.
data::Array<double, 2> diagonal(const std::vector<double>& d) {
  const int n = static_cast<int>(d.size());
  data::Array<double, 2> xi;
  xi.allocate(n, n);
  for (int i = 1; i <= n; ++i) xi(i, i) = d[i - 1];
  return xi;
}

double rosenbrock(const std::vector<double>& p) {
  const double x = p[0], y = p[1];
  return (1.0 - x) * (1.0 - x) + 100.0 * (y - x * x) * (y - x * x);
}

// A simplex of n + 1 rows: the start point, then the start point with element i
// scaled by 1.1 (0.5 where it is zero), as the fit driver builds it.
void start_simplex(const std::vector<double>& start, const Objective& f, data::Array<double, 2>& p,
                   data::Array<double, 1>& y) {
  const int n = static_cast<int>(start.size());
  p.allocate(n + 1, n);
  y.allocate(n + 1);
  for (int r = 1; r <= n + 1; ++r) {
    std::vector<double> v = start;
    if (r > 1) v[r - 2] = v[r - 2] == 0.0 ? 0.5 : v[r - 2] * 1.1;
    for (int j = 1; j <= n; ++j) p(r, j) = v[j - 1];
    f(v, y(r));
  }
}

std::vector<double> vertex_mean(const data::Array<double, 2>& p, int n) {
  std::vector<double> m(static_cast<std::size_t>(n), 0.0);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n + 1; ++i) m[j - 1] += p(i, j);
    m[j - 1] /= n + 1;
  }
  return m;
}

TEST_F(Minimisers, SimplexFindsTheMinimaOfRosenbrockAndQuadraticBowls) {
  struct Case {
    std::string name;
    std::function<double(const std::vector<double>&)> f;
    std::vector<double> start, minimum;
    double ftol, tolerance;
  };
  const std::vector<Case> cases = {
      {"Rosenbrock", rosenbrock, {-1.2, 1.0}, {1.0, 1.0}, 1e-10, 1e-6},
      // The value test is relative: with a minimum value of 1 the coordinates are
      // good to about the square root of ftol.
      {"bowl with minimum 1",
       [](const std::vector<double>& p) {
         return 1.0 + (p[0] - 3) * (p[0] - 3) + 10 * (p[1] + 2) * (p[1] + 2) +
                0.5 * (p[2] - 0.5) * (p[2] - 0.5);
       },
       {1.0, 1.0, 1.0}, {3.0, -2.0, 0.5}, 1e-10, 1e-4},
      {"bowl with minimum 0",
       [](const std::vector<double>& p) {
         return (p[0] - 3) * (p[0] - 3) + 10 * (p[1] + 2) * (p[1] + 2) +
                0.5 * (p[2] - 0.5) * (p[2] - 0.5);
       },
       {1.0, 1.0, 1.0}, {3.0, -2.0, 0.5}, 1e-10, 1e-8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int evaluations = 0;
    const Objective f = [&](const std::vector<double>& p, double& v) {
      ++evaluations;
      v = c.f(p);
    };
    const int n = static_cast<int>(c.start.size());
    data::Array<double, 2> p;
    data::Array<double, 1> y;
    start_simplex(c.start, f, p, y);
    int iter = 0;
    fitting::amoeba(p, y, n, c.ftol, iter, f);
    EXPECT_EQ(return_all.load(), 0);
    EXPECT_EQ(iter, evaluations - (n + 1));
    EXPECT_LT(evaluations, 3000);
    const auto mean = vertex_mean(p, n);
    for (int j = 0; j < n; ++j) EXPECT_NEAR(mean[j], c.minimum[j], c.tolerance) << j;
  }
}

// A simplex (0,0), (1,0), (0,1) with values 0, 1, 2: the highest vertex is
// reflected to (1,-1).  What the value there decides is seen in the next point
// evaluated: expansion to (1.5,-2), contraction towards the reflected point
// (0.75,-0.5), contraction towards the kept vertex (0.25,0.5) when the reflected
// point is not strictly better than the highest, or a new reflection.
TEST_F(Minimisers, SimplexReflectionValueChoosesTheNextStep) {
  struct Case {
    double reflected_value;
    std::vector<double> next_point;
  };
  const std::vector<Case> cases = {
      {-1.0, {1.5, -2.0}},   // below the lowest: expand
      {0.0, {1.5, -2.0}},    // equal to the lowest: expand
      {1.0, {0.75, -0.5}},   // equal to the second highest: contract
      {2.0, {0.25, 0.5}},    // equal to the highest: not taken, contract
      {0.5, {0.0, -1.0}},    // between: taken, and the next step reflects (1,0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reflected_value);
    return_all.store(0);
    std::vector<std::vector<double>> points;
    const Objective f = [&](const std::vector<double>& p, double& v) {
      points.push_back(p);
      v = points.size() == 1 ? c.reflected_value : 5.0;
      if (points.size() == 2) return_all.store(1);
    };
    data::Array<double, 2> p;
    p.allocate(3, 2);
    p(2, 1) = 1.0;
    p(3, 2) = 1.0;
    data::Array<double, 1> y;
    y.allocate(3);
    y(1) = 0.0;
    y(2) = 1.0;
    y(3) = 2.0;
    int iter = 0;
    fitting::amoeba(p, y, 2, 1e-12, iter, f);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], (std::vector<double>{1.0, -1.0}));
    EXPECT_NEAR(points[1][0], c.next_point[0], zan_test::kLastBits);
    EXPECT_NEAR(points[1][1], c.next_point[1], zan_test::kLastBits);
  }
}

TEST_F(Minimisers, SimplexEndsOnEqualValuesWithTheLastLowestVertexFirst) {
  // Equal values, distinct vertices: the value test ends the iteration and the
  // last of the equal lowest values moves to row 1.
  data::Array<double, 2> p;
  p.allocate(3, 2);
  p(1, 1) = 1.0; p(1, 2) = 1.0;
  p(2, 1) = 2.0; p(2, 2) = 1.0;
  p(3, 1) = 1.0; p(3, 2) = 3.0;
  data::Array<double, 1> y;
  y.allocate(3);
  y.fill(4.0);
  int evaluations = 0;
  int iter = 0;
  fitting::amoeba(p, y, 2, 1e-6, iter, [&](const std::vector<double>&, double& v) {
    ++evaluations;
    v = 0.0;
  });
  EXPECT_EQ(evaluations, 0);
  EXPECT_EQ(p(1, 1), 1.0);
  EXPECT_EQ(p(1, 2), 3.0);
  EXPECT_EQ(p(3, 2), 1.0);

  // Vertices that agree within ftol end it even though their values differ, and
  // a zero centroid of zero coordinates agrees.
  data::Array<double, 2> q;
  q.allocate(3, 2);
  q(1, 1) = 1.0; q(2, 1) = 1.0 + 1e-9; q(3, 1) = 1.0 - 1e-9;
  data::Array<double, 1> w;
  w.allocate(3);
  w(1) = 9.0; w(2) = 5.0; w(3) = 1.0;
  fitting::amoeba(q, w, 2, 1e-6, iter, [&](const std::vector<double>&, double& v) {
    ++evaluations;
    v = 0.0;
  });
  EXPECT_EQ(evaluations, 0);
  EXPECT_EQ(w(1), 9.0);  // the lowest vertex is not moved to row 1
}

TEST_F(Minimisers, SimplexStopsTheJobWhenItsBudgetIsSpent) {
  // A negative tolerance never converges (the minimum is not at zero, where the
  // centroid test would agree on 0/0); the budget ends the job.
  data::Array<double, 2> p;
  data::Array<double, 1> y;
  long long evaluations = 0;
  const Objective f = [&](const std::vector<double>& x, double& v) {
    ++evaluations;
    v = (x[0] - 1.0) * (x[0] - 1.0);
  };
  start_simplex({2.0}, f, p, y);
  int iter = 0;
  fitting::amoeba(p, y, 1, -1.0, iter, f);
  EXPECT_EQ(return_all.load(), 1);
  EXPECT_GT(iter, 4999999);
  EXPECT_LE(evaluations, 5000010);
  const auto text = zan_test::recording().text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), "ITMAX exceeded in Simplex algorithm");
  EXPECT_EQ(text[2].rfind("ZAN exits erroneously on ", 0), 0u);
}

TEST_F(Minimisers, PowellFindsTheMinimaOfRosenbrockAndACorrelatedBowl) {
  struct Case {
    std::string name;
    std::function<double(const std::vector<double>&)> f;
    std::vector<double> start, directions, minimum;
    double tolerance;
  };
  const std::vector<Case> cases = {
      {"Rosenbrock", rosenbrock, {-1.2, 1.0}, {-0.12, 0.1}, {1.0, 1.0}, 1e-6},
      {"correlated bowl",
       [](const std::vector<double>& p) {
         const double x = p[0] - 3, y = p[1] + 2;
         return 1.0 + x * x + 10 * y * y + 4 * x * y;
       },
       {1.0, 1.0}, {0.1, 0.1}, {3.0, -2.0}, 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Objective f = [&](const std::vector<double>& p, double& v) { v = c.f(p); };
    std::vector<double> p = c.start;
    auto xi = diagonal(c.directions);
    int iter = 0;
    double fret = 0.0;
    fitting::powell(p, xi, 2, 1000 * 2.220446049250313e-16, iter, fret, f);
    EXPECT_NEAR(p[0], c.minimum[0], c.tolerance);
    EXPECT_NEAR(p[1], c.minimum[1], c.tolerance);
    EXPECT_EQ(fret, c.f(p));
    // The pass displacement replaced a starting direction.
    EXPECT_TRUE(xi(1, 2) != 0.0 || xi(2, 1) != 0.0);
  }
}

TEST_F(Minimisers, BracketingAndBrentOnSimpleLines) {
  int calls = 0;
  double ax = 0.0, bx = 1.0, cx = 0.0, fa = 0.0, fb = 0.0, fc = 0.0;
  fitting::mnbrak(ax, bx, cx, fa, fb, fc, [&](double) {
    ++calls;
    return 3.0;
  });
  EXPECT_EQ(calls, 3);  // a flat line ends the bracketing at once
  EXPECT_EQ(ax, 0.0);
  EXPECT_EQ(bx, 1.0);
  EXPECT_DOUBLE_EQ(cx, 2.618034);

  const auto parabola = [](double x) { return (x - 2.0) * (x - 2.0); };
  ax = 0.0;
  bx = 1.0;
  fitting::mnbrak(ax, bx, cx, fa, fb, fc, parabola);
  EXPECT_LT(fb, fa);
  EXPECT_LE(fb, fc);
  EXPECT_GT((bx - ax) * (cx - bx), 0.0);  // bx between ax and cx
  double xmin = 0.0, fret = 0.0;
  fitting::brent(ax, bx, cx, 9.999999747378752e-05, xmin, fret, parabola);
  EXPECT_NEAR(xmin, 2.0, 2e-4 * 2.0);
  EXPECT_EQ(fret, parabola(xmin));
}

TEST_F(Minimisers, PowellEndsOnEqualInfiniteValuesAndOnItsPassLimit) {
  // An exactly fitted surface gives log10(0) = -inf everywhere.
  std::vector<double> p = {1.0, 2.0};
  auto xi = diagonal({0.1, 0.1});
  int iter = 0;
  double fret = 0.0;
  fitting::powell(p, xi, 2, 1e-10, iter, fret, [](const std::vector<double>&, double& v) {
    v = -std::numeric_limits<double>::infinity();
  });
  EXPECT_EQ(iter, 1);
  EXPECT_EQ(fret, -std::numeric_limits<double>::infinity());

  // A search that has not converged stops at the pass limit.
  iter = 0;
  p = {-1.2, 1.0};
  fitting::powell(
      p, xi, 2, 1e-10, iter, fret,
      [](const std::vector<double>& x, double& v) { v = rosenbrock(x); }, 3);
  EXPECT_EQ(iter, 3);
  EXPECT_GT(fret, 1e-3);
}

TEST_F(Minimisers, AnAbortingObjectiveEndsBothMinimisersAtOnce) {
  int calls = 0;
  const Objective f = [&](const std::vector<double>& x, double& v) {
    if (++calls == 5) {
      return_all.store(1);
      return;  // the value is left untouched, as the residual does
    }
    v = rosenbrock(x);
  };
  std::vector<double> p = {-1.2, 1.0};
  auto xi = diagonal({0.1, 0.1});
  int iter = 0;
  double fret = 0.0;
  fitting::powell(p, xi, 2, 1e-10, iter, fret, f);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(p, (std::vector<double>{-1.2, 1.0}));

  return_all.store(0);
  calls = 0;
  data::Array<double, 2> s;
  data::Array<double, 1> y;
  start_simplex({-1.2, 1.0}, f, s, y);
  fitting::amoeba(s, y, 2, 1e-10, iter, f);
  EXPECT_EQ(calls, 5);
}

}  // namespace
