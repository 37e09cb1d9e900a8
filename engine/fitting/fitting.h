// Least-squares fit and grid survey of model parameters.
#pragma once

namespace fitting {

// Minimises the residual over the parameters of the ****Fit block.
void run_fit();
// Steps the parameters of the ****Survey block over their grid.
void run_survey();

}  // namespace fitting
