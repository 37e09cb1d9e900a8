// Continuous wavelet transform of a sampled spectrum (Torrence and Compo, 1998),
// computed by FFT, with the Morlet, Paul and derivative-of-Gaussian mothers, and
// the wavelet-domain comparison of EPR spectra built on it.
//
// A series of n points is padded with zeros to 1024, 2048 or 4096 points; its
// deviation from the mean is transformed forward once and, per scale
// s_j = s0 2^((j-1) dj), multiplied by the daughter wavelet in Fourier space and
// transformed back.  The FFTs are FFTW's unnormalised complex transforms in double
// precision, planned once per padded length and kept until the end of the job.
#pragma once

#include <complex>

namespace wavelet_sub {

using cplx = std::complex<double>;

// Scale resolution: four scales per octave.
inline constexpr double kDj = 0.25;
// Mother codes.
inline constexpr int kMorlet = 0;
inline constexpr int kPaul = 1;
inline constexpr int kDog = 2;
// Longest series accepted (exclusive).
inline constexpr int kMaxPoints = 4096;

// The padded length of a series of n points: 1024, 2048 or 4096; 0 for n >= 4096.
int padded_length(int n);
// The sampling step of field points x(1..n): (x_n - x_1) / n.
double sampling_step(const double* x, int n);
// The smallest scale of a mother: the step for Morlet, twice it for Paul, a
// quarter of it for the derivatives of Gaussians.
double smallest_scale(int mother, double dt);
// The number of scales round(4 log2(n dt / s0) + 1), halves away from zero.
int scale_count(int n, double dt, double s0);
// The largest number of scales any mother needs for n points: round(4 log2(4 n) + 1).
int max_scale_count(int n);

// Frees the FFT plans and the daughter wavelets kept between transforms (the
// engine does at the end of every job); the next transform makes them again.
void release_transforms();

// The transform of y(1..n): w (n x jtot, column-major, leading dimension n) and the
// scales (jtot values).  npad is padded_length(n).
void wavelet(int n, const double* y, double dt, int mother, double param, double s0, double dj,
             int jtot, int npad, cplx* w, double* scales);

// The series rebuilt from its transform and the RMS of its difference from y.
double recon(int n, const double* y, double dt, int mother, double param, double dj, int jtot,
             const cplx* w, const double* scales);

// Mean modulus of the difference of two n x jtot arrays.
double calc_wave_error(const cplx* a, const cplx* b, int n, int jtot);

// Chooses for the measured spectrum y at the field points x (n of each) the mother
// that rebuilds it best and stores its transform: params = (mother code, its
// parameter, the reconstruction error); w receives n x max_scale_count(n) values,
// the columns the chosen mother does not use zero.  False, after the report and
// the kill step, for 4096 points or more or fewer than two distinct field points.
bool wave_trans_opt(const double* x, const double* y, int n, double params[3], cplx* w);

// The wavelet-domain distance of the calculated spectrum y from the stored
// transform w of its measured twin, with the stored choice params.  False after
// the report and the kill step, as for wave_trans_opt.
bool wavelet_error_sub(const double* y, const double* x, int n, const cplx* w,
                       const double params[3], double& err);

}  // namespace wavelet_sub
