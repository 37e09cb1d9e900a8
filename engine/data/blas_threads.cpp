#include "data/blas_threads.h"

#include <atomic>

#include "data/linalg_c.h"

namespace data {
namespace {

// The values of BLIS's enumerations (blis.h) the calls below take.
constexpr int kBlisGemm = 0;      // opid_t BLIS_GEMM
constexpr int kBlisDcomplex = 3;  // num_t BLIS_DCOMPLEX
constexpr int kBlis1m = 0;        // ind_t BLIS_1M

std::atomic<bool> g_complex_1m{false};
std::atomic<bool> g_set_up{false};

}  // namespace

void set_up_blas() {
  bli_init();
  g_complex_1m.store(bli_ind_oper_find_avail(kBlisGemm, kBlisDcomplex) == kBlis1m);
  g_set_up.store(true);
}

void blas_on_this_thread() {
  thread_local bool done = false;
  if (done) return;
  if (!g_set_up.load()) set_up_blas();
  bli_thread_set_num_threads(1);
  // The wrappers pass only arguments they have checked, and on matrices of a few
  // dozen rows BLIS's own checks cost as much as the arithmetic.
  bli_error_checking_level_set(0);
  if (g_complex_1m.load())
    bli_ind_enable_dt(kBlis1m, kBlisDcomplex);
  else
    bli_ind_disable_all_dt(kBlisDcomplex);
  done = true;
}

}  // namespace data
