// The block solver of the isotropic-exchange approximation.
#include "ang_mom/coupled_solver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "ang_mom/linalg.h"
#include "ang_mom/recoupling.h"
#include "data/memory.h"
#include "data/run_log.h"
#include "data/teams.h"

namespace ang_mom {
namespace {

// 2 sqrt(3): -2 J S_i.S_j = 2 sqrt(3) J [S_i x S_j]^0 in the reduced form.
constexpr double kTwoSqrt3 = 3.46410161513775;

// Share of the memory available when a solve starts that the blocks solved at
// once may hold: the rest stays with the job's other tables, the window and the
// other programs.  (Eight spins 5/2 on a 24 GB machine: half of the available
// memory let the job's peak reach 11.9 GB; 40 % keeps it near 9.5 GB, at a cost
// of some minutes when the machine is otherwise idle.)
constexpr double kHeldShare = 0.4;

std::mutex g_cache_mutex;
std::shared_ptr<const Recoupling> g_cache;

struct BlockLayout {
  std::vector<int> spins;  // doubled site spins, sites 1..N
  std::vector<int> block_spin, block_first, block_dim;
};

BlockLayout current_layout() {
  BlockLayout lay;
  for (int l = 1; l <= data::maxsnum; ++l) lay.spins.push_back(data::twos(l));
  for (int b = 1; b <= data::numblocks; ++b) {
    lay.block_first.push_back(data::s_localdim(b, 1));
    lay.block_dim.push_back(data::s_localdim(b, 2) - data::s_localdim(b, 1) + 1);
    lay.block_spin.push_back(data::s_localdim(b, 3));
  }
  return lay;
}

void report_memory(double bytes) {
  data::fatal_lines({"Error allocating " + std::to_string(static_cast<long long>(bytes)) + " bytes"});
}

// The recoupling table of the job's spins: built on the first solve of a job and
// shared, read-only, by every later solve and by every worker thread.
std::shared_ptr<const Recoupling> job_recoupling(const BlockLayout& lay) {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  if (g_cache && g_cache->matches(lay.spins, lay.block_spin, lay.block_first)) return g_cache;
  g_cache.reset();
  auto table = std::make_shared<const Recoupling>(lay.spins, lay.block_spin, lay.block_first);
  if (!table->ok()) {
    report_memory(static_cast<double>(table->bytes()));
    return nullptr;
  }
  g_cache = table;
  return g_cache;
}

// One element of the upper triangle of a symmetric matrix, off-diagonal ones
// doubled (they stand for both triangles).
struct Element {
  int row, col;
  double x;
};

// forms[k] = v_k^T R v_k for the columns v_k of the d x d matrix v, R given by its
// upper-triangle elements: one sparse product R V, taken sixteen columns at a time
// from a row-major copy of those columns so that each pass over the elements
// serves sixteen states.
void quadratic_forms(const std::vector<Element>& elems, int d, const double* v, double* forms) {
  constexpr std::size_t kPanel = 16;
  const std::size_t dd = static_cast<std::size_t>(d);
  std::vector<double> panel(dd * kPanel);
  for (std::size_t k0 = 0; k0 < dd; k0 += kPanel) {
    const std::size_t width = std::min(kPanel, dd - k0);
    std::fill(panel.begin(), panel.end(), 0.0);
    for (std::size_t j = 0; j < width; ++j)
      for (std::size_t a = 0; a < dd; ++a) panel[a * kPanel + j] = v[a + (k0 + j) * dd];
    double acc[kPanel] = {};
    for (const Element& e : elems) {
      const double* pr = &panel[static_cast<std::size_t>(e.row) * kPanel];
      const double* pc = &panel[static_cast<std::size_t>(e.col) * kPanel];
      for (std::size_t j = 0; j < kPanel; ++j) acc[j] += e.x * pr[j] * pc[j];
    }
    for (std::size_t j = 0; j < width; ++j) forms[k0 + j] = acc[j];
  }
}

struct Pair {
  int i, j;
  double j_cm;
};

// Whether a block of doubled total spin twos computes the spin projections of its
// states: they are read by the caller or make the effective g of unequal site
// g-values (a singlet has none).
bool block_projections(int twos, CoupledNeeds needs, bool common_g) {
  return twos > 0 && (needs.projections || !common_g);
}

// Solves block b (0-based) into out; false after a reported failure.  Throws
// std::bad_alloc when its arrays cannot be had.
bool solve_block(const Recoupling& rec, const BlockLayout& lay, int b,
                 const std::vector<Pair>& pairs, const data::RArr<2>& gfactor, bool common_g,
                 CoupledNeeds needs, CoupledBlock& out) {
  const int nsites = rec.nsites();
  const int n = data::num_sites;
  const int first = lay.block_first[static_cast<std::size_t>(b)];
  const int d = lay.block_dim[static_cast<std::size_t>(b)];
  const int twos = lay.block_spin[static_cast<std::size_t>(b)];
  const std::size_t dd = static_cast<std::size_t>(d);
  out.block = b + 1;
  out.first = first;
  out.dim = d;
  out.twos = twos;

  // The eigenvectors are read by the caller or by the projections.
  const bool projections = block_projections(twos, needs, common_g);
  const bool vectors = needs.vectors || projections;

  std::vector<int> paths(dd * static_cast<std::size_t>(nsites + 1));
  out.vectors.assign(dd * dd, 0.0);
  out.energies.assign(dd, 0.0);
  out.gfactors.assign(dd, 0.0);
  out.projections.assign(projections || needs.projections ? dd * static_cast<std::size_t>(n) : 0,
                         0.0);
  // Path of multiplet a: S~_1..S~_N at paths[a*(N+1) + 1..N].
  for (int a = 0; a < d; ++a) {
    int* p = &paths[static_cast<std::size_t>(a) * static_cast<std::size_t>(nsites + 1)];
    p[1] = lay.spins[0];
    for (int l = 2; l <= nsites; ++l) p[l] = data::s_basis(first + a, l - 1);
  }
  auto path_of = [&](int a) {
    return &paths[static_cast<std::size_t>(a) * static_cast<std::size_t>(nsites + 1)];
  };

  // Block matrix, upper triangle: H(beta, alpha) for beta <= alpha, the pairs
  // summed in site order.
  double* h = out.vectors.data();
  const double norm = std::sqrt(twos + 1.0);
  for (const Pair& pr : pairs) {
    const double coef = pr.j_cm * kTwoSqrt3 * data::energyconvert;
    for (int a = 0; a < d; ++a) {
      double* col = h + static_cast<std::size_t>(a) * dd;
      rec.for_each_element(b, path_of(a), a, Recoupling::Operator{pr.i, pr.j},
                           [&](std::int64_t r, double x) {
                             if (r <= a) col[r] += coef * x / norm;
                           });
    }
  }

  if (d > 1) {
    diagonalize('R', vectors ? 'V' : 'N', 'U', d, h, nullptr, out.energies.data());
    if (data::aborted()) return false;
  } else {
    out.energies[0] = h[0];
    h[0] = 1.0;
  }

  // Spin projections <S_iz>/M = <S||S_i||S> / sqrt(S(S+1)(2S+1)) of every state,
  // from one product of the reduced-element matrix of S_i with the eigenvectors.
  if (projections) {
    const double s = twos / 2.0;
    const double wigner = std::sqrt(s * (s + 1.0) * (twos + 1.0));
    std::vector<Element> elems;
    std::vector<double> forms(dd);
    for (int i = 1; i <= n; ++i) {
      elems.clear();
      for (int a = 0; a < d; ++a)
        rec.for_each_element(b, path_of(a), a, Recoupling::Operator{i, 0},
                             [&](std::int64_t r, double x) {
                               if (r < a) elems.push_back({static_cast<int>(r), a, 2.0 * x});
                               else if (r == a) elems.push_back({a, a, x});
                             });
      quadratic_forms(elems, d, h, forms.data());
      for (int k = 0; k < d; ++k)
        out.projections[static_cast<std::size_t>(k) + static_cast<std::size_t>(i - 1) * dd] =
            forms[static_cast<std::size_t>(k)] / wigner;
    }
  }

  for (int k = 0; k < d; ++k) {
    if (common_g) {
      out.gfactors[static_cast<std::size_t>(k)] = gfactor(3, 1);
    } else if (twos > 0) {
      double g = 0.0;
      for (int i = 1; i <= n; ++i)
        g += gfactor(3, i) * out.projections[static_cast<std::size_t>(k) + static_cast<std::size_t>(i - 1) * dd];
      out.gfactors[static_cast<std::size_t>(k)] = g;
    }
  }
  if (!needs.projections) std::vector<double>().swap(out.projections);
  if (!needs.vectors) std::vector<double>().swap(out.vectors);
  return true;
}

// Lets the blocks onto the threads in the order of their tickets, each once its
// working set fits beside the blocks being solved, or when no block is being
// solved (a block larger than the whole budget then runs alone).  What a block
// keeps after it is solved stays charged.
class Admission {
 public:
  explicit Admission(double budget) : free_(budget) {}

