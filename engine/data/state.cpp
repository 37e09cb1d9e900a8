// Constants, reset and single-process defaults of the model state.
#include "data/state.h"

#include <cmath>
#include <limits>

#include "data/helpers.h"
#include "data/linalg_c.h"
#include "data/run_log.h"

namespace data {

void set_consts() {
  fit_max_iter = 2147483646;
  fact(0) = 1.0;
  integer_limit = 2147483646.0;
  for (int k = 1; k <= 400; ++k) fact(k) = fact(k - 1) * static_cast<double>(k);
  char what = 'E';
  eps = dlamch_(&what, 1);
  random_kiss_seed();
  for (int i = 0; i < 4444; ++i) (void)random_kiss();
  infinity = std::numeric_limits<double>::infinity();
  negative_infinity = -std::numeric_limits<double>::infinity();
  what = 'U';
  underflow = dlamch_(&what, 1);
  what = 'S';
  sfmin = dlamch_(&what, 1);
  largest_6j_index = 1;
  savetxt.assign(10000, ' ');
  d_nan = std::numeric_limits<double>::quiet_NaN();
}

void free_model_state() {
  job = JobState{};
  twos.deallocate(); twol.deallocate(); metaltype.deallocate(); ln_j.deallocate();
  gfactor.deallocate(); sf2.deallocate(); sf4.deallocate(); sf6.deallocate();
  do_rotate.deallocate(); force_cubic.deallocate(); d_not_b20.deallocate();
  jss.deallocate(); dss.deallocate(); do_exrotate.deallocate(); jj_not_ss.deallocate();
  energy_shift.deallocate(); gtendegen.deallocate(); store_6j.deallocate();
  locs.deallocate(); locl.deallocate(); basis_lookup.deallocate();
  coupled_basis.deallocate(); s_localdim.deallocate(); s_basis.deallocate();

  sus_exp_temps.deallocate(); sus_temps.deallocate(); sus_fields.deallocate();
  sus_exp.deallocate(); sus_calc.deallocate();
  mag_exp_fields.deallocate(); mag_fields.deallocate(); mag_temps.deallocate();
  mag_exp.deallocate(); mag_calc.deallocate();
  mce_fields.deallocate(); mce_exp_temps.deallocate(); mce_temps.deallocate();
  mce_exp.deallocate(); mce_calc.deallocate();
  heat_fields.deallocate(); heat_exp_temps.deallocate(); heat_temps.deallocate();
  heat_exp.deallocate(); heat_calc.deallocate();

  epr_exp_fields.deallocate(); epr_fields.deallocate(); epr_temps.deallocate();
  epr_freqs.deallocate(); epr_exp.deallocate(); epr_calc.deallocate();
  epr_type.deallocate(); epr_pert_vecs.deallocate(); epr_pert_vals.deallocate();
  epr_strain_gmat.deallocate(); epr_iso_ex_strain.deallocate(); epr_iso_g_strain.deallocate();

  zee_fields.deallocate(); zee_calc.deallocate(); levs_exp.deallocate();
  levs_calc.deallocate(); me_exp.deallocate(); me_calc.deallocate();
  g_exp.deallocate(); gdir_exp.deallocate(); g_calc.deallocate(); gdir_calc.deallocate();

  fit_codes.deallocate(); fit_nums.deallocate(); fit_n2.deallocate();
  fit_init.deallocate(); fit_vec.deallocate(); fit_yq.deallocate(); fit_limits.deallocate();
  sur_codes.deallocate(); sur_nums.deallocate(); sur_steps.deallocate();
  sur_n2.deallocate(); sur_init.deallocate(); sur_final.deallocate();

  tensor_fields.deallocate(); tensor_temps.deallocate(); tensor_exp.deallocate();
  tensor_calc.deallocate(); tensor_exp_temps.deallocate();
  epr_wave_exp.deallocate(); epr_wave_params.deallocate();
}

void deallocate_all() {
  if (aborted()) return;
  free_model_state();
}

void check_compile_options() {
  if (aborted()) return;
  mpi_size = 1;
  mpi_rank = 0;
  mpi_local_size = 1;
  mpi_local_rank = 0;
}

void set_mpi_limits(int& n_items, int& first, int& last) {
  if (aborted()) return;
  const int r = mpi_rank;
  if (mpi_size < n_items) {
    const int chunk = n_items / mpi_size;
    const int rem = n_items % mpi_size;
    if (r < rem) {
      first = r * (chunk + 1) + 1;
      last = (r + 1) * (chunk + 1);
    } else {
      first = r * chunk + rem + 1;
      last = (r + 1) * chunk + rem;
    }
  } else if (r < n_items) {
    first = last = r + 1;
  } else {
    first = last = 0;
  }
}

}  // namespace data
