// Pseudo-spin g-tensors of the doublets among the levels.
#include "props/g_tensors.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "ang_mom/linalg.h"
#include "data/blas_threads.h"
#include "data/format.h"
#include "data/helpers.h"
#include "data/linalg_c.h"
#include "data/run_log.h"
#include "props/job_file.h"

namespace props {
namespace {

using data::cplx;

// Makes sure the g-tensor results can hold `columns` doublets.
bool g_results_hold(int columns) {
  using namespace data;
  // The existing results are kept only when both arrays already have at least `columns` doublet
  // slots.
  const bool g_ok = g_calc.allocated() && g_calc.extent(2) >= columns;
  const bool dir_ok = gdir_calc.allocated() && gdir_calc.extent(3) >= columns;
  if (g_ok && dir_ok) return true;
  // The arrays are sized for at least totaldim doublets, so later calls with no more columns than
  // that reuse them.
  const int cols = std::max(columns, totaldim);
  return got_memory(g_calc.allocate(3, cols) && gdir_calc.allocate(3, 3, cols),
                    "the g-tensor results");
}

// The line of a group that is not a doublet; empty for none.
std::string group_line(int multiplicity) {
  // Indexed by multiplicity - 1. Slot 2 is nullptr because the only caller passes groups that are
  // not doublets.
  static const char* const names[] = {"singlet", nullptr, "triplet", "quartet", "quintet",
                                      "sextet",  "septet", "octet",   "nonet"};
  // The empty string tells the caller to write no line.
  if (multiplicity <= 0) return {};
  if (multiplicity >= 10)
    return data::fmt_a("Found a state with multiplicity: ", 33) + data::fmt_i(multiplicity, 4);
  return std::string("Found a ") + names[multiplicity - 1] + " state";
}

// The g-tensor block of doublet c.
void write_block(JobFile& report, const DoubletMoments& d, int c) {
  using namespace data;
  const std::string dashes(82, '-');
  report.line(dashes);
  std::string& out = report.out();
  out += "G-tensor of states ";
  out += fmt_i(d.a, 4);
  out += " and ";
  out += fmt_i(d.b, 4);
  out += "; Energies = ";
  // Energies are given relative to level 1, converted by data::energyconvert.
  append_report_e(out, (levs_calc(d.a) - levs_calc(1)) / energyconvert);
  out += " cm-1 and ";
  append_report_e(out, (levs_calc(d.b) - levs_calc(1)) / energyconvert);
  out += " cm-1";
  report.end_line();
  report.line(dashes);
  report.line("                       x           y           z");
  static const char* const names[] = {"Gx =", "Gy =", "Gz ="};
  for (int p = 1; p <= 3; ++p) {
    std::string& row = report.out();
    row += names[p - 1];
    append_f(row, g_calc(p, c), 9, 4);
    row += "    ";
    for (int k = 1; k <= 3; ++k) append_f(row, gdir_calc(k, p, c), 12, 8);
    report.end_line();
  }
}

// Principal values and axes of doublet c into g_calc(:, c) and gdir_calc(:, :, c).
void principal_values(const DoubletMoments& d, int c) {
  using namespace data;
  // G(p, q) = 2 sum Re[M_p(i, j) M_q(j, i)]. For a free spin 1/2 with g = 2, M_z = diag(1, -1), so
  // G(z, z) = 2 (1 + 1) = 4 = g^2.
  for (int p = 0; p < 3; ++p)
    for (int q = 0; q < 3; ++q) {
      double s = 0.0;
      for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) s += (d.m[p][i][j] * d.m[q][j][i]).real();
      gdir_calc(p + 1, q + 1, c) = 2.0 * s;
    }
  // The eigenvalues overwrite g_calc(:, c), and the eigenvectors overwrite G in gdir_calc(:, :, c)
  // column by column.
  ang_mom::diagonalize('R', 'V', 'U', 3, &gdir_calc(1, 1, c), nullptr, &g_calc(1, c));
  if (aborted()) return;
  double g[3], axes[3][3];
  for (int p = 0; p < 3; ++p) {
    // fabs keeps a slightly negative rounding eigenvalue from turning into NaN under sqrt.
    g[p] = std::sqrt(std::fabs(g_calc(p + 1, c)));
    for (int k = 0; k < 3; ++k) axes[p][k] = gdir_calc(k + 1, p + 1, c);
  }
  int order[3];
  // order holds 1-based indices, hence order[p] - 1 below. Each value and its axis are permuted
  // together.
  re_order(3, g, order, "min");
  if (aborted()) return;
  for (int p = 0; p < 3; ++p) {
    g_calc(p + 1, c) = g[order[p] - 1];
    for (int k = 0; k < 3; ++k) gdir_calc(k + 1, p + 1, c) = axes[order[p] - 1][k];
  }
}

// The scale of the ascending levels data::levs_calc: max(|E_1|, |E_last|), the
// spectral norm of the Hamiltonian they came from.
double spectrum_scale() {
  using data::levs_calc;
  // With no levels the scale is 0, and same_group then joins only exactly equal levels.
  if (data::totaldim < 1) return 0.0;
  return std::max(std::fabs(levs_calc(1)), std::fabs(levs_calc(data::totaldim)));
}

}  // namespace

