// The ****Ion presets against closed forms: Hund's rules, the Lande factor, the
// Stevens operator-equivalent factors, ligand-field ground terms and nuclear
// g-factors; then the order in which later blocks override a preset.
#include <cctype>
#include <cmath>
#include <set>
#include <string>

#include "data/input/ion_presets.h"
#include "reader_fixture.h"
#include "support/tolerances.h"

namespace {

using namespace reader_test;
using IonPresets = ReaderTest;

constexpr double kRelTol = 1e-7;

void expect_close(double actual, double expected, const char* what) {
  if (expected == 0.0) {
    EXPECT_EQ(actual, 0.0) << what;
  } else {
    EXPECT_NEAR(actual / expected, 1.0, kRelTol) << what << ": " << actual << " vs " << expected;
  }
}

// Hund's rules for n electrons in a shell of orbital momentum l.
struct Term {
  int twos, twol, twoj;
};
Term hund(int l, int n) {
  const int orbitals = 2 * l + 1;
  const int up = std::min(n, orbitals);
  const int down = n - up;
  int ml = 0;
  for (int i = 0; i < up; ++i) ml += l - i;
  for (int i = 0; i < down; ++i) ml += l - i;
  const int twos = up - down;
  const int twol = 2 * ml;
  const int twoj = n < orbitals ? std::abs(twol - twos) : twol + twos;
  return {twos, twol, twoj};
}

double lande(const Term& t) {
  const double s = t.twos / 2.0, l = t.twol / 2.0, j = t.twoj / 2.0;
  return 1.0 + (j * (j + 1) + s * (s + 1) - l * (l + 1)) / (2 * j * (j + 1));
}

// Operator-equivalent factors of rank 2, 4, 6 acting on L of the Hund's-rule term,
// by the number of electrons (d: 1..9, f: 1..13).
struct Factors {
  double k2, k4, k6;
};
Factors d_factors(int n) {
  switch (n % 5) {
    case 1: return {-2.0 / 21, 2.0 / 63, 0};
    case 2: return {-2.0 / 105, -2.0 / 315, 0};
    case 3: return {2.0 / 105, 2.0 / 315, 0};
    case 4: return {2.0 / 21, -2.0 / 63, 0};
  }
  return {0, 0, 0};
}
Factors f_factors(int n) {
  const Factors by_shell[6] = {
      {-2.0 / 45, 2.0 / 495, -4.0 / 3861},       {-2.0 / 135, -4.0 / 10395, 2.0 / 81081},
      {-2.0 / 495, -2.0 / 16335, -10.0 / 891891}, {2.0 / 495, 2.0 / 16335, 10.0 / 891891},
      {2.0 / 135, 4.0 / 10395, -2.0 / 81081},    {2.0 / 45, -2.0 / 495, 4.0 / 3861}};
  return by_shell[(n - 1) % 7];
}

// 2S of n electrons that fill the lower set of orbitals (lower orbitals) before
// the upper one, each set by Hund's rule.
int low_spin(int lower, int upper, int n) {
  auto set_spin = [](int orbitals, int k) { return k <= orbitals ? k : 2 * orbitals - k; };
  return n <= 2 * lower ? set_spin(lower, n) : set_spin(upper, n - 2 * lower);
}

std::string upper_key(std::string key) {
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

TEST(IonPresetTable, KeysAreDistinctLowerCaseWords) {
  const auto table = data::input::ion_presets();
  ASSERT_EQ(table.size(), 121u);
  std::set<std::string_view> keys;
  for (const auto& p : table) {
    EXPECT_TRUE(keys.insert(p.key).second) << p.key;
    for (char c : p.key) EXPECT_FALSE((c >= 'A' && c <= 'Z') || c == ' ') << p.key;
    EXPECT_EQ(data::input::find_ion_preset(p.key), &p);
  }
  EXPECT_EQ(data::input::find_ion_preset("fe(iii)oh"), nullptr);
}

class IonRead : public ReaderTest {
 protected:
  // The job starts without a display name; only a single preset ion writes one.
  bool read_ion(const std::string& key) {
    return read("****Ion\n" + upper_key(key) + "\n****End\n");
  }
  void expect_no_orbit_no_soc() {
    EXPECT_EQ(data::twol(1), 0);
    EXPECT_EQ(data::orbred(1), 1.0);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(data::lamda(1, k), 0.0);
  }
  void expect_g(double g) {
    for (int c = 1; c <= 3; ++c) expect_close(data::gfactor(c, 1), g, "g");
  }
  void expect_factors(const Factors& f) {
    expect_close(data::sf2(1), f.k2, "sf2");
    expect_close(data::sf4(1), f.k4, "sf4");
    expect_close(data::sf6(1), f.k6, "sf6");
  }
};

TEST_F(IonRead, LanthanidesInJForm) {
  // Ground multiplet of f^n: 2J, the Lande factor and the Stevens factors of J.
  struct Case {
    const char* symbol;
    int z;
    Factors stevens;
  };
  const Case cases[] = {
      {"ce", 58, {-2.0 / 35, 2.0 / 315, 0}},
      {"pr", 59, {-52.0 / 2475, -4.0 / 5445, 272.0 / 4459455}},
      {"nd", 60, {-7.0 / 1089, -136.0 / 467181, -1615.0 / 42513471}},
      {"pm", 61, {14.0 / 1815, 952.0 / 2335905, 2584.0 / 42513471}},
      {"sm", 62, {13.0 / 315, 26.0 / 10395, 0}},
      {"tb", 65, {-1.0 / 99, 2.0 / 16335, -1.0 / 891891}},
      {"dy", 66, {-2.0 / 315, -8.0 / 135135, 4.0 / 3864861}},
      {"ho", 67, {-1.0 / 450, -1.0 / 30030, -5.0 / 3864861}},
      {"er", 68, {4.0 / 1575, 2.0 / 45045, 8.0 / 3864861}},
      {"tm", 69, {1.0 / 99, 8.0 / 49005, -5.0 / 891891}},
      {"yb", 70, {2.0 / 63, -2.0 / 1155, 4.0 / 27027}},
  };
  for (const Case& c : cases) {
    const std::string key = std::string(c.symbol) + "(j)";
    SCOPED_TRACE(key);
    ASSERT_TRUE(read_ion(key)) << zan_test::text_log();
    const Term t = hund(3, c.z - 57);
    EXPECT_EQ(data::twos(1), t.twoj);
    EXPECT_EQ(data::metaltype(1), 2);
    expect_g(lande(t));
    expect_factors(c.stevens);
    EXPECT_EQ(data::ln_j(1), c.z);
    expect_no_orbit_no_soc();
    std::string display = upper_key(c.symbol).substr(0, 1) + c.symbol[1] + "(J)";
    EXPECT_EQ(data::single_ion, display);
  }
  // Worked values: Dy(III) 4/3, Er(III) 6/5.
  ASSERT_TRUE(read_ion("dy(j)"));
  EXPECT_NEAR(data::gfactor(3, 1), 4.0 / 3.0, zan_test::kLastBits);
  ASSERT_TRUE(read_ion("er(j)"));
  EXPECT_NEAR(data::gfactor(3, 1), 6.0 / 5.0, zan_test::kLastBits);
}

TEST_F(IonRead, LanthanidesInLSForm) {
  const char* symbols[] = {"ce", "pr", "nd", "pm", "sm", "eu", "", "tb",
                           "dy", "ho", "er", "tm", "yb"};
  for (int n = 1; n <= 13; ++n) {
    if (n == 7) continue;  // Gd(III) is an orbital singlet, entered as gd(iii)
    const std::string key = std::string(symbols[n - 1]) + "(ls)";
    SCOPED_TRACE(key);
    ASSERT_TRUE(read_ion(key)) << zan_test::text_log();
    const Term t = hund(3, n);
    EXPECT_EQ(data::twos(1), t.twos);
    EXPECT_EQ(data::twol(1), t.twol);
    EXPECT_EQ(data::metaltype(1), 1);
    expect_g(2.0);
    expect_factors(f_factors(n));
    // Spin-orbit coupling: positive below a half-filled shell, negative above.
    EXPECT_EQ(data::lamda(1, 1) > 0, n < 7);
    EXPECT_EQ(data::ln_j(1), 0);
  }
}

TEST_F(IonRead, ThreeDIonsFollowLigandFieldTheory) {
  // Ground terms of d^n: high spin (weak field) and low spin in octahedral and
  // tetrahedral fields.  An orbital triplet T2 or T1 is modelled with 2L = 2 and
  // orbital reduction -1 or -3/2; A and E terms carry no orbital moment.
  const char* oh_weak[10] = {"", "T2", "T1", "A2", "E", "A1", "T2", "T1", "A2", "E"};
  const char* oh_strong[10] = {"", "T2", "T1", "A2", "T1", "T2", "A1", "E", "A2", "E"};
  const char* td_weak[10] = {"", "E", "A2", "T1", "T2", "A1", "E", "A2", "T1", "T2"};
  const char* td_strong[10] = {"", "E", "A2", "E", "A1", "T2", "T1", "A2", "T1", "T2"};
  struct Element {
    const char* symbol;
    int z;
  };
  const Element elements[] = {{"ti", 22}, {"v", 23},  {"cr", 24}, {"mn", 25},
                              {"fe", 26}, {"co", 27}, {"ni", 28}, {"cu", 29}};
  const char* romans[] = {"", "i", "ii", "iii", "iv", "v", "vi"};
  int keys_seen = 0;
  for (const auto& p : data::input::ion_presets()) {
    const std::string key(p.key);
    const std::size_t open = key.find('(');
    const Element* el = nullptr;
    for (const Element& e : elements)
      if (key.substr(0, open) == e.symbol) el = &e;
    if (el == nullptr) continue;
    ++keys_seen;
    SCOPED_TRACE(key);
    const std::size_t close = key.find(')');
    int ox = 0;
    for (int r = 1; r <= 6; ++r)
      if (key.substr(open + 1, close - open - 1) == romans[r]) ox = r;
    const int n = el->z - 18 - ox;
    const std::string field = key.substr(close + 1, 2);
    const bool strong = key.ends_with("(s)");
    ASSERT_TRUE(read_ion(key)) << zan_test::text_log();
    expect_g(2.0);
    const Term free_ion = hund(2, n);
    std::string term;
    int twos = free_ion.twos;
    if (field == "fi") {
      term = free_ion.twol == 0 ? "S" : "free";
    } else if (field == "oh") {
      term = (strong ? oh_strong : oh_weak)[n];
      if (strong) twos = low_spin(3, 2, n);
    } else {
      ASSERT_EQ(field, "td");
      term = (strong ? td_strong : td_weak)[n];
      if (strong) twos = low_spin(2, 3, n);
    }
    EXPECT_EQ(data::twos(1), twos);
    if (term == "free") {
      EXPECT_EQ(data::twol(1), free_ion.twol);
      EXPECT_EQ(data::metaltype(1), 1);
      expect_factors(d_factors(n));
      EXPECT_EQ(data::orbred(1), 1.0);
    } else if (term == "T2" || term == "T1") {
      EXPECT_EQ(data::twol(1), 2);
      EXPECT_EQ(data::metaltype(1), 1);
      EXPECT_EQ(data::orbred(1), term == "T2" ? -1.0 : -1.5);
      expect_factors({1.0, 1.0, 1.0});
    } else {
      EXPECT_EQ(data::metaltype(1), 0);
      expect_no_orbit_no_soc();
      expect_factors({1.0, 1.0, 1.0});
    }
    if (data::twol(1) != 0) {
      // One constant of the free ion, positive below a half-filled d shell.
      EXPECT_EQ(data::lamda(1, 1) > 0, n < 5);
      for (int k = 2; k <= 6; ++k) EXPECT_EQ(data::lamda(1, k), 0.0);
      const auto* fi = data::input::find_ion_preset(key.substr(0, close + 1) + "fi");
      ASSERT_NE(fi, nullptr);
      if (fi->fields & data::input::IonPreset::kLamda1) {
        EXPECT_EQ(data::lamda(1, 1), fi->lamda[0]);
      }
    }
    EXPECT_EQ(data::ln_j(1), 0);
    EXPECT_EQ(data::single_ion, std::string(p.display));
  }
  EXPECT_EQ(keys_seen, 64);
}

TEST_F(IonRead, NucleiAndFurtherIons) {
  // 2I of each nucleus and the sign of g = -g_N mu_N / mu_B: positive only for
  // the nuclei whose magnetic moment is negative.
  struct Nucleus {
    const char* key;
    int twoi;
    bool negative_moment;
  };
  const Nucleus nuclei[] = {
      {"1h", 1, false},    {"7li", 3, false},   {"9be", 3, true},    {"14n", 2, false},
      {"19f", 1, false},   {"23na", 3, false},  {"27al", 5, false},  {"31p", 1, false},
      {"39k", 3, false},   {"45sc", 7, false},  {"51v", 7, false},   {"55mn", 5, false},
      {"59co", 7, false},  {"75as", 3, false},  {"89y", 1, true},    {"93nb", 9, false},
      {"103rh", 1, true},  {"115in", 9, false}, {"127i", 5, false},  {"133cs", 7, false},
      {"139la", 7, false}, {"141pr", 5, false}, {"159tb", 3, false}, {"165ho", 7, false},
      {"169tm", 1, true},  {"171yb", 1, false}, {"173yb", 5, true},  {"175lu", 7, false},
      {"181ta", 7, false}, {"197au", 3, false}, {"209bi", 9, false},
  };
  for (const Nucleus& nu : nuclei) {
    SCOPED_TRACE(nu.key);
    ASSERT_TRUE(read_ion(nu.key)) << zan_test::text_log();
    EXPECT_EQ(data::twos(1), nu.twoi);
    EXPECT_EQ(data::metaltype(1), 2);
    EXPECT_EQ(data::gfactor(1, 1) > 0, nu.negative_moment);
    EXPECT_EQ(data::gfactor(1, 1), data::gfactor(3, 1));
    EXPECT_EQ(data::single_ion, "");
  }
  // Nuclear g-factors g_N and the proton-electron mass ratio (CODATA 2010).
  struct Precise {
    const char* key;
    double g_n;
  };
  const Precise precise[] = {{"1h", 5.585694713}, {"14n", 0.40376100}, {"19f", 5.257736},
                             {"31p", 2.26320}};
  for (const Precise& pr : precise) {
    SCOPED_TRACE(pr.key);
    ASSERT_TRUE(read_ion(pr.key));
    EXPECT_NEAR(data::gfactor(2, 1) / (-pr.g_n / 1836.15267245), 1.0, 1e-6);
  }

  ASSERT_TRUE(read_ion("ee"));
  EXPECT_EQ(data::twos(1), 1);
  expect_g(2.0);
  EXPECT_EQ(data::single_ion, "Ee");
  ASSERT_TRUE(read_ion("gd(iii)"));
  EXPECT_EQ(data::twos(1), hund(3, 7).twos);
  EXPECT_EQ(data::metaltype(1), 0);
  expect_no_orbit_no_soc();
  EXPECT_EQ(data::single_ion, "Gd(III)");
  ASSERT_TRUE(read_ion("u(iv)"));
  EXPECT_EQ(data::twos(1), 6);
  EXPECT_EQ(data::metaltype(1), 2);
  expect_g(2.0);
  expect_no_orbit_no_soc();
  expect_factors({2.11538461538462, -5.5, -16.9852941176471});
  EXPECT_EQ(data::ln_j(1), 0);
  EXPECT_EQ(data::single_ion, "");
}

TEST_F(IonPresets, LaterBlocksOverrideThePresets) {
  // Orbit stands before Ion in the file but is read after it.
  ASSERT_TRUE(read("****Orbit\n0\n6\n"
                   "****Ion\nco(ii)oh(w)\nDy(J)\n"
                   "****MetalType\n1\n1\n"
                   "****GFactor\n2 1.9\n"
                   "****CrystalField\n2 2 0 1.5\n"
                   "****End\n"))
      << zan_test::text_log();
  EXPECT_EQ(data::num_sites, 2);
  EXPECT_EQ(data::twol(1), 0);
  EXPECT_EQ(data::twol(2), 6);
  EXPECT_EQ(data::twos(1), 3);
  EXPECT_EQ(data::metaltype(2), 1);
  EXPECT_EQ(data::gfactor(1, 2), 1.9);
  EXPECT_EQ(data::gfactor(1, 1), 2.0);
  EXPECT_EQ(data::a2(2, 0), 1.5 * data::sf2(2));  // scaled by the preset's factor
  EXPECT_EQ(data::ln_j(2), 66);

  ASSERT_TRUE(read("****Ion\nco(ii)oh(w)\n****SOCoupling\n1 -150\n"
                   "****OReduction\n1 -1.4(0.1)\n****End\n"));
  EXPECT_EQ(data::lamda(1, 1), -150.0);
  EXPECT_EQ(data::orbred(1), -1.4);
  EXPECT_EQ(data::epr_strain_orbred(1), 0.1);

  // The SOC check sees the 2L left by the Orbit block, not the preset's.
  EXPECT_FALSE(read("****Ion\nco(ii)oh(w)\n****Orbit\n0\n****SOCoupling\n1 -170\n****End\n"));
  EXPECT_EQ(log(), error_report("1 -170", "SOC given for a site with no orbital moment?"));
}

TEST_F(IonPresets, UnknownKeysAndDisplayNames) {
  struct Case {
    const char* line;
    const char* title;
  };
  const Case cases[] = {
      {"Fe(III)Oh", "fe(iii)oh is not a valid ion type"},
      {"dy(j) ! Dy site", "dy(j) ! dy site is not a valid ion type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(read(std::string("****Ion\ncu(ii)oh\n") + c.line + "\n****End\n"));
    EXPECT_EQ(log(), error_report(c.title, "Check: ****Ion block"));
    EXPECT_EQ(data::twos(1), 1);  // the site before it was set
  }
  // A line that a TAB indents is refused before any block is read.
  EXPECT_FALSE(read("****Ion\ncu(ii)oh\n\tdy(j)\n****End\n"));
  EXPECT_EQ(log(), error_report(" dy(j)", std::string(data::input::kTabIndentMessage) +
                                              " Check: ****Ion block"));
  // With two sites the display name is not written.
  ASSERT_TRUE(read("****Ion\nDy(J)\n  Er(J)  \n****End\n"));
  EXPECT_EQ(data::single_ion, "");
  EXPECT_EQ(data::twos(2), 15);
}

}  // namespace
