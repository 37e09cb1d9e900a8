// Monomer impurities: the thermodynamics of an isolated spin S with g = 2 in the
// nominal field (levels 2 m beta B, m = -S .. S), mixed into a calculated table.
//
// The averages are taken with every exponent shifted by the largest one, so they
// stay finite at any field and temperature; where the textbook closed forms are
// finite they give the same values.
#pragma once

namespace props::free_spin {

// <2m> over the weights exp(2 m y): the magnetisation in Bohr magnetons at
// y = beta B / (k_B T).
double mean_2m(int twos, double y);
// The variance <m^2> - <m>^2 over the same weights.
double variance_m(int twos, double y);

// Molar susceptibility (cm3/mol) of the impurity: M/B form and dM/dB form.
double sus_ratio(int twos, double b, double t);
double sus_differential(int twos, double b, double t);
// C/R of the impurity (Schottky heat capacity of the Zeeman levels).
double heat(int twos, double b, double t);

// The doubled impurity spin to mix in: 0 when nothing is mixed (no impurity spin,
// a zero fraction or no field points, or a negative spin), otherwise data::imps.
// An impurity spin above 7/2 is reported, ends the job and gives 0.
int impurity_spin(double impquant, int numb);

}  // namespace props::free_spin
