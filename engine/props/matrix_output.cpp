// "mat" mode: the Hamiltonian at the static field and the total spin and orbital
// momentum components over the product basis, one file each in the complex
// matrix layout: <job>_matrix.res (cm-1), <job>_Sx.res ... <job>_Sz.res and, when
// some site has an orbital part, <job>_Lx.res ... <job>_Lz.res (units of hbar).
#include <string>

#include "data/run_log.h"
#include "props/job_file.h"
#include "props/props.h"
#include "props/states.h"

namespace props {

void print_matrix_elements(const ModelParams& p) {
  using namespace data;
  if (aborted()) return;
  if (product_basis_refused("Matrix elements will not be printed for the Approx mode")) return;
  if (mpi_rank != 0) return;
  CArr<2> matrixi;
  RArr<2> dummyr;
  if (!static_hamiltonian('A', p, matrixi, dummyr)) return;
  if (!write_complex_matrix_file("_matrix.res", matrixi, energyconvert)) return;

  // The total spin (unit g, no orbital Zeeman term), then the total orbital
  // momentum (no spin Zeeman term, unit orbital reduction).
  OperatorBuilder ops(p);
  for (OperatorSet set : {OperatorSet::spin, OperatorSet::orbital}) {
    if (set == OperatorSet::orbital && !any_orbital_part()) break;
    for (int axis = 1; axis <= 3; ++axis) {
      if (!ops.product_basis(set, axis, matrixi)) return;
      const std::string suffix =
          std::string(set == OperatorSet::spin ? "_S" : "_L") + "xyz"[axis - 1] + ".res";
      if (!write_complex_matrix_file(suffix, matrixi, 1.0)) return;
    }
  }
}

}  // namespace props
