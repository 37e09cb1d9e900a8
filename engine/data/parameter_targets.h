// The model entries that the parameter codes of ****Fit and ****Survey write.
//
// A code line (a two-letter code and up to three whole-number indices) ties a fit
// or survey parameter to entries of the model.  This one table says, for every
// code, the range of each index, which entries the line writes and how the
// parameter value v is stored there.  The objective writes its trial values
// through it, and the input reader uses it to refuse two code lines that write
// one entry (the later line would silently undo the earlier one), so the check
// and the fit cannot disagree on what a line sets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace data {

// The arrays (and the scalars) of the model that codes write.
enum class Quantity {
  exchange_matrix,     // (3, 3, n, n) exmat: exchange or interaction matrix of a pair slot
  exchange_constant,   // (n, n, 3) jss, read by the total-spin approximation
  spin_orbit,          // (n, 6) lamda
  g_factor,            // (3, n) gfactor
  crystal_field,       // site, rank, q: a2, a4 or a6
  orbital_reduction,   // (n) orbred
  strain_exchange_constant,  // (n, n, 3) strain_jss
  strain_antisymmetric,      // (n, n, 3) strain_dss
  strain_exchange_matrix,    // (3, 3, n, n) strain_exmat
  strain_spin_orbit,         // (n, 6) strain_lamda
  strain_g_factor,           // (3, n) strain_gfactor
  strain_crystal_field,
  strain_orbital_reduction,  // (n) strain_orbred
  linewidth,        // (F, 3)
  voigt,            // (F)
  mosaic,           // (F)
  tip,
  zj,
  impurity,
  debye_temperature,
  debye_alpha,
  site_rotation,    // (n, 3) Euler angles
  pair_rotation,    // (n, n, 3) Euler angles, kept in the slots of both orders
  // Switches of the job that codes set; they hold fixed values.
  iso_ex_strain,    // (n, n) the exchange strain of a pair is one isotropic width
  iso_g_strain,     // (n) the g strain of a site is one isotropic width
  rotate_site,      // (n)
  rotate_pair,      // (n, n)
};

// How the parameter value v becomes the value stored in an entry.
enum class Stored {
  scaled,     // factor * v
  magnitude,  // |v|
  fixed,      // factor, whatever v is
};

// One entry that a code line writes.
struct TargetEntry {
  Quantity what = Quantity::tip;
  int index[4] = {0, 0, 0, 0};  // in the order of the array's own indices
  Stored stored = Stored::scaled;
  double factor = 1.0;

  double value(double v) const;
  bool same_place(const TargetEntry& other) const;
};

// Two code lines that write one place clash, but where both store one fixed
// value there (two codes that switch on the rotation of one site).
bool entries_clash(const TargetEntry& x, const TargetEntry& y);

// The entry named for a message: "gz of site 1", "Jzz of the pair 1 2".
std::string entry_name(const TargetEntry& e);

// The whole numbers that index `place` (1 to 3) of a code takes, given its
// indices idx (the order of cf and cs depends on the rank): sites 1 to
// num_sites, frequencies 0 (every one) to epr_numf, components, ranks, orders,
// axes and Euler angles.  Empty (lo > hi) for a place the code does not have.
struct IndexRange {
  enum class Kind { none, site, frequency, component } kind = Kind::none;
  int lo = 1, hi = 0, step = 1;
  std::string_view noun;  // of a component: "component", "rank", "order", ...

  bool holds(int k) const { return k >= lo && k <= hi && (k - lo) % step == 0; }
  // "1 to 9", "2, 4 or 6".
  std::string text() const;
};
IndexRange index_range(std::string_view code, int place, const int idx[3]);

// The entries that the code line `code` idx[0] idx[1] idx[2] writes, in the order
// the objective writes them.  False, with no entry, for a code the table does not
// know or an index outside its range.
bool target_entries(std::string_view code, const int idx[3], std::vector<TargetEntry>& entries);

}  // namespace data
