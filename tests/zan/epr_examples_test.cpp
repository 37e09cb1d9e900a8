// The EPR and Zeeman example jobs from the input file to the result tables: the
// layout of _epr.res and _zeeman.res (fields, then one column per frequency and
// temperature or per level, E15.6E3 fields) and what each job shows: the
// resonance edges of the axial S = 1/2, the triplet population of the Cu(II)
// dimer between its two temperatures, the levels of the S = 1 in a transverse
// field, the normalised S = 5/2 spectrum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace {

constexpr double kB = 1.3806488e-23;
constexpr double kBeta = 9.27400968e-24;
constexpr double kHc = 1.986445683269303e-23;  // J per cm-1
constexpr double kGHz = 1e9 * 6.62606957e-34;  // J per GHz

using zan_test::Table;

// Runs the example job in a copy and returns its result table `suffix`; every
// line of the table is `columns` fields of 15 characters.
Table run_example(const std::string& job, const std::string& suffix, std::size_t columns) {
  namespace fs = std::filesystem;
  zan_test::TempDir dir;
  fs::copy(zan_test::source_dir() / "examples" / job, dir.path(), fs::copy_options::recursive);
  zan_test::run_job(dir.str(), job);
  EXPECT_TRUE(zan_test::ended_normally()) << zan_test::text_log();
  const std::string text = dir.read(job + suffix);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) EXPECT_EQ(line.size(), 15 * columns) << line;
  const Table t = zan_test::read_table(text);
  for (const auto& row : t) {
    EXPECT_EQ(row.size(), columns);
    for (double v : row) EXPECT_TRUE(std::isfinite(v));
  }
  return t;
}

std::vector<double> column(const Table& t, std::size_t c) {
  std::vector<double> v;
  for (const auto& row : t) v.push_back(row[c]);
  return v;
}

double field_of_min(const Table& t, std::size_t c) {
  const std::vector<double> v = column(t, c);
  return t[static_cast<std::size_t>(std::min_element(v.begin(), v.end()) - v.begin())][0];
}

double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

TEST(EprExamples, AxialSpinHalfAtTwoFrequencies) {
  // g_perp = 2.0: the deep negative edge of the derivative lies just above
  // h nu / (2 beta) at 9.5 and at 34 GHz.
  const Table t = run_example("s_half_epr", "_epr.res", 3);
  ASSERT_EQ(t.size(), 500u);
  EXPECT_DOUBLE_EQ(t.front()[0], 0.2);
  EXPECT_DOUBLE_EQ(t.back()[0], 1.4);
  const struct {
    std::size_t col;
    double ghz;
  } bands[] = {{1, 9.5}, {2, 34.0}};
  for (const auto& b : bands) {
    const double perp = b.ghz * kGHz / (2.0 * kBeta);
    EXPECT_GT(field_of_min(t, b.col), perp) << b.ghz;
    EXPECT_LT(field_of_min(t, b.col), perp + 0.015) << b.ghz;
    EXPECT_DOUBLE_EQ(max_abs(column(t, b.col)), 1.0);
  }
}

TEST(EprExamples, DimerTripletFollowsThePopulationDifferencesWithinIt) {
  // Normalised at 77 K; at 300 K the spectrum is the 77 K one scaled by the ratio
  // of the population differences within the triplet 40 cm-1 up.
  const Table t = run_example("cu_dimer_epr", "_epr.res", 3);
  ASSERT_EQ(t.size(), 401u);
  const double z = 9.4 * kGHz, gap = 40.0 * kHc;
  auto p = [&](double temp) {
    const double kt = kB * temp;
    const double em = std::exp(-(gap - z) / kt), e0 = std::exp(-gap / kt), ep = std::exp(-(gap + z) / kt);
    return (em - ep) / (1.0 + em + e0 + ep);
  };
  EXPECT_DOUBLE_EQ(max_abs(column(t, 1)), 1.0);
  EXPECT_NEAR(max_abs(column(t, 2)), p(300.0) / p(77.0), 0.005 * p(300.0) / p(77.0));
}

TEST(EprExamples, SpinOneLevelsAcrossItsAxis) {
  const Table t = run_example("s_one_zeeman", "_zeeman.res", 4);
  ASSERT_EQ(t.size(), 101u);
  const double d = 0.5;
  // Six significant digits in the table.
  auto near = [](double got, double want) { return std::fabs(got - want) <= 5.1e-6 * std::max(1.0, std::fabs(want)); };
  for (const auto& row : t) {
    const double gb = 2.0 * kBeta * row[0] / kHc, r = std::sqrt(d * d / 4 + gb * gb);
    EXPECT_TRUE(near(row[1], -d / 6 - r)) << row[0] << " " << row[1];
    EXPECT_TRUE(near(row[2], d / 3)) << row[0] << " " << row[2];
    EXPECT_TRUE(near(row[3], -d / 6 + r)) << row[0] << " " << row[3];
  }
}

TEST(EprExamples, SpinFiveHalvesPowder) {
  // 501 points from 0 to 1 T; the spectrum is normalised and the fine structure
  // spreads lines from near zero field to well above g = 2.
  const Table t = run_example("s_five_halves_epr", "_epr.res", 2);
  ASSERT_EQ(t.size(), 501u);
  EXPECT_EQ(t.front()[0], 0.0);
  EXPECT_EQ(t.back()[0], 1.0);
  const std::vector<double> s = column(t, 1);
  EXPECT_DOUBLE_EQ(max_abs(s), 1.0);
  double low = 0.0, high = 0.0;
  for (const auto& row : t) {
    if (row[0] < 0.1) low = std::max(low, std::fabs(row[1]));
    if (row[0] > 0.4) high = std::max(high, std::fabs(row[1]));
  }
  EXPECT_GT(low, 0.1);
  EXPECT_GT(high, 0.1);
}

}  // namespace
