// Property calculators: levels and states, thermodynamic properties, Zeeman and
// EPR spectra, and the reports of "mat" and "wav" mode.
//
// Every calculator takes the model parameter set as whole arrays in the fixed
// order lamda (n, 6), orbred (n), exmat (3, 3, n, n), gmat (3, 3, n),
// a2 (n, -2:2), a4 (n, -4:4), a6 (n, -6:6), followed by its own arguments, so that
// the fit can evaluate trial models on working copies.  Each returns at once when
// the abort flag is set and writes its results into the result arrays of data.
#pragma once

#include "data/array.h"
#include "data/state.h"

namespace props {

using data::CArr;
using data::IArr;
using data::RArr;

// Levels, g-tensors and matrix elements at the static field; the states report.
void calc_states(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
                 const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4, const RArr<2>& a6);

// Every requested property in the total-spin approximation.  heat_lattice holds
// the Debye temperature and the exponent.
void calc_coupled_props(const RArr<3>& jss, const RArr<2>& gfactor, double sus_tip,
                        double sus_zj, double impquant, const double heat_lattice[2]);

void calc_mag(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
              const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4, const RArr<2>& a6,
              double impquant);
void calc_mce(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
              const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4, const RArr<2>& a6);
void calc_sus(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
              const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4, const RArr<2>& a6,
              double sus_tip, double sus_zj, double impquant);
void calc_tensor(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
                 const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4, const RArr<2>& a6);
void calc_heat_capacity(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
                        const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4,
                        const RArr<2>& a6, const double heat_lattice[2], double impquant);
void calc_zee(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
              const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4, const RArr<2>& a6);
// The Zeeman diagram of the total-spin states (sorted by energy: doubled spins,
// energies in J, effective g factors).
void calc_zee_coupled(const IArr<1>& spins, const RArr<1>& energies, const RArr<1>& gfactors);

// Exact EPR simulation.  linewidth (epr_numf, 3) in J, voigt (epr_numf), mosaic
// (epr_numf) in radians, the strain twins in the shapes of their parameters, and
// the site and pair Euler angles cfp_rot (n, 3), ex_rot (n, n, 3) in degrees.
void calc_epr(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
              const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4, const RArr<2>& a6,
              const RArr<2>& linewidth, const RArr<1>& voigt, const RArr<1>& mosaic,
              const RArr<2>& strain_lamda, const RArr<1>& strain_orbred,
              const RArr<4>& strain_exmat, const RArr<3>& strain_jss,
              const RArr<3>& strain_dss, const RArr<2>& strain_gfactor,
              const RArr<2>& strain_a2, const RArr<2>& strain_a4, const RArr<2>& strain_a6,
              const RArr<2>& cfp_rot, const RArr<3>& ex_rot);

// Subspace EPR: pert_prep allocates and fills the zero-field eigenvectors
// (totaldim, totaldim) and eigenvalues (totaldim); pert_epr computes the spectrum
// from the lowest subdim of them.
void pert_prep(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
               const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4, const RArr<2>& a6,
               CArr<2>& eigvecs, RArr<1>& eigvals);
void pert_epr(int subdim, const CArr<2>& vecs, const RArr<1>& vals, const RArr<1>& orbred,
              const RArr<4>& exmat, const RArr<3>& gmat, const RArr<2>& linewidth,
              const RArr<1>& voigt, const RArr<1>& mosaic, const RArr<2>& strain_lamda,
              const RArr<1>& strain_orbred, const RArr<4>& strain_exmat,
              const RArr<3>& strain_jss, const RArr<3>& strain_dss,
              const RArr<2>& strain_gfactor, const RArr<2>& strain_a2,
              const RArr<2>& strain_a4, const RArr<2>& strain_a6, const RArr<2>& cfp_rot,
              const RArr<3>& ex_rot);

// "mat" mode: the Hamiltonian and total-operator matrices.
void print_matrix_elements(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
                           const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4,
                           const RArr<2>& a6);
// "wav" mode: eigenvectors and energies at the static field.
void print_wave_function(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
                         const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4,
                         const RArr<2>& a6);

}  // namespace props
