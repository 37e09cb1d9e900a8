// Operator matrix files of "mat" mode: names, layout and values.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <complex>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ang_mom/site_operators.h"
#include "data/numread.h"
#include "data/run_log.h"
#include "data/state.h"
#include "model.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"
#include "zan.h"

namespace {

using ang_test::Mat;
using zan_test::Site;
using cplx = std::complex<double>;

const std::string kZero = "  0.000000000000000E+000";
const std::string kHalf = "  0.500000000000000E+000";
const std::string kMinusHalf = " -0.500000000000000E+000";

// While alive, every file this process writes is limited to `bytes` (0: no
// limit), and a write beyond it fails instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    if (bytes == 0 || ::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit lower{bytes, saved_.rlim_max};
    set_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~FileSizeLimit() {
    if (!set_) return;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = SIG_DFL;
  bool set_ = false;
};

class SiteOperators : public ::testing::Test {
 protected:
  void model(const std::vector<Site>& sites) {
    ang_test::set_model(sites);
    data::workdir = dir.str();
    data::jobtitle = "job";
  }
  void TearDown() override { ang_test::reset_state(); }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The matrix of a file as the engine stores it: element (r, c) from line r.
  Mat read_matrix(const std::string& name) const {
    const std::string text = dir.read(name);
    const int d = data::totaldim;
    Mat m(d);
    std::size_t pos = 0;
    for (int part = 0; part < 2; ++part) {
      for (int r = 0; r < d; ++r) {
        const std::size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        EXPECT_EQ(line.size(), static_cast<std::size_t>(24 * d)) << name << " line " << r;
        for (int c = 0; c < d; ++c) {
          std::string_view field(line);
          field = field.substr(static_cast<std::size_t>(24 * c), 24);
          while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
          double v = 0.0;
          EXPECT_TRUE(data::read_real(field, v)) << name << ": " << field;
          m(r, c) += part == 0 ? cplx(v, 0.0) : cplx(0.0, v);
        }
        pos = end + 1;
      }
      if (part == 0) {
        EXPECT_EQ(text[pos], '\n') << name << ": empty line between the parts";
        ++pos;
      }
    }
    EXPECT_EQ(pos, text.size()) << name;
    return m;
  }

  zan_test::TempDir dir;
};

// n sites of which only the listed ones (1-based) carry a spin 1/2.
std::vector<Site> spins_at(int n, std::initializer_list<int> with_spin) {
  std::vector<Site> sites(static_cast<std::size_t>(n), Site{0, 0});
  for (int i : with_spin) sites[static_cast<std::size_t>(i - 1)] = Site{1, 0};
  return sites;
}

Mat transpose(const Mat& x) {
  Mat t(x.n);
  for (int i = 0; i < x.n; ++i)
    for (int j = 0; j < x.n; ++j) t(i, j) = x(j, i);
  return t;
}

Mat sx(int twoj) { return cplx(0.5, 0.0) * (ang_test::jplus(twoj) + ang_test::jminus(twoj)); }
Mat sy(int twoj) { return cplx(0.0, -0.5) * (ang_test::jplus(twoj) - ang_test::jminus(twoj)); }

TEST_F(SiteOperators, OneSpinHalfToTheCharacter) {
  model({Site{1, 0}});
  ang_mom::site_operators();
  ASSERT_EQ(return_all.load(), 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"job_Sx_01.res", "job_Sy_01.res", "job_Sz_01.res"}));
  const std::string zeros = kZero + kZero + "\n";
  EXPECT_EQ(dir.read("job_Sx_01.res"),
            kZero + kHalf + "\n" + kHalf + kZero + "\n\n" + zeros + zeros);
  EXPECT_EQ(dir.read("job_Sy_01.res"),
            zeros + zeros + "\n" + kZero + kMinusHalf + "\n" + kHalf + kZero + "\n");
  EXPECT_EQ(dir.read("job_Sz_01.res"),
            kMinusHalf + kZero + "\n" + kZero + kHalf + "\n\n" + zeros + zeros);
}

// Each site's operator acts on its own column only: Sx (x) 1 and 1 (x) Sx, stored
// transposed (line r holds <c|Op|r>).
TEST_F(SiteOperators, TwoSpinsEachOnItsOwnSite) {
  model({Site{1, 0}, Site{2, 0}});
  ang_mom::site_operators();
  ASSERT_EQ(return_all.load(), 0);
  EXPECT_EQ(files().size(), 6u);
  const Mat one = ang_test::identity(2), three = ang_test::identity(3);
  struct Case { const char* name; Mat textbook; };
  const Case cases[] = {
      {"job_Sx_01.res", ang_test::kron(sx(1), three)},
      {"job_Sy_01.res", ang_test::kron(sy(1), three)},
      {"job_Sz_01.res", ang_test::kron(ang_test::jz(1), three)},
      {"job_Sx_02.res", ang_test::kron(one, sx(2))},
      {"job_Sy_02.res", ang_test::kron(one, sy(2))},
      {"job_Sz_02.res", ang_test::kron(one, ang_test::jz(2))},
  };
  for (const Case& c : cases)
    EXPECT_LT(ang_test::max_abs(read_matrix(c.name) - transpose(c.textbook)), 1e-15) << c.name;
}

