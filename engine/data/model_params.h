// The named parameter sets that travel from the run driver or the fit objective
// through the property calculators to the Hamiltonian assembly.
//
// Both sets own their arrays (data::Array has value semantics), so a copy is a
// complete, independent parameter set: the job keeps one instance of each as read
// from the input (data::job.model and data::job.epr), and the fit builds its
// trial models as copies of those,
//
//   data::ModelParams trial = data::job.model;   // about 20 n^2 doubles
//   data::EprInputs trial_epr = data::job.epr;
//
// changes the copies and hands them to the calculators, which only read what
// they are given and never look at the job's own sets.  Copying costs a few
// small allocations, nothing next to one diagonalisation; a working set that is
// assigned again (trial = data::job.model) reuses its storage.
//
// n is the site count data::num_sites.  Every array is 1-based and column-major unless its
// bounds are given (a2(n, -2:2) holds q = -2..2).
#pragma once

#include "data/array.h"

namespace data {

// The Hamiltonian parameters of the model, everything matrix_elements reads.
// Energies in cm-1 as read; the assembly converts them to joules.
struct ModelParams {
  Array<double, 2> lamda;   // (n, 6)        spin-orbit coefficient lambda_k of (L.S)^k, k = 1..6
  Array<double, 1> orbred;  // (n)           orbital reduction factor kappa
  Array<double, 4> exmat;   // (3, 3, n, n)  exchange matrix J_pq of each ordered site pair
  Array<double, 3> gmat;    // (3, 3, n)     g matrix of each site
  Array<double, 2> a2;      // (n, -2:2)     crystal-field parameters B_2^q
  Array<double, 2> a4;      // (n, -4:4)     B_4^q
  Array<double, 2> a6;      // (n, -6:6)     B_6^q

  // Every array above for n sites in its shape, zeroed; false when memory is short.
  bool allocate(int n);
};

// What the EPR simulations take besides the model: line shape, mosaic spread,
// parameter strains and the site and pair rotations.  F is data::epr_numf, the
// number of microwave frequencies.  The widths are held as read (GHz, degrees);
// convert_epr_units turns a set into what the EPR calculators expect (J,
// radians) and is applied by the caller, once, to the set it passes.
struct EprInputs {
  Array<double, 2> linewidth;       // (F, 3)        full width at half maximum along x, y, z:
                                    //               GHz as read, J when passed
  Array<double, 1> voigt;           // (F)           Lorentzian fraction of the pseudo-Voigt line, 0..1
  Array<double, 1> mosaic;          // (F)           mosaic spread: degrees as read, radians when passed
  // Strain widths (standard deviations of a Gaussian spread of the parameter), in
  // the units and shapes of the parameters they broaden.
  Array<double, 2> strain_lamda;    // (n, 6)        of ModelParams::lamda, cm-1
  Array<double, 1> strain_orbred;   // (n)           of ModelParams::orbred
  Array<double, 4> strain_exmat;    // (3, 3, n, n)  of ModelParams::exmat, cm-1 (used when
                                    //               data::use_interaction_matrix = 1)
  Array<double, 3> strain_jss;      // (n, n, 3)     of the exchange components Jx, Jy, Jz, cm-1
  Array<double, 3> strain_dss;      // (n, n, 3)     of the antisymmetric exchange components, cm-1
  Array<double, 2> strain_gfactor;  // (3, n)        of gx, gy, gz
  Array<double, 2> strain_a2;       // (n, -2:2)     of ModelParams::a2, cm-1
  Array<double, 2> strain_a4;       // (n, -4:4)     of ModelParams::a4, cm-1
  Array<double, 2> strain_a6;       // (n, -6:6)     of ModelParams::a6, cm-1
  // Rotations, Euler angles in degrees.
  Array<double, 2> cfp_rot;         // (n, 3)        of each site's crystal field and g matrix
  Array<double, 3> ex_rot;          // (n, n, 3)     of each site pair's exchange matrix

  // The strain widths and rotations for n sites in their shapes, zeroed (the
  // per-frequency arrays come with the frequencies); false when memory is short.
  bool allocate_site_arrays(int n);
};

// Line widths from GHz to joules and mosaic spreads from degrees to radians, in
// place, in this arithmetic order: w = (w * 1e9) * h and m = (m * pi) / 180.
void convert_epr_units(EprInputs& e);

// The relations applied to a model before it is evaluated, in place.  With
// `with_strains`, first the cubic relations B_4^4 = 5 B_4^0 and B_6^4 = -21 B_6^0,
// on the parameters and their strain widths, for every site of
// data::force_cubic = 1.  Then site by site: D read in place of B_2^0
// (data::d_not_b20 = 1) is divided by 3 (its strain width too `with_strains`);
// the site's crystal field and g matrix are rotated by cfp_rot
// (data::do_rotate = 1) and its pairs' exchange matrices by ex_rot
// (data::do_exrotate = 1).  Strain widths are never rotated.  A simulation and
// the fit apply it with_strains, the "mat" and "wav" outputs without.
void apply_model_relations(ModelParams& m, EprInputs& e, bool with_strains);

// Where the job's model keeps the coupling of sites a and b, named in either order:
// the ****Exchange and ****Antisymmetric blocks store a pair at (smaller, larger)
// site, the ****Interaction block as written (and a pair it gives in both orders
// has a term in each slot; the order named comes first).  A pair that no block
// couples is taken at (smaller, larger) site, where the fit and survey codes EX
// and IN write their values.
struct PairSlot {
  int first = 0, second = 0;  // the slot (first, second) of exmat
  bool coupled = false;       // a block gave the pair a coupling in that slot
};
PairSlot pair_slot(int a, int b);

// Sets Euler angle `component` (1..3, degrees) of the rotation of the pair a, b.
// A rotation turns the pair's whole coupling, so it is kept in the slots of both
// orders: whichever of them holds the coupling (or both, when ****Interaction
// gives the pair twice) is turned by the same angles, as J -> R J R^T and its
// transpose are one coupling.
void set_pair_rotation(EprInputs& e, int a, int b, int component, double angle);

}  // namespace data
