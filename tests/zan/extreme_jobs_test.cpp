// Whole jobs at the edges of what a model or a setting can be: each ends either
// normally with finite tables or with a report that names what to check, never
// with a crash, a hang, a process killed for its memory or a table of noise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data/memory.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace {

using zan_test::ended_normally;
using zan_test::read_table;
using zan_test::Table;

bool all_finite(const Table& t) {
  for (const auto& row : t)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return !t.empty();
}

class ExtremeJobs : public ::testing::Test {
 protected:
  zan_test::TempDir dir;

  // Runs the input as job "job" and returns the run-log lines between "Job: job"
  // and the closing banner.
  std::vector<std::string> run(const std::string& input) {
    dir.write("job.input", input);
    testing::internal::CaptureStdout();
    zan_test::run_job(dir.str(), "job");
    testing::internal::GetCapturedStdout();
    return zan_test::run_log_body("job");
  }
};

TEST_F(ExtremeJobs, MatricesBeyondTheMachinesMemoryAreRefusedBeforeTheyAreMade) {
  // Three spins S = 100: 201^3 = 8120601 states, two real matrices of 5e14 bytes.
  const auto body = run("****Spin\n200\n200\n200\n****Params\nopmode sim l\n****End\n");
  ASSERT_FALSE(body.empty());
  EXPECT_EQ(body.back(), "Not enough memory for the matrices of dimension 8120601, please check input");
  EXPECT_FALSE(ended_normally());
}

