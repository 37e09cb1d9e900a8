// Rotation of 3x3 tensors and Stevens parameter sets, checked against closed
// forms built independently here: Legendre polynomials for axial terms, the
// Cartesian rank-2 tensor, and composition of rotations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "data/rotate.h"
#include "data/run_log.h"
#include "support/engine_fixture.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "support/tolerances.h"

namespace {

constexpr double kPi = 3.141592653589793;

using Mat = std::array<double, 9>;  // column-major, m[i + 3 j]

// Zero-initialised so the triple loop can accumulate; entry (i, j) of the result sums a(i, l) b(l,
// j) over l in the column-major layout.
Mat mul(const Mat& a, const Mat& b) {
  Mat c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int l = 0; l < 3; ++l) c[i + 3 * j] += a[i + 3 * l] * b[l + 3 * j];
  return c;
}
Mat transpose(const Mat& a) {
  Mat t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i + 3 * j] = a[j + 3 * i];
  return t;
}
// The columns are (c, s, 0), (-s, c, 0) and (0, 0, 1), so this is the rotation by deg degrees
// about z that turns x towards y.
Mat rz(double deg) {
  const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
  return {c, s, 0, -s, c, 0, 0, 0, 1};
}
// The columns are (c, 0, -s), (0, 1, 0) and (s, 0, c), the rotation by deg degrees about y that
// turns z towards x.
Mat ry(double deg) {
  const double c = std::cos(deg * kPi / 180), s = std::sin(deg * kPi / 180);
  return {c, 0, -s, 0, 1, 0, s, 0, c};
}
// R = Rz(alpha) Ry(beta) Rz(gamma) as a product of elementary rotations.
Mat euler(double a, double b, double g) { return mul(mul(rz(a), ry(b)), rz(g)); }

// z-y-z Euler angles (degrees) of a rotation matrix with sin(beta) != 0.
std::array<double, 3> angles_of(const Mat& r) {
  // r[8] is R33 = cos(beta); the clamp keeps rounding just past +-1 from making acos return NaN.
  // Beta lands in [0, 180], so sin(beta) >= 0 and the atan2 arguments below keep their signs.
  const double beta = std::acos(std::clamp(r[8], -1.0, 1.0));
  // R23 = sin(alpha) sin(beta) and R13 = cos(alpha) sin(beta), so atan2 gives alpha in (-180,
  // 180]; at sin(beta) = 0 both vanish and alpha is lost.
  const double alpha = std::atan2(r[7], r[6]);   // R23, R13
  const double gamma = std::atan2(r[5], -r[2]);  // R32, -R31
  return {alpha * 180 / kPi, beta * 180 / kPi, gamma * 180 / kPi};
}

// Each rank holds its 2k + 1 parameters at index q + k. at() has no bounds check: q must lie in
// -k..k, and any k other than 2 or 4 is taken as 6.
struct Cfp {
  std::array<double, 5> b2{};
  std::array<double, 9> b4{};
  std::array<double, 13> b6{};
  double& at(int k, int q) {
    return k == 2 ? b2[q + 2] : (k == 4 ? b4[q + 4] : b6[q + 6]);
  }
};

// The three arrays are rotated in place through their raw pointers.
void rotate(Cfp& c, double a, double b, double g) {
  data::rotate_cfp(a, b, g, c.b2.data(), c.b4.data(), c.b6.data());
}

void expect_near(const Cfp& x, const Cfp& y, double tol) {
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(x.b2[i], y.b2[i], tol) << "rank 2, q = " << i - 2;
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(x.b4[i], y.b4[i], tol) << "rank 4, q = " << i - 4;
  for (int i = 0; i < 13; ++i) EXPECT_NEAR(x.b6[i], y.b6[i], tol) << "rank 6, q = " << i - 6;
}

// Every parameter of every rank is drawn uniformly from [-1, 1), so all orders are exercised at
// once.
Cfp random_cfp(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Cfp c;
  for (auto& v : c.b2) v = u(rng);
  for (auto& v : c.b4) v = u(rng);
  for (auto& v : c.b6) v = u(rng);
  return c;
}

// Alpha and gamma range over [-180, 360), beyond one turn and into negatives, while beta stays in
// [0, 180).
std::array<double, 3> random_angles(std::mt19937& rng) {
  std::uniform_real_distribution<double> a(-180.0, 360.0), b(0.0, 180.0);
  return {a(rng), b(rng), a(rng)};
}

