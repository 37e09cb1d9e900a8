// Spin and orbital component operators, with the spin projection inside the
// ground multiplet of a J-form lanthanide.
#include "ang_mom/spin_operators.h"

#include <cmath>

#include "ang_mom/coupling.h"
#include "data/run_log.h"
#include "data/state.h"

namespace ang_mom {
namespace {

using cplx = std::complex<double>;

// Free-ion ground terms of the trivalent lanthanides: doubled S, L and J.
struct GroundTerm {
  // z is the value that projected() matches against data::ln_j(site).
  int z, twos, twol, twoj;
};
constexpr GroundTerm kGroundTerms[] = {
    {58, 1, 6, 5},  {59, 2, 10, 8},  {60, 3, 12, 9},  {61, 4, 12, 8},
    {62, 5, 10, 5}, {65, 6, 6, 12},  {66, 5, 10, 15}, {67, 4, 12, 16},
    {68, 3, 12, 15}, {69, 2, 10, 12}, {70, 1, 6, 7}};

enum class Step { z, up, down };

// The projected element <M'|S_step|M> of a J-form site, or 0 after the kill step
// when the site's ion or J does not fit the table.
double projected(int site, Step step, int twom, const char* who) {
  // The loop keeps the last entry whose z matches; a site whose value is not in the table ends the
  // job.
  const int z = data::ln_j(site);
  const GroundTerm* term = nullptr;
  for (const GroundTerm& t : kGroundTerms)
    if (t.z == z) term = &t;
  if (term == nullptr) {
    data::fatal_lines({std::string(who) + " recieved incorrect atomic number"});
    return 0.0;
  }
  // A J-form site carries its doubled J in data::twos, which must equal the table's twoj.
  if (data::twos(site) != term->twoj) {
    data::fatal_lines({std::string("Given J does not match expected J in ") + who});
    return 0.0;
  }
  const int ts = term->twos, tl = term->twol, tj = term->twoj;
  double sum = 0.0;
  // Expands |J M> over |mL mS> with M = mL + mS: the z element sums mS c^2, and the ladder steps
  // change only mS, so mL stays fixed while the second coefficient is taken at M +/- 1. At mS = S
  // (up) or -S (down) ladder() gives 0.
  for (int ms = -ts; ms <= ts; ms += 2) {
    const int ml = twom - ms;
    const double c = quick_cg(tl, ml, ts, ms, tj, twom);
    switch (step) {
      case Step::z:
        sum += 0.5 * ms * c * c;
        break;
      case Step::up:
        sum += quick_cg(tl, ml, ts, ms + 2, tj, twom + 2) * ladder(ts, ms) * c;
        break;
      case Step::down:
        sum += quick_cg(tl, ml, ts, ms - 2, tj, twom - 2) * ladder(ts, -ms) * c;
        break;
    }
  }
  return sum;
}

// Needs all three: mode 1, a nonzero data::done_ion and a J-form site.
bool projected_path(int site, int mode) {
  return mode == 1 && data::done_ion != 0 && data::ln_j(site) != 0;
}

}  // namespace

// Doubled a = 1, b = -1 gives 0.5 * sqrt(3 + 1) = 1, the S+ element of spin 1/2 from m = -1/2; b
// >= a covers the top state.
double ladder(int a, int b) {
  if (b >= a) return 0.0;
  return 0.5 * std::sqrt(static_cast<double>(a) * (a + 2) - static_cast<double>(b) * (b + 2));
}

double szed(int k, int mode, BasisRow ket, BasisRow bra) {
  const int m = ket(k);
  if (bra(k) != m) return 0.0;
  const int site = data::locs(k);
  if (projected_path(site, mode)) return projected(site, Step::z, m, "Szed");
  return 0.5 * m;
}

double splus(int k, int mode, BasisRow ket, BasisRow bra) {
  const int m = ket(k);
  if (bra(k) != m + 2) return 0.0;
  const int site = data::locs(k);
  if (projected_path(site, mode)) return projected(site, Step::up, m, "Splus");
  return ladder(data::twos(site), m);
}

// With b = -m, (-m)(-m + 2) equals m(m - 2), the doubled form of m(m - 1); at m = -a it returns 0.
double sminus(int k, int mode, BasisRow ket, BasisRow bra) {
  const int m = ket(k);
  if (bra(k) != m - 2) return 0.0;
  const int site = data::locs(k);
  if (projected_path(site, mode)) return projected(site, Step::down, m, "Sminus");
  return ladder(data::twos(site), -m);
}

// With bra(k) fixed, at most one of up and down is non-zero.
double sx(int k, int mode, BasisRow ket, BasisRow bra) {
  const double up = splus(k, mode, ket, bra);
  const double down = sminus(k, mode, ket, bra);
  return 0.5 * (up + down);
}

// Sy = (S+ - S-)/2i = -i/2 (S+ - S-), so the element is purely imaginary.
cplx sy(int k, int mode, BasisRow ket, BasisRow bra) {
  const double up = splus(k, mode, ket, bra);
  const double down = sminus(k, mode, ket, bra);
  return cplx(0.0, -0.5 * (up - down));
}

// Orbital components have no projected mode; they read column maxsnum + k and the momentum of site
// data::locl(k).
double lzed(int k, BasisRow ket, BasisRow bra) {
  const int col = data::maxsnum + k;
  const int m = ket(col);
  return bra(col) == m ? 0.5 * m : 0.0;
}

double lplus(int k, BasisRow ket, BasisRow bra) {
  const int col = data::maxsnum + k;
  const int m = ket(col);
  return bra(col) == m + 2 ? ladder(data::twol(data::locl(k)), m) : 0.0;
}

double lminus(int k, BasisRow ket, BasisRow bra) {
  const int col = data::maxsnum + k;
  const int m = ket(col);
  return bra(col) == m - 2 ? ladder(data::twol(data::locl(k)), -m) : 0.0;
}

double lx(int k, BasisRow ket, BasisRow bra) {
  return 0.5 * (lplus(k, ket, bra) + lminus(k, ket, bra));
}

cplx ly(int k, BasisRow ket, BasisRow bra) {
  return cplx(0.0, -0.5 * (lplus(k, ket, bra) - lminus(k, ket, bra)));
}

}  // namespace ang_mom
