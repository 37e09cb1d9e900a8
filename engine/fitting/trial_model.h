// The trial model of one evaluation of the fit or survey: copies of the job's
// model parameters that the parameter codes change, never the job's own.
#pragma once

#include <string>
#include <vector>

#include "data/array.h"
#include "data/model_params.h"

namespace fitting {

struct TrialModel {
  data::ModelParams model;  // the Hamiltonian parameters; gmat rebuilt from gfactor
  data::EprInputs epr;      // EPR line shapes, strains and the rotations
  data::Array<double, 2> gfactor;  // (3, n)
  data::Array<double, 3> jss;      // (n, n, 3)
  double sus_tip = 0.0, sus_zj = 0.0, impquant = 0.0;
  double heat_lattice[2] = {0.0, 0.0};
};

// The fit's or the survey's parameter tables, chosen by the operation mode.
struct ParameterTables {
  int nops = 0;
  const data::Array<int, 1>* n2 = nullptr;
  const data::Array<std::string, 2>* codes = nullptr;
  const data::Array<int, 3>* nums = nullptr;
};
ParameterTables fit_tables();
ParameterTables survey_tables();

// The trial model as the input file gives it.  A model already holding arrays of
// these shapes is refilled in place.
void load_job_model(TrialModel& t);

// Writes every parameter value params(i) into the targets of its codes.  In a
// survey a negative g-factor or a Voigt fraction above 1 stops the job.  Returns
// false after a bad code or index has been reported and the kill step has run.
bool apply_codes(const std::vector<double>& params, const ParameterTables& tables, bool survey,
                 TrialModel& t);

// The derived model: g matrices from the g-factors, cubic relations, D in place of
// B20, rotations, and the EPR line shapes in J and radians.
void derive_model(TrialModel& t);

}  // namespace fitting