// Rank-2 set <-> the symmetric traceless tensor T of the term S.T.S.
Mat tensor_of(const std::array<double, 5>& b) {  // b[q + 2]
  // The result is symmetric, so its column-major layout needs no care, and traceless, since xx +
  // yy + zz = -2 b20 + 2 b20 = 0.
  const double b20 = b[2], b22 = b[4], b2m2 = b[0], b21 = b[3], b2m1 = b[1];
  const double xx = b22 - b20, yy = -b22 - b20, zz = 2 * b20;
  const double xy = b2m2, xz = b21 / 2, yz = b2m1 / 2;
  return {xx, xy, xz, xy, yy, yz, xz, yz, zz};
}
// Inverse of tensor_of for a symmetric traceless T; the trace and the lower triangle are ignored.
// For example b20 = 1 gives zz = 2, and t[8] / 2 returns 1.
std::array<double, 5> rank2_of(const Mat& t) {
  return {t[1], 2 * t[5], t[8] / 2, 2 * t[2], (t[0] - t[4]) / 2};  // q = -2..2
}

class Rotate : public zan_test::EngineTest {};

TEST_F(Rotate, AxialTermsFollowLegendrePolynomials) {
  // The angle whose cosine is 1/sqrt(3), where cos^2 = 1/3 and P2 vanishes.
  const double magic = std::acos(1 / std::sqrt(3.0)) * 180 / kPi;
  struct Case { double beta, p2, p4, p6; };
  // Each row is P2, P4 and P6 at cos(beta): at 90 degrees x = 0 gives -1/2, 3/8 and -5/16, and at
  // 180 degrees x = -1 gives 1 for every even polynomial.
  const Case cases[] = {
      {90, -0.5, 0.375, -0.3125},
      {60, -0.125, -0.2890625, 0.3232421875},
      {magic, 0.0, -7.0 / 18.0, 2.0 / 9.0},
      {180, 1.0, 1.0, 1.0},
  };
  // A pure q = 0 input keeps a q = 0 output that depends on beta alone, so any alpha and gamma,
  // including ones beyond a turn, must give the same numbers.
  const double ag[][2] = {{0, 0}, {37, -112}, {-250, 11.5}, {90, 90}};
  for (const auto& c : cases)
    for (const auto& p : ag) {
      SCOPED_TRACE(testing::Message() << "beta " << c.beta << " alpha " << p[0] << " gamma " << p[1]);
      Cfp s;
      // Every other order stays zero from the value-initialised arrays.
      s.at(2, 0) = s.at(4, 0) = s.at(6, 0) = 1.0;
      rotate(s, p[0], c.beta, p[1]);
      EXPECT_NEAR(s.at(2, 0), c.p2, zan_test::kLongSums);
      EXPECT_NEAR(s.at(4, 0), c.p4, zan_test::kLongSums);
      EXPECT_NEAR(s.at(6, 0), c.p6, zan_test::kLongSums);
    }
  // And for any beta, against the polynomials themselves.
  for (double beta = 0; beta <= 180; beta += 7.3) {
    const double x = std::cos(beta * kPi / 180), x2 = x * x;
    Cfp s;
    s.at(2, 0) = s.at(4, 0) = s.at(6, 0) = 1.0;
    rotate(s, 17, beta, 43);
    EXPECT_NEAR(s.at(2, 0), (3 * x2 - 1) / 2, zan_test::kLongSums) << beta;
    EXPECT_NEAR(s.at(4, 0), (35 * x2 * x2 - 30 * x2 + 3) / 8, zan_test::kLongSums) << beta;
    EXPECT_NEAR(s.at(6, 0), (231 * x2 * x2 * x2 - 315 * x2 * x2 + 105 * x2 - 5) / 16,
                zan_test::kLongSums)
        << beta;
  }
}

