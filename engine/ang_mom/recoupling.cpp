// Level factors and path ranks for the reduced matrix elements of the total-spin
// basis.
#include "ang_mom/recoupling.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "ang_mom/basis.h"
#include "ang_mom/coupling.h"

namespace ang_mom {

// Maps the ranks (k~_l-1, k_l, k~_l) to a row of kRanks in the constructor; (0,0,0) and every
// combination not listed, such as (1,1,1), give 0.
int Recoupling::config(int kt_prev, int k, int kt) {
  if (kt_prev == 1 && k == 0 && kt == 1) return 1;
  if (kt_prev == 1 && k == 1 && kt == 0) return 2;
  if (kt_prev == 0 && k == 1 && kt == 1) return 3;
  return 0;
}

Recoupling::Recoupling(const std::vector<int>& twos, const std::vector<int>& block_spin,
                       const std::vector<int>& block_first)
    : t_(twos), n_(static_cast<int>(twos.size())) {
  // Outside 1..62 sites nothing is built and ok_ stays false; for_each_element indexes its
  // 64-entry cfg and beta arrays by level up to N.
  if (n_ < 1 || n_ > 62) return;
  try {
    const std::size_t n = static_cast<std::size_t>(n_);
    top_.assign(n + 1, 0);
    r_plain_.assign(n + 1, 0.0);
    r_vector_.assign(n + 1, 0.0);
    for (std::size_t l = 1; l <= n; ++l) {
      const int t = t_[l - 1];
      // Doubled maxima add up: for twos {1, 1, 2}, top_ is 0, 1, 2, 4.
      top_[l] = top_[l - 1] + t;
      const double s = t / 2.0;
      r_plain_[l] = std::sqrt(t + 1.0);
      // For t = 1 (s = 1/2) the product is 0.5 * 1.5 * 2 = 1.5, so r_vector_ is sqrt(1.5) and
      // r_plain_ is sqrt(2).
      r_vector_[l] = std::sqrt(s * (s + 1.0) * (t + 1.0));
    }

    // Level factors for every configuration of ranks, every S~_l-1 = a (with the
    // parity of its level), beta offsets da, db in {-2, 0, 2} and every S~_l = b
    // that a and t admit.
    static constexpr int kRanks[4][3] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 1}};
    // Summed before any table is allocated, so bytes() holds the need even when a later assign
    // throws.
    for (std::size_t l = 2; l <= n; ++l)
      bytes_ += static_cast<std::int64_t>(sizeof(double)) * 4 * 3 * 3 * states_of(top_[l - 1]) *
                states_of(t_[l - 1]);
    levels_.resize(n + 1);
    for (std::size_t l = 2; l <= n; ++l) {
      Level& lv = levels_[l];
      lv.t = t_[l - 1];
      lv.na = static_cast<std::size_t>(top_[l - 1]) + 1;
      lv.nb = static_cast<std::size_t>(lv.t) + 1;
      // Four configurations by na values of a, three da, nb offsets of b and three db; zero-filled
      // so every skipped or vanishing combination reads back as 0.
      lv.value.assign(4 * lv.na * 3 * lv.nb * 3, 0.0);
      // Coupling keeps the parity of the doubled sum, so S~_l-1 takes only values of top_[l-1]'s
      // parity.
      const int parity = top_[l - 1] % 2;
      for (int cfg = 0; cfg < 4; ++cfg) {
        const int ktp = kRanks[cfg][0], k = kRanks[cfg][1], kt = kRanks[cfg][2];
        for (int a = parity; a <= top_[l - 1]; a += 2) {
          // S~_1 is site 1's own spin, so level 2 needs only a = t_[0].
          if (l == 2 && a != t_[0]) continue;
          for (int da = -2; da <= 2; da += 2) {
            const int ap = a + da;
            if (ap < 0 || (ktp == 0 && da != 0)) continue;
            for (int b = std::abs(a - lv.t); b <= a + lv.t; b += 2) {
              for (int db = -2; db <= 2; db += 2) {
                const int bp = b + db;
                if (bp < 0 || (kt == 0 && db != 0)) continue;
                const double x = ninej(a, ap, 2 * ktp, lv.t, lv.t, 2 * k, b, bp, 2 * kt);
                if (x == 0.0) continue;
                // Same layout as factor() in the header, so the two must change together; b - a +
                // t runs 0..2t in steps of 2.
                const std::size_t idx =
                    ((((static_cast<std::size_t>(cfg) * lv.na + static_cast<std::size_t>(a)) * 3 +
                       static_cast<std::size_t>(da / 2 + 1)) * lv.nb +
                      static_cast<std::size_t>((b - a + lv.t) / 2)) * 3 +
                     static_cast<std::size_t>(db / 2 + 1));
                // b and bp are doubled, so b + 1 is 2S~+1; kt is not doubled, hence 2 * kt + 1.
                lv.value[idx] = std::sqrt((2.0 * kt + 1.0) * (b + 1.0) * (bp + 1.0)) * x;
              }
            }
          }
        }
      }
    }

    // Path counts per block: completions from each value at level l to the
    // block's total spin, summed into same-parity prefix counts.
    blocks_.resize(block_spin.size());
    for (std::size_t bl = 0; bl < block_spin.size(); ++bl) {
      Block& blk = blocks_[bl];
      blk.spin = block_spin[bl];
      blk.first = block_first[bl];
      blk.before.assign(n + 1, {});
      std::vector<std::int64_t> after(static_cast<std::size_t>(top_[n]) + 1, 0);
      // after[v] counts completions from S~_N = v to the block's spin: 1 at the spin itself, all 0
      // when the spin exceeds top_[n].
      if (blk.spin <= top_[n]) after[static_cast<std::size_t>(blk.spin)] = 1;
      // Runs from N-1 down to 2, so before[l] stays empty for l < 2 and for l = N; for N <= 2 the
      // loop does not run.
      for (std::size_t l = n - 1; l >= 2; --l) {
        const int tn = t_[l];  // the site coupled at level l+1
        std::vector<std::int64_t> here(static_cast<std::size_t>(top_[l]) + 1, 0);
        for (int v = 0; v <= top_[l]; ++v) {
          std::int64_t c = 0;
          for (int w = std::abs(v - tn); w <= v + tn; w += 2)
            if (w <= top_[l + 1]) c += after[static_cast<std::size_t>(w)];
          here[static_cast<std::size_t>(v)] = c;
        }
        std::vector<std::int64_t>& p = blk.before[l];
        p.assign(here.size() + 2, 0);
        // p[v] sums here[u] over u < v of v's parity: here = {h0, h1, h2} gives p = {0, 0, h0, h1,
        // h0 + h2}, so p[v] - p[lo] counts values lo..v-2.
        for (std::size_t v = 2; v < p.size(); ++v) p[v] = p[v - 2] + here[v - 2];
        after.swap(here);
      }
    }
    ok_ = true;
  } catch (const std::bad_alloc&) {
    // top_, r_plain_, r_vector_ and bytes_ are kept; only the large tables are dropped.
    levels_.clear();
    blocks_.clear();
    ok_ = false;
  }
}

bool Recoupling::matches(const std::vector<int>& twos, const std::vector<int>& block_spin,
                         const std::vector<int>& block_first) const {
  if (!ok_ || twos != t_ || block_spin.size() != blocks_.size()) return false;
  for (std::size_t b = 0; b < blocks_.size(); ++b)
    if (blocks_[b].spin != block_spin[b] || blocks_[b].first != block_first[b]) return false;
  return true;
}

}  // namespace ang_mom
