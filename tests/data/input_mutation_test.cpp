// Damaged input files: every single-line mutation of a few complete inputs, and
// random byte damage, must end either cleanly or with a report and the kill step,
// never with a crash or an index fault.  Run this under AddressSanitizer and
// UndefinedBehaviorSanitizer as well (configure with
// -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined").
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "reader_fixture.h"

namespace {

using namespace reader_test;
using Mutations = ReaderTest;

const char* const kFixtures[] = {
    "****Spin\n1\n2\n3\n"
    "****Orbit\n0\n2\n0\n"
    "****MetalType\n0\n1\n2\n"
    "****GFactor\n1 2.0(0.01)\n3 2.1 2.2 2.3(0.1)\n"
    "****SOCoupling\n2 -100(5) 2\n"
    "****OReduction\n2 0.9(0.01)\n"
    "****CrystalField\n3 2 0 1.5(0.2)\n3 4 -3 0.01\n2 6 6 1e-4\n"
    "****Shift\n1 2.5\n"
    "****Exchange\n1 2 -5(0.2)\n3 2 -1 -2 -3\n"
    "****Antisymmetric\n2 1 0.1 0.2(0.01) 0.3\n"
    "****End\n",
    "! an Ion model\n"
    "****Ion\nDy(J)\nco(ii)oh(w)\n1h\n"
    "****Orbit\n0\n2\n0\n"
    "****SOCoupling\n2 -150\n"
    "****Interaction\n1 2\n1 0 0\n0 1(0.1) 0\n0 0 1\n--\n2 1\n1 2 3\n4 5 6\n7 8 9\n--\n"
    "****End\n",
    "****Spin\n1\n1\n"
    "****Exchange\n1 2 -5(0.5)\n"
    "****Sus\nfield powder 2\nbsus 0.1 1\nsweep 2 300 50 log\ntip 0.001\nzj -0.1\n"
    "****Tensor\nbsus 0.5\nsweep 2 300 10\n"
    "****Mag\nfield angles 54.7 45\ntmag 2 4\nsweep 0 7 20\nautoscale\n"
    "****MCE\nfield vector 1 1 0\nbmce 1 3 5\nmass 500\nintegrate 10\nsweep 2 20 10\n"
    "****EPR\nfepr 9.5 34\nlw 0.5 1\nlwz 0 2\ntype 1 0\nvoigt 0.5\nmosaic 1 2\ntepr 4 10\n"
    "para\nsubspace 4\nsweep 0 1.6 100\nfield axial 5\n"
    "****Zeeman\nfield y\nsweep 0 10 50 log\n"
    "****HeatCapacity\nfield z\nbheat 0 1\ndebye 120 3\nsweep 0.5 20 30\n"
    "****Fit\nsimplex\n-10 -5 0\nex 1 2 4\n--\n1.8 2.0 2.3\ngf 1 4\ngf 2 4\n--\n0.0001\nti\n--\n"
    "****Params\nopmode sim smctehz\nresidual 'lowt/highb'\nfitvigour 20\nfittolerance 1e-8\n"
    "fititer 100\nfitlimit 5\nimp 2 0.01\nzfs 1\njj 1 2\ngdir xy\nstaticb 0.1 0 0 1\n"
    "mults 2 2 2\nmaxcpu 2\nnoprint\nsingle\nsave\nnooef\ncubic 2\nnouncert\n"
    "rotate 1 10 20 30\nexrotate 1 2 5 5 5\n"
    "****End\n",
    "****Spin\n2\n1\n"
    "****GFactor\n1 2.0 2.0 2.2\n"
    "****CrystalField\n1 2 0 -1.5\n"
    "****Exchange\n1 2 -3\n"
    "****Mag\ntmag 2\n"
    "****Survey\n'm(1,1)'\n-10 10 5\nex 1 2 4\n--\n-3 3 4\ncf 1 2 0\n--\n"
    "****Params\nopmode sur m\n"
    "****End\n",
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Every single-line mutation of the input.
std::vector<std::string> line_mutations(const std::string& text) {
  const auto lines = split_lines(text);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto m = lines;
    m.erase(m.begin() + static_cast<std::ptrdiff_t>(i));
    out.push_back(join(m));  // deleted
    m = lines;
    m.insert(m.begin() + static_cast<std::ptrdiff_t>(i), lines[i]);
    out.push_back(join(m));  // duplicated
    if (i + 1 < lines.size()) {
      m = lines;
      std::swap(m[i], m[i + 1]);
      out.push_back(join(m));  // swapped with the next
    }
    for (const char* change : {"\t", "(", ")", "*", "/", "9999999999 ", "-1 ", "0 ", "nan "}) {
      m = lines;
      m[i] = change + m[i];
      out.push_back(join(m));
    }
    m = lines;
    m[i] = m[i].substr(0, m[i].size() / 2);
    out.push_back(join(m));  // truncated
    m = lines;
    m[i] += " 7 (8) 9";
    out.push_back(join(m));  // extra tokens
  }
  return out;
}

// Checks one outcome: a clean read reports nothing but warnings (a word or a
// header that is ignored); a refused one ends with the kill banner, and the
// reader freed its line store either way.  The window finds the warnings, and
// the one report of a refusal, by the marks on their first lines.
void expect_clean_outcome(bool ok, const Log& log) {
  const std::vector<int> kinds = zan_test::recording().text_kinds;
  if (ok) {
    for (const std::string& line : log) {
      EXPECT_TRUE(line.rfind("Unknown residual weighting ", 0) == 0 ||
                  line.rfind("Unknown block ****", 0) == 0)
          << line;
    }
    EXPECT_EQ(kinds, std::vector<int>(log.size(), ZAN_TEXT_WARNING));
  } else {
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ZAN_TEXT_ERROR), 1);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 2], kKilled);
    EXPECT_EQ(log.back(), kRule);
  }
  EXPECT_TRUE(data::input::current().kept.empty());
}

TEST_F(Mutations, SingleLineMutationsEndWithAReportOrCleanly) {
  for (const char* fixture : kFixtures) {
    testing::internal::CaptureStdout();  // the Shift listing
    ASSERT_TRUE(read(fixture)) << zan_test::text_log();
    for (const std::string& input : line_mutations(fixture)) {
      SCOPED_TRACE(input);
      const bool ok = read(input);
      expect_clean_outcome(ok, log());
    }
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(Mutations, RandomByteDamage) {
  std::mt19937 rng(20240305);
  const std::string alphabet = " \t\n()*/!#,.-+eEdD0123456789abcxyz'\"\r";
  for (const char* fixture : kFixtures) {
    testing::internal::CaptureStdout();
    for (int trial = 0; trial < 400; ++trial) {
      std::string input = fixture;
      const int edits = 1 + static_cast<int>(rng() % 4);
      for (int e = 0; e < edits; ++e) {
        const std::size_t pos = rng() % input.size();
        const char c = alphabet[rng() % alphabet.size()];
        switch (rng() % 3) {
          case 0: input[pos] = c; break;
          case 1: input.insert(pos, 1, c); break;
          default: input.erase(pos, 1); break;
        }
      }
      SCOPED_TRACE(input);
      const bool ok = read(input);
      expect_clean_outcome(ok, log());
    }
    testing::internal::GetCapturedStdout();
  }
}

}  // namespace