TEST_F(Rotate, RankTwoTurnsLikeTheCartesianTensor) {
  std::mt19937 rng(20240305);
  // Fixed cases cover beta = 0, beta = 180 and a beta of 1e-9 near the degenerate axis before the
  // random angles.
  std::vector<std::array<double, 3>> angles = {
      {30, 0, 20}, {0, 180, 0}, {-45, 90, 135}, {10, 1e-9, -3}};
  for (int i = 0; i < 20; ++i) angles.push_back(random_angles(rng));
  for (const auto& an : angles) {
    SCOPED_TRACE(testing::Message() << an[0] << " " << an[1] << " " << an[2]);
    Cfp s = random_cfp(rng);
    const Mat t = tensor_of(s.b2);
    const Mat r = euler(an[0], an[1], an[2]);
    // The reference turns the Cartesian tensor as R T R^T and converts it back.
    const auto expected = rank2_of(mul(mul(r, t), transpose(r)));
    rotate(s, an[0], an[1], an[2]);
    for (int q = 0; q < 5; ++q) EXPECT_NEAR(s.b2[q], expected[q],
                                            zan_test::kLongSums) << "q = " << q - 2;

    // rotate_mat turns the same tensor the same way, so g and crystal field agree.
    Mat m = t;
    data::rotate_mat(an[0], an[1], an[2], m.data());
    const auto via_mat = rank2_of(m);
    for (int q = 0; q < 5; ++q) EXPECT_NEAR(s.b2[q], via_mat[q],
                                            zan_test::kLongSums) << "q = " << q - 2;
  }
}

TEST_F(Rotate, TwoRotationsComposeIntoOne) {
  std::mt19937 rng(77);
  for (int i = 0; i < 20; ++i) {
    auto a = random_angles(rng);
    // Zero beta lies outside random_angles' draw, so it is forced once.
    if (i == 0) a = {25, 0, 40};  // the beta = 0 path as the first rotation
    const auto b = random_angles(rng);
    // Rotating by a and then by b equals the single matrix R_b R_a. angles_of needs sin(beta) !=
    // 0, which random betas almost never violate.
    const auto ab = angles_of(mul(euler(b[0], b[1], b[2]), euler(a[0], a[1], a[2])));
    const Cfp start = random_cfp(rng);
    Cfp twice = start, once = start;
    rotate(twice, a[0], a[1], a[2]);
    rotate(twice, b[0], b[1], b[2]);
    rotate(once, ab[0], ab[1], ab[2]);
    expect_near(twice, once, 1e-12);
  }
}

// sum |c_q|^2 with the Stevens-Wybourne factors is a rotation invariant per rank.
TEST_F(Rotate, NormOfEachRankIsInvariant) {
  // Per-|q| factors for each rank; q = 0 is weighted once and each +-q pair twice.
  const double l2[] = {1.0 / 2, std::sqrt(6.0), std::sqrt(6.0) / 2};
  const double l4[] = {1.0 / 8, std::sqrt(5.0) / 2, std::sqrt(10.0) / 4, std::sqrt(35.0) / 2,
                       std::sqrt(70.0) / 8};
  const double l6[] = {1.0 / 16, std::sqrt(42.0) / 8, std::sqrt(105.0) / 16,
                       std::sqrt(105.0) / 8, 3 * std::sqrt(14.0) / 16, 3 * std::sqrt(77.0) / 8,
                       std::sqrt(231.0) / 16};
  auto norm = [&](Cfp& c, int k) {
    const double* l = k == 2 ? l2 : (k == 4 ? l4 : l6);
    double s = std::pow(c.at(k, 0) / l[0], 2);
    for (int q = 1; q <= k; ++q)
      s += 2 * (c.at(k, q) * c.at(k, q) + c.at(k, -q) * c.at(k, -q)) / (l[q] * l[q]);
    return s;
  };
  std::mt19937 rng(5);
  for (int i = 0; i < 10; ++i) {
    Cfp c = random_cfp(rng);
    const double n2 = norm(c, 2), n4 = norm(c, 4), n6 = norm(c, 6);
    const auto an = random_angles(rng);
    rotate(c, an[0], an[1], an[2]);
    // The tolerance is relative, because the norms differ in size between ranks and draws.
    EXPECT_NEAR(norm(c, 2), n2, 1e-12 * n2);
    EXPECT_NEAR(norm(c, 4), n4, 1e-12 * n4);
    EXPECT_NEAR(norm(c, 6), n6, 1e-12 * n6);
  }
}