bool same_group(double e1, double e2, double scale) {
  // The e2 == e1 test keeps exact ties grouped when the scale is 0. With scale 100 and eps about
  // 2.2e-16, the threshold is about 2.2e-11.
  return std::fabs(e2 - e1) < 1000.0 * data::eps * scale || e2 == e1;
}

void group_levels() {
  using namespace data;
  if (given_multiplicities != 0) return;
  if (!gtendegen.allocated() || gtendegen.extent(1) < totaldim) {
    if (!got_memory(gtendegen.allocate(std::max(totaldim, 1)), "the level groups")) return;
  }
  // Each group starts with one level. Level i either adds to the current group or opens a new one.
  // For example, levels (0, 0, 5) give gtendegen (2, 1) and num_mult 2.
  gtendegen.fill(1);
  num_mult = 1;
  const double scale = spectrum_scale();
  for (int i = 2; i <= totaldim; ++i) {
    // Each level is compared only with the one below it, so a chain of close levels forms one
    // group even if its ends are farther apart.
    if (same_group(levs_calc(i - 1), levs_calc(i), scale))
      ++gtendegen(num_mult);
    else
      ++num_mult;
  }
}

std::vector<DoubletMoments> doublets_of_groups() {
  std::vector<DoubletMoments> doublets;
  int s = 0;
  for (int k = 1; k <= data::num_mult; ++k) {
    // s is the last level of group k. For groups (1, 2, 1) the doublet is levels 2 and 3.
    s += data::gtendegen(k);
    if (data::gtendegen(k) != 2) continue;
    DoubletMoments d;
    d.a = s - 1;
    d.b = s;
    doublets.push_back(d);
  }
  return doublets;
}

void take_doublet_moments(const data::CArr<2>& mu, int p, std::vector<DoubletMoments>& doublets) {
  for (DoubletMoments& d : doublets) {
    const int lv[2] = {d.a, d.b};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) d.m[p - 1][i][j] = mu(lv[i], lv[j]);
  }
}

bool doublet_moments_from_product_basis(const data::CArr<2>& a, const data::CArr<2>& vecs, int p,
                                        std::vector<DoubletMoments>& doublets) {
  if (data::aborted()) return false;
  if (doublets.empty()) return true;
  const int td = static_cast<int>(vecs.extent(1));
  // Each doublet contributes two eigenvector columns.
  const int k = 2 * static_cast<int>(doublets.size());
  data::CArr<2> vd, w;
  if (!got_memory(vd.allocate(td, k) && w.allocate(td, k), "the doublet eigenvectors"))
    return false;
  for (int c = 0; c < k / 2; ++c) {
    const int lv[2] = {doublets[static_cast<std::size_t>(c)].a,
                       doublets[static_cast<std::size_t>(c)].b};
    for (int i = 0; i < 2; ++i)
      for (int r = 1; r <= td; ++r) vd(r, 2 * c + i + 1) = vecs(r, lv[i]);
  }
  const cplx one(1.0, 0.0), zero(0.0, 0.0);
  data::blas_on_this_thread();
  // w = A vd using the upper triangle of the Hermitian A. The trailing 1, 1 are the lengths of the
  // two character arguments, as Fortran BLAS calls expect.
  zhemm_("L", "U", &td, &k, &one, a.data(), &td, vd.data(), &td, &zero, w.data(), &td, 1, 1);
  for (int c = 0; c < k / 2; ++c) {
    DoubletMoments& d = doublets[static_cast<std::size_t>(c)];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        cplx s(0.0, 0.0);
        // M(i, j) = vd_i^H (A vd_j): the moment between the two eigenstates, summed over the
        // product basis.
        for (int r = 1; r <= td; ++r) s += std::conj(vd(r, 2 * c + i + 1)) * w(r, 2 * c + j + 1);
        d.m[p - 1][i][j] = s;
      }
  }
  return true;
}

void pseudo_spin_g_tensors(const std::vector<DoubletMoments>& doublets, JobFile* report) {
  using namespace data;
  if (aborted()) return;
  if (report != nullptr) {
    report->line(given_multiplicities != 0 ? "Using multiplicities as given..."
                                           : "Searching for doublets based on energy spectrum...");
    report->blank();
    report->line("Multiplicities");
    for (int k = 1; k <= num_mult; ++k) report->line(fmt_i(gtendegen(k), 4));
    report->blank();
  }
  g_numcalc = 0;
  if (aborted()) return;
  if (!g_results_hold(static_cast<int>(doublets.size()))) return;
  std::size_t next = 0;
  for (int k = 1; k <= num_mult; ++k) {
    // The doublets are consumed in group order, so they must come from doublets_of_groups for the
    // same grouping.
    if (gtendegen(k) == 2) {
      const DoubletMoments& d = doublets[next++];
      // c is the 1-based results column of this doublet.
      const int c = ++g_numcalc;
      principal_values(d, c);
      if (aborted()) return;
      if (report != nullptr) write_block(*report, d, c);
    } else if (report != nullptr) {
      const std::string text = group_line(gtendegen(k));
      if (!text.empty()) report->line(text);
    }
    if (report != nullptr) report->blank();
  }
}

}  // namespace props
