// "wav" mode: the eigenvectors of the model at the static field,
// <job>_wavefunction.res in the complex matrix layout (column j = eigenstate j,
// ascending energy), and their absolute energies, <job>_levels.res (cm-1, one
// E24.15E3 per line).
#include <string>

#include "ang_mom/linalg.h"
#include "data/format.h"
#include "data/run_log.h"
#include "props/job_file.h"
#include "props/props.h"
#include "props/states.h"

namespace props {

void print_wave_function(const ModelParams& p) {
  using namespace data;
  if (aborted()) return;
  if (product_basis_refused("Wavefunction will not be printed for the Approx mode")) return;
  const int td = totaldim;
  CArr<2> matrixi;
  RArr<2> dummyr;
  RArr<1> energies;
  if (!got_memory(energies.allocate(td), "the energies")) return;
  if (!static_hamiltonian('A', p, matrixi, dummyr)) return;
  ang_mom::diagonalize('I', 'V', 'U', td, dummyr, matrixi, energies);
  if (aborted()) return;

  if (!write_complex_matrix_file("_wavefunction.res", matrixi, 1.0)) return;
  JobFile levels("_levels.res", true);
  if (aborted()) return;
  for (int i = 1; i <= td; ++i) {
    append_e(levels.out(), energies(i) / energyconvert + 0.0, 24, 15, 3);
    levels.end_line();
  }
  levels.commit();
}

}  // namespace props
