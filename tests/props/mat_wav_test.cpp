// "mat" and "wav" outputs: the Hamiltonian and operator matrices over the product
// basis, the eigenvectors and the absolute energies.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "data/numread.h"
#include "states_fixture.h"
#include "support/tolerances.h"

namespace states_test {
namespace {

// The values of a file in the complex matrix layout: rows of the real block,
// then rows of the imaginary block; also checks the layout itself.
std::vector<std::vector<double>> matrix_rows(const std::string& text, int d) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  std::string line;
  int index = 0;
  while (std::getline(in, line)) {
    ++index;
    if (index == d + 1) {
      EXPECT_EQ(line, "");
      continue;
    }
    EXPECT_EQ(line.size(), static_cast<std::size_t>(24 * d)) << line;
    std::vector<double> row;
    for (int j = 0; j < d; ++j) {
      double v = 0.0;
      std::string field = line.substr(static_cast<std::size_t>(24 * j), 24);
      field.erase(0, field.find_first_not_of(' '));
      EXPECT_TRUE(data::read_real(field, v)) << field;
      row.push_back(v);
    }
    rows.push_back(row);
  }
  EXPECT_EQ(index, 2 * d + 1);
  return rows;
}

void mat() {
  using namespace data;
  props::print_matrix_elements(job.model);
}
void wav() {
  using namespace data;
  props::print_wave_function(job.model);
}

TEST_F(States, MatrixOutputOfASpinHalf) {
  model({{1, 0, 0}});
  field(1.0, 0, 0, 1);
  mat();
  ASSERT_FALSE(data::aborted()) << zan_test::text_log();
  const double h = kBeta / kEnergyConvert;
  const auto m = matrix_rows(file("_matrix.res"), 2);
  EXPECT_NEAR(m[0][0], -h, zan_test::kShortSums);
  EXPECT_NEAR(m[1][1], h, zan_test::kShortSums);
  EXPECT_EQ(file("_Sz.res"), kSpinHalfSz);
  // Element (r, c) holds <c|Sy|r>: the imaginary block is -i/2 above the diagonal.
  const auto sy = matrix_rows(file("_Sy.res"), 2);
  EXPECT_EQ(sy[2], (std::vector<double>{0.0, -0.5}));
  EXPECT_EQ(sy[3], (std::vector<double>{0.5, 0.0}));
  const auto sx = matrix_rows(file("_Sx.res"), 2);
  EXPECT_EQ(sx[0], (std::vector<double>{0.0, 0.5}));
  for (const char* l : {"_Lx.res", "_Ly.res", "_Lz.res"}) EXPECT_FALSE(has(l)) << l;
}

// At zero field the file holds the zero-field Hamiltonian: S = 1 with
// B20 = D/3 gives D/3 (3 Sz^2 - 2) = diag(D/3, -2D/3, D/3).
TEST_F(States, MatrixOutputAtZeroFieldAndOrbitalFiles) {
  model({{2, 0, 2}});
  data::a2(1, 0) = 5.0 / 3.0;
  mat();
  const auto m = matrix_rows(file("_matrix.res"), 3);
  EXPECT_NEAR(m[0][0], 5.0 / 3.0, zan_test::kLongSums);
  EXPECT_NEAR(m[1][1], -10.0 / 3.0, zan_test::kLongSums);
  EXPECT_NEAR(m[2][2], 5.0 / 3.0, zan_test::kLongSums);
  EXPECT_EQ(m[0][1], 0.0);

  model({{1, 2, 1}});
  mat();
  const auto lz = matrix_rows(file("_Lz.res"), 6);
  // Rows in odometer order: (mS, mL) = (-1/2, -1), (-1/2, 0), (-1/2, 1), (1/2, -1), ...
  const double want[6] = {-1, 0, 1, -1, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lz[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)], want[i]);
  const auto sz = matrix_rows(file("_Sz.res"), 6);
  EXPECT_EQ(sz[0][0], -0.5);
  EXPECT_EQ(sz[5][5], 0.5);
}

TEST_F(States, WavefunctionOutputOfASpinHalf) {
  model({{1, 0, 0}});
  field(1.0, 0, 0, 1);
  wav();
  ASSERT_FALSE(data::aborted()) << zan_test::text_log();
  // -+ g beta B / 2, absolute.
  EXPECT_EQ(file("_levels.res"),
            " -0.466864498642459E+000\n"
            "  0.466864498642459E+000\n");
  const auto v = matrix_rows(file("_wavefunction.res"), 2);
  EXPECT_NEAR(std::hypot(v[0][0], v[2][0]), 1.0, zan_test::kLastBits);
  EXPECT_NEAR(std::hypot(v[1][1], v[3][1]), 1.0, zan_test::kLastBits);
  EXPECT_EQ(v[1][0], 0.0);

  model({{1, 0, 0}});
  wav();
  EXPECT_EQ(file("_levels.res"),
            "  0.000000000000000E+000\n"
            "  0.000000000000000E+000\n");
  const auto z = matrix_rows(file("_wavefunction.res"), 2);
  for (int j = 0; j < 2; ++j) {
    double norm = 0.0;
    for (int i = 0; i < 4; ++i) norm += z[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] * z[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    EXPECT_NEAR(norm, 1.0, zan_test::kLastBits);
  }
}

TEST_F(States, ApproximationModeOnlySaysSo) {
  model({{1, 0, 0}});
  data::approx = 1;
  mat();
  wav();
  EXPECT_EQ(zan_test::recording().text,
            (std::vector<std::string>{"Matrix elements will not be printed for the Approx mode",
                                      "Wavefunction will not be printed for the Approx mode"}));
  for (const char* f : {"_matrix.res", "_Sx.res", "_wavefunction.res", "_levels.res"})
    EXPECT_FALSE(has(f)) << f;
  EXPECT_FALSE(data::aborted());
}

}  // namespace
}  // namespace states_test
