// "mat" mode: the Hamiltonian at the static field and the total spin and orbital
// momentum components over the product basis, one file each in the complex
// matrix layout: <job>_matrix.res (cm-1), <job>_Sx.res ... <job>_Sz.res and, when
// some site has an orbital part, <job>_Lx.res ... <job>_Lz.res (units of hbar).
#include <string>

#include "ang_mom/hamiltonian.h"
#include "data/run_log.h"
#include "props/job_file.h"
#include "props/props.h"

namespace props {

void print_matrix_elements(const RArr<2>& lamda, const RArr<1>& orbred, const RArr<4>& exmat,
                           const RArr<3>& gmat, const RArr<2>& a2, const RArr<2>& a4,
                           const RArr<2>& a6) {
  using namespace data;
  if (aborted()) return;
  if (approx == 1) {
    output_text("Matrix elements will not be printed for the Approx mode");
    return;
  }
  if (mpi_rank != 0) return;
  const int td = totaldim;
  CArr<2> matrixi;
  RArr<2> dummyr;
  RArr<3> gwork;
  RArr<1> ored_work;
  if (!got_memory(matrixi.allocate(td, td) && dummyr.allocate(1, 1) && gwork.allocate(3, 3, n) &&
                      ored_work.allocate(n),
                  "a matrix of dimension " + std::to_string(td)))
    return;

  const double field[3] = {static_field_direction[0] * static_field_magnitude,
                           static_field_direction[1] * static_field_magnitude,
                           static_field_direction[2] * static_field_magnitude};
  ang_mom::matrix_elements('I', 'A', dummyr, matrixi, field, lamda, orbred, exmat, gmat, a2, a4,
                           a6, 1, 1, 1, 1, 0);
  if (aborted() || !write_complex_matrix_file("_matrix.res", matrixi, energyconvert)) return;

  // The total spin (unit g, no orbital Zeeman term), then the total orbital
  // momentum (no spin Zeeman term, unit orbital reduction).
  long long orbit = 0;
  for (int i = 1; i <= n; ++i) orbit += twol(i);
  for (int set = 0; set < (orbit != 0 ? 2 : 1); ++set) {
    gwork.fill(0.0);
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= 3; ++k) gwork(k, k, i) = set == 0 ? 1.0 : 0.0;
    ored_work.fill(set == 0 ? 0.0 : 1.0);
    for (int axis = 0; axis < 3; ++axis) {
      double unit[3] = {0.0, 0.0, 0.0};
      unit[axis] = 1.0;
      ang_mom::matrix_elements('I', 'A', dummyr, matrixi, unit, lamda, ored_work, exmat, gwork,
                               a2, a4, a6, 0, 0, 1, 0, 0);
      if (aborted()) return;
      const std::string suffix = std::string(set == 0 ? "_S" : "_L") + "xyz"[axis] + ".res";
      if (!write_complex_matrix_file(suffix, matrixi, beta)) return;
    }
  }
}

}  // namespace props
