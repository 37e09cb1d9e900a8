// Checks and preparations shared by the fit and the survey.
#include "fitting/preparation.h"

#include <string>
#include <vector>

#include "data/helpers.h"
#include "data/run_log.h"
#include "data/state.h"
#include "wavelet/wavelet.h"

namespace fitting {

// Scans every target code of every parameter (both indexed from 1) against the codes that need an
// observable. The first code whose observable letter is not requested is reported in upper case
// and ends the scan with false.
bool codes_served(const ParameterTables& tables, const char* kind) {
  struct Need {
    const char* codes[8];
    char letter;
    const char* observable;
  };
  // Each code list has eight slots, so shorter lists leave the unused slots null; the inner loop
  // skips those.
  static constexpr Need kNeeds[] = {
      {{"lw", "vo", "es", "is", "ss", "gs", "cs", "os"}, 'e', "EPR"},
      {{"ti", "zj", "im"}, 's', "Susceptibility"},
      {{"dt", "da"}, 'h', "Heat Capacity"},
  };
  for (int i = 1; i <= tables.nops; ++i) {
    for (int j = 1; j <= (*tables.n2)(i); ++j) {
      const std::string& code = (*tables.codes)(i, j);
      for (const Need& need : kNeeds) {
        for (const char* c : need.codes) {
          if (c == nullptr || code != c || data::wants(need.letter)) continue;
          std::string upper = code;
          data::uppercase(upper);
          data::fatal_lines({upper + " in " + kind + " but not calculating " + need.observable +
                             "?"});
          return false;
        }
      }
    }
  }
  return true;
}

bool prepare_wavelets() {
  using namespace data;
  // Works only when the wavelet residual is chosen (wavelet_error 1); otherwise it returns true.
  // An aborting job returns false in either case.
  if (wavelet_error != 1 || aborted()) return !aborted();
  const int nb = epr_numb;
  // The transform's sampling step is the field range over the point count.
  if (nb < 2 || !(epr_fields(nb) != epr_fields(1))) {
    fatal_lines({"ERROR: the EPR wavelet residual needs at least two distinct field points",
                 "Check: " + jobtitle + "_epr.exp"});
    return false;
  }
  const int jmax = wavelet_sub::max_scale_count(nb);
  // One contiguous slot of nb x jmax values per spectrum.
  if (!epr_wave_exp.allocate(nb, jmax, epr_numf, epr_numt) ||
      !epr_wave_params.allocate(3, epr_numf, epr_numt)) {
    fatal_lines({"Not enough memory for the wavelet transforms of the EPR spectra"});
    return false;
  }
  // Each spectrum is copied into a contiguous buffer in field order before it is transformed.
  std::vector<double> spectrum(static_cast<std::size_t>(nb));
  for (int f = 1; f <= epr_numf; ++f) {
    for (int t = 1; t <= epr_numt; ++t) {
      for (int b = 1; b <= nb; ++b) spectrum[b - 1] = epr_exp(f, t, b);
      // A failed transform returns false at once. Both arrays stay allocated until free_wavelets
      // is called.
      if (!wavelet_sub::wave_trans_opt(&epr_fields(1), spectrum.data(), nb,
                                       &epr_wave_params(1, f, t), &epr_wave_exp(1, 1, f, t)))
        return false;
    }
  }
  return true;
}

void free_wavelets() {
  data::epr_wave_exp.deallocate();
  data::epr_wave_params.deallocate();
}

}  // namespace fitting
