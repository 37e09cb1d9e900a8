// Assembly of the model Hamiltonian over the product basis.
//
// Every term is a sum of operators that act on one site's columns or on the
// columns of one pair of sites.  Each is built as a small sparse operator on its
// own columns from the single-site element functions (spin and orbital
// components, Stevens operators, powers of L.S), then added into the d x d matrix
// through the mixed-radix structure of the basis (local_operator.h).
#include "ang_mom/hamiltonian.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "ang_mom/spin_operators.h"
#include "ang_mom/spin_orbit.h"
#include "ang_mom/stevens.h"
#include "data/format.h"
#include "data/run_log.h"
#include "data/state.h"

namespace ang_mom {
namespace {

using cplx = std::complex<double>;
using detail::LocalOp;
using RMat = data::Array<double, 2>;
using CMat = data::Array<cplx, 2>;

bool finite(double x) { return std::isfinite(x); }

// The basis columns of each site: its spin column and its orbital index (column
// maxsnum + orbital index), 0 when the site has none.
struct SiteColumns {
  std::vector<int> spin, orb;
  SiteColumns() : spin(data::num_sites + 1, 0), orb(data::num_sites + 1, 0) {
    for (int k = 1; k <= data::maxsnum; ++k) spin[data::locs(k)] = k;
    for (int k = 1; k <= data::maxlnum; ++k) orb[data::locl(k)] = k;
  }
  int lcol(int site) const { return data::maxsnum + orb[site]; }
};

using PowerFn = double (*)(int, BasisRow, BasisRow, int, int);
constexpr PowerFn kPowers[6] = {so1, so2, so3, so4, so5, so6};

// sum_k coef_k (L.S)^k on one site, times scale; coefficients with use_k false
// are skipped (their lambda_k is exactly 0).
LocalOp spin_orbit_op(int s, const SiteColumns& sc, const double coef[6], const bool use[6],
                      double scale, bool keep) {
  const int ks = sc.spin[s], ko = sc.orb[s];
  return detail::build_local({ks, sc.lcol(s)}, 1, keep, [&](BasisRow ket, BasisRow bra, cplx* out) {
    double sum = 0.0;
    for (int k = 0; k < 6; ++k)
      if (use[k]) sum += coef[k] * kPowers[k](s, ket, bra, ko, ks);
    out[0] = scale * sum;
  });
}

// The vector operator V of a site in the inter-site term: S with the spin
// projected into the J multiplet where that applies (mode 1), plus kappa L when
// with_l.  As an operator on the site's two columns, V = S x 1 + kappa 1 x L.
LocalOp vector_op(int s, const SiteColumns& sc, bool with_l, double kappa, bool keep) {
  const int ks = sc.spin[s], ko = sc.orb[s];
  std::vector<int> cols = {ks};
  if (with_l) cols.push_back(sc.lcol(s));
  return detail::build_local(cols, 3, keep, [&](BasisRow ket, BasisRow bra, cplx* out) {
    const bool orbit_same = !with_l || ket(sc.lcol(s)) == bra(sc.lcol(s));
    if (orbit_same) {
      out[0] = sx(ks, 1, ket, bra);
      out[1] = sy(ks, 1, ket, bra);
      out[2] = szed(ks, 1, ket, bra);
    }
    if (with_l) {
      const bool spin_same = ket(ks) == bra(ks);
      const double lxv = spin_same ? lx(ko, ket, bra) : 0.0;
      const cplx lyv = spin_same ? ly(ko, ket, bra) : cplx(0.0, 0.0);
      const double lzv = spin_same ? lzed(ko, ket, bra) : 0.0;
      out[0] += kappa * lxv;
      out[1] += kappa * lyv;
      out[2] += kappa * lzv;
    }
  });
}

// Zeeman operators at unit field along x, y, z (three values per entry), for every
// spin column and every orbital column.  spin_g false leaves out the spin part and
// orbital_scale(s) is the factor of site s's orbital part.
template <class OrbitalScale>
std::vector<LocalOp> zeeman_ops(bool is_real, bool spin_part, const data::Array<double, 3>* gmat,
                                OrbitalScale orbital_scale, bool keep) {
  std::vector<LocalOp> ops;
  const double beta = data::beta;
  if (spin_part && data::maxsnum > 0) {
    for (int k = 1; k <= data::maxsnum; ++k) {
      const int s = data::locs(k);
      double g[3][3];
      for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q) g[p][q] = (*gmat)(p + 1, q + 1, s);
      ops.push_back(detail::build_local({k}, 3, keep, [&](BasisRow ket, BasisRow bra, cplx* out) {
        const cplx sv[3] = {sx(k, 0, ket, bra), sy(k, 0, ket, bra), szed(k, 0, ket, bra)};
        if (is_real) {
          out[2] = beta * g[2][2] * sv[2];
          return;
        }
        for (int q = 0; q < 3; ++q) {
          cplx z = 0.0;
          for (int p = 0; p < 3; ++p)
            if (g[p][q] != 0.0) z += g[p][q] * sv[p];
          out[q] = beta * z;
        }
      }));
    }
  }
  for (int k = 1; k <= data::maxlnum; ++k) {
    const int s = data::locl(k);
    const double f = beta * orbital_scale(s);
    const int col = data::maxsnum + k;
    ops.push_back(detail::build_local({col}, 3, keep, [&](BasisRow ket, BasisRow bra, cplx* out) {
      const cplx lz = lzed(k, ket, bra);
      if (is_real) {
        out[2] = f * lz;
        return;
      }
      out[0] = f * lx(k, ket, bra);
      out[1] = f * ly(k, ket, bra);
      out[2] = f * lz;
    }));
  }
  return ops;
}

// True when a Zeeman part would multiply a value that is not finite.
bool zeeman_nonfinite(bool is_real, bool spin_part, const data::Array<double, 3>* gmat,
                      const std::vector<double>& orbital_scale) {
  if (spin_part) {
    for (int k = 1; k <= data::maxsnum; ++k) {
      const int s = data::locs(k);
      for (int p = 1; p <= 3; ++p)
        for (int q = 1; q <= 3; ++q) {
          if (is_real && (p != 3 || q != 3)) continue;
          if (!finite((*gmat)(p, q, s))) return true;
        }
    }
  }
  for (int k = 1; k <= data::maxlnum; ++k)
    if (!finite(orbital_scale[data::locl(k)])) return true;
  return false;
}

// Crystal-field operator of one site: sum over the 27 Stevens operators of
// factor(k) * B_k^q * O_k^q, times scale, on the spin column (metaltype 2) or the
// orbital column (metaltype 1).  Parameters exactly 0 are skipped.
struct CrystalField {
  const data::Array<double, 2>* b[3];  // a2, a4, a6
};

using StevensDiag = double (*)(int, BasisRow, BasisRow, int, int);
using StevensOff = cplx (*)(int, std::string_view, BasisRow, BasisRow, int, int);
constexpr StevensDiag kDiag[3] = {o20, o40, o60};
constexpr StevensOff kOff[3][6] = {{o21, o22, nullptr, nullptr, nullptr, nullptr},
                                   {o41, o42, o43, o44, nullptr, nullptr},
                                   {o61, o62, o63, o64, o65, o66}};

LocalOp crystal_op(int s, const SiteColumns& sc, const CrystalField& cf, const double factor[3],
                   double scale, bool keep) {
  const int ks = sc.spin[s], ko = sc.orb[s];
  const int col = data::metaltype(s) == 2 ? ks : sc.lcol(s);
  return detail::build_local({col}, 1, keep, [&](BasisRow ket, BasisRow bra, cplx* out) {
    cplx sum = 0.0;
    for (int r = 0; r < 3; ++r) {
      const int k = 2 * (r + 1);
      const data::Array<double, 2>& b = *cf.b[r];
      const double f = factor[r];
      if (b(s, 0) != 0.0) sum += f * b(s, 0) * kDiag[r](s, ket, bra, ko, ks);
      for (int q = 1; q <= k; ++q) {
        if (b(s, q) != 0.0) sum += f * b(s, q) * kOff[r][q - 1](s, "p", ket, bra, ko, ks);
        if (b(s, -q) != 0.0) sum += f * b(s, -q) * kOff[r][q - 1](s, "m", ket, bra, ko, ks);
      }
    }
    out[0] = scale * sum;
  });
}

bool crystal_nonfinite(int s, const CrystalField& cf, const double factor[3]) {
  for (int r = 0; r < 3; ++r) {
    const int k = 2 * (r + 1);
    for (int q = -k; q <= k; ++q) {
      const double b = (*cf.b[r])(s, q);
      if (b != 0.0 && !finite(factor[r] * b)) return true;
    }
  }
  return false;
}

// Programming errors: a matrix smaller than the basis.
template <class T>
void require_square(const data::Array<T, 2>& h, data::Index d) {
  if (h.extent(1) < d) data::array_index_fault("Hamiltonian rows", h.extent(1), d, d);
  if (h.extent(2) < d) data::array_index_fault("Hamiltonian columns", h.extent(2), d, d);
}

// The first NaN element in the order the matrix is filled (column by column, row
// by row, the real part before the imaginary part): reports it and ends the job.
template <class T>
bool report_nan(const data::Array<T, 2>& h, data::Index d, bool upper) {
  const T* p = h.data();
  const data::Index ld = h.extent(1);
  for (data::Index i = 0; i < d; ++i) {
    const data::Index jmax = upper ? i + 1 : d;
    for (data::Index j = 0; j < jmax; ++j) {
      const T x = p[j + i * ld];
      bool nan;
      if constexpr (std::is_same_v<T, double>) nan = std::isnan(x);
      else nan = std::isnan(x.real()) || std::isnan(x.imag());
      if (nan) {
        data::fatal_lines({data::fmt_a("Element ", 8) + data::fmt_i(j + 1, 8) +
                           data::fmt_i(i + 1, 8) + data::fmt_a(" is NaN", 7)});
        return true;
      }
    }
  }
  return false;
}

template <class T>
T as_value(cplx v) {
  if constexpr (std::is_same_v<T, double>) return v.real();
  else return v;
}

// Adds a list of scalar operators and a list of field operators (three unit
// components, combined with the field) into h.
template <class T>
void add_ops(const std::vector<LocalOp>& scalar_ops, const std::vector<LocalOp>& field_ops,
             const double field[3], bool upper, data::Array<T, 2>& h) {
  T* p = h.data();
  const data::Index ld = h.extent(1);
  for (const LocalOp& op : scalar_ops)
    detail::scatter(op, upper, p, ld, [](const cplx* v) { return as_value<T>(v[0]); });
  const double b0 = field[0], b1 = field[1], b2 = field[2];
  for (const LocalOp& op : field_ops)
    detail::scatter(op, upper, p, ld, [b0, b1, b2](const cplx* v) {
      return as_value<T>(b0 * v[0] + b1 * v[1] + b2 * v[2]);
    });
}

}  // namespace

