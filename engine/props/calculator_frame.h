// The frame shared by the thermodynamic calculators.
//
// An exact calculator assembles the field-free Hamiltonian H0 and the Hamiltonian
// core's unit Zeeman parts once per call, so that the Hamiltonian at any field f
// is H0 + fx Zx + fy Zy + fz Zz (a copy of H0 plus the few Zeeman elements per
// field point), and takes eigenvalues only.  One parallel region covers the
// field points and their orientations: the (field point, orientation) pairs are
// handed out one at a time as threads free up, so no thread idles while another
// has a queue, and a few orientations along many fields use the whole team.
// Each pair writes its weighted contributions into its own slot, and the slots
// of a field point are added afterwards in orientation order, so the results do
// not depend on the number of threads or the order of the hand-out.
//
// Energies are shifted by the lowest level of the points that are differenced
// together, so every Boltzmann factor is at most 1 and the partition sums neither
// overflow nor vanish.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/array.h"
#include "data/constants.h"
#include "data/model_params.h"
#include "data/run_log.h"
#include "data/state.h"
#include "data/teams.h"

namespace props {

using data::kAvogadro;
using data::kBoltzmann;
using data::kBoltzmannSq;
using data::kGasConstant;
using data::kGasConstantTenth;
using data::kHcErg;

// Finite-difference step exponents (the doubles nearest 1/6, 2/9, 1/3, 1/2).
inline constexpr double kStepSixth = 0.16666666666666666;
inline constexpr double kStepTwoNinths = 0.2222222222222222;
inline constexpr double kStepThird = 0.3333333333333333;
inline constexpr double kStepHalf = 0.5;

using data::ModelParams;

namespace frame {

class LevelTable;

// The team rule of every region (data/teams.h).
using data::allowed_threads;
using data::kMinWorkPerThread;
using data::min_work_per_thread;
using data::set_min_work_per_thread;
using data::team_for_work;
using data::team_size;
// The step h of a finite difference about x: s = eps^p max(1, x) + x is stored
// through data::donothing and h = s - x, so x + h reproduces s exactly.
double field_step(double x, double exponent);

// The smallest value, NaNs passed over (NaN when every value is NaN).
double min_ignoring_nan(const double* v, long long n);

// ln of the sum over the levels (shifted to be >= 0) of exp(-E/kT), summed from 0
// in the order given; finite for any kT > 0, also when every level lies
// thousands of kT above 0.
double log_partition(const double* levels, long long n, double kt);

// ln Z(col) - ln Z(ref) for the levels of columns cols[0..count-1] against the
// levels ref (each n levels, shifted to be >= 0), at kT, into out[0..count-1].
// Two partition sums over a small field step agree to many digits at high
// temperature (ln Z is ln n plus a tiny field term), so their difference taken
// from two logarithms keeps only the last few.  The ratio is formed instead:
// with the levels paired by index and p_l the Boltzmann populations of ref,
//   Z(col) / Z(ref) - 1 = sum_l p_l expm1(-(E_col,l - E_ref,l) / kT),
// exact for any pairing (ascending levels keep every exponent small), and the
// result is log1p of it.  Where the ratio is far from 1 (a column lying
// thousands of kT above the other near 0 K) the logarithms' difference is
// accurate and is taken.  count is at most kMaxChanges.
inline constexpr int kMaxChanges = 3;
void log_partition_changes(const double* ref, const double* const* cols, int count, long long n,
                           double kt, double* out);

// The lowest temperature computed: far below any experiment, and high enough
// that k_B T and its square stay ordinary doubles in every Boltzmann sum.
inline constexpr double kLowestTemperature = 1e-100;

// Reports and ends the job when one of temps(1..n) is not a finite number of at
// least kLowestTemperature.
bool temperatures_valid(const data::RArr<1>& temps, int n);

// The start of every calculator call after the abort test: zeroes the result
// table and checks its temperatures.  False after a report.
bool start_call(data::RArr<2>& result, const data::RArr<1>& temps, int nt);

// The start of a total-spin twin: its level table of `points` columns of
// sum (2S + 1) levels over the states, then start_call.  False after a report.
bool start_twin(LevelTable& levels, const data::IArr<1>& spins, int points,
                data::RArr<2>& result, const data::RArr<1>& temps, int nt);

// Reports a failed allocation of working storage and ends the job; returns false.
bool no_memory(long long dim);

// True when the plot streams may be sent: the job runs and no uncertainties are
// being estimated.
bool may_send();

// Sends a table column by column under `key` (7 characters), each value as one
// call with the count `rows`: the abscissa first, then curve 1..curves, then the
// signal (4 characters).
void send_table(const char* key, const char* signal, int rows, const data::RArr<1>& abscissa,
                int curves, const std::function<double(int curve, int row)>& value);

// True in "fit" and "sur" mode, where calculated curves may be scaled to the
// experiment.
bool fitting_mode();
// Element (i, j) of an experimental table, NaN where the table does not reach.
double value_or_nan(const data::RArr<2>& a, int i, int j);
// Scales calc(1..n) by exp(r) / calc(r) at the last point r where both values are
// finite and non-zero, so a missing last measurement does not spoil the curve;
// leaves the curve unscaled when no point qualifies.
void autoscale(int n, const std::function<double&(int)>& calc,
               const std::function<double(int)>& exp);

// Eigenvalue tables: one column of d levels per field point of a difference.
class LevelTable {
 public:
  bool allocate(long long dim, int points);
  double* column(int point) { return &t_(1, point); }
  const double* column(int point) const { return &t_(1, point); }
  long long dim() const { return dim_; }
  // Subtracts the lowest level of columns 1..points (NaNs passed over) from all.
  void shift(int points);
  // After shift: true when the Zeeman energy of one Bohr magneton over the field
  // step h stands well clear (a factor kStepMargin) of the rounding level of the
  // levels' range, eps max |E|.  Otherwise a difference of these levels over the
  // step would be rounding noise: reports it, ends the job and returns false.
  bool resolves(double h) const;
  // ln Z(c) - ln Z(ref) at kT for every column c of cols, in order, into out
  // (log_partition_changes).
  void log_z_changes(int ref, std::initializer_list<int> cols, double kt, double* out) const;

