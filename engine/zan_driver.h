// The routines the run driver (ZanFort) calls in the other subsystems, held in one
// table so that tests can put recording stand-ins in place of single entries and
// check what a job calls, in which order and with which model parameters.
#pragma once

#include "data/array.h"
#include "data/model_params.h"
#include "data/state.h"

namespace data {

// Every model-evaluating member takes the model as one parameter set
// (data/model_params.h): the driver passes data::job.model and data::job.epr,
// the fit its working copies.
struct DriverServices {
  void (*smart_reading)();
  void (*set_totaldim)();
  void (*couple_states)(int report);
  void (*construct_map)();
  void (*read_exp_data)();
  void (*send_exp_data_to_gui)();
  void (*calc_mag)(const ModelParams& p, double impquant);
  void (*calc_mce)(const ModelParams& p);
  void (*calc_sus)(const ModelParams& p, double sus_tip, double sus_zj, double impquant);
  void (*calc_tensor)(const ModelParams& p);
  void (*calc_zee)(const ModelParams& p);
  void (*calc_epr)(const ModelParams& p, const EprInputs& e);
  void (*pert_prep)(const ModelParams& p, CArr<2>& eigvecs, RArr<1>& eigvals);
  void (*pert_epr)(int subdim, const CArr<2>& eigvecs, const RArr<1>& eigvals,
                   const ModelParams& p, const EprInputs& e);
  void (*calc_heat_capacity)(const ModelParams& p, const double heat_lattice[2],
                             double impquant);
  void (*calc_states)(const ModelParams& p);
  void (*calc_coupled_props)(const RArr<3>& jss, const RArr<2>& gfactor, double sus_tip,
                             double sus_zj, double impquant, const double heat_lattice[2]);
  void (*print_results)();
  void (*print_matrix_elements)(const ModelParams& p);
  void (*site_operators)();
  void (*print_wave_function)(const ModelParams& p);
  void (*run_fit)();
  void (*run_survey)();
};

// The table the driver calls through; it starts as the engine's own routines.
DriverServices& driver_services();
// The engine's own routines (to restore the table after a test).
DriverServices default_driver_services();

}  // namespace data
