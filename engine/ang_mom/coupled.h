// The total-spin basis of the isotropic-exchange approximation.
#pragma once

namespace ang_mom {

// Builds the coupled basis and its blocks; report = 1 prints the coupling report.
void couple_states(int report);

}  // namespace ang_mom