void matrix_elements(char type, char uplo, RMat& h_r, CMat& h_c, const double field[3],
                     const data::ModelParams& params, int do_soc, int do_inter, int do_zeeman,
                     int do_cf, int do_dkappa) {
  if (data::aborted()) return;
  const data::Array<double, 2>& lamda = params.lamda;
  const data::Array<double, 1>& orbred = params.orbred;
  const data::Array<double, 4>& exmat = params.exmat;
  const data::Array<double, 3>& gmat = params.gmat;
  const int n = data::num_sites;
  std::vector<double> kappa_so(n + 1, 1.0);
  for (int s = 1; s <= n; ++s) kappa_so[s] = data::ored_only_zeeman == 1 ? 1.0 : orbred(s);

  h_r.fill(0.0);
  h_c.fill(cplx(0.0, 0.0));
  if (type != 'R' && type != 'I') return;
  const bool is_real = type == 'R';
  const bool upper = uplo == 'U';
  const data::Index d = data::totaldim;
  if (is_real) require_square(h_r, d);
  else require_square(h_c, d);

  const SiteColumns sc;
  const double ec = data::energyconvert;
  std::vector<LocalOp> scalar_ops, field_ops;
  bool nonfinite = false;
  auto fail = [] { return data::aborted(); };

  // Spin-orbit, and its derivative: sum_k c_k (L.S)^k per site.
  auto add_spin_orbit = [&](bool derivative) {
    for (int s = 1; s <= n; ++s) {
      if (data::twos(s) == 0 || data::twol(s) == 0 || sc.spin[s] == 0 || sc.orb[s] == 0) continue;
      double coef[6];
      bool use[6], bad = false, any = false;
      for (int k = 1; k <= 6; ++k) {
        const double lam = lamda(s, k);
        use[k - 1] = lam != 0.0;
        coef[k - 1] = derivative ? k * lam * (k == 1 ? 1.0 : std::pow(kappa_so[s], k - 1))
                                 : lam * std::pow(kappa_so[s], k);
        if (use[k - 1]) {
          any = true;
          bad = bad || !finite(coef[k - 1]);
        }
      }
      if (!any) continue;
      nonfinite = nonfinite || bad;
      scalar_ops.push_back(spin_orbit_op(s, sc, coef, use, ec, bad));
      if (fail()) return;
    }
  };

  // Crystal field on S/J (metaltype 2, first) and on L (metaltype 1).
  const CrystalField cf{{&params.a2, &params.a4, &params.a6}};
  auto add_crystal_field = [&](bool derivative) {
    for (int pass = 2; pass >= 1; --pass) {
      if (derivative && pass == 2) continue;
      for (int s = 1; s <= n; ++s) {
        if (data::metaltype(s) != pass) continue;
        if (pass == 2 && sc.spin[s] == 0) continue;
        if (pass == 1 && (data::twol(s) == 0 || sc.orb[s] == 0)) continue;
        double factor[3] = {1.0, 1.0, 1.0};
        if (pass == 1) {
          const double kap = kappa_so[s];
          for (int r = 0; r < 3; ++r) {
            const int k = 2 * (r + 1);
            factor[r] = derivative ? k * std::pow(kap, k - 1) : std::pow(kap, k);
          }
        }
        const bool bad = crystal_nonfinite(s, cf, factor);
        nonfinite = nonfinite || bad;
        LocalOp op = crystal_op(s, sc, cf, factor, ec, bad);
        if (fail()) return;
        if (!op.empty()) scalar_ops.push_back(std::move(op));
      }
    }
  };

  if (do_soc != 0) add_spin_orbit(false);
  if (fail()) return;

  if (do_inter != 0 && (data::maxsnum > 1 || data::maxlnum > 1)) {
    const bool jj_known = data::jj_not_ss.allocated();
    for (int a = 1; a <= n && !fail(); ++a) {
      for (int b = 1; b <= n; ++b) {
        if (b == a || (data::use_interaction_matrix == 0 && b < a)) continue;
        if (sc.spin[a] == 0 || sc.spin[b] == 0) continue;
        double e[3][3];
        bool all_zero = true, bad = false;
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q) {
            e[p][q] = exmat(p + 1, q + 1, a, b);
            all_zero = all_zero && e[p][q] == 0.0;
          }
        if (all_zero || (is_real && e[0][0] == 0.0)) continue;
        for (int p = 0; p < 3; ++p)
          for (int q = 0; q < 3; ++q)
            if ((is_real ? (p == 0 && q == 0) : e[p][q] != 0.0) && !finite(e[p][q])) bad = true;
        const bool jj = jj_known && data::jj_not_ss(a, b) == 1;
        const bool la = jj && data::twol(a) != 0 && sc.orb[a] != 0;
        const bool lb = jj && data::twol(b) != 0 && sc.orb[b] != 0;
        const double ka = is_real ? 1.0 : kappa_so[a], kb = is_real ? 1.0 : kappa_so[b];
        if ((la && !finite(ka)) || (lb && !finite(kb))) bad = true;
        nonfinite = nonfinite || bad;
        const LocalOp va = vector_op(a, sc, la, ka, bad);
        if (fail()) return;
        const LocalOp vb = vector_op(b, sc, lb, kb, bad);
        if (fail()) return;
        const double scale = -2.0 * ec;
        LocalOp pair;
        if (is_real) {
          const double j = e[0][0];
          pair = detail::tensor_product(va, vb, 1, bad, [&](const cplx* x, const cplx* y, cplx* out) {
            out[0] = scale * j * (x[0] * y[0] + x[1] * y[1] + x[2] * y[2]).real();
          });
        } else {
          pair = detail::tensor_product(va, vb, 1, bad, [&](const cplx* x, const cplx* y, cplx* out) {
            cplx sum = 0.0;
            for (int p = 0; p < 3; ++p)
              for (int q = 0; q < 3; ++q)
                if (e[p][q] != 0.0) sum += e[p][q] * x[p] * y[q];
            out[0] = scale * sum;
          });
        }
        scalar_ops.push_back(std::move(pair));
      }
    }
  }
  if (fail()) return;

  if (do_zeeman != 0) {
    std::vector<double> ored(n + 1, 0.0);
    for (int s = 1; s <= n; ++s) ored[s] = orbred(s);
    bool bad = zeeman_nonfinite(is_real, true, &gmat, ored);
    for (int q = 0; q < 3; ++q)
      if ((!is_real || q == 2) && !finite(field[q])) bad = true;
    nonfinite = nonfinite || bad;
    std::vector<LocalOp> ops =
        zeeman_ops(is_real, true, &gmat, [&](int s) { return ored[s]; }, bad);
    if (fail()) return;
    for (LocalOp& op : ops) field_ops.push_back(std::move(op));
  }

  if (do_cf != 0 && !is_real) add_crystal_field(false);
  if (fail()) return;

  if (do_dkappa != 0) {
    add_spin_orbit(true);
    if (fail()) return;
    if (data::maxlnum > 0) {
      bool bad = false;
      for (int q = 0; q < 3; ++q)
        if ((!is_real || q == 2) && !finite(field[q])) bad = true;
      nonfinite = nonfinite || bad;
      std::vector<LocalOp> ops = zeeman_ops(is_real, false, nullptr, [](int) { return 1.0; }, bad);
      if (fail()) return;
      for (LocalOp& op : ops) field_ops.push_back(std::move(op));
    }
    if (!is_real) add_crystal_field(true);
    if (fail()) return;
  }

  // The real matrix takes the z component of the field only.
  const double f[3] = {is_real ? 0.0 : field[0], is_real ? 0.0 : field[1], field[2]};
  if (is_real) {
    add_ops(scalar_ops, field_ops, f, upper, h_r);
    if (nonfinite) report_nan(h_r, d, upper);
  } else {
    add_ops(scalar_ops, field_ops, f, upper, h_c);
    if (nonfinite) report_nan(h_c, d, upper);
  }
}