  // Waits for the turn of ticket and for room; false when the job is ending.
  bool enter(int ticket, double bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] {
      return data::aborted() || (ticket == next_ && (held_ == 0 || bytes <= free_));
    });
    if (data::aborted()) return false;
    ++next_;
    ++held_;
    free_ -= bytes;
    room_.notify_all();
    return true;
  }
  // A block is done: returns the part of its working set it does not keep.
  void leave(double bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    --held_;
    free_ += bytes;
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  double free_;
  int next_ = 0;
  int held_ = 0;
};

}  // namespace

int coupled_team_size() {
  double work = 0.0;
  for (int b = 1; b <= data::numblocks; ++b) {
    const double d = data::s_localdim(b, 2) - data::s_localdim(b, 1) + 1;
    work += d * d * d;
  }
  const long long blocks = data::numblocks;
  return data::region_team(blocks, blocks > 0 ? work / static_cast<double>(blocks) : 0.0);
}

double block_working_set(std::int64_t d, int n, bool vectors) {
  const double dd = static_cast<double>(d);
  // The matrix; with vectors the divide-and-conquer eigensolver's 1 + 6d + 2d^2
  // reals and 3 + 5d integers of workspace (the relatively robust one of small
  // blocks needs less) and the panels of the projections; without, the
  // eigensolver's few work vectors (up to some hundred d of the two-stage
  // reduction).  Then the block's energies, g-values and projections.
  const double doubles = vectors ? 3.0 * dd * dd + 48.0 * dd : dd * dd + 512.0 * dd;
  return 8.0 * (doubles + (2.0 + n) * dd) + 4.0 * dd * (n + 1.0);
}