// A powder table keeps, at each field, one value per temperature and
// orientation: 20000 temperatures over the 317811 directions of level 20 take
// 50.8 GB however small the model.  The report names the table, not matrices of
// dimension 2.
TEST_F(ExtremeJobs, PowderTablesBeyondTheMemoryAreRefusedNamingTheTable) {
  // A machine of 16 GB whatever this one has.
  struct Memory {
    Memory() { data::set_memory_source([] { return 16e9; }); }
    ~Memory() { data::set_memory_source(nullptr); }
  } memory;
  std::string fields;
  for (int k = 1; k <= 100; ++k) fields += " " + std::to_string(0.1 * k);
  struct Case {
    const char* block;
    const char* letter;
    const char* fields_keyword;
  };
  const Case cases[] = {
      {"****Sus", "s", "bsus"}, {"****MCE", "c", "bmce"}, {"****HeatCapacity", "h", "bheat"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const auto body = run(std::string("****Spin\n1\n****GFactor\n1 2.0 2.0 2.1\n") + c.block +
                          "\n" + c.fields_keyword + fields +
                          "\nsweep 2 300 20000\nfield powder 20\n****Params\nopmode sim " +
                          c.letter + "\n****End\n");
    ASSERT_GE(body.size(), 3u);
    const std::vector<std::string> want = {
        std::string("Not enough memory for the ") + c.block +
            " table of 100 fields x 20000 temperatures x 317811 orientations,",
        "which takes 50.8 GB at each field: use fewer temperatures or a smaller powder grid",
        std::string("Check: ") + c.block + " block"};
    EXPECT_EQ(std::vector<std::string>(body.end() - 3, body.end()), want);
    EXPECT_FALSE(ended_normally());
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_NE(entry.path().extension(), ".res") << entry.path();
  }
}

TEST_F(ExtremeJobs, TemperaturesNearZeroGiveFiniteSaturatedValues) {
  // A free S = 7/2 with g = 2 at 1e-7 K: M = 7 at every field of 1 T or more; at
  // 1e-6 K and 0.1 T, chi T = 0.1 N_A beta M T / B with the same M.
  const auto body = run(
      "****Spin\n7\n"
      "****Mag\ntmag 1e-7 2\nsweep 0 7 8\n"
      "****Sus\nbsus 0.1\nsweep 1e-6 10 5 log\n"
      "****Tensor\nbsus 0.1\nsweep 1e-6 10 5 log\n"
      "****HeatCapacity\nbheat 0.1\nsweep 1e-7 10 5 log\n"
      "****Params\nopmode sim msth\n****End\n");
  ASSERT_TRUE(ended_normally()) << zan_test::text_log();
  for (const char* t : {"job_mag.res", "job_sus.res", "job_tensor.res", "job_heat.res"})
    EXPECT_TRUE(all_finite(read_table(dir.read(t)))) << t << "\n" << dir.read(t);
  const Table mag = read_table(dir.read("job_mag.res"));
  ASSERT_EQ(mag.size(), 8u);
  for (std::size_t i = 1; i < mag.size(); ++i) EXPECT_NEAR(mag[i][1], 7.0, 1e-9) << mag[i][0];
  const Table sus = read_table(dir.read("job_sus.res"));
  const double chi_t = 0.1 * 6.02214129e23 * 9.27400968e-24 * 7.0 * 1e-6 / 0.1;
  EXPECT_NEAR(sus.at(0).at(1), chi_t, 1e-5 * chi_t);
}

TEST_F(ExtremeJobs, TwoSpinsOfThreeHundredInTheTotalSpinApproximation) {
  // H = -2J S1.S2 with J = -1 cm-1 gives E(S) = S(S+1) cm-1 for S = 0..600; with
  // g = 2, chi T = 0.1 N_A T <mu>/B, <mu> = sum over S, M of -g beta M times the
  // Boltzmann weight of E(S) + g beta M B.
  const auto body = run(
      "****Spin\n600\n600\n****Exchange\n1 2 -1\n"
      "****Sus\nbsus 0.1\nsweep 2 300 5\n****Params\nopmode sim s\napprox\n****End\n");
  ASSERT_TRUE(ended_normally()) << zan_test::text_log();
  const Table sus = read_table(dir.read("job_sus.res"));
  ASSERT_EQ(sus.size(), 5u);
  constexpr double kB = 1.3806488e-23, kNA = 6.02214129e23, kBeta = 9.27400968e-24;
  constexpr double kHc = 1.986445683269303e-23, b = 0.1;
  for (const auto& row : sus) {
    const double t = row[0], kt = kB * t;
    double z = 0.0, mu = 0.0;
    for (int s = 0; s <= 600; ++s)
      for (int m = -s; m <= s; ++m) {
        const double w = std::exp(-(s * (s + 1.0) * kHc + 2.0 * kBeta * m * b) / kt);
        z += w;
        mu += -2.0 * kBeta * m * w;
      }
    const double chi_t = 0.1 * kNA * t * (mu / z) / b;
    EXPECT_NEAR(row[1], chi_t, 1e-5 * chi_t) << t;
  }
}

TEST_F(ExtremeJobs, DerivativesLostInTheRoundingOfTheEnergiesAreRefused) {
  // S = 300 with B66 = 0.001 cm-1: levels up to 7e11 cm-1, whose rounding (1e-4
  // cm-1) is as large as the Zeeman energy of a field step (3e-4 cm-1).
  const std::string model = "****Spin\n600\n****CrystalField\n1 6 6 0.001\n";
  const struct {
    const char* name;
    const char* blocks;
  } cases[] = {
      {"susceptibility", "****Sus\nbsus 0.1\nsweep 2 300 3\n****Params\nopmode sim s\n"},
      {"differential", "****Sus\nbsus 0.1\ndifferential\nsweep 2 300 3\n****Params\nopmode sim s\n"},
      {"magnetisation", "****Mag\ntmag 2\nsweep 0 7 3\n****Params\nopmode sim m\n"},
      {"MCE", "****MCE\nbmce 1\nintegrate 2\nsweep 2 20 2\nfield xyz\n****Params\nopmode sim c\n"},
      {"tensor", "****Tensor\nbsus 0.1\nsweep 2 300 2\n****Params\nopmode sim t\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto body = run(model + c.blocks + "****End\n");
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body[body.size() - 2],
              "The Zeeman energy of the field step is lost in the rounding of the energies");
    EXPECT_EQ(body.back(), "(levels up to 7.19e+11 cm-1): the result would be noise, please check input");
    EXPECT_FALSE(ended_normally());
  }
}

TEST_F(ExtremeJobs, NumbersNoModelHasAreRefusedWithTheBlocksHint) {
  const std::string banner = std::string(53, '<') + " ERROR!";
  const struct {
    const char* blocks;
    const char* line;
    const char* hint;
  } cases[] = {
      {"****Mag\ntmag inf\n****Params\nopmode sim m\n", "tmag inf",
       "The item inf is not a finite number. Check: ****Mag block"},
      {"****Sus\ntip nan\n****Params\nopmode sim s\n", "tip nan",
       "The item nan is not a finite number. Check: ****Sus block"},
      {"****Sus\nbsus 0.1 4294967296\n****Params\nopmode sim s\n", "bsus 0.1 4294967296",
       "Fields beyond 10000 T are not physical. Check: ****Sus block"},
      {"****Mag\nsweep 0 1e5 10\n****Params\nopmode sim m\n", "sweep 0 1e5 10",
       "Fields beyond 10000 T are not physical. Check: ****Mag block"},
      {"****Params\nopmode sim l\nstaticb 1e308 0 0 1\n", "staticb 1e308 0 0 1",
       "Fields beyond 10000 T are not physical. Check: ****Params block"},
      {"****GFactor\n1 2147483648\n****Params\nopmode sim l\n", "1 2147483648",
       "g values beyond 100 are not physical. Check: ****GFactor block"},
      {"****CrystalField\n1 2 0 1e308\n****Params\nopmode sim l\n", "1 2 0 1e308",
       "Energies beyond 1e6 cm-1 are not physical. Check: ****CrystalField block"},
      {"****CrystalField\n1 2 0 1e400\n****Params\nopmode sim l\n", "1 2 0 1e400",
       "The item 1e400 is not a finite number. Check: ****CrystalField block"},
      {"****MCE\nmass 0\n****Params\nopmode sim c\n", "mass 0", "MCE mass must be a positive value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto body = run(std::string("****Spin\n2\n") + c.blocks + "****End\n");
    EXPECT_EQ(body, (std::vector<std::string>{banner, c.line, c.hint, banner}));
    EXPECT_FALSE(ended_normally());
  }
}

}  // namespace