// ---------------------------------------------------------------- ZeemanSplit

void ZeemanSplit::build(char type, char uplo, const data::ModelParams& p) {
  ops_.clear();
  type_ = type;
  upper_ = uplo == 'U';
  nonfinite_ = false;
  if (data::aborted() || (type != 'R' && type != 'I')) return;
  zeeman_params_.orbred = p.orbred;
  zeeman_params_.gmat = p.gmat;
  const bool is_real = type == 'R';
  std::vector<double> ored(data::num_sites + 1, 0.0);
  for (int s = 1; s <= data::num_sites; ++s) ored[s] = p.orbred(s);
  nonfinite_ = zeeman_nonfinite(is_real, true, &zeeman_params_.gmat, ored);
  if (nonfinite_) return;  // every field point goes through matrix_elements
  ops_ = zeeman_ops(is_real, true, &zeeman_params_.gmat, [&](int s) { return ored[s]; }, false);
  if (data::aborted()) ops_.clear();
}

template <class T>
bool ZeemanSplit::literal_path(const double field[3], data::Array<T, 2>& h) const {
  bool bad = nonfinite_;
  for (int q = 0; q < 3; ++q)
    if ((type_ == 'I' || q == 2) && !finite(field[q])) bad = true;
  if (!bad) return false;
  // The Zeeman term exactly as matrix_elements builds it, NaN report included.
  data::Array<T, 2> z;
  if (!z.allocate(h.extent(1), h.extent(2))) {
    data::fatal_lines({"Not enough memory for the Zeeman matrix"});
    return true;
  }
  RMat zr, dummy_r;
  CMat zc, dummy_c;
  if constexpr (std::is_same_v<T, double>)
    matrix_elements(type_, upper_ ? 'U' : 'A', z, dummy_c, field, zeeman_params_, 0, 0, 1, 0, 0);
  else
    matrix_elements(type_, upper_ ? 'U' : 'A', dummy_r, z, field, zeeman_params_, 0, 0, 1, 0, 0);
  if (data::aborted()) return true;
  T* hp = h.data();
  const T* zp = z.data();
  for (data::Index i = 0; i < h.size(); ++i) hp[i] += zp[i];
  return true;
}