void release_coupling_cache() {
  std::lock_guard<std::mutex> lock(g_cache_mutex);
  g_cache.reset();
}

void BlockVectors::reset() {
  clear();
  for (int b = 1; b <= data::numblocks; ++b) {
    first_.push_back(data::s_localdim(b, 1));
    dim_.push_back(data::s_localdim(b, 2) - data::s_localdim(b, 1) + 1);
    block_of_.insert(block_of_.end(), static_cast<std::size_t>(dim_.back()), b - 1);
  }
  v_.resize(first_.size());
}

void BlockVectors::clear() {
  first_.clear();
  dim_.clear();
  block_of_.clear();
  v_.clear();
  state_.clear();
}

void BlockVectors::store(int block, std::vector<double>&& vectors) {
  v_[static_cast<std::size_t>(block - 1)] = std::move(vectors);
}

double BlockVectors::operator()(data::Index j, data::Index i) const {
  const std::size_t state =
      state_.empty() ? static_cast<std::size_t>(i - 1) : static_cast<std::size_t>(state_[static_cast<std::size_t>(i - 1)]);
  const int b = block_of_[static_cast<std::size_t>(j - 1)];
  if (block_of_[state] != b) return 0.0;
  const std::vector<double>& v = v_[static_cast<std::size_t>(b)];
  const std::size_t d = static_cast<std::size_t>(dim_[static_cast<std::size_t>(b)]);
  const std::size_t first = static_cast<std::size_t>(first_[static_cast<std::size_t>(b)]);
  if (v.size() != d * d) return 0.0;
  return v[static_cast<std::size_t>(j) - first + (state + 1 - first) * d];
}

void BlockVectors::sort_states(const data::IArr<1>& order) {
  state_.resize(static_cast<std::size_t>(order.size()));
  for (std::size_t i = 0; i < state_.size(); ++i)
    state_[i] = order(static_cast<data::Index>(i) + 1) - 1;
}

double BlockVectors::bytes() const {
  double total = 0.0;
  for (const auto& v : v_) total += 8.0 * static_cast<double>(v.size());
  return total;
}

double coupled_block_budget() {
  const double available = data::available_memory();
  return available > 0.0 ? kHeldShare * available : std::numeric_limits<double>::infinity();
}

