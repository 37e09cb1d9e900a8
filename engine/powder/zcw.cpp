// Orientation sets: ZCW grids, axial grids, the x/y/z average, single directions.
#include "powder/zcw.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "data/constants.h"
#include "data/helpers.h"
#include "data/run_log.h"
#include "data/state.h"

namespace powder {
namespace {

constexpr const char* kBadScheme = "Incorrect integration scheme selected, please check input";
constexpr const char* kBadRange = "Incorrect integration range for ZCW, please check input";
constexpr const char* kBadDirection = "Single field direction incorrect, please check input";
constexpr const char* kBadDensity = "Grid density must be greater than two";
constexpr const char* kNoMemory = "Not enough memory for the orientation grid, please check input";

void fail(const char* message) { data::fatal_lines({message}); }

// Allocates rows x cols; reports and ends the job when the memory cannot be had.
bool allocate_table(data::Array<double, 2>& t, std::int64_t rows, int cols) {
  if (t.allocate(rows, cols)) return true;
  fail(kNoMemory);
  return false;
}

// Writes the direction, theta vector and phi vector of (theta, phi) into row r.
void set_row(data::Array<double, 2>& t, std::int64_t r, double sin_t, double cos_t, double sin_p,
             double cos_p) {
  t(r, 1) = sin_t * cos_p;
  t(r, 2) = sin_t * sin_p;
  t(r, 3) = cos_t;
  t(r, 4) = cos_t * cos_p;
  t(r, 5) = cos_t * sin_p;
  t(r, 6) = -sin_t;
  t(r, 7) = -sin_t * sin_p;
  t(r, 8) = sin_t * cos_p;
  t(r, 9) = 0.0;
}

// The generator g(level) and the grid size g(level + 2) of the sequence g(0) = 8,
// g(1) = 13, g(k) = g(k-1) + g(k-2); false when the size does not fit a 32-bit
// signed integer (levels above 38).
bool zcw_sequence(int level, std::int64_t& gen, std::int64_t& size) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t prev = 8, cur = 13;  // g(k-1), g(k) with k = 1
  if (level == 0) gen = 8;
  if (level == 1) gen = 13;
  for (std::int64_t k = 2; k <= static_cast<std::int64_t>(level) + 2; ++k) {
    const std::int64_t next = prev + cur;
    if (next > kMax) return false;
    prev = cur;
    cur = next;
    if (k == level) gen = cur;
  }
  size = cur;
  return true;
}

void axial_grid(int level, int& n, data::Array<double, 2>& vecdir) {
  if (!allocate_table(vecdir, level, 10)) return;
  n = level;
  const double m = static_cast<double>(level);
  double sum = 0.0;
  for (int i = 1; i <= level; ++i) {
    const double theta = (data::kPi / 2.0) * static_cast<double>(i) / m;
    const double s = std::sin(theta);
    set_row(vecdir, i, s, std::cos(theta), 0.0, 1.0);
    vecdir(i, 10) = s * 0.5 * data::kPi / m;
    sum += vecdir(i, 10);
  }
  // The right-endpoint sum of sin(theta) only approximates 1 (pi/2 at level 1),
  // so the weights are normalised like those of every other set.
  for (int i = 1; i <= level; ++i) vecdir(i, 10) /= sum;
}

void zcw_grid(int level, int cover, int& n, data::Array<double, 2>& vecdir) {
  std::int64_t gen = 0, size = 0;
  if (!zcw_sequence(level, gen, size)) {
    fail(kBadScheme);
    return;
  }
  double c1 = 1.0, c2 = 2.0, c3 = 1.0;  // sphere
  if (cover == 2) {
    c1 = -1.0; c2 = 1.0; c3 = 1.0;        // hemisphere
  } else if (cover == 3) {
    c1 = -1.0; c2 = 1.0; c3 = 4.0;        // octant
  }
  if (!allocate_table(vecdir, size, 10)) return;
  n = static_cast<int>(size);
  const double dn = static_cast<double>(size);
  const double w = 1.0 / dn;
  for (std::int64_t j = 0; j < size; ++j) {
    const double fj = std::fmod(static_cast<double>(j) / dn, 1.0);
    // The product g(M) j is formed in 64 bits (it overflows 32 bits from level 17).
    const double fp = std::fmod(static_cast<double>(gen * j) / dn, 1.0);
    const double theta = std::acos(c1 * (c2 * fj - 1.0));
    const double phi = (2.0 * data::kPi / c3) * fp;
    set_row(vecdir, j + 1, std::sin(theta), std::cos(theta), std::sin(phi), std::cos(phi));
    vecdir(j + 1, 10) = w;
  }
}

// Appends to the n rows of vecdir their opposites, rows n + 1 .. 2n, and halves
// every weight.  The opposite of the direction (theta, phi) is (pi - theta,
// phi + pi): its theta vector is that of the direction and its phi vector the
// negative.
void add_opposites(int& n, data::Array<double, 2>& vecdir) {
  data::Array<double, 2> both;
  if (!allocate_table(both, 2 * static_cast<std::int64_t>(n), 10)) return;
  for (std::int64_t r = 1; r <= n; ++r) {
    const std::int64_t o = r + n;
    for (int c = 1; c <= 3; ++c) {
      both(r, c) = vecdir(r, c);
      both(o, c) = -vecdir(r, c);
    }
    for (int c = 4; c <= 6; ++c) both(r, c) = both(o, c) = vecdir(r, c);
    for (int c = 7; c <= 9; ++c) {
      both(r, c) = vecdir(r, c);
      both(o, c) = -vecdir(r, c);
    }
    both(r, 10) = both(o, 10) = 0.5 * vecdir(r, 10);
  }
  vecdir = std::move(both);
  n *= 2;
}

}  // namespace

