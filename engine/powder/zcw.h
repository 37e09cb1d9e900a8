// Orientation sets for powder averages and oriented measurements.
//
// An orientation table holds one row per field direction u (columns 1-3), the unit
// vector along increasing theta (4-6), the vector along increasing phi of length
// sin(theta) (7-9) and the weight of the direction in the average (10).  The
// weights of every set sum to 1.
#pragma once

#include "data/array.h"

namespace powder {

// Builds the orientation table of an observable's settings.
//   level >= 0: a grid of that level; cover 1 sphere, 2 hemisphere, 3 octant
//               (Zaremba-Conroy-Wolfsberg sets of 21, 34, 55, 89, ... directions)
//               or 4 axial (level directions from the equator to the pole, phi = 0);
//   level -1:   the x, y and z axes with weight 1/3 each (cover ignored);
//   level -2:   one direction: cover 1, 2, 3 the x, y or z axis, 0 field_vec.
// Bad settings are reported and end the job (abort flag set); the caller frees
// vecdir whether or not it was allocated.  Returns at once, touching nothing,
// when the abort flag is already set.
void zcw(int level, int cover, const double field_vec[3], int& n, data::Array<double, 2>& vecdir);

// The orientation set of a calculator that averages over directions: zcw, and,
// when a static field is set, every direction n of an average (a grid or the
// three axes) followed in the table by its opposite -n, each at half the weight
// of n.  In a static field B0 the directions n and -n give different total
// fields B n + B0, so a set that holds only one of each pair (the hemisphere,
// the axial angles, the three axes) would depend on the sign of B0.  A single
// named direction stays as written, and without a static field the set is that
// of zcw.
void orientations(int level, int cover, const double field_vec[3], int& n,
                  data::Array<double, 2>& vecdir);

// A regular polar grid of ngrid + 1 polar angles (both poles) times ngrid
// azimuths (2 pi included, 0 excluded): n = ngrid * (ngrid + 1) rows of the nine
// direction columns above, no weights.
void angle_grid(int ngrid, int& n, data::Array<double, 2>& vecdir);

}  // namespace powder
