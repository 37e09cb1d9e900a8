/*
 * Fills the job state for engine tests without the input reader. fresh_state resets the state,
 * reset_model_state adds beta and energyconvert, and fill_sites writes the per-site arrays and
 * then builds the basis. Params sizes itself from data::num_sites, so the sites must be filled
 * first.
 */
#include "support/model.h"

#include "ang_mom/basis.h"
#include "data/run_log.h"
#include "data/state.h"
#include "zan.h"

namespace zan_test {

void fresh_state() {
  return_all.store(0);
  data::clear_free_pending();
  data::free_model_state();
  data::set_consts();
}

void reset_model_state() {
  fresh_state();
  data::beta = kBeta;
  data::erg_beta = 1000.0 * kBeta;
  data::energyconvert = kEnergyConvert;
}

void fill_sites(const std::vector<Site>& sites) {
  const int n = static_cast<int>(sites.size());
  data::num_sites = n;
  data::twos.allocate(n);
  data::twol.allocate(n);
  data::metaltype.allocate(n);
  data::ln_j.allocate(n);
  data::jj_not_ss.allocate(n, n);
  for (int i = 1; i <= n; ++i) {
    const Site& s = sites[static_cast<std::size_t>(i - 1)];
    data::twos(i) = s.twos;
    data::twol(i) = s.twol;
    data::metaltype(i) = s.metaltype;
    data::ln_j(i) = s.ln_j;
    // done_ion is set when any site has an ion preset and is never cleared here.
    if (s.ln_j != 0) data::done_ion = 1;
  }
  ang_mom::set_totaldim();
  ang_mom::construct_map();
}

void fill_model_state(const std::vector<Site>& sites) {
  reset_model_state();
  fill_sites(sites);
}

Params::Params() {
  allocate(data::num_sites);
  orbred.fill(1.0);
}

void Params::isotropic_g(int site, double g) {
  for (int p = 1; p <= 3; ++p) gmat(p, p, site) = g;
}

void Params::isotropic_j(int a, int b, double j) {
  for (int p = 1; p <= 3; ++p) exmat(p, p, a, b) = j;
}

}  // namespace zan_test