 private:
  data::RArr<2> t_;
  long long dim_ = 0;
  double range_ = 0.0;  // max |E| before the shift
};

// How far the Zeeman energy of a field step must exceed the rounding level of
// the energies: the differences keep three significant digits.
inline constexpr double kStepMargin = 1e3;

// Level sources.  An exact calculator and its total-spin twin share one
// finite-difference loop per field point, written once as a template over a
// level source: source(b, column) fills column `column` of the loop's level
// table with the levels at the field magnitude b (the static field added) and
// returns false when the job is aborted.  The exact calculator's source is
// PowderRun::source (one orientation), the twin's is TwinLevels.

// The levels of the sorted total-spin states at the scalar field b plus the
// static field's magnitude: E = (2M / 2) g beta (b + B_static) + E_k for every
// state k and 2M = -2S .. 2S.
class TwinLevels {
 public:
  TwinLevels(const data::IArr<1>& spins, const data::RArr<1>& energies,
             const data::RArr<1>& gfactors, LevelTable& table)
      : spins_(spins), energies_(energies), gfactors_(gfactors), table_(table) {}
  bool operator()(double b, int column) const;
  // The total (scalar) field at the applied field b.
  static double total_field(double b) { return b + data::static_field_magnitude; }

 private:
  const data::IArr<1>& spins_;
  const data::RArr<1>& energies_;
  const data::RArr<1>& gfactors_;
  LevelTable& table_;
};

// The Hamiltonians of one calculator call.
class ZeemanSweep {
 public:
  // Per-thread storage: the matrix of the kind (the other kind a 1 x 1
  // placeholder) and the eigensolver's work arrays.
  struct Work {
    data::RArr<2> hr;
    data::CArr<2> hc;
    ang_mom::Workspace ws;
  };

  // Assembles H0 and the unit Zeeman parts of the kind ('R': only z acts).
  // False after a report (abort flag set).
  bool prepare(char kind, const ModelParams& p);
  bool make_work(Work& w) const;
  // Ascending eigenvalues (J) of H0 + Zeeman(field) into out(0..d-1); false when
  // the job is aborted (before or by a failed diagonalisation).
  bool eigenvalues(const double field[3], Work& w, double* out) const;
  // H0 + Zeeman(field) into the thread's matrix of the kind (upper triangle).
  void hamiltonian(const double field[3], Work& w) const;
  // The same into h, of the complex kind (a sweep prepared with 'I').
  void hamiltonian(const double field[3], data::CArr<2>& h) const { zeeman_.hamiltonian(field, h0c_, h); }
  // The Zeeman term alone at `field` (complex kind), upper triangle.
  void zeeman(const double field[3], data::CArr<2>& h) const { zeeman_.zeeman(field, h); }
  long long dim() const { return dim_; }
  char kind() const { return kind_; }

