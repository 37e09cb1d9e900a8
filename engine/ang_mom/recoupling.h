// Reduced matrix elements over the total-spin basis, by successive recoupling.
//
// For a multiplet alpha with coupling path S~_1 = s_1, S~_2 = S12, ..., S~_N = S
// the reduced element <alpha||T||beta> of a product of site spin operators is a
// product over the coupling levels l = 2..N of one 9j factor each,
//   sqrt((2k~_l+1)(2S~a_l+1)(2S~b_l+1)) {S~a_l-1 S~b_l-1 k~_l-1; s_l s_l k_l; S~a_l S~b_l k~_l},
// times r_l = sqrt(s(s+1)(2s+1)) at the sites the operator acts on and
// sqrt(2s+1) elsewhere.  Paths agree wherever the intermediate rank k~ is 0, and
// differ by at most 1 where it is 1, so each alpha meets few betas: they are
// enumerated directly instead of scanning the block.
//
// The table of level factors depends only on the spins and is built once per job;
// after construction every member is const, so worker threads share one object.
#pragma once

#include <cstdint>
#include <vector>

namespace ang_mom {

class Recoupling {
 public:
  // Spins twos[0..N-1] (doubled) and, per block, its doubled total spin and its
  // first multiplet (1-based, in data::s_basis numbering).  ok() is false when
  // the tables could not be allocated.
  Recoupling(const std::vector<int>& twos, const std::vector<int>& block_spin,
             const std::vector<int>& block_first);

  bool ok() const { return ok_; }
  // True when this table was built for these spins and blocks.
  bool matches(const std::vector<int>& twos, const std::vector<int>& block_spin,
               const std::vector<int>& block_first) const;
  const std::vector<int>& spins() const { return t_; }
  int nsites() const { return n_; }
  int nblocks() const { return static_cast<int>(blocks_.size()); }
  // Memory of the level-factor tables (also when ok() is false: what they needed).
  std::int64_t bytes() const { return bytes_; }

  // The operator: the scalar product pair S_i.S_j (as the rank-0 coupling of the
  // two rank-1 site spins; 1 <= i < j <= N) or, with j = 0, the site spin S_i.
  struct Operator {
    int i = 0;
    int j = 0;
  };

  // Calls f(beta, value) for every multiplet beta (0-based within the block) with
  // a non-zero reduced element R(alpha, beta) of the operator.  path holds
  // alpha's chain S~_1..S~_N as path[1..N] (path[0] unused); rank is alpha's
  // index within block b (0-based).
  template <class F>
  void for_each_element(int b, const int* path, std::int64_t rank, Operator op, F&& f) const;

 private:
  // Level-factor configuration (k~_l-1, k_l, k~_l): 0 = (0,0,0), 1 = (1,0,1),
  // 2 = (1,1,0), 3 = (0,1,1).
  static int config(int kt_prev, int k, int kt);
  double factor(int l, int cfg, int a, int da, int b, int db) const {
    const Level& lv = levels_[static_cast<std::size_t>(l)];
    const std::size_t idx =
        ((((static_cast<std::size_t>(cfg) * lv.na + static_cast<std::size_t>(a)) * 3 +
           static_cast<std::size_t>(da / 2 + 1)) * lv.nb +
          static_cast<std::size_t>((b - a + lv.t) / 2)) * 3 +
         static_cast<std::size_t>(db / 2 + 1));
    return lv.value[idx];
  }
  // Number of paths of block b that share the levels up to l-1 and take a value
  // below v at level l, with S~_l-1 = u: the rank step of level l.
  std::int64_t rank_step(int b, int l, int u, int v) const {
    const std::vector<std::int64_t>& p = blocks_[static_cast<std::size_t>(b)].before
        [static_cast<std::size_t>(l)];
    const int lo = u > t_[static_cast<std::size_t>(l - 1)] ? u - t_[static_cast<std::size_t>(l - 1)]
                                                           : t_[static_cast<std::size_t>(l - 1)] - u;
    return p[static_cast<std::size_t>(v)] - p[static_cast<std::size_t>(lo)];
  }