template <class T>
void ZeemanSplit::add(const double field[3], data::Array<T, 2>& h) const {
  constexpr bool real_matrix = std::is_same_v<T, double>;
  if (data::aborted() || type_ != (real_matrix ? 'R' : 'I')) return;
  require_square(h, data::totaldim);
  if (literal_path(field, h)) return;
  const double f[3] = {type_ == 'R' ? 0.0 : field[0], type_ == 'R' ? 0.0 : field[1], field[2]};
  add_ops<T>({}, ops_, f, upper_, h);
}

namespace {
// h := h0, reusing h's storage when the shapes agree; false (after the report)
// when the memory cannot be had.
template <class T>
bool copy_matrix(const data::Array<T, 2>& h0, data::Array<T, 2>& h) {
  if (h.extent(1) != h0.extent(1) || h.extent(2) != h0.extent(2)) {
    if (!h.allocate(h0.extent(1), h0.extent(2))) {
      data::fatal_lines({"Not enough memory for a Hamiltonian of dimension " +
                         std::to_string(h0.extent(1))});
      return false;
    }
  }
  std::copy(h0.begin(), h0.end(), h.begin());
  return true;
}
}  // namespace

void ZeemanSplit::hamiltonian(const double field[3], const RMat& h0, RMat& h) const {
  if (data::aborted() || !copy_matrix(h0, h)) return;
  add(field, h);
}

void ZeemanSplit::hamiltonian(const double field[3], const CMat& h0, CMat& h) const {
  if (data::aborted() || !copy_matrix(h0, h)) return;
  add(field, h);
}

void ZeemanSplit::zeeman(const double field[3], RMat& h) const {
  if (data::aborted()) return;
  h.fill(0.0);
  add(field, h);
}

void ZeemanSplit::zeeman(const double field[3], CMat& h) const {
  if (data::aborted()) return;
  h.fill(cplx(0.0, 0.0));
  add(field, h);
}

}  // namespace ang_mom