// A site with S and L writes six files, spin ones first; a site with only L
// writes only the L files; sites without either write nothing.
TEST_F(SiteOperators, OrbitalComponentsAndFileSet) {
  model({Site{1, 2}, Site{0, 0}, Site{0, 2}});
  ang_mom::site_operators();
  ASSERT_EQ(return_all.load(), 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"job_Lx_01.res", "job_Lx_03.res", "job_Ly_01.res",
                                               "job_Ly_03.res", "job_Lz_01.res", "job_Lz_03.res",
                                               "job_Sx_01.res", "job_Sy_01.res", "job_Sz_01.res"}));
  // Columns: spin of site 1, L of site 1, L of site 3.
  const Mat s = ang_test::identity(2), l = ang_test::identity(3);
  auto on_l1 = [&](const Mat& m) { return ang_test::kron(s, ang_test::kron(m, l)); };
  auto on_l3 = [&](const Mat& m) { return ang_test::kron(s, ang_test::kron(l, m)); };
  struct Case { const char* name; Mat textbook; };
  const Case cases[] = {
      {"job_Lx_01.res", on_l1(sx(2))}, {"job_Ly_01.res", on_l1(sy(2))},
      {"job_Lz_01.res", on_l1(ang_test::jz(2))}, {"job_Lx_03.res", on_l3(sx(2))},
      {"job_Ly_03.res", on_l3(sy(2))}, {"job_Lz_03.res", on_l3(ang_test::jz(2))},
      {"job_Sy_01.res", ang_test::kron(sy(1), ang_test::identity(9))},
  };
  for (const Case& c : cases)
    EXPECT_LT(ang_test::max_abs(read_matrix(c.name) - transpose(c.textbook)), 1e-15) << c.name;
}

TEST_F(SiteOperators, SiteNumbersInTwoDigits) {
  model(spins_at(12, {9, 12}));
  ang_mom::site_operators();
  EXPECT_EQ(files(), (std::vector<std::string>{"job_Sx_09.res", "job_Sx_12.res", "job_Sy_09.res",
                                               "job_Sy_12.res", "job_Sz_09.res", "job_Sz_12.res"}));
}

// Site 100 has no two-digit name: the job ends before any file is written.
TEST_F(SiteOperators, HundredthSiteEndsTheJobBeforeWriting) {
  model(spins_at(100, {1, 100}));
  ang_mom::site_operators();
  EXPECT_NE(return_all.load(), 0);
  EXPECT_TRUE(files().empty());
  const auto text = zan_test::recording().text;
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], "Can only print site-specific operators for < 100 sites");
}

TEST_F(SiteOperators, NothingWithoutTheProductBasis) {
  model({Site{1, 0}});
  data::approx = 1;  // the isotropic-exchange approximation has no product basis
  ang_mom::site_operators();
  data::approx = 0;
  data::basis_lookup.deallocate();
  ang_mom::site_operators();
  EXPECT_EQ(return_all.load(), 0);
  EXPECT_TRUE(files().empty());
  EXPECT_TRUE(zan_test::recording().text.empty());
}

TEST_F(SiteOperators, NothingWhenAborted) {
  model({Site{1, 0}});
  return_all.store(1);
  ang_mom::site_operators();
  EXPECT_TRUE(files().empty());
}

// A file that cannot be made or written ends the job as the other writers do:
// the system's reason and the file to check, then the kill step, and no file is
// left over.  A write that fails midway is made here by a limit on the size of
// the files the process writes (SIGXFSZ ignored, so the write fails with EFBIG
// instead of ending the process): the same failed write a full disk gives
// (ENOSPC), which needs a file system of its own to be made.
TEST_F(SiteOperators, AFileThatCannotBeWrittenEndsTheJobNamingIt) {
  const struct {
    const char* what;
    const char* folder;
    rlim_t size_limit;  // 0: none
    const char* status;
  } cases[] = {
      {"no folder", "missing", 0, "IO error   2 (No such file or directory)"},
      // 2 x 2 values of 24 characters, twice: 201 bytes.
      {"a write cut short", "", 100, "IO error  27 (File too large)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zan_test::fresh_job();
    model({Site{1, 0}});
    data::workdir = (dir.path() / c.folder).string();
    {
      const FileSizeLimit limit(c.size_limit);
      ang_mom::site_operators();
    }
    EXPECT_NE(return_all.load(), 0);
    const auto text = zan_test::recording().text;
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[0], c.status);
    EXPECT_EQ(text[1], "Check: job_Sx_01.res");
    EXPECT_TRUE(files().empty());
  }
}

}  // namespace
