// EPR spectra: the exact simulation, which diagonalises the full Hamiltonian at
// every field point and orientation, and the subspace simulation, which works in
// the span of the lowest zero-field states.
//
// Both run one parallel region over the whole field sweep, on a team sized by
// its work (a small spin system along one direction runs on one thread), the
// field points handed out in chunks of about a tenth of a thread's share; a
// field point is computed by one thread from start to end and its absorption
// summed in a fixed order, so the spectra do not depend on the number of
// threads.  In a
// simulation with the level diagram on, the levels of every direction and field
// point are kept, and per frequency and direction the strongest transition of
// the first temperature: the largest intensity, of equal ones the latest in the
// order (field point, lower level, upper level).  Each thread keeps its own
// records and they are merged by the same rule, so the result is that of one
// thread whatever the schedule.
//
// Per field point and orientation the exact simulation takes one diagonalisation
// with vectors and transforms the operators of the line model to the eigenbasis
// with matrix products: the two transition operators (one in parallel mode) in
// full, the mosaic and strain operators by their diagonals only.  The subspace
// simulation projects the Zeeman parts and the strain operators on the subspace
// once per call, so that a field point costs products of the subspace dimension.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "data/memory.h"
#include "data/run_log.h"
#include "data/state.h"
#include "powder/zcw.h"
#include "props/calculator_frame.h"
#include "props/epr_lines.h"
#include "props/epr_strains.h"
#include "props/props.h"
#include "zan.h"

namespace props {
namespace {

using cplx = std::complex<double>;
using data::EprInputs;

// The strongest transition of one frequency and direction.
struct Record {
  double intensity = 0.0;
  int point = 0, lower = 0, upper = 0;
  // True when the candidate takes the record's place: a larger intensity, or an
  // equal one later in the order (field point, lower, upper).  NaN never does.
  bool taken_by(double i, int b, int lo, int up) const {
    if (i > intensity) return true;
    if (!(i == intensity)) return false;
    if (b != point) return b > point;
    if (lo != lower) return lo > lower;
    return up > upper;
  }
  void take(double i, int b, int lo, int up) {
    intensity = i;
    point = b;
    lower = lo;
    upper = up;
  }
};

bool level_diagram() { return epr_do_zeeman.load() != 0 && data::mode() == "sim"; }

// The work of one orientation of a field point in the units of the team rule
// (frame::team_for_work: d^3 of an eigenvalue-only diagonalisation): with the
// diagonalisation with vectors, the products of the line model and the lines it
// costs about three such diagonalisations of its dimension (measured from 2 to 81
// levels, one to six frequency-temperature pairs).
constexpr double kOrientationWork = 3.0;

// The per-thread state of a region over n levels: the Hamiltonian, levels and
// eigenvectors of the current orientation, the operators of its line model, the
// absorption of the current field point and the transition records.
struct Thread {
  data::CArr<2> h;               // the Hamiltonian, then its eigenvectors
  std::vector<double> levels;
  data::CArr<2> x, y, op;        // transition operators, scratch operator
  ang_mom::Workspace ws;
  std::vector<double> acc;       // (numf, numt) of the current field point
  std::vector<Record> records;   // (numf, N)
  epr::LineModel lines;
  std::vector<double> d_theta, d_phi, d_strain;
  epr::LevelGroups groups;                // degenerate levels of the orientation
  std::vector<cplx> b_theta, b_phi, b_strain;  // operator blocks inside them
};

// What one EPR call shares between its steps and its threads.
class EprRun {
 public:
  explicit EprRun(const EprInputs& e) : e_(e) {}

