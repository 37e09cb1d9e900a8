// The physical and mathematical constants of the engine, in one place: the
// CODATA 2010 values as the engine stores them, pi, and the products of them the
// calculators use ready-made.  Each product is the stored double (not recomputed
// from its factors), so that every result keeps its last bit.
#pragma once

namespace data {

// ------------------------------------------------------------ CODATA 2010
inline constexpr double kBoltzmann = 1.3806488e-23;      // k_B, J/K
inline constexpr double kAvogadro = 6.02214129e23;       // N_A, 1/mol
inline constexpr double kPlanck = 6.62606957e-34;        // h, J s
inline constexpr double kLightSpeed = 2.99792458e10;     // c, cm/s
inline constexpr double kBohrMagneton = 9.27400968e-24;  // mu_B, J/T

// ------------------------------------------------------------ mathematics
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoOverPi = 0.6366197723675814;   // 2 / pi
inline constexpr double kGaussNorm = 0.9394372786996513;   // sqrt(4 ln 2 / pi)
inline constexpr double kGaussExp = 0.36067376022224085;   // 1 / (4 ln 2)

// ------------------------------------------------------------ products
inline constexpr double kBoltzmannSq = 1.90619110894144e-46;       // k_B k_B
inline constexpr double kGasConstant = 8.314462145468951;          // R = N_A k_B
inline constexpr double kGasConstantTenth = 0.8314462145468952;    // R / 10
inline constexpr double kHcErg = 1.986445683269303e-16;            // h c, erg cm
inline constexpr double kAvogadroThousand = 6.0221412899999995e26; // 1000 N_A (per kg)
inline constexpr double kJoulePerGHz = 1.0e9 * kPlanck;            // h times 1 GHz

}  // namespace data