 private:
  char kind_ = 'I';
  long long dim_ = 0;
  data::RArr<2> h0r_;  // H0 of kind 'R'
  data::CArr<2> h0c_;  // H0 of kind 'I'
  ang_mom::ZeemanSplit zeeman_;
};

// The matrix kind of an orientation table: real symmetric only for an isotropic
// model, one orientation along z and a static field that is zero or along z.
char matrix_kind(int n_or, const data::RArr<2>& vecdir);

// Storage of each thread of a team, made by the thread itself when it takes its
// first item: the team allocates and first touches its storage side by side
// (for a large model, matrices of tens of MB a thread, which one thread would
// fill for all while the others wait), and a thread that gets no item makes
// none.  Each thread touches only its own entry.
template <class T>
class PerThread {
 public:
  void resize(int team) {
    items_.resize(static_cast<std::size_t>(team));
    state_.assign(static_cast<std::size_t>(team), kNotMade);
  }
  // The storage of thread id, made by make(T&) on its first use; nullptr when
  // make failed (it reports the failure).
  template <class Make>
  T* get(int id, Make make) {
    unsigned char& s = state_[static_cast<std::size_t>(id)];
    T& t = items_[static_cast<std::size_t>(id)];
    if (s == kNotMade) s = make(t) ? kMade : kFailed;
    return s == kMade ? &t : nullptr;
  }

 private:
  static constexpr unsigned char kNotMade = 0, kMade = 1, kFailed = 2;
  std::vector<T> items_;
  std::vector<unsigned char> state_;
};

// The most contributions a sweep holds at once (32 MB): the field points of a
// call go through in groups that fit.
inline constexpr long long kMaxContributions = 1LL << 22;

// One orientation-averaged calculator call: the orientation table, the
// Hamiltonians, the team, per-thread storage and the per-orientation
// contributions.
class PowderRun {
 public:
  struct Thread {
    ZeemanSweep::Work work;
    LevelTable levels;
    data::RArr<1> scratch;  // one value per contribution
  };

  // Builds everything for `points` eigenvalue columns per orientation, `values`
  // contributions (one per temperature) per orientation and `field_points`
  // field points, of the property block `block` ("****Sus").  False after a
  // report.
  bool prepare(const ModelParams& p, const char* block, int level, int cover,
               const double field_vec[3], int points, int values, int field_points);

  int orientations() const { return n_or_; }
  double weight(long long i) const { return vecdir_(i, 10); }

  // The total field at magnitude b along orientation i: the applied field plus
  // the static field.
  void field_at(long long i, double b, double f[3]) const;
  bool field_is_zero(long long i, double b) const;
  // Eigenvalues at field magnitude b along orientation i, plus the static field,
  // into column `point` of the thread's table.  False when aborted.
  bool levels_at(Thread& t, long long i, double b, int point) const;
  // The level source of orientation i on the thread's table.
  auto source(Thread& t, long long i) const {
    return [this, &t, i](double b, int point) { return levels_at(t, i, b, point); };
  }

  // The sweep: body(thread, j, i, contributions of (j, i)) for every field point
  // j = 1..field_points and orientation i, handed out as threads free up
  // (pairs are skipped once the job is aborted); then store(j, v, total) for
  // every field point j and contribution v, in that order, with the sum over
  // the orientations in orientation order.  The field points go through in
  // groups whose contributions fit the table of prepare; the progress counts
  // the orientations.  False when the job is aborted (nothing of the group
  // then stored).
  template <class Body, class Store>
  bool sweep(Body body, Store store) {
    data::PartProgress progress(n_or_);
    for (int first = 1; first <= field_points_; first += group_) {
      const int count = std::min(group_, field_points_ - first + 1);
      std::fill(contrib_.begin(), contrib_.end(), 0.0);
      const long long n_or = n_or_;
      data::hand_out(team_, count * n_or, [&](int id, long long k) {
        const int g = static_cast<int>((k - 1) / n_or) + 1;
        const long long i = (k - 1) % n_or + 1;
        Thread* t = data::aborted() ? nullptr : threads_.get(id, make_thread_);
        if (t != nullptr && !data::aborted()) body(*t, first + g - 1, i, &contrib_(1, i, g));
        progress.part_done();
      });
      progress.steps_done(count);
      if (data::aborted()) return false;
      for (int g = 1; g <= count; ++g)
        for (int v = 1; v <= values_; ++v) store(first + g - 1, v, total(g, v));
    }
    return true;
  }

 private:
  // Sum of contribution `value` of field point g of the group over the
  // orientations, in orientation order.
  double total(int g, int value) const;

  ZeemanSweep sweep_;
  data::RArr<2> vecdir_;
  data::RArr<3> contrib_;  // (values, orientations, field points of a group)
  PerThread<Thread> threads_;
  std::function<bool(Thread&)> make_thread_;
  int n_or_ = 0;
  int team_ = 1;
  int values_ = 0;
  int field_points_ = 0;
  int group_ = 1;
};

}  // namespace frame
}  // namespace props