  // Orientations, level-diagram stores (levels per direction), team, absorption
  // store, broadening tests.  Sends the directions of the level diagram.  False
  // when the job is aborted.
  bool prepare(int levels) {
    nb_ = std::max(data::epr_numb, 0);
    numf_ = std::max(data::epr_numf, 0);
    numt_ = std::max(data::epr_numt, 0);
    levels_ = levels;
    powder::orientations(data::epr_intlevel, data::epr_intcover, data::epr_field_vec, n_or_,
                         vecdir_);
    if (data::aborted()) return false;
    // Single directions and the three axes come without angular columns: the
    // mosaic spread takes its angles from the direction itself.
    if (data::epr_intlevel < 0) {
      for (int o = 1; o <= n_or_; ++o) {
        const double n[3] = {vecdir_(o, 1), vecdir_(o, 2), vecdir_(o, 3)};
        double tt[3], tp[3];
        epr::angular_vectors(n, tt, tp);
        for (int c = 0; c < 3; ++c) {
          vecdir_(o, 4 + c) = tt[c];
          vecdir_(o, 7 + c) = tp[c];
        }
      }
    }
    diagram_ = level_diagram();
    if (diagram_) {
      send_plot_data("eprCalD", n_or_, 0.0);
      if (!data::got_memory(zeeman_data_.allocate(n_or_, nb_, levels_), "the EPR level diagram"))
        return false;
      records_.assign(static_cast<std::size_t>(numf_) * static_cast<std::size_t>(n_or_), Record{});
      for (int d = 1; d <= n_or_; ++d)
        for (int c = 1; c <= 3; ++c) send_plot_data("epr_dir", n_or_, vecdir_(d, c));
    }
    const double d = static_cast<double>(levels_);
    team_ = data::region_team(nb_, kOrientationWork * d * d * d * n_or_);
    if (!data::got_memory(abs_spec_.allocate(nb_, numf_, numt_), "the EPR spectra")) return false;

    for (int f = 1; f <= numf_; ++f) mosaic_on_ = mosaic_on_ || e_.mosaic(f) != 0.0;
    num_strains_ = epr::count_strains(e_);
    chunk_ = nb_ >= 1 ? static_cast<int>(std::ceil(nb_ / (10.0 * team_))) : 1;

    settings_.numf = numf_;
    settings_.numt = numt_;
    settings_.mosaic_on = mosaic_on_;
    settings_.parallel = data::epr_parallel_mode == 1;
    for (int f = 1; f <= numf_; ++f) {
      settings_.quantum.push_back(data::epr_freqs(f));
      for (int c = 1; c <= 3; ++c) settings_.width.push_back(e_.linewidth(f, c));
      settings_.eta.push_back(e_.voigt(f));
      settings_.mosaic2.push_back(e_.mosaic(f) * e_.mosaic(f));
    }
    for (int t = 1; t <= numt_; ++t) settings_.kt.push_back(kBoltzmann * data::epr_temps(t));
    return !data::aborted();
  }

  // The strain widths of the operators built (sigma^2 per operator).
  void set_strains(const std::vector<epr::StrainOperator>& ops) {
    settings_.sigma2.clear();
    for (const epr::StrainOperator& op : ops) settings_.sigma2.push_back(op.sigma * op.sigma);
  }

  bool strains_on() const { return num_strains_ >= 1; }
  bool mosaic_on() const { return mosaic_on_; }
  int orientations() const { return n_or_; }
  // Row o of the orientation table: direction, theta vector, phi vector, weight.
  void row(int o, double r[10]) const {
    for (int c = 0; c < 10; ++c) r[c] = vecdir_(o, c + 1);
  }
  double weight(int o) const { return vecdir_(o, 10); }
  const epr::LineSettings& settings() const { return settings_; }

  // Sizes a thread's state for `levels` levels.
  bool prepare_thread(Thread& t, int levels) const {
    const int nt = settings_.parallel ? 1 : levels;
    if (!(t.h.allocate(levels, levels) && t.ws.reserve('I', 'V', levels) &&
          t.x.allocate(levels, levels) && t.y.allocate(nt, nt) && t.op.allocate(levels, levels)))
      return false;
    try {
      t.levels.assign(static_cast<std::size_t>(levels), 0.0);
      t.acc.assign(static_cast<std::size_t>(numf_) * static_cast<std::size_t>(numt_), 0.0);
      if (diagram_) t.records.assign(records_.size(), Record{});
      if (mosaic_on_) {
        t.d_theta.assign(static_cast<std::size_t>(levels), 0.0);
        t.d_phi.assign(static_cast<std::size_t>(levels), 0.0);
      }
      t.d_strain.assign(settings_.sigma2.size() * static_cast<std::size_t>(levels), 0.0);
      if (!t.groups.reserve(levels)) return false;
      if (mosaic_on_) {
        t.b_theta.assign(t.groups.area, cplx(0.0, 0.0));
        t.b_phi.assign(t.groups.area, cplx(0.0, 0.0));
      }
      t.b_strain.assign(settings_.sigma2.size() * t.groups.area, cplx(0.0, 0.0));
    } catch (...) {
      return false;
    }
    return t.lines.reserve(settings_, levels);
  }

