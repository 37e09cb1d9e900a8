// The total-spin basis: enumeration of the coupling paths, block structure and the
// coupling report.
#include "ang_mom/coupled.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "ang_mom/coupled_solver.h"
#include "data/format.h"
#include "data/memory.h"
#include "data/run_log.h"
#include "data/state.h"

namespace ang_mom {
namespace {

const char* const kSeparator = "- - - - - - - - - - - - - - -";

// The kill step for a table of the given size that cannot be had.
void no_memory(std::int64_t bytes) {
  data::fatal_lines({"Error allocating " + std::to_string(bytes) + " bytes"});
}

// Megabytes of n doubles (2^20 bytes), rounded half away from zero.
long long megabytes(double doubles) { return std::llround(doubles * 8.0 / 1048576.0); }

// Enumerates the coupling paths in lexicographic order (S12 ascending, then S123,
// ...) and writes each multiplet's row of data::s_basis at the next free row of its
// total spin's block, which sorts the table stably by total spin on the way.
class PathWriter {
 public:
  PathWriter(const std::vector<int>& twos, std::vector<std::int64_t> next_row)
      : t_(twos), n_(static_cast<int>(twos.size())), next_(std::move(next_row)),
        path_(static_cast<std::size_t>(n_) + 1, 0) {}

  void run() {
    path_[1] = t_[0];
    if (n_ > 1) {
      level(2);
    } else {
      data::s_basis(next_[static_cast<std::size_t>(t_[0])]++, 1) = t_[0];
    }
  }

 private:
  // path_[l] is the doubled spin reached after coupling sites 1..l.
  void level(int l) {
    const int prev = path_[l - 1];
    const int tl = t_[l - 1];
    for (int s = std::abs(prev - tl); s <= prev + tl; s += 2) {
      path_[l] = s;
      if (l < n_) {
        level(l + 1);
      } else {
        const std::int64_t row = next_[s]++;
        for (int c = 2; c <= n_; ++c) data::s_basis(row, c - 1) = path_[c];
        data::s_basis(row, n_) = s;
      }
    }
  }

