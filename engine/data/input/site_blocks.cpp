// The site-model blocks: ****Spin, ****Orbit, ****MetalType, ****GFactor,
// ****SOCoupling, ****OReduction, ****CrystalField and ****Shift.
//
// Every value is stored as written (g and kappa as pure numbers, lambda, B_kq and
// the shifts in cm-1); a strain width in brackets goes to the value's strain twin.
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/input/model_lines.h"
#include "data/input/property_lines.h"
#include "data/input/reader.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data::input {
namespace {

bool site_exists(int site) { return site >= 1 && site <= num_sites; }

// ****Spin, ****Orbit and ****MetalType: one integer per site, line i for site i.
// `valid` tests a value; a bad one is reported with `message` as title.
template <class Valid>
void read_site_integers(int tag, IArr<1>& dest, const char* hint, Valid valid,
                        const char* message) {
  const Lines& lines = current();
  const int count = lines.count(tag);
  for (int i = 1; i <= count; ++i) {
    const std::string& line = lines.line(tag, i);
    const LineItems items(line, false);
    if (!items_ok(line, items, LineForm{"i", 1}, LineReport{hint})) return;
    ItemReader reader(items);
    int v = dest(i);
    if (!reader.integer(v)) {
      read_failure(reader.status(), line, hint);
      return;
    }
    dest(i) = v;
    if (!valid(v)) {
      error(message, hint);
      return;
    }
  }
}

// Orbit and MetalType name every site once: the block must have n lines.
bool has_one_line_per_site(int tag, const char* name) {
  if (current().count(tag) == num_sites) return true;
  error(std::string("Incorrect number of sites in the ****") + name + " block!",
        check_input_hint());
  return false;
}

// The lines "site value..." of GFactor, SOCoupling and OReduction: item count,
// the site (and its orbital part when no_orbit names the message), then the
// values (of magnitude at most limit, when it is not 0), which store(site,
// values) puts in place.  Stops at the first report.
template <class Store>
void read_site_lines(int tag, const char* message, const char* hint,
                     std::initializer_list<int> counts, const char* no_site,
                     const char* no_orbit, double limit, const std::string& limit_message,
                     Store store) {
  const Lines& lines = current();
  for (int k = 1; k <= lines.count(tag); ++k) {
    const std::string& line = lines.line(tag, k);
    ModelLine ml(line, message, hint);
    ml.bound(limit, limit_message);
    int site = 0;
    std::vector<ModelValue> values;
    if (!ml.check(1, counts) || !ml.read_fields(&site)) return;
    if (!site_exists(site)) return line_error(line, no_site);
    if (no_orbit != nullptr && twol(site) == 0) return line_error(line, no_orbit);
    if (!ml.read_values(values)) return;
    store(site, values);
  }
}

}  // namespace

void read_spin() {
  read_site_integers(kSpin, twos, "Check: ****Spin block", [](int v) { return v > 0; },
                     "Spin must be > 0");
}

void read_orbit() {
  if (!has_one_line_per_site(kOrbit, "Orbit")) return;
  read_site_integers(kOrbit, twol, "Check: ****Orbit block", [](int v) { return v >= 0; },
                     "Orbit must be >= 0");
}

void read_metaltype() {
  if (!has_one_line_per_site(kMetalType, "MetalType")) return;
  read_site_integers(kMetalType, metaltype, "Check: ****MetalType block",
                     [](int v) { return v >= 0 && v <= 2; }, "MetalType must be 0, 1, or 2.");
}

void read_gfactor() {
  read_site_lines(kGFactor, "G-factors incorrectly specified!", "Check: ****GFactor block", {2, 4},
                  "G-factor given for a site which doesn't exist?", nullptr, kMaxG,
                  g_bound_message("Check: ****GFactor block"), [](int site, const std::vector<ModelValue>& values) {
                    store_values(values, [&](int c) -> double& { return gfactor(c, site); },
                                 [&](int c) -> double& { return epr_strain_gfactor(c, site); });
                    if (values.size() != 1) return;
                    // One value: an isotropic g, its strain for all three components.
                    gfactor(2, site) = gfactor(3, site) = gfactor(1, site);
                    epr_strain_gfactor(2, site) = epr_strain_gfactor(3, site) =
                        epr_strain_gfactor(1, site);
                    epr_iso_g_strain(site) = 1;
                  });
}