  // Adds the lines of one orientation of field point b to the thread's
  // absorption and records.
  void add_lines(Thread& t, int b, int o, epr::Orientation& orient) const {
    orient.d_theta = mosaic_on_ ? t.d_theta.data() : nullptr;
    orient.d_phi = mosaic_on_ ? t.d_phi.data() : nullptr;
    orient.d_strain = settings_.sigma2.empty() ? nullptr : t.d_strain.data();
    orient.groups = &t.groups;
    orient.b_theta = mosaic_on_ ? t.b_theta.data() : nullptr;
    orient.b_phi = mosaic_on_ ? t.b_phi.data() : nullptr;
    orient.b_strain = settings_.sigma2.empty() ? nullptr : t.b_strain.data();
    for (int c = 0; c < 3; ++c) orient.dir[c] = vecdir_(o, c + 1);
    orient.weight = vecdir_(o, 10);
    if (!diagram_) {
      t.lines.add(settings_, orient, t.acc.data(), [](int, int, int, double) {});
      return;
    }
    Record* rec = t.records.data() + static_cast<std::size_t>(numf_) * (o - 1);
    t.lines.add(settings_, orient, t.acc.data(), [rec, b](int f, int i, int j, double v) {
      if (rec[f].taken_by(v, b, i, j)) rec[f].take(v, b, i, j);
    });
  }

  void store_levels(int b, int o, const double* e) {
    if (!diagram_) return;
    for (int k = 1; k <= levels_; ++k) zeeman_data_(o, b, k) = e[k - 1];
  }

  // Runs the region: orientation(thread, b, o) computes one orientation of
  // field point b.
  template <class Orientation>
  void run(Orientation orientation) {
    data::PartProgress progress(1);
    data::parallel(team_, [&] {
      Thread t;
      const bool ready = prepare_thread(t, levels_);
      if (!ready && !data::aborted()) frame::no_memory(levels_);
#pragma omp for schedule(dynamic, chunk_)
      for (int b = 1; b <= nb_; ++b) {
        std::fill(t.acc.begin(), t.acc.end(), 0.0);
        for (int o = 1; o <= n_or_; ++o) {
          if (!ready || data::aborted()) continue;
          orientation(t, b, o);
        }
        if (ready)
          for (int tt = 1; tt <= numt_; ++tt)
            for (int f = 1; f <= numf_; ++f)
              abs_spec_(b, f, tt) = t.acc[static_cast<std::size_t>(f - 1 + numf_ * (tt - 1))];
        progress.part_done();
      }
      if (ready && diagram_) {
#pragma omp critical(epr_records)
        for (std::size_t k = 0; k < records_.size(); ++k) {
          const Record& r = t.records[k];
          if (records_[k].taken_by(r.intensity, r.point, r.lower, r.upper)) records_[k] = r;
        }
      }
    });
    progress.steps_done(nb_);
  }

  // The spectra from the absorption, then the plot stream.
  void finish() {
    if (data::aborted()) return;
    post_process();
    send();
  }

 private:
  void post_process() {
    std::vector<double> a(static_cast<std::size_t>(nb_)), s(static_cast<std::size_t>(nb_));
    const double* fields = nb_ > 0 ? &data::epr_fields(1) : nullptr;
    for (int f = 1; f <= numf_; ++f) {
      for (int t = 1; t <= numt_; ++t) {
        for (int b = 1; b <= nb_; ++b) a[static_cast<std::size_t>(b - 1)] = abs_spec_(b, f, t);
        std::fill(s.begin(), s.end(), 0.0);
        epr::spectrum(data::epr_type(f), nb_, fields, a.data(), s.data());
        for (int b = 1; b <= nb_; ++b) data::epr_calc(f, t, b) = s[static_cast<std::size_t>(b - 1)];
      }
      if (data::epr_normalise == 0 || numt_ == 0 || nb_ == 0) continue;
      for (int b = 1; b <= nb_; ++b) s[static_cast<std::size_t>(b - 1)] = data::epr_calc(f, 1, b);
      const double c = epr::largest_magnitude(nb_, s.data());
      if (c == 0.0) continue;  // a NaN scale makes the spectra NaN
      for (int t = 1; t <= numt_; ++t)
        for (int b = 1; b <= nb_; ++b) data::epr_calc(f, t, b) /= c;
    }
  }