  const std::vector<int>& t_;
  int n_;
  std::vector<std::int64_t> next_;
  std::vector<int> path_;
};

void print_report(int report, const std::vector<std::int64_t>& per_spin, std::int64_t sdim,
                  int nsites) {
  long long blocks_mb = 0;
  std::vector<std::string> block_lines;
  for (std::size_t s = 0; s < per_spin.size(); ++s) {
    if (per_spin[s] == 0) continue;
    const double d = static_cast<double>(per_spin[s]);
    long long mb = megabytes(d * d);
    if (mb < 1) mb = 1;
    blocks_mb += mb;
    block_lines.push_back(data::fmt_f(static_cast<double>(s) / 2.0, 5, 1) + " | " +
                          data::fmt_i(per_spin[s], 9) + " | " + data::fmt_i(mb, 9));
  }
  const double total = static_cast<double>(data::totaldim);
  const double n = static_cast<double>(nsites);
  const double sd = static_cast<double>(sdim);
  const long long storage =
      megabytes(2.0 * total * n + 6.0 * sd + 2.0 * sd * sd + 8.0 * total + sd * n);
  const std::string total_line = data::fmt_a("Total RAM (MB): ", 16) + data::fmt_i(blocks_mb + storage, 9);

  data::output_text(kSeparator);
  if (report == 1) {
    data::output_text("       Coupling Report       ");
    data::output_text(" Spin | Dimension | Size (MB)");
    data::output_text(kSeparator);
    for (const auto& line : block_lines) data::output_text(line);
    data::output_text(kSeparator);
    data::output_text(data::fmt_a("Associated storage (MB): ", 25) + data::fmt_i(storage, 9));
  }
  data::output_text(total_line);
  data::output_text(kSeparator);
}

}  // namespace

std::vector<std::int64_t> multiplets_per_spin(const std::vector<int>& twos) {
  if (twos.empty()) return {};
  std::vector<std::int64_t> count(static_cast<std::size_t>(twos[0]) + 1, 0);
  count[static_cast<std::size_t>(twos[0])] = 1;
  for (std::size_t l = 1; l < twos.size(); ++l) {
    const int t = twos[l];
    std::vector<std::int64_t> next(count.size() + static_cast<std::size_t>(t), 0);
    for (std::size_t s = 0; s < count.size(); ++s) {
      if (count[s] == 0) continue;
      const int si = static_cast<int>(s);
      for (int u = std::abs(si - t); u <= si + t; u += 2) next[static_cast<std::size_t>(u)] += count[s];
    }
    count.swap(next);
  }
  return count;
}

void couple_states(int report) {
  if (data::aborted()) return;
  release_coupling_cache();

  const int nsites = data::maxsnum;
  std::vector<int> twos(static_cast<std::size_t>(nsites));
  for (int l = 1; l <= nsites; ++l) twos[static_cast<std::size_t>(l - 1)] = data::twos(l);

  // Multiplets and rows per total spin; the block of total spin 2S holds its
  // multiplets' rows 2S+1 at a time.
  const std::vector<std::int64_t> per_spin = multiplets_per_spin(twos);
  std::int64_t sdim = 0, rows = 0;
  int numblocks = 0;
  for (std::size_t s = 0; s < per_spin.size(); ++s) {
    if (per_spin[s] == 0) continue;
    ++numblocks;
    sdim += per_spin[s];
    rows += per_spin[s] * static_cast<std::int64_t>(s + 1);
  }
  if (rows >= 2147483646LL) {
    data::fatal_lines({"Dimensionality of problem exceeds hardware limit",
                       "You may require 64-bit integers"});
    return;
  }

  print_report(report, per_spin, sdim, nsites);
  if (data::aborted()) return;

  data::sdim = static_cast<int>(sdim);
  data::numblocks = numblocks;
  if (!data::s_localdim.allocate(numblocks, 3)) {
    no_memory(numblocks * 3 * 4);
    return;
  }
  std::vector<std::int64_t> first_row(per_spin.size(), 0);
  {
    int b = 0;
    std::int64_t first = 1;
    for (std::size_t s = 0; s < per_spin.size(); ++s) {
      if (per_spin[s] == 0) continue;
      ++b;
      first_row[s] = first;
      data::s_localdim(b, 1) = static_cast<int>(first);
      data::s_localdim(b, 2) = static_cast<int>(first + per_spin[s] - 1);
      data::s_localdim(b, 3) = static_cast<int>(s);
      first += per_spin[s];
    }
  }
  // The coupling report reads nothing more.
  if (report == 1) return;

  // The tables below and the solve of the largest block, for its eigenvalues at
  // least, must fit in the machine.
  std::int64_t largest = 0;
  for (const std::int64_t d : per_spin) largest = std::max(largest, d);
  const double tables = 4.0 * static_cast<double>(nsites) * static_cast<double>(rows + sdim);
  if (!data::matrices_fit(largest, tables + block_working_set(largest, nsites, false))) return;

  if (!data::s_basis.allocate(sdim, nsites)) {
    no_memory(sdim * nsites * 4);
    return;
  }
  if (!data::coupled_basis.allocate(rows, nsites)) {
    data::s_basis.deallocate();
    no_memory(rows * nsites * 4);
    return;
  }
  if (nsites == 0) return;
  PathWriter(twos, first_row).run();

  // Every multiplet expands into its rows M = -S .. S, in multiplet order.
  data::global_couple_pos = 1;
  for (std::int64_t k = 1; k <= sdim; ++k) {
    const int s = data::s_basis(k, nsites);
    for (int m = -s; m <= s; m += 2) {
      const std::int64_t row = data::global_couple_pos++;
      for (int c = 1; c < nsites; ++c) data::coupled_basis(row, c) = data::s_basis(k, c);
      data::coupled_basis(row, nsites) = m;
    }
  }
}

}  // namespace ang_mom