  struct Level {
    int t = 0;          // doubled spin of the site coupled at this level
    std::size_t na = 0; // values of S~_l-1: 0 .. na-1
    std::size_t nb = 0; // offsets of S~_l from S~_l-1: t+1
    std::vector<double> value;
  };
  struct Block {
    int spin = 0;
    int first = 0;
    // before[l][v]: paths of the block whose value at level l is below v with the
    // same parity, counted from any u; differences give the rank steps.
    std::vector<std::vector<std::int64_t>> before;
  };

  std::vector<int> t_;
  int n_ = 0;
  std::vector<int> top_;          // top_[l]: largest doubled S~_l
  std::vector<double> r_plain_;   // r_l without an operator: sqrt(2s+1)
  std::vector<double> r_vector_;  // r_l with a site spin: sqrt(s(s+1)(2s+1))
  std::vector<Level> levels_;     // index l = 2..N
  std::vector<Block> blocks_;
  std::int64_t bytes_ = 0;
  bool ok_ = false;
};

template <class F>
void Recoupling::for_each_element(int b, const int* path, std::int64_t rank, Operator op,
                                  F&& f) const {
  if (n_ == 1) {
    // A single site: the one multiplet is the site's own spin.
    if (op.j == 0 && op.i == 1) f(rank, r_vector_[1]);
    return;
  }
  const int i = op.i;
  const int end = op.j > 0 ? op.j : n_;  // the level at which beta rejoins alpha
  const int start = i > 2 ? i : 2;       // the first level with a 9j factor that beta changes
  auto kt = [&](int l) { return (l >= i && l < end) || (op.j == 0 && l >= i) ? 1 : 0; };
  auto k = [&](int l) { return (l == i || l == op.j) ? 1 : 0; };

  // Site factors and the levels below start and above end, where beta = alpha.
  double value = 1.0;
  for (int l = 1; l <= n_; ++l)
    value *= k(l) ? r_vector_[static_cast<std::size_t>(l)] : r_plain_[static_cast<std::size_t>(l)];
  for (int l = 2; l < start && value != 0.0; ++l) value *= factor(l, 0, path[l - 1], 0, path[l], 0);
  for (int l = end + 1; l <= n_ && value != 0.0; ++l)
    value *= factor(l, 0, path[l - 1], 0, path[l], 0);
  if (value == 0.0) return;

  // alpha's rank steps over the levels that beta may change.
  const int last_ranked = end < n_ ? end : n_ - 1;
  std::int64_t base = rank;
  for (int l = start; l <= last_ranked; ++l) base -= rank_step(b, l, path[l - 1], path[l]);

  int cfg[64];
  for (int l = start; l <= end; ++l) cfg[l] = config(kt(l - 1), k(l), kt(l));

  // Depth-first over the levels start..end-1; beta's value at level `end` is
  // alpha's.
  int beta[64];
  beta[start - 1] = path[start - 1];
  auto descend = [&](auto&& self, int l, double v, std::int64_t r) -> void {
    const int a = path[l - 1];
    const int da = beta[l - 1] - a;
    if (l == end) {
      const double x = v * factor(l, cfg[l], a, da, path[l], 0);
      if (x == 0.0) return;
      if (l <= last_ranked) r += rank_step(b, l, beta[l - 1], path[l]);
      f(r, x);
      return;
    }
    for (int db = -2; db <= 2; db += 2) {
      const int bl = path[l] + db;
      if (bl < 0) continue;
      const double x = v * factor(l, cfg[l], a, da, path[l], db);
      if (x == 0.0) continue;
      beta[l] = bl;
      self(self, l + 1, x, r + rank_step(b, l, beta[l - 1], bl));
    }
  };
  descend(descend, start, value, base);
}

}  // namespace ang_mom
