// Helpers of the Zeeman and EPR plots that need no window.
#pragma once

#include <QString>

namespace epr_plot {

// The label of one direction of the EPR level diagram:
// "x = X,y = Y,z = Z; θ = A, φ = B" with the components to 4 decimals and the
// polar angles in degrees to 2 (the cosine clamped to [−1, 1] for the arccos).
QString direction_text(double x, double y, double z);

}  // namespace epr_plot
