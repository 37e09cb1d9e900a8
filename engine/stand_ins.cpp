// Stand-ins for routines the run driver calls whose real code has not landed yet.
//
// Each one reports "<routine> is not built yet" through the run log and ends the
// job with the kill step, so a job never ends with a silently empty result.  When
// the real routine lands, its stand-in is deleted from this file.
#include <string_view>

#include "data/run_log.h"
#include "fitting/fitting.h"
#include "props/props.h"

namespace {
void not_built(std::string_view routine) {
  data::output_text(std::string(routine) + " is not built yet");
  data::control("kill ");
}
}  // namespace

// ----------------------------------------------------------------- calculators
void props::calc_zee_coupled(const IArr<1>&, const RArr<1>&, const RArr<1>&) {
  not_built("props::calc_zee_coupled");
}

void props::calc_zee(const ModelParams&) { not_built("props::calc_zee"); }

void props::calc_epr(const ModelParams&, const EprInputs&) { not_built("props::calc_epr"); }

void props::pert_prep(const ModelParams&, CArr<2>&, RArr<1>&) { not_built("props::pert_prep"); }

void props::pert_epr(int, const CArr<2>&, const RArr<1>&, const ModelParams&, const EprInputs&) {
  not_built("props::pert_epr");
}

// ------------------------------------------------------------- fit and survey
void fitting::run_fit() { not_built("fitting::run_fit"); }

void fitting::run_survey() { not_built("fitting::run_survey"); }
