// The model Hamiltonian over the product basis.
//
// Public signatures (the model travels as one parameter set, data::ModelParams of
// data/model_params.h, with its shapes and units documented there):
//
//   void ang_mom::matrix_elements(
//       char type,                              // 'R' real symmetric, 'I' complex Hermitian
//       char uplo,                              // 'U' upper triangle, anything else: whole matrix
//       data::Array<double, 2>& h_r,            // (totaldim, totaldim) for 'R'; any size otherwise
//       data::Array<std::complex<double>, 2>& h_c,  // (totaldim, totaldim) for 'I'; any size otherwise
//       const double field[3],                  // tesla, (x, y, z)
//       const data::ModelParams& p,             // the terms switched on read their arrays only
//       int do_soc, int do_inter, int do_zeeman, int do_cf, int do_dkappa);
//
//   class ang_mom::ZeemanSplit: build(type, uplo, p) once per calculator call, then
//   hamiltonian(field, h0, h) gives H(B) = H0 + Bx Zx + By Zy + Bz Zz and
//   zeeman(field, h) the Zeeman term alone.
//
// Element convention, binding for every consumer: row r, column c holds the
// element computed with ket = basis state r and bra = basis state c, that is
// <c|H|r>.  Real elements are symmetric either way; a complex matrix holds the
// complex conjugate of the textbook matrix <r|H|c> (same eigenvalues, conjugated
// eigenvectors).  Nobody transposes it "back".
//
// The terms, all in joules (cm-1 parameters times data::energyconvert, Zeeman
// terms times data::beta):
//   spin-orbit   sum_k lambda_k kappa^k (L.S)^k on every site with spin and orbit
//   inter-site   -2 sum_pairs sum_pq exmat(p,q,a,b) V_a^p V_b^q, V = S (the spin
//                projected into the J multiplet for a J-form lanthanide), or
//                S + kappa L under data::jj_not_ss; 'R' keeps J = exmat(1,1,a,b)
//   Zeeman       sum_pq gmat(p,q) S^p B_q + orbred (B.L); 'R' keeps B_z only
//   crystal      sum B_k^q O_k^q on S/J (metaltype 2) or kappa^k on L (metaltype 1);
//                'I' only
//   d/dkappa     derivative of spin-orbit, orbital Zeeman and crystal field on L
// kappa is orbred, or 1 under data::ored_only_zeeman except in the Zeeman term.
// orbred is read whatever the terms; gmat only for the Zeeman term, so a set that
// holds only orbred and gmat serves for the Zeeman term alone.
//
// Both matrices are zeroed over their whole extent; only the one of the given
// kind is filled.  A NaN element sends "Element <row> <col> is NaN" and ends the
// job; the abort flag is tested on entry and after each term.  Re-entrant: the
// property calculators call it from OpenMP workers on private matrices.
//
// Cost: each term is added through its non-zero structure (a basis index is a
// mixed-radix number of the column projections, so each operator maps a ket to
// known bras), which is O(d x non-zeros per row) rather than a test of all d^2
// pairs; the zeroing of the d x d output dominates.
#pragma once

#include <complex>
#include <vector>

#include "ang_mom/local_operator.h"
#include "data/array.h"
#include "data/model_params.h"

namespace ang_mom {

void matrix_elements(char type, char uplo, data::Array<double, 2>& h_r,
                     data::Array<std::complex<double>, 2>& h_c, const double field[3],
                     const data::ModelParams& p, int do_soc, int do_inter, int do_zeeman,
                     int do_cf, int do_dkappa);

// The Zeeman term as three unit parts Z_q (the Zeeman matrix at a field of 1 T
// along axis q), built once, so that a calculator's field point costs one copy of
// the zero-field matrix plus the few non-zero Zeeman elements:
//   hamiltonian(B, h0, h):  h = h0 + Bx Zx + By Zy + Bz Zz
//   zeeman(B, h):           h = Bx Zx + By Zy + Bz Zz (zeroed first)
// equal, to rounding, to adding matrix_elements(type, uplo, ..., B, ..., 0,0,1,0,0)
// to h0.  Type 'R' keeps Zz only, as the real Zeeman term uses B_z only.  The
// object copies what it needs; its const methods are re-entrant.  A parameter or
// field that is not finite takes matrix_elements itself, so a NaN is reported as
// it would be there.
class ZeemanSplit {
 public:
  void build(char type, char uplo, const data::ModelParams& p);
  void hamiltonian(const double field[3], const data::Array<double, 2>& h0,
                   data::Array<double, 2>& h) const;
  void hamiltonian(const double field[3], const data::Array<std::complex<double>, 2>& h0,
                   data::Array<std::complex<double>, 2>& h) const;
  void zeeman(const double field[3], data::Array<double, 2>& h) const;
  void zeeman(const double field[3], data::Array<std::complex<double>, 2>& h) const;

 private:
  template <class T>
  void add(const double field[3], data::Array<T, 2>& h) const;
  template <class T>
  bool literal_path(const double field[3], data::Array<T, 2>& h) const;
  char type_ = 'I';
  bool upper_ = true;
  bool nonfinite_ = false;
  std::vector<detail::LocalOp> ops_;
  data::ModelParams zeeman_params_;  // orbred and gmat of the model, nothing else
};

}  // namespace ang_mom
