// Property calculators: levels and states, thermodynamic properties, Zeeman and
// EPR spectra, and the reports of "mat" and "wav" mode.
//
// Every calculator takes the model as a parameter set (data::ModelParams, see
// data/model_params.h) followed by its own arguments, and reads the model from
// nothing else, so that the fit can evaluate trial models on copies.  Each
// returns at once when the abort flag is set and writes its results into the
// result arrays of data.
#pragma once

#include "data/array.h"
#include "data/model_params.h"
#include "data/state.h"

namespace props {

using data::CArr;
using data::EprInputs;
using data::IArr;
using data::ModelParams;
using data::RArr;

// Levels, g-tensors and matrix elements at the static field; the states report.
void calc_states(const ModelParams& p);

// Every requested property in the total-spin approximation.  heat_lattice holds
// the Debye temperature and the exponent.
void calc_coupled_props(const RArr<3>& jss, const RArr<2>& gfactor, double sus_tip,
                        double sus_zj, double impquant, const double heat_lattice[2]);

void calc_mag(const ModelParams& p, double impquant);
void calc_mce(const ModelParams& p);
void calc_sus(const ModelParams& p, double sus_tip, double sus_zj, double impquant);
void calc_tensor(const ModelParams& p);
void calc_heat_capacity(const ModelParams& p, const double heat_lattice[2], double impquant);
void calc_zee(const ModelParams& p);
// The Zeeman diagram of the total-spin states (sorted by energy: doubled spins,
// energies in J, effective g factors).
void calc_zee_coupled(const IArr<1>& spins, const RArr<1>& energies, const RArr<1>& gfactors);

// Exact EPR simulation.  The EPR inputs arrive converted (convert_epr_units):
// line widths in J, mosaic spreads in radians.
void calc_epr(const ModelParams& p, const EprInputs& e);

// Subspace EPR: pert_prep allocates and fills the zero-field eigenvectors
// (totaldim, totaldim) and eigenvalues (totaldim); pert_epr computes the spectrum
// from the lowest subdim of them, with the field-dependent parameters of p
// (orbred, exmat, gmat; the rest is contained in vecs and vals) and the converted
// EPR inputs.
void pert_prep(const ModelParams& p, CArr<2>& eigvecs, RArr<1>& eigvals);
void pert_epr(int subdim, const CArr<2>& vecs, const RArr<1>& vals, const ModelParams& p,
              const EprInputs& e);

// "mat" mode: the Hamiltonian and total-operator matrices.
void print_matrix_elements(const ModelParams& p);
// "wav" mode: eigenvectors and energies at the static field.
void print_wave_function(const ModelParams& p);

}  // namespace props
