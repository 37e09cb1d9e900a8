// Constants, reset and single-process defaults of the model state.
#include "data/state.h"

#include <cmath>
#include <limits>

#include "data/helpers.h"
#include "data/linalg_c.h"
#include "data/run_log.h"

namespace data {

void set_consts() {
  // The constants are computed once per process, but the generator is reseeded and 4444 draws
  // discarded on every call.
  if (!consts.computed) {
    Constants& c = consts;
    c.fact(0) = 1.0;
    for (int k = 1; k <= 400; ++k) c.fact(k) = c.fact(k - 1) * static_cast<double>(k);
    char what = 'E';
    c.eps = dlamch_(&what, 1);
    what = 'U';
    c.underflow = dlamch_(&what, 1);
    what = 'S';
    c.sfmin = dlamch_(&what, 1);
    c.infinity = std::numeric_limits<double>::infinity();
    c.negative_infinity = -std::numeric_limits<double>::infinity();
    c.d_nan = std::numeric_limits<double>::quiet_NaN();
    c.integer_limit = 2147483646.0;
    c.computed = true;
  }
  random_kiss_seed();
  for (int i = 0; i < 4444; ++i) (void)random_kiss();
}

void free_model_state() { job = JobState{}; }

// The reset is skipped while the abort flag is set, leaving the freeing to free_pending.
void deallocate_all() {
  if (aborted()) return;
  free_model_state();
}

void check_compile_options() {
  if (aborted()) return;
  mpi_size = 1;
  mpi_rank = 0;
  mpi_local_size = 1;
  mpi_local_rank = 0;
}

// Items are numbered from 1 and split into contiguous ranges: 10 items over 3 ranks gives 1..4,
// 5..7, 8..10, the remainder going to the lowest ranks.
void set_mpi_limits(int& n_items, int& first, int& last) {
  if (aborted()) return;
  const int r = mpi_rank;
  if (mpi_size < n_items) {
    const int chunk = n_items / mpi_size;
    const int rem = n_items % mpi_size;
    if (r < rem) {
      first = r * (chunk + 1) + 1;
      last = (r + 1) * (chunk + 1);
    } else {
      first = r * chunk + rem + 1;
      last = (r + 1) * chunk + rem;
    }
  } else if (r < n_items) {
    first = last = r + 1;
  } else {
    first = last = 0;
  }
}

}  // namespace data
