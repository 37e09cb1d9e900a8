// The routines the run driver (ZanFort) calls in the other subsystems, held in one
// table so that tests can put recording stand-ins in place of single entries and
// check what a job calls, in which order and with which model parameters.
#pragma once

#include "data/array.h"
#include "data/state.h"

namespace data {

struct DriverServices {
  using R1 = const RArr<1>&;
  using R2 = const RArr<2>&;
  using R3 = const RArr<3>&;
  using R4 = const RArr<4>&;

  void (*smart_reading)();
  void (*set_totaldim)();
  void (*couple_states)(int report);
  void (*construct_map)();
  void (*read_exp_data)();
  void (*send_exp_data_to_gui)();
  void (*calc_mag)(R2, R1, R4, R3, R2, R2, R2, double impquant);
  void (*calc_mce)(R2, R1, R4, R3, R2, R2, R2);
  void (*calc_sus)(R2, R1, R4, R3, R2, R2, R2, double sus_tip, double sus_zj, double impquant);
  void (*calc_tensor)(R2, R1, R4, R3, R2, R2, R2);
  void (*calc_zee)(R2, R1, R4, R3, R2, R2, R2);
  void (*calc_epr)(R2, R1, R4, R3, R2, R2, R2, R2, R1, R1, R2, R1, R4, R3, R3, R2, R2, R2, R2,
                   R2, R3);
  void (*pert_prep)(R2, R1, R4, R3, R2, R2, R2, CArr<2>& eigvecs, RArr<1>& eigvals);
  void (*pert_epr)(int subdim, const CArr<2>&, R1, R1, R4, R3, R2, R1, R1, R2, R1, R4, R3, R3,
                   R2, R2, R2, R2, R2, R3);
  void (*calc_heat_capacity)(R2, R1, R4, R3, R2, R2, R2, const double heat_lattice[2],
                             double impquant);
  void (*calc_states)(R2, R1, R4, R3, R2, R2, R2);
  void (*calc_coupled_props)(R3 jss, R2 gfactor, double sus_tip, double sus_zj,
                             double impquant, const double heat_lattice[2]);
  void (*print_results)();
  void (*print_matrix_elements)(R2, R1, R4, R3, R2, R2, R2);
  void (*site_operators)();
  void (*print_wave_function)(R2, R1, R4, R3, R2, R2, R2);
  void (*run_fit)();
  void (*run_survey)();
};

// The table the driver calls through; it starts as the engine's own routines.
DriverServices& driver_services();
// The engine's own routines (to restore the table after a test).
DriverServices default_driver_services();

}  // namespace data
