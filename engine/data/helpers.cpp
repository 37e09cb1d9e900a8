// Numeric and string helpers.
#include "data/helpers.h"

#include <cstdint>

#include "data/run_log.h"
#include "data/state.h"

namespace data {

void random_kiss_seed() {
  const LocalTime t = now();
  const std::int64_t s = t.second, ms = t.millisecond, mi = t.minute, h = t.hour;
  // The words are taken modulo 2^32, as 32-bit integers would hold them.
  random_kiss_x = static_cast<std::uint32_t>(ms * (s + 1) * 123);
  random_kiss_y = static_cast<std::uint32_t>((mi / (ms + 1) + ms) * 362);
  random_kiss_z = static_cast<std::uint32_t>((s + mi + 2 * ms) * 521);
  random_kiss_w = static_cast<std::uint32_t>(((h - mi) * s / (ms + 1) + ms) * 916);
}

double random_kiss() {
  std::uint32_t& x = random_kiss_x;
  std::uint32_t& y = random_kiss_y;
  std::uint32_t& z = random_kiss_z;
  std::uint32_t& w = random_kiss_w;
  x = 69069u * x + 1327217885u;
  y ^= y << 13;
  y ^= y >> 17;
  y ^= y << 5;
  z = 18000u * (z & 65535u) + (z >> 16);
  w = 30903u * (w & 65535u) + (w >> 16);
  const std::int32_t k = static_cast<std::int32_t>(x + y + (z << 16) + w);
  return static_cast<double>(k) * 2.297483648e-10 + 0.5;
}

}  // namespace data
