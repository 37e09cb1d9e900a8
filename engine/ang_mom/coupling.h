// Vector-coupling coefficients.
//
// Every angular momentum and projection is passed doubled (2j, 2m), so that
// half-integers stay exact; results are plain doubles.  Phases follow Condon and
// Shortley.  All functions are re-entrant.
#pragma once

namespace ang_mom {

// Clebsch-Gordan coefficient <j1 m1; j2 m2 | J M>.  0 when a projection does not
// match its momentum's parity or range, when the triangle rule fails, when
// m1 + m2 != M, and while the abort flag is set.
double cg(int j1, int m1, int j2, int m2, int J, int M);

// Triangle coefficient Delta(abc) = sqrt[(a+b-c)!(a-b+c)!(-a+b+c)!/(a+b+c+1)!].
// No triangle or parity test: the caller passes a valid triad.
double angdelta(int a, int b, int c);

// Wigner 6j symbol {j1 j2 j3; j4 j5 j6}; 0 when a triad is not valid.
double sixj(int j1, int j2, int j3, int j4, int j5, int j6);

// 9j symbol {a b c; d e f; g h i} for the third columns (c, f, i) = (1,1,0),
// (1,0,1), (0,1,1) and (0,0,0) (undoubled), which the total-spin solver needs;
// any other third column ends the job with a message.
double ninej(int a, int b, int c, int d, int e, int f, int g, int h, int i);

// <L mL; S mS | J M> for the ground multiplets of the trivalent lanthanides,
// (2L, 2S, 2J) = (6,1,5), (6,1,7), (10,2,8), (10,2,12), (12,3,9), (12,3,15),
// (12,4,8), (12,4,16), (10,5,5), (10,5,15), (6,6,12); 0 for anything else.
double quick_cg(int twol, int twoml, int twos, int twoms, int twoj, int twom);

}  // namespace ang_mom
