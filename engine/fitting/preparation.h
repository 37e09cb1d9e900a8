// What the fit and the survey check and prepare before their first evaluation.
#pragma once

#include "fitting/trial_model.h"

namespace fitting {

// Every code whose target belongs to an observable must have that observable
// requested: "<CODE> in <kind> but not calculating <observable>?" and the kill
// step for the first that has not.  kind is "fit" or "survey".
bool codes_served(const ParameterTables& tables, const char* kind);

// With the wavelet residual chosen, the wavelet transform of every measured EPR
// spectrum (frequency outer, temperature inner), once.  False after a report.
bool prepare_wavelets();
// Frees what prepare_wavelets allocated.
void free_wavelets();

}  // namespace fitting
