// "wav" mode: the eigenvectors of the model at the static field,
// <job>_wavefunction.res in the complex matrix layout (column j = eigenstate j,
// ascending energy), and their absolute energies, <job>_levels.res (cm-1, one
// E24.15E3 per line).
#include <string>

#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/format.h"
#include "data/run_log.h"
#include "props/job_file.h"
#include "props/props.h"

namespace props {

void print_wave_function(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
                         const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4,
                         const RArr<2>& a6) {
  using namespace data;
  if (aborted()) return;
  if (approx == 1) {
    output_text("Wavefunction will not be printed for the Approx mode");
    return;
  }
  const int td = totaldim;
  CArr<2> matrixi;
  RArr<2> dummyr;
  RArr<1> energies;
  if (!got_memory(matrixi.allocate(td, td) && dummyr.allocate(1, 1) && energies.allocate(td),
                  "a matrix of dimension " + std::to_string(td)))
    return;
  const double field[3] = {static_field_direction[0] * static_field_magnitude,
                           static_field_direction[1] * static_field_magnitude,
                           static_field_direction[2] * static_field_magnitude};
  ang_mom::matrix_elements('I', 'A', dummyr, matrixi, field, lamda, orbred, exmat, gmat, a2, a4,
                           a6, 1, 1, 1, 1, 0);
  if (aborted()) return;
  ang_mom::diagonalize('I', 'V', 'U', td, dummyr, matrixi, energies);
  if (aborted()) return;

  if (!write_complex_matrix_file("_wavefunction.res", matrixi, 1.0)) return;
  JobFile levels("_levels.res");
  if (aborted()) return;
  for (int i = 1; i <= td; ++i) {
    append_e(levels.out(), energies(i) / energyconvert + 0.0, 24, 15, 3);
    levels.end_line();
  }
  levels.commit();
}

}  // namespace props
