// Strain broadening of EPR lines: the derivative operators of the strained model
// parameters.
//
// A strained parameter p (spread sigma_p) broadens a line between levels i and j
// by (dE_j/dp - dE_i/dp) sigma_p, the level derivatives taken to first order as
// the expectation values of dH/dp in the eigenstates.  dH/dp is assembled from a
// unit parameter set, zero but for the one entry of p (all orbital reduction
// factors 1), rotated as the model's own parameters are.  The parameters are
// visited site by site: spin-orbit lambda_k, the exchange of every pair (a, b) of
// the site (isotropic, matrix element or component form), g (isotropic or per
// axis), the crystal field B2q, B4q, B6q, the orbital reduction factor.
//
// Each operator is held as a field-independent part and a part linear in the
// field (the g strains and the orbital-reduction strain are Zeeman-like), so that
// a field loop forms it at any field without assembling it again.
#pragma once

#include <vector>

#include "ang_mom/hamiltonian.h"
#include "data/array.h"
#include "data/model_params.h"
#include "props/calculator_frame.h"

namespace props::epr {

using data::EprInputs;

// The number of strained parameters as the drivers count them: every width that
// is not 0 (a NaN counts), an isotropic exchange or g strain once whatever its
// widths.  It can exceed the number of operators built (an isotropic strain with
// a zero width among its three builds none).
int count_strains(const EprInputs& e);

struct StrainOperator {
  double sigma = 0.0;
  bool has_constant = false;
  data::CArr<2> constant;            // field-independent part, upper triangle (td x td)
  bool has_field = false;
  ang_mom::ZeemanSplit field;        // the part linear in the field
};

// The operators of every strained parameter, in the visiting order.  The
// orbital-reduction derivative takes the spin-orbit and crystal-field parameters
// of `model` (the subspace simulation passes zeros for them) with its orbital
// reduction factors.  False after a report (abort flag set).
bool build_strain_operators(const ModelParams& model, const EprInputs& e,
                            std::vector<StrainOperator>& ops);

}  // namespace props::epr