void read_soc() {
  // A site has six orders of (L.S)^k: a line holds one to six values, and sets
  // the orders it does not give to 0.
  read_site_lines(kSOCoupling, "SOC incorrectly specified!", "Check: ****SOCoupling block",
                  {2, 3, 4, 5, 6, 7}, "SOC given for a site which doesn't exist?",
                  "SOC given for a site with no orbital moment?", kMaxEnergy,
                  energy_bound_message("Check: ****SOCoupling block"), [](int site, const std::vector<ModelValue>& values) {
                    for (int order = 1; order <= 6; ++order) lamda(site, order) = 0.0;
                    store_values(values, [&](int k) -> double& { return lamda(site, k); },
                                 [&](int k) -> double& { return epr_strain_lamda(site, k); });
                  });
}

void read_ored() {
  read_site_lines(kOReduction, "Orbital Reduction incorrectly specified!",
                  "Check: ****OReduction block", {2},
                  "Orbital Reduction given for a site which doesn't exist?",
                  "Orbital Reduction given for a site with no orbital moment?", 0.0, "",
                  [](int site, const std::vector<ModelValue>& values) {
                    store_values(values, [&](int) -> double& { return orbred(site); },
                                 [&](int) -> double& { return epr_strain_orbred(site); });
                  });
}

void read_crystalfield() {
  const Lines& lines = current();
  for (int k = 1; k <= lines.count(kCrystalField); ++k) {
    const std::string& line = lines.line(kCrystalField, k);
    ModelLine ml(line, "Crystal Field incorrectly specified!", "Check: ****CrystalField block");
    const std::string bound = energy_bound_message("Check: ****CrystalField block");
    ml.bound(kMaxEnergy, bound);
    int fields[3] = {0, 0, 0};  // site, rank, order
    std::vector<ModelValue> values;
    if (!ml.check(3, {4}) || !ml.read_fields(fields)) return;
    const int site = fields[0], rank = fields[1], q = fields[2];
    if (!site_exists(site))
      return line_error(line, "Crystal Field given for a site which doesn't exist?");
    // MetalType 1 puts the crystal field on L: on a site without one it would
    // act on nothing, as spin-orbit coupling and orbital reduction would.
    if (metaltype(site) == 1 && twol(site) == 0)
      return line_error(line, "Crystal Field on L (MetalType 1) given for site " +
                                  std::to_string(site) +
                                  ", which has no orbital moment? Check: ****MetalType block");
    if (rank != 2 && rank != 4 && rank != 6)
      return line_error(line, "Crystal Field rank not 2, 4 or 6?");
    if (q < -rank || q > rank) return line_error(line, "Crystal Field order incorrect?");
    if (!ml.read_values(values)) return;
    RArr<2>& b = rank == 2 ? a2 : (rank == 4 ? a4 : a6);
    RArr<2>& strain = rank == 2 ? epr_strain_a2 : (rank == 4 ? epr_strain_a4 : epr_strain_a6);
    store_values(values, [&](int) -> double& { return b(site, q); },
                 [&](int) -> double& { return strain(site, q); });
  }
}

void read_shift() {
  const Lines& lines = current();
  for (int k = 1; k <= lines.count(kShift); ++k) {
    const std::string& line = lines.line(kShift, k);
    const LineItems items(line, false);
    if (!items_ok(line, items, LineForm{"ir", 2}, LineReport{"Check: ****Shift block"})) return;
    ItemReader reader(items);
    int site = 0;
    double value = 0.0;
    reader.integer(site);
    reader.real(value);
    const bool value_read = reader.stored();
    if (!reader.ok()) return read_failure(reader.status(), line, "Check: ****Shift block");
    if (!site_exists(site))
      return line_error(line, "Energy Shift given for a site which doesn't exist?");
    if (std::fabs(value) > kMaxEnergy)
      return line_error(line, energy_bound_message("Check: ****Shift block"));
    if (value_read) energy_shift(site) = value;
  }
  // The listing of the shifts goes to standard output, not to the run log.
  std::string listing = " shift\n";
  for (int i = 1; i <= num_sites; ++i) {
    if (energy_shift(i) == 0.0) continue;
    listing += fmt_i(i, 2) + "\n" + fmt_f(energy_shift(i), 7, 2) + "\n ----\n";
  }
  listing += "\n\n";
  std::fputs(listing.c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace data::input