TEST_F(Rotate, SpecialAngles) {
  std::mt19937 rng(11);
  {  // no rotation
    const Cfp start = random_cfp(rng);
    Cfp c = start;
    rotate(c, 0, 0, 0);
    expect_near(c, start, 1e-14);
  }
  {  // B20 = 1 turned onto x
    // Turning z onto x maps 2z^2 - x^2 - y^2 to 2x^2 - y^2 - z^2, which is -1/2 of the B20
    // operator plus 3/2 of the B22 operator.
    Cfp c, expected;
    c.at(2, 0) = 1;
    expected.at(2, 0) = -0.5;
    expected.at(2, 2) = 1.5;
    rotate(c, 0, 90, 0);
    expect_near(c, expected, 1e-14);
  }
  {  // a quarter turn about z reverses the q = +-2 terms
    // Under x -> y and y -> -x, x^2 - y^2 and xy both change sign.
    Cfp c, expected;
    c.at(2, 2) = 1;
    c.at(2, -2) = 0.3;
    expected.at(2, 2) = -1;
    expected.at(2, -2) = -0.3;
    rotate(c, 90, 0, 0);
    expect_near(c, expected, 1e-14);
  }
  // A cubic set is invariant under the symmetry turns of the cube, and an eighth
  // turn about z reverses its q = 4 terms.
  Cfp cubic;
  // The cubic ratios are B44 = 5 B40 and B64 = -21 B60.
  cubic.at(4, 0) = 1;
  cubic.at(4, 4) = 5;
  cubic.at(6, 0) = 1;
  cubic.at(6, 4) = -21;
  const double turns[][3] = {{0, 90, 0}, {90, 0, 0}, {90, 90, 0}, {0, 0, 180}, {-90, 90, 90}};
  for (const auto& t : turns) {
    Cfp c = cubic;
    rotate(c, t[0], t[1], t[2]);
    expect_near(c, cubic, 1e-13);
  }
  Cfp c = cubic, flipped = cubic;
  flipped.at(4, 4) = -5;
  flipped.at(6, 4) = 21;
  // A 45 degree turn about z multiplies q = +-4 terms by cos(4 * 45) = -1 and leaves q = 0
  // unchanged.
  rotate(c, 45, 0, 0);
  expect_near(c, flipped, 1e-13);
}

TEST_F(Rotate, RotateMatrix) {
  // The start matrix is diag(1, 2, 3) as (gx, gy, gz); the turns permute the diagonal.
  struct Case { double a, b, g; Mat expected; };
  const Case cases[] = {
      {90, 0, 0, {2, 0, 0, 0, 1, 0, 0, 0, 3}},  // diag(gy, gx, gz)
      {0, 90, 0, {3, 0, 0, 0, 2, 0, 0, 0, 1}},  // diag(gz, gy, gx)
      {0, 0, 0, {1, 0, 0, 0, 2, 0, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    Mat m = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    data::rotate_mat(c.a, c.b, c.g, m.data());
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], c.expected[i],
                                            zan_test::kShortSums) << c.a << " " << c.b;
  }

  // A general (not symmetric) matrix against R m R^T; the trace is kept.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int i = 0; i < 10; ++i) {
    Mat m;
    for (auto& v : m) v = u(rng);
    const auto an = random_angles(rng);
    const Mat r = euler(an[0], an[1], an[2]);
    // The input is not symmetric, so the check also pins the order of R and R^T.
    const Mat expected = mul(mul(r, m), transpose(r));
    Mat got = m;
    data::rotate_mat(an[0], an[1], an[2], got.data());
    for (int j = 0; j < 9; ++j) EXPECT_NEAR(got[j], expected[j], zan_test::kShortSums);
    // A similarity transform keeps the trace.
    EXPECT_NEAR(got[0] + got[4] + got[8], m[0] + m[4] + m[8], zan_test::kShortSums);
  }
}

TEST_F(Rotate, AbortFlagLeavesArgumentsUnchanged) {
  // With the abort flag raised, both entry points must return before touching their arrays;
  // EXPECT_EQ compares exactly.
  return_all.store(1);
  std::mt19937 rng(1);
  const Cfp start = random_cfp(rng);
  Cfp c = start;
  rotate(c, 30, 40, 50);
  EXPECT_EQ(c.b2, start.b2);
  EXPECT_EQ(c.b4, start.b4);
  EXPECT_EQ(c.b6, start.b6);
  Mat m = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const Mat m0 = m;
  data::rotate_mat(30, 40, 50, m.data());
  EXPECT_EQ(m, m0);
}

}  // namespace