  void send() {
    const double ec = data::energyconvert;
    for (int b = 1; b <= nb_; ++b) send_plot_data("epr_cal", nb_, data::epr_fields(b));
    if (nb_ > 0 && data::aborted()) return;
    for (int f = 1; f <= numf_; ++f)
      for (int t = 1; t <= numt_; ++t)
        for (int b = 1; b <= nb_; ++b) send_plot_data("epr_cal", nb_, data::epr_calc(f, t, b));
    if (nb_ * numf_ * numt_ > 0 && data::aborted()) return;
    if (diagram_) {
      for (int d = 1; d <= n_or_; ++d)
        for (int i = 1; i <= levels_; ++i)
          for (int b = 1; b <= nb_; ++b) send_plot_data("epr_zee", nb_, zeeman_data_(d, b, i) / ec);
      if (static_cast<long long>(n_or_) * levels_ * nb_ > 0 && data::aborted()) return;
      for (int f = 1; f <= numf_; ++f) {
        for (int d = 1; d <= n_or_; ++d) {
          const Record& r = records_[static_cast<std::size_t>(f - 1 + numf_ * (d - 1))];
          double v[4] = {0.0, 0.0, 0.0, 0.0};  // no transition recorded
          if (r.point >= 1 && r.lower >= 1 && r.upper >= 1) {
            v[0] = data::epr_fields(r.point);
            v[1] = zeeman_data_(d, r.point, r.lower) / ec;
            v[2] = zeeman_data_(d, r.point, r.upper) / ec;
            v[3] = r.intensity;
          }
          for (double x : v) send_plot_data("epr_tra", nb_, x);
        }
      }
      if (numf_ * n_or_ > 0 && data::aborted()) return;
    }
    send_plot_signal("eprC", data::ptr_to_c_code);
  }

