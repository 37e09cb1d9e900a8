// Temporary weak definitions of two shared helpers whose real definitions are
// being added to helpers.cpp on another branch; the strong definitions replace
// these at link time.  Remove this file once helpers.cpp defines them.
#include <cmath>

#include "data/helpers.h"
#include "data/run_log.h"

namespace data {

__attribute__((weak)) double radial(const double v[3]) {
  if (aborted()) return 0.0;
  return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
}

__attribute__((weak)) void donothing(double& x) { asm volatile("" : "+m"(x) : : "memory"); }

}  // namespace data