void evaluate_coupled_blocks(const data::RArr<3>& jss, const data::RArr<2>& gfactor,
                             CoupledNeeds needs, const CoupledBlockSink& sink, double budget) {
  if (data::aborted()) return;
  // The multiplet table exists once couple_states has built the basis.
  if (!data::s_basis.allocated() || data::s_basis.extent(2) != data::maxsnum) return;
  const BlockLayout lay = current_layout();
  if (lay.block_spin.empty()) return;

  const int n = data::num_sites;
  std::vector<Pair> pairs;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      if (jss(i, j, 3) != 0.0) pairs.push_back({i, j, jss(i, j, 3)});
  bool common_g = true;
  for (int i = 2; i <= n; ++i)
    if (gfactor(3, i) != gfactor(3, 1)) common_g = false;

  // Largest blocks first, so that the last block to start is a small one.
  std::vector<int> order(lay.block_spin.size());
  for (std::size_t b = 0; b < order.size(); ++b) order[b] = static_cast<int>(b);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    return lay.block_dim[static_cast<std::size_t>(x)] > lay.block_dim[static_cast<std::size_t>(y)];
  });

  // What each block takes while it is solved, and keeps afterwards.
  std::vector<double> working(order.size()), kept(order.size());
  double all_kept = 0.0;
  for (std::size_t b = 0; b < order.size(); ++b) {
    const double d = lay.block_dim[b];
    const bool vectors = needs.vectors || block_projections(lay.block_spin[b], needs, common_g);
    working[b] = block_working_set(lay.block_dim[b], n, vectors);
    kept[b] = needs.vectors ? 8.0 * d * d : 0.0;
    all_kept += kept[b];
  }
  const int largest = order.front();
  if (!data::matrices_fit(lay.block_dim[static_cast<std::size_t>(largest)],
                          working[static_cast<std::size_t>(largest)] + all_kept))
    return;

  const std::shared_ptr<const Recoupling> rec = job_recoupling(lay);
  if (!rec) return;

  Admission admission(budget);
  std::atomic<int> next{0};
  const int nblocks = static_cast<int>(order.size());
  data::parallel(coupled_team_size(), [&] {
    for (;;) {
      const int o = next.fetch_add(1);
      if (o >= nblocks) break;
      const int b = order[static_cast<std::size_t>(o)];
      const std::size_t bs = static_cast<std::size_t>(b);
      if (!admission.enter(o, working[bs])) continue;
      // Nothing may leave the region as an exception: a block that runs out of
      // memory ends the job like any other failure.
      double keeps = 0.0;
      try {
        CoupledBlock out;
        if (solve_block(*rec, lay, b, pairs, gfactor, common_g, needs, out)) {
          keeps = kept[bs];
          sink(out);
        }
      } catch (const std::bad_alloc&) {
        keeps = 0.0;
        report_memory(working[bs]);
      }
      admission.leave(working[bs] - keeps);
    }
  });
}

void evaluate_coupled_system(const data::RArr<3>& jss, const data::RArr<2>& gfactor,
                             data::RArr<1>& energies, BlockVectors* vectors,
                             data::RArr<1>& gfactors, data::RArr<2>* projections) {
  if (data::aborted()) return;
  const data::Index sdim = data::sdim, n = data::num_sites;
  auto fit1 = [&](data::RArr<1>& a) {
    return (a.allocated() && a.extent(1) == sdim) ? (a.fill(0.0), true) : a.allocate(sdim);
  };
  auto fit2 = [&](data::RArr<2>& a, data::Index cols) {
    return (a.allocated() && a.extent(1) == sdim && a.extent(2) == cols) ? (a.fill(0.0), true)
                                                                           : a.allocate(sdim, cols);
  };
  if (!fit1(energies) || !fit1(gfactors) || (projections && !fit2(*projections, n))) {
    report_memory(8.0 * static_cast<double>(sdim) * static_cast<double>(n + 2));
    return;
  }
  if (vectors) vectors->reset();
  const CoupledNeeds needs{vectors != nullptr, projections != nullptr};
  evaluate_coupled_blocks(jss, gfactor, needs, [&](CoupledBlock& blk) {
    const std::size_t d = static_cast<std::size_t>(blk.dim);
    for (int k = 0; k < blk.dim; ++k) {
      const int state = blk.first + k;
      energies(state) = blk.energies[static_cast<std::size_t>(k)];
      gfactors(state) = blk.gfactors[static_cast<std::size_t>(k)];
      if (projections)
        for (int i = 1; i <= n; ++i)
          (*projections)(state, i) =
              blk.projections[static_cast<std::size_t>(k) + static_cast<std::size_t>(i - 1) * d];
    }
    if (vectors) vectors->store(blk.block, std::move(blk.vectors));
  });
}

}  // namespace ang_mom