  const EprInputs& e_;
  int nb_ = 0, numf_ = 0, numt_ = 0, levels_ = 0;
  int n_or_ = 0;
  data::RArr<2> vecdir_;
  bool diagram_ = false;
  data::RArr<3> zeeman_data_;     // (N, numb, levels), J, absolute
  std::vector<Record> records_;   // (numf, N)
  data::RArr<3> abs_spec_;        // (numb, numf, numt)
  int team_ = 1, chunk_ = 1;
  bool mosaic_on_ = false;
  int num_strains_ = 0;
  epr::LineSettings settings_;
};

// Field vector of field point b and orientation o, static field included.
void field_at(int b, const double* dir, double f[3]) {
  const double mag = data::epr_fields(b);
  for (int c = 0; c < 3; ++c)
    f[c] = mag * dir[c] + data::static_field_magnitude * data::static_field_direction[c];
}

// The level derivatives by operator m in the eigenbasis c into d, and where
// levels are degenerate (t.groups) the operator's blocks inside them into b.
void derivatives(Thread& t, int n, const cplx* c, const cplx* m, double* d, cplx* b) {
  if (t.groups.count == 0) {
    ang_mom::diagonal_expectation('I', n, nullptr, c, nullptr, m, d, t.ws);
    return;
  }
  ang_mom::diagonal_expectation('I', n, nullptr, c, nullptr, m, d, t.groups.count,
                                t.groups.first.data(), t.groups.size.data(),
                                t.groups.offset.data(), nullptr, b, t.ws);
}

// The operators of the line model of one orientation in the eigenbasis c (n x n,
// eigenvectors in columns): the transition operators of the oscillating field in
// full, the level derivatives by the field's polar and azimuthal angles and by
// the strained parameters (with their blocks inside degenerate levels).
// src.zeeman(u, m) puts the Zeeman term at the vector u in m; src.strain(k, f, m)
// gives operator k at the field f (in m or a matrix of its own).
template <class Source>
void line_operators(const EprRun& run, Thread& t, int n, const cplx* c, const double dir[10],
                    double mag, const double f[3], int strains, const Source& src) {
  if (run.settings().parallel) {
    src.zeeman(dir, t.x);
    ang_mom::expectation('I', n, nullptr, c, nullptr, t.x.data(), t.ws);
  } else {
    double u1[3], u2[3];
    epr::excitation_directions(dir, u1, u2);
    src.zeeman(u1, t.x);
    ang_mom::expectation('I', n, nullptr, c, nullptr, t.x.data(), t.ws);
    src.zeeman(u2, t.y);
    ang_mom::expectation('I', n, nullptr, c, nullptr, t.y.data(), t.ws);
  }
  if (run.mosaic_on()) {
    const double bt[3] = {mag * dir[3], mag * dir[4], mag * dir[5]};
    const double bp[3] = {mag * dir[6], mag * dir[7], mag * dir[8]};
    src.zeeman(bt, t.op);
    derivatives(t, n, c, t.op.data(), t.d_theta.data(), t.b_theta.data());
    src.zeeman(bp, t.op);
    derivatives(t, n, c, t.op.data(), t.d_phi.data(), t.b_phi.data());
  }
  for (int k = 0; k < strains; ++k)
    derivatives(t, n, c, src.strain(k, f, t.op), t.d_strain.data() + static_cast<std::size_t>(k) * n,
                t.b_strain.data() + static_cast<std::size_t>(k) * t.groups.area);
}

// The lines of one orientation after line_operators.
void add_orientation(const EprRun& run, Thread& t, int n, int b, int o) {
  epr::Orientation orient;
  orient.n = n;
  orient.levels = t.levels.data();
  orient.x = t.x.data();
  orient.y = run.settings().parallel ? nullptr : t.y.data();
  run.add_lines(t, b, o, orient);
}

// ------------------------------------------------------------------ exact

// The operators of the exact simulation, over the product basis.
struct ExactSource {
  const frame::ZeemanSweep& sweep;
  const std::vector<epr::StrainOperator>& strains;
  void zeeman(const double u[3], data::CArr<2>& m) const { sweep.zeeman(u, m); }
  const cplx* strain(int k, const double f[3], data::CArr<2>& m) const {
    const epr::StrainOperator& s = strains[static_cast<std::size_t>(k)];
    if (!s.has_field) return s.constant.data();
    if (s.has_constant)
      s.field.hamiltonian(f, s.constant, m);
    else
      s.field.zeeman(f, m);
    return m.data();
  }
};

void simulate_exact(const ModelParams& p, const EprInputs& e) {
  if (data::aborted()) return;
  data::epr_calc.fill(0.0);
  const int td = data::totaldim;
  EprRun run(e);
  if (!run.prepare(td)) return;
  frame::ZeemanSweep sweep;
  if (!sweep.prepare('I', p)) return;
  std::vector<epr::StrainOperator> strains;
  if (run.strains_on() && !epr::build_strain_operators(p, e, strains)) return;
  run.set_strains(strains);
  const ExactSource src{sweep, strains};

  auto orientation = [&](Thread& t, int b, int o) {
    double dir[10], f[3];
    run.row(o, dir);
    field_at(b, dir, f);
    sweep.hamiltonian(f, t.h);
    cplx* v = t.h.data();
    ang_mom::diagonalize('I', 'V', 'U', td, nullptr, v, t.levels.data(), t.ws);
    run.store_levels(b, o, t.levels.data());
    if (data::aborted()) return;
    t.groups.find(td, t.levels.data());
    line_operators(run, t, td, v, dir, data::epr_fields(b), f, static_cast<int>(strains.size()), src);
    add_orientation(run, t, td, b, o);
  };
  run.run(orientation);
  run.finish();
}

// ------------------------------------------------------------------ subspace

// An operator over the product basis projected on the first s zero-field states:
// a constant part and the parts of unit field along x, y, z.
struct Projected {
  bool has_constant = false, has_field = false;
  data::CArr<2> constant;
  data::CArr<2> unit[3];
  // m := constant + sum_k f_k unit_k (s x s, in full).
  void at(const double f[3], data::CArr<2>& m) const {
    cplx* out = m.data();
    const data::Index n = m.size();
    for (data::Index i = 0; i < n; ++i) {
      cplx v = has_constant ? constant.data()[i] : cplx(0.0, 0.0);
      if (has_field)
        v += f[0] * unit[0].data()[i] + f[1] * unit[1].data()[i] + f[2] * unit[2].data()[i];
      out[i] = v;
    }
  }
};

// The operators of the subspace simulation, projected.
struct SubspaceSource {
  const Projected& zeeman_part;
  const std::vector<Projected>& strains;
  void zeeman(const double u[3], data::CArr<2>& m) const { zeeman_part.at(u, m); }
  const cplx* strain(int k, const double f[3], data::CArr<2>& m) const {
    strains[static_cast<std::size_t>(k)].at(f, m);
    return m.data();
  }
};

// P := Phi_s^H M Phi_s for M over the product basis (upper triangle).
bool project_on(const data::CArr<2>& vecs, int s, const data::CArr<2>& m, data::CArr<2>& p) {
  if (!p.allocate(s, s)) return frame::no_memory(data::totaldim);
  return ang_mom::project('I', data::totaldim, s, nullptr, vecs.data(), nullptr, m.data(), nullptr,
                          p.data());
}

// The three unit Zeeman parts of a split, projected.
bool project_field(const ang_mom::ZeemanSplit& split, const data::CArr<2>& vecs, int s,
                   data::CArr<2>& full, Projected& out) {
  for (int k = 0; k < 3; ++k) {
    double unit[3] = {0.0, 0.0, 0.0};
    unit[k] = 1.0;
    split.zeeman(unit, full);
    if (data::aborted() || !project_on(vecs, s, full, out.unit[k])) return false;
  }
  out.has_field = true;
  return true;
}

void simulate_subspace(int subdim, const data::CArr<2>& vecs, const data::RArr<1>& vals,
                       const ModelParams& p, const EprInputs& e) {
  if (data::aborted()) return;
  if (subdim >= data::totaldim) {
    data::fatal_lines({"Subspace dimension must be less than the total dimension"});
    return;
  }
  if (subdim < 2) {
    data::fatal_lines({"Subspace dimension must be at least 2"});
    return;
  }
  data::epr_calc.fill(0.0);
  const int td = data::totaldim, s = subdim;
  EprRun run(e);
  if (!run.prepare(s)) return;

  // The Zeeman term and the strain operators, projected once.
  data::CArr<2> full;
  if (!full.allocate(td, td)) return void(frame::no_memory(td));
  ang_mom::ZeemanSplit split;
  split.build('I', 'U', p);
  Projected zeeman;
  if (!project_field(split, vecs, s, full, zeeman)) return;
  std::vector<epr::StrainOperator> strains;
  std::vector<Projected> strain_sub;
  if (run.strains_on()) {
    // The unit sets carry no spin-orbit or crystal-field parameters here, nor
    // does the orbital-reduction derivative: only its orbital Zeeman part remains.
    data::ModelParams field_only;
    if (!field_only.allocate(data::num_sites)) return void(frame::no_memory(td));
    field_only.orbred = p.orbred;
    field_only.exmat = p.exmat;
    field_only.gmat = p.gmat;
    if (!epr::build_strain_operators(field_only, e, strains)) return;
    strain_sub.resize(strains.size());
    for (std::size_t k = 0; k < strains.size(); ++k) {
      if (strains[k].has_constant) {
        if (!project_on(vecs, s, strains[k].constant, strain_sub[k].constant)) return;
        strain_sub[k].has_constant = true;
        strains[k].constant.deallocate();
      }
      if (strains[k].has_field && !project_field(strains[k].field, vecs, s, full, strain_sub[k]))
        return;
    }
  }
  full.deallocate();
  run.set_strains(strains);
  const SubspaceSource src{zeeman, strain_sub};

  auto orientation = [&](Thread& t, int b, int o) {
    double dir[10], f[3];
    run.row(o, dir);
    field_at(b, dir, f);
    zeeman.at(f, t.h);
    for (int i = 1; i <= s; ++i) t.h(i, i) += vals(i);
    cplx* c = t.h.data();
    ang_mom::diagonalize('I', 'V', 'U', s, nullptr, c, t.levels.data(), t.ws);
    run.store_levels(b, o, t.levels.data());
    if (data::aborted()) return;
    t.groups.find(s, t.levels.data());
    line_operators(run, t, s, c, dir, data::epr_fields(b), f, static_cast<int>(strain_sub.size()), src);
    add_orientation(run, t, s, b, o);
  };
  run.run(orientation);
  std::fputc('\n', stdout);
  run.finish();
}

}  // namespace

void calc_epr(const ModelParams& p, const EprInputs& e) { simulate_exact(p, e); }

void pert_prep(const ModelParams& p, CArr<2>& eigvecs, RArr<1>& eigvals) {
  if (data::aborted()) return;
  const int td = data::totaldim;
  data::RArr<2> dummy;
  if (!eigvecs.allocate(td, td) || !eigvals.allocate(td) || !dummy.allocate(1, 1)) {
    frame::no_memory(td);
    return;
  }
  const double zero[3] = {0.0, 0.0, 0.0};
  ang_mom::matrix_elements('I', 'U', dummy, eigvecs, zero, p, 1, 1, 0, 1, 0);
  ang_mom::diagonalize('I', 'V', 'U', td, dummy, eigvecs, eigvals);
}

void pert_epr(int subdim, const CArr<2>& vecs, const RArr<1>& vals, const ModelParams& p,
              const EprInputs& e) {
  simulate_subspace(subdim, vecs, vals, p, e);
}

}  // namespace props