void zcw(int level, int cover, const double field_vec[3], int& n, data::Array<double, 2>& vecdir) {
  if (data::aborted()) return;
  if (level == -1) {
    if (!allocate_table(vecdir, 3, 10)) return;
    n = 3;
    for (int r = 1; r <= 3; ++r) {
      vecdir(r, r) = 1.0;
      vecdir(r, 10) = 1.0 / 3.0;
    }
    return;
  }
  if (level == -2) {
    if (!allocate_table(vecdir, 1, 10)) return;
    n = 1;
    vecdir(1, 10) = 1.0;
    if (cover >= 1 && cover <= 3) {
      vecdir(1, cover) = 1.0;
      return;
    }
    if (cover == 0) {
      const double len = data::radial(field_vec);
      // A zero or non-finite vector names no direction.
      if (len > 0.0 && std::isfinite(len)) {
        for (int c = 0; c < 3; ++c) vecdir(1, c + 1) = field_vec[c] / len;
        return;
      }
    }
    fail(kBadDirection);
    return;
  }
  if (level < -2) {
    fail(kBadScheme);
    return;
  }
  if (cover < 1 || cover > 4) {
    fail(kBadRange);
    return;
  }
  if (cover == 4) {
    axial_grid(level, n, vecdir);
    return;
  }
  zcw_grid(level, cover, n, vecdir);
}

void orientations(int level, int cover, const double field_vec[3], int& n,
                  data::Array<double, 2>& vecdir) {
  zcw(level, cover, field_vec, n, vecdir);
  if (data::aborted() || level == -2 || data::static_field_magnitude == 0.0) return;
  add_opposites(n, vecdir);
}

void angle_grid(int ngrid, int& n, data::Array<double, 2>& vecdir) {
  if (data::aborted()) return;
  if (ngrid < 3) {
    fail(kBadDensity);
    return;
  }
  const std::int64_t rows = static_cast<std::int64_t>(ngrid) * (ngrid + 1);
  if (rows > std::numeric_limits<std::int32_t>::max()) {
    fail(kBadScheme);
    return;
  }
  if (!allocate_table(vecdir, rows, 9)) return;
  n = static_cast<int>(rows);
  const double dg = static_cast<double>(ngrid);
  for (int i = 0; i <= ngrid; ++i) {
    const double theta = data::kPi * static_cast<double>(i) / dg;
    for (int j = 1; j <= ngrid; ++j) {
      const double phi = 2.0 * data::kPi * static_cast<double>(j) / dg;
      set_row(vecdir, static_cast<std::int64_t>(i) * ngrid + j, std::sin(theta), std::cos(theta),
              std::sin(phi), std::cos(phi));
    }
  }
}

}  // namespace powder
