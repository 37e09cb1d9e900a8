// The model entries that the parameter codes of ****Fit and ****Survey write.
#include "data/parameter_targets.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "data/model_params.h"
#include "data/state.h"

namespace data {
namespace {

using Kind = IndexRange::Kind;

bool one_of(std::string_view code, std::initializer_list<std::string_view> set) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

IndexRange sites() { return {Kind::site, 1, num_sites, 1, "site"}; }
IndexRange frequencies() { return {Kind::frequency, 0, epr_numf, 1, "frequency"}; }
IndexRange component(std::string_view noun, int lo, int hi, int step = 1) {
  return {Kind::component, lo, hi, step, noun};
}

// The Stevens factor of a site's ion preset for a rank, when presets apply: the
// reader scales the crystal field it reads by it, and a fitted value likewise.
double cf_scale(int site, int rank) {
  if (done_ion == 0 || nooef != 0) return 1.0;
  if (rank == 2) return sf2(site);
  if (rank == 4) return sf4(site);
  return sf6(site);
}

// Collects the entries of one code line.
struct Entries {
  std::vector<TargetEntry>& out;

  void add(Quantity q, std::initializer_list<int> at, Stored stored = Stored::scaled,
           double factor = 1.0) {
    TargetEntry e;
    e.what = q;
    int k = 0;
    for (int i : at) e.index[k++] = i;
    e.stored = stored;
    e.factor = factor;
    out.push_back(e);
  }
  void scaled(Quantity q, std::initializer_list<int> at, double factor = 1.0) {
    add(q, at, Stored::scaled, factor);
  }
  void magnitude(Quantity q, std::initializer_list<int> at) { add(q, at, Stored::magnitude); }
  void fixed(Quantity q, std::initializer_list<int> at, double value) {
    add(q, at, Stored::fixed, value);
  }
  // Component k (1 to 3) of a three-component quantity, or all three for k = 4.
  template <class At>
  void components(int k, At at) {
    for (int c = 1; c <= 3; ++c)
      if (k == 4 || k == c) at(c);
  }
  // Every frequency for f = 0, else frequency f.
  template <class At>
  void frequencies_of(int f, At at) {
    for (int g = 1; g <= epr_numf; ++g)
      if (f == 0 || f == g) at(g);
  }
};

// The entries of ex A B N: every component goes into the slot (lo, hi) of the
// pair, whichever order the sites are named in; the antisymmetric vector of the
// pair named B A changes its sign.
void exchange_entries(Entries& e, int a, int b, int n) {
  using Q = Quantity;
  const int lo = std::min(a, b), hi = std::max(a, b);
  const double sign = a < b ? 1.0 : -1.0;
  switch (n) {
    case 1: case 2: case 3: e.scaled(Q::exchange_matrix, {n, n, lo, hi}); break;
    case 4:
      for (int c = 1; c <= 3; ++c) e.scaled(Q::exchange_matrix, {c, c, lo, hi});
      for (int c = 1; c <= 3; ++c) e.scaled(Q::exchange_constant, {lo, hi, c});
      break;
    case 5: case 6: case 7: {
      // dx, dy, dz: the elements (r, c) and (c, r) of the antisymmetric part.
      static constexpr int kAt[3][2] = {{2, 3}, {3, 1}, {1, 2}};
      const int r = kAt[n - 5][0], c = kAt[n - 5][1];
      e.scaled(Q::exchange_matrix, {r, c, lo, hi}, sign);
      e.scaled(Q::exchange_matrix, {c, r, lo, hi}, -sign);
      break;
    }
    case 8:  // JD = (3/2) Jz
      e.scaled(Q::exchange_matrix, {3, 3, lo, hi}, 0.6666666666666666);
      break;
    case 9:  // JE = (1/2) (Jx - Jy)
      e.scaled(Q::exchange_matrix, {1, 1, lo, hi}, 2.0);
      e.fixed(Q::exchange_matrix, {2, 2, lo, hi}, 0.0);
      break;
    default: break;
  }
}

// The entries of es A B N, in the slot (lo, hi): one component of the exchange
// strain and whether the strain is one isotropic width.
void exchange_strain_entries(Entries& e, int a, int b, int n) {
  using Q = Quantity;
  const int lo = std::min(a, b), hi = std::max(a, b);
  if (n <= 3) {
    e.scaled(Q::strain_exchange_constant, {lo, hi, n});
  } else if (n == 4) {
    for (int c = 1; c <= 3; ++c) e.scaled(Q::strain_exchange_constant, {lo, hi, c});
  } else {
    e.scaled(Q::strain_antisymmetric, {lo, hi, n - 4});
  }
  e.fixed(Q::iso_ex_strain, {lo, hi}, n == 4 ? 1.0 : 0.0);
}

// Element (r, c), numbered N = 3 (r - 1) + c, of the matrix of the pair A B, in
// the slot where the job's model holds the pair's coupling: the matrix of the
// reversed pair is the transpose.  Writing the other slot would add a second
// coupling of the same pair beside the one the ****Interaction block gave.
void interaction_entries(Entries& e, int a, int b, int n) {
  const int r = (n - 1) / 3 + 1, c = (n - 1) % 3 + 1;
  if (pair_slot(a, b).first == a) e.scaled(Quantity::exchange_matrix, {r, c, a, b});
  else e.scaled(Quantity::exchange_matrix, {c, r, b, a});
}

const char* axis(int k) { return k == 1 ? "x" : k == 2 ? "y" : "z"; }
const char* angle(int k) { return k == 1 ? "alpha" : k == 2 ? "beta" : "gamma"; }

std::string site(int s) { return " of site " + std::to_string(s); }
std::string pair(int a, int b) {
  return " of the pair " + std::to_string(std::min(a, b)) + " " + std::to_string(std::max(a, b));
}
std::string frequency(int f) { return " of frequency " + std::to_string(f); }

}  // namespace

double TargetEntry::value(double v) const {
  switch (stored) {
    case Stored::magnitude: return std::fabs(v);
    case Stored::fixed: return factor;
    case Stored::scaled: break;
  }
  return factor * v;
}

bool TargetEntry::same_place(const TargetEntry& other) const {
  return what == other.what && std::equal(index, index + 4, other.index);
}

bool entries_clash(const TargetEntry& x, const TargetEntry& y) {
  if (!x.same_place(y)) return false;
  return !(x.stored == Stored::fixed && y.stored == Stored::fixed && x.factor == y.factor);
}

std::string entry_name(const TargetEntry& e) {
  const int* i = e.index;
  using Q = Quantity;
  switch (e.what) {
    case Q::exchange_matrix:
      return std::string("J") + axis(i[0]) + axis(i[1]) + " of the pair " + std::to_string(i[2]) +
             " " + std::to_string(i[3]);
    case Q::exchange_constant: return std::string("J") + axis(i[2]) + pair(i[0], i[1]);
    case Q::spin_orbit: return std::string("lambda") + std::to_string(i[1]) + site(i[0]);
    case Q::g_factor: return std::string("g") + axis(i[0]) + site(i[1]);
    case Q::crystal_field:
      return std::string("B") + std::to_string(i[1]) + "^" + std::to_string(i[2]) + site(i[0]);
    case Q::orbital_reduction: return "the orbital reduction" + site(i[0]);
    case Q::strain_exchange_constant:
      return std::string("the strain of J") + axis(i[2]) + pair(i[0], i[1]);
    case Q::strain_antisymmetric:
      return std::string("the strain of d") + axis(i[2]) + pair(i[0], i[1]);
    case Q::strain_exchange_matrix:
      return std::string("the strain of J") + axis(i[0]) + axis(i[1]) + " of the pair " +
             std::to_string(i[2]) + " " + std::to_string(i[3]);
    case Q::strain_spin_orbit:
      return std::string("the strain of lambda") + std::to_string(i[1]) + site(i[0]);
    case Q::strain_g_factor: return std::string("the strain of g") + axis(i[0]) + site(i[1]);
    case Q::strain_crystal_field:
      return std::string("the strain of B") + std::to_string(i[1]) + "^" + std::to_string(i[2]) +
             site(i[0]);
    case Q::strain_orbital_reduction: return "the strain of the orbital reduction" + site(i[0]);
    case Q::linewidth: return std::string("the ") + axis(i[1]) + " line width" + frequency(i[0]);
    case Q::voigt: return "the Voigt fraction" + frequency(i[0]);
    case Q::mosaic: return "the mosaic spread" + frequency(i[0]);
    case Q::tip: return "the TIP";
    case Q::zj: return "zJ";
    case Q::impurity: return "the impurity fraction";
    case Q::debye_temperature: return "the Debye temperature";
    case Q::debye_alpha: return "the Debye alpha";
    case Q::site_rotation: return std::string("the Euler angle ") + angle(i[1]) + site(i[0]);
    case Q::pair_rotation: return std::string("the Euler angle ") + angle(i[2]) + pair(i[0], i[1]);
    case Q::iso_ex_strain:
      return "whether the exchange strain" + pair(i[0], i[1]) + " is one isotropic width";
    case Q::iso_g_strain: return "whether the g strain" + site(i[0]) + " is one isotropic width";
    case Q::rotate_site: return "the rotation" + site(i[0]);
    case Q::rotate_pair: return "the rotation" + pair(i[0], i[1]);
  }
  return {};
}

std::string IndexRange::text() const {
  if (step == 1) return std::to_string(lo) + " to " + std::to_string(hi);
  std::string s;
  for (int k = lo; k <= hi; k += step) {
    if (!s.empty()) s += k + step > hi ? " or " : ", ";
    s += std::to_string(k);
  }
  return s;
}

IndexRange index_range(std::string_view code, int place, const int idx[3]) {
  if (place == 1) {
    if (one_of(code, {"ex", "in", "re", "es", "is", "cf", "cs", "so", "ss", "gf", "gs", "rc", "or",
                      "os"}))
      return sites();
    if (one_of(code, {"lw", "vo", "mo"})) return frequencies();
  } else if (place == 2) {
    if (one_of(code, {"ex", "in", "re", "es", "is"})) return sites();
    if (one_of(code, {"cf", "cs"})) return component("rank", 2, 6, 2);
    if (one_of(code, {"so", "ss"})) return component("order", 1, 6);
    if (one_of(code, {"gf", "gs"})) return component("component", 1, 4);
    if (code == "rc") return component("Euler angle", 1, 3);
    if (code == "lw") return component("axis", 1, 4);
  } else if (place == 3) {
    if (code == "ex") return component("component", 1, 9);
    if (code == "es") return component("component", 1, 7);
    if (one_of(code, {"in", "is"})) return component("element", 1, 9);
    if (code == "re") return component("Euler angle", 1, 3);
    if (one_of(code, {"cf", "cs"})) return component("order", -std::abs(idx[1]), std::abs(idx[1]));
  }
  return {};
}

bool target_entries(std::string_view code, const int idx[3], std::vector<TargetEntry>& entries) {
  entries.clear();
  for (int place = 1; place <= 3; ++place) {
    const IndexRange range = index_range(code, place, idx);
    if (range.kind != Kind::none && !range.holds(idx[place - 1])) return false;
  }
  using Q = Quantity;
  const int a = idx[0], b = idx[1], n = idx[2];
  Entries e{entries};
  if (code == "ex") {
    exchange_entries(e, a, b, n);
  } else if (code == "in") {
    interaction_entries(e, a, b, n);
  } else if (code == "so") {
    e.scaled(Q::spin_orbit, {a, b});
  } else if (code == "gf") {
    e.components(b, [&](int c) { e.scaled(Q::g_factor, {c, a}); });
  } else if (code == "cf") {
    e.scaled(Q::crystal_field, {a, b, n}, cf_scale(a, b));
  } else if (code == "or") {
    e.scaled(Q::orbital_reduction, {a});
  } else if (code == "es") {
    exchange_strain_entries(e, a, b, n);
  } else if (code == "is") {
    // The strain of the matrix of the pair as written.
    e.scaled(Q::strain_exchange_matrix, {(n - 1) / 3 + 1, (n - 1) % 3 + 1, a, b});
  } else if (code == "ss") {
    e.scaled(Q::strain_spin_orbit, {a, b});
  } else if (code == "gs") {
    e.components(b, [&](int c) { e.scaled(Q::strain_g_factor, {c, a}); });
    e.fixed(Q::iso_g_strain, {a}, b == 4 ? 1.0 : 0.0);
  } else if (code == "cs") {
    e.scaled(Q::strain_crystal_field, {a, b, n}, cf_scale(a, b));
  } else if (code == "os") {
    e.scaled(Q::strain_orbital_reduction, {a});
  } else if (code == "lw") {
    e.frequencies_of(a, [&](int f) {
      e.components(b, [&](int c) { e.magnitude(Q::linewidth, {f, c}); });
    });
  } else if (code == "vo") {
    e.frequencies_of(a, [&](int f) { e.magnitude(Q::voigt, {f}); });
  } else if (code == "mo") {
    e.frequencies_of(a, [&](int f) { e.magnitude(Q::mosaic, {f}); });
  } else if (code == "ti") {
    e.scaled(Q::tip, {});
  } else if (code == "dt") {
    e.magnitude(Q::debye_temperature, {});
  } else if (code == "da") {
    e.magnitude(Q::debye_alpha, {});
  } else if (code == "zj") {
    e.scaled(Q::zj, {});
  } else if (code == "im") {
    e.magnitude(Q::impurity, {});
  } else if (code == "rc") {
    e.fixed(Q::rotate_site, {a}, 1.0);
    e.scaled(Q::site_rotation, {a, b});
  } else if (code == "re") {
    // A rotation turns the pair's whole coupling: it is kept in the slots of both
    // orders, as the exrotate line of ****Params keeps it.
    for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, a}}) {
      e.fixed(Q::rotate_pair, {p, q}, 1.0);
      e.scaled(Q::pair_rotation, {p, q, n});
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace data
