// The block solver against closed forms and against the full product-basis
// Hamiltonian.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ang_mom/coupled.h"
#include "ang_mom/coupled_solver.h"
#include "ang_mom/hamiltonian.h"
#include "ang_mom/linalg.h"
#include "coupled_fixture.h"
#include "data/state.h"
#include "model.h"
#include "support/recording_bridge.h"
#include "support/tolerances.h"
#include "support/whole_teams.h"

namespace {

using zan_test::CoupledCluster;
using zan_test::kEnergyConvert;

struct Solved {
  std::vector<double> energies;  // cm-1, multiplet order
  std::vector<int> spins;        // doubled total spin per state
  std::vector<double> g;
  std::vector<std::vector<double>> c;  // c[state][site]
  ang_mom::BlockVectors vectors;
};

class CoupledSolver : public CoupledCluster {
 protected:
  Solved solve() {
    ang_mom::couple_states(0);
    data::RArr<1> e, g;
    data::RArr<2> p;
    Solved s;
    ang_mom::evaluate_coupled_system(data::jss, data::gfactor, e, &s.vectors, g, &p);
    if (return_all.load() != 0) return s;
    for (int k = 1; k <= data::sdim; ++k) {
      s.energies.push_back(e(k) / kEnergyConvert);
      s.spins.push_back(data::s_basis(k, data::maxsnum));
      s.g.push_back(g(k));
      std::vector<double> row;
      for (int i = 1; i <= data::num_sites; ++i) row.push_back(p(k, i));
      s.c.push_back(row);
    }
    return s;
  }
};

// Levels (cm-1) as a sorted list of (2S, E), E rounded for comparison.
std::vector<std::pair<int, double>> levels(const Solved& s) {
  std::vector<std::pair<int, double>> l;
  for (std::size_t k = 0; k < s.energies.size(); ++k) l.push_back({s.spins[k], s.energies[k]});
  std::sort(l.begin(), l.end());
  return l;
}

void expect_levels(const Solved& s, std::vector<std::pair<int, double>> expected) {
  std::sort(expected.begin(), expected.end());
  const auto got = levels(s);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    EXPECT_EQ(got[k].first, expected[k].first) << "level " << k;
    EXPECT_NEAR(got[k].second, expected[k].second, 1e-9 * (1.0 + std::fabs(expected[k].second)))
        << "level " << k << " 2S " << got[k].first;
  }
}

// H = -2J S1.S2: E(S) = -J[S(S+1) - s1(s1+1) - s2(s2+1)], the Lande interval rule.
TEST_F(CoupledSolver, DimersFollowTheLandeIntervalRule) {
  struct Case { int t1, t2; double j; };
  for (const Case c : {Case{1, 1, 10.0}, Case{2, 2, -5.0}, Case{5, 5, -10.0}, Case{1, 3, 7.0},
                       Case{4, 7, 2.5}}) {
    sites({c.t1, c.t2});
    exchange(1, 2, c.j);
    const Solved s = solve();
    std::vector<std::pair<int, double>> expected;
    const double s1 = c.t1 / 2.0, s2 = c.t2 / 2.0;
    for (int t = std::abs(c.t1 - c.t2); t <= c.t1 + c.t2; t += 2) {
      const double S = t / 2.0;
      expected.push_back({t, -c.j * (S * (S + 1) - s1 * (s1 + 1) - s2 * (s2 + 1))});
    }
    expect_levels(s, expected);
  }
}

// Two spins 1 with J = -5: -20 (S = 0), -10 (S = 1), +10 (S = 2), blocks of one.
TEST_F(CoupledSolver, TwoSpinsOneInMultipletOrder) {
  sites({2, 2});
  exchange(1, 2, -5.0);
  const Solved s = solve();
  ASSERT_EQ(s.energies.size(), 3u);
  EXPECT_NEAR(s.energies[0], -20.0, zan_test::kAmplified);
  EXPECT_NEAR(s.energies[1], -10.0, zan_test::kAmplified);
  EXPECT_NEAR(s.energies[2], 10.0, zan_test::kAmplified);
  EXPECT_EQ(s.vectors(1, 1), 1.0);
  EXPECT_EQ(s.vectors(2, 1), 0.0);
}

// A lone site (which the input reader refuses for this approximation) is one
// multiplet at zero energy carrying the whole spin.
TEST_F(CoupledSolver, SingleSite) {
  sites({3});
  data::gfactor(3, 1) = 2.2;
  const Solved s = solve();
  ASSERT_EQ(s.energies.size(), 1u);
  EXPECT_EQ(s.spins[0], 3);
  EXPECT_EQ(s.energies[0], 0.0);
  EXPECT_NEAR(s.c[0][0], 1.0, zan_test::kLastBits);
  EXPECT_EQ(s.g[0], 2.2);
}

// Kambe: an equilateral triangle has E(S) = -J[S(S+1) - 3s(s+1)] for each S of
// the series; a square ring of four spins 1/2 depends on S13 and S24.
TEST_F(CoupledSolver, KambeTriangleAndSquare) {
  for (int t : {1, 2, 3, 5}) {
    sites({t, t, t});
    const double j = -3.7;
    exchange(1, 2, j);
    exchange(2, 3, j);
    exchange(1, 3, j);
    const Solved s = solve();
    const double sv = t / 2.0;
    std::vector<std::pair<int, double>> expected;
    const auto per = ang_mom::multiplets_per_spin({t, t, t});
    for (std::size_t ts = 0; ts < per.size(); ++ts)
      for (long long m = 0; m < per[ts]; ++m) {
        const double S = ts / 2.0;
        expected.push_back({static_cast<int>(ts), -j * (S * (S + 1) - 3 * sv * (sv + 1))});
      }
    expect_levels(s, expected);
  }
  // Ring 1-2-3-4-1 of spins 1/2, J = -10: E = -J[S(S+1) - S13(S13+1) - S24(S24+1)].
  sites({1, 1, 1, 1});
  exchange(1, 2, -10.0);
  exchange(2, 3, -10.0);
  exchange(3, 4, -10.0);
  exchange(1, 4, -10.0);
  expect_levels(solve(), {{0, -40.0}, {0, 0.0}, {2, -20.0}, {2, 0.0}, {2, 0.0}, {4, 20.0}});
}

// Three spins 1/2, J12 = 10, J23 = -3, J13 = 1: the S = 1/2 block is
// [[15, 2 sqrt 3], [2 sqrt 3, -7]], S = 3/2 lies at -4.
TEST_F(CoupledSolver, ThreeSpinsHalfWithProjections) {
  sites({1, 1, 1});
  exchange(1, 2, 10.0);
  exchange(2, 3, -3.0);
  exchange(1, 3, 1.0);
  data::gfactor(3, 1) = 2.0;
  data::gfactor(3, 2) = 2.1;
  data::gfactor(3, 3) = 1.9;
  const Solved s = solve();
  ASSERT_EQ(s.energies.size(), 3u);
  const double r = std::sqrt(121.0 + 12.0);
  EXPECT_NEAR(s.energies[0], 4.0 - r, zan_test::kAmplified);  // -7.5325626
  EXPECT_NEAR(s.energies[1], 4.0 + r, zan_test::kAmplified);
  EXPECT_NEAR(s.energies[2], -4.0, zan_test::kAmplified);
  EXPECT_NEAR(s.c[0][0], 0.8246956, 1e-7);
  EXPECT_NEAR(s.c[0][1], 0.4778517, 1e-7);
  EXPECT_NEAR(s.c[0][2], -0.3025473, 1e-7);
  EXPECT_NEAR(s.g[0], 2.0 * 0.8246956 + 2.1 * 0.4778517 - 1.9 * 0.3025473, 1e-6);
  // S = 3/2: every site carries a third of the spin.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.c[2][i], 1.0 / 3.0, zan_test::kIterative);
  EXPECT_NEAR(s.g[2], 2.0, zan_test::kIterative);
}

// Spins 1/2 and 3/2, J = 7, gz = 2.0 and 2.2: S = 1 at 17.5 with c = (-1/4, 5/4)
// and g = 2.25; S = 2 at -10.5 with c = (1/4, 3/4) and g = 2.15.
TEST_F(CoupledSolver, EffectiveGFromProjections) {
  sites({1, 3});
  exchange(1, 2, 7.0);
  data::gfactor(3, 2) = 2.2;
  const Solved s = solve();
  ASSERT_EQ(s.energies.size(), 2u);
  EXPECT_NEAR(s.energies[0], 17.5, zan_test::kAmplified);
  EXPECT_NEAR(s.c[0][0], -0.25, zan_test::kIterative);
  EXPECT_NEAR(s.c[0][1], 1.25, zan_test::kIterative);
  EXPECT_NEAR(s.g[0], 2.25, zan_test::kIterative);
  EXPECT_NEAR(s.energies[1], -10.5, zan_test::kAmplified);
  EXPECT_NEAR(s.c[1][0], 0.25, zan_test::kIterative);
  EXPECT_NEAR(s.c[1][1], 0.75, zan_test::kIterative);
  EXPECT_NEAR(s.g[1], 2.15, zan_test::kIterative);
}

// Equal gz: every state gets that g, S = 0 included, and the projections are still
// computed.  Unequal gz: an S = 0 state gets g = 0 and no projections.
TEST_F(CoupledSolver, CommonAndUnequalG) {
  sites({2, 2});
  exchange(1, 2, -5.0);
  for (int i = 1; i <= 2; ++i) data::gfactor(3, i) = 2.05;
  Solved s = solve();
  for (double g : s.g) EXPECT_EQ(g, 2.05);
  EXPECT_EQ(s.c[0][0], 0.0);  // S = 0
  EXPECT_NEAR(s.c[1][0], 0.5, zan_test::kIterative);
  EXPECT_NEAR(s.c[2][1], 0.5, zan_test::kIterative);
  sites({2, 2});
  exchange(1, 2, -5.0);
  data::gfactor(3, 2) = 2.3;
  s = solve();
  EXPECT_EQ(s.g[0], 0.0);
  EXPECT_NEAR(s.g[1], 2.15, zan_test::kIterative);
  EXPECT_NEAR(s.g[2], 2.15, zan_test::kIterative);
}

// Only jss(i, j, 3) with i < j is the exchange constant.
TEST_F(CoupledSolver, OnlyTheUpperThirdComponentCounts) {
  sites({1, 1, 1});
  data::jss(1, 2, 1) = 5.0;
  data::jss(2, 3, 2) = 5.0;
  data::jss(3, 1, 3) = 5.0;
  data::jss(2, 1, 3) = 5.0;
  const Solved s = solve();
  ASSERT_EQ(s.energies.size(), 3u);
  for (double e : s.energies) EXPECT_EQ(e, 0.0);
}

// The team rule of every region: maxcpu 0 means all processors but one, no more
// threads than processors or blocks, and one thread for a model whose blocks are
// too small to share.
TEST_F(CoupledSolver, TeamSizeFollowsMaxcpuProcessorsAndBlocks) {
  sites({1, 1, 1, 1, 1});  // three blocks
  ang_mom::couple_states(0);
  ASSERT_EQ(data::numblocks, 3);
  exchange(1, 2, 1.0);
  const int procs = omp_get_num_procs();
  const auto rule = [&](int threads) {
    const int t = std::min({threads, procs, 3});
    return t >= 2 ? t : 1;
  };
  data::maxcpu = 0;
  EXPECT_EQ(ang_mom::coupled_team_size(), 1) << "blocks of 1, 4 and 5 multiplets";
  const zan_test::WholeTeams whole;
  struct Case { int maxcpu, team; };
  for (const Case c : {Case{0, rule(std::max(procs - 1, 1))}, Case{1, 1}, Case{2, rule(2)},
                       Case{8, rule(8)}, Case{1000, rule(procs)}}) {
    data::maxcpu = c.maxcpu;
    EXPECT_EQ(ang_mom::coupled_team_size(), c.team) << "maxcpu " << c.maxcpu;
    // The sink runs inside the region: it sees the team.
    std::atomic<int> team{0}, blocks{0};
    ang_mom::evaluate_coupled_blocks(data::jss, data::gfactor, {}, [&](const ang_mom::CoupledBlock&) {
      team.store(omp_get_num_threads());
      ++blocks;
    });
    EXPECT_EQ(team.load(), c.team) << "maxcpu " << c.maxcpu;
    EXPECT_EQ(blocks.load(), 3);
  }
}

// Blocks wait for memory rather than exceed the budget: with room for no block
// beside another they run one at a time, in a team of up to eight, and every block is
// solved as without a budget.
TEST_F(CoupledSolver, BlocksBeyondTheMemoryBudgetRunOneAtATime) {
  sites({3, 2, 5, 1, 4, 2});
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-20.0, 20.0);
  for (int i = 1; i <= 6; ++i)
    for (int j = i + 1; j <= 6; ++j) exchange(i, j, u(rng));
  ang_mom::couple_states(0);
  ASSERT_GT(data::numblocks, 8);
  data::maxcpu = 8;
  const zan_test::WholeTeams whole;
  auto solve_with = [&](double budget, int& most_at_once) {
    std::vector<double> ground(static_cast<std::size_t>(data::numblocks), 0.0);
    std::atomic<int> inside{0}, most{0};
    ang_mom::evaluate_coupled_blocks(
        data::jss, data::gfactor, {},
        [&](const ang_mom::CoupledBlock& b) {
          const int now = ++inside;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          ground[static_cast<std::size_t>(b.block - 1)] = b.energies.front();
          --inside;
        },
        budget);
    most_at_once = most.load();
    return ground;
  };
  int alone = 0, together = 0;
  const std::vector<double> small = solve_with(1.0, alone);
  const std::vector<double> ample = solve_with(ang_mom::coupled_block_budget(), together);
  ASSERT_FALSE(data::aborted());
  EXPECT_EQ(alone, 1);
  EXPECT_EQ(small, ample);
  for (double e : small) EXPECT_NE(e, 0.0);
}

TEST_F(CoupledSolver, SameResultsOnOneAndOnSeveralThreads) {
  sites({3, 2, 5, 1, 4, 2});
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-20.0, 20.0);
  for (int i = 1; i <= 6; ++i) {
    data::gfactor(3, i) = 2.0 + 0.01 * i;
    for (int j = i + 1; j <= 6; ++j) exchange(i, j, u(rng));
  }
  const zan_test::WholeTeams whole;
  data::maxcpu = 1;
  const Solved one = solve();
  data::maxcpu = 8;
  const Solved many = solve();
  ASSERT_FALSE(one.energies.empty());
  EXPECT_EQ(one.energies, many.energies);
  EXPECT_EQ(one.g, many.g);
  EXPECT_EQ(one.c, many.c);
  for (int j = 1; j <= data::sdim; ++j)
    for (int k = 1; k <= data::sdim; ++k)
      ASSERT_EQ(one.vectors(j, k), many.vectors(j, k)) << j << " " << k;
}

TEST_F(CoupledSolver, OutputsUntouchedWhenAborted) {
  sites({1, 1});
  exchange(1, 2, 1.0);
  ang_mom::couple_states(0);
  data::RArr<1> e, g;
  data::RArr<2> p;
  ang_mom::BlockVectors v;
  e.allocate(2);
  e(1) = 7.0;
  return_all.store(1);
  ang_mom::evaluate_coupled_system(data::jss, data::gfactor, e, &v, g, &p);
  EXPECT_EQ(e(1), 7.0);
  EXPECT_EQ(v.bytes(), 0.0);
  EXPECT_FALSE(p.allocated());
}

// A block that cannot be diagonalised ends the job once, whichever worker meets it.
TEST_F(CoupledSolver, FailedBlockEndsTheJob) {
  sites({1, 1, 1, 1, 1});
  exchange(1, 2, std::numeric_limits<double>::quiet_NaN());
  data::maxcpu = 8;
  solve();
  EXPECT_NE(return_all.load(), 0);
  int reports = 0;
  for (const std::string& line : zan_test::recording().text)
    if (line.rfind("Diagonalization Error", 0) == 0) ++reports;
  EXPECT_EQ(reports, 1);
}

// ---------------------------------------------------------------------------
// The full product-basis Hamiltonian of the same cluster, H = -2 sum J_ij S_i.S_j
// from the engine's assembly, as reference: its spectrum, and <S_iz>/M of its
// states with M = S.

// The levels of the solver, each repeated 2S+1 times, are the full spectrum; the
// projections of every state that is not degenerate within its M = S sector match
// <S_iz>/M of the full state; the projections of a state add up to 1.
TEST_F(CoupledSolver, MatchesTheFullProductBasisOnRandomClusters) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> spin(1, 5);
  std::uniform_real_distribution<double> jdist(-30.0, 30.0);
  int compared = 0;
  for (int trial = 0; trial < 8; ++trial) {
    const int n = 3 + trial % 3;
    std::vector<zan_test::Site> model;
    int dim = 1;
    for (int i = 0; i < n; ++i) {
      model.push_back(zan_test::Site{spin(rng), 0});
      dim *= model.back().twos + 1;
    }
    if (dim > 700) model.back().twos = 1;
    ang_test::set_model(model);
    data::maxcpu = 2;
    data::gfactor.allocate(3, n);
    data::jss.allocate(n, n, 3);
    zan_test::Params params;
    for (int i = 1; i <= n; ++i) {
      data::gfactor(3, i) = 1.9 + 0.05 * i;
      for (int j = i + 1; j <= n; ++j)
        if ((i + j + trial) % 4 != 0) {
          data::jss(i, j, 3) = jdist(rng);
          params.isotropic_j(i, j, data::jss(i, j, 3));
        }
    }
    const Solved s = solve();
    ASSERT_FALSE(s.energies.empty());

    const int d = data::totaldim;
    data::RArr<2> h;
    data::CArr<2> unused;
    h.allocate(d, d);
    const double field[3] = {0.0, 0.0, 0.0};
    ang_mom::matrix_elements('R', 'A', h, unused, field, params, 0, 1, 0, 0, 0);
    data::RArr<2> full = h;
    data::RArr<1> w;
    w.allocate(d);
    ang_mom::diagonalize('R', 'N', 'U', d, full, unused, w);
    ASSERT_EQ(return_all.load(), 0);
    std::vector<double> expanded;
    for (std::size_t k = 0; k < s.energies.size(); ++k)
      for (int m = 0; m <= s.spins[k]; ++m) expanded.push_back(s.energies[k]);
    std::sort(expanded.begin(), expanded.end());
    ASSERT_EQ(expanded.size(), static_cast<std::size_t>(d));
    for (int k = 0; k < d; ++k) {
      const double e = w(k + 1) / kEnergyConvert;
      EXPECT_NEAR(expanded[static_cast<std::size_t>(k)], e, 1e-10 * (1.0 + std::fabs(e))) << "trial " << trial;
    }

    for (std::size_t k = 0; k < s.energies.size(); ++k) {
      double sum = 0.0;
      for (double x : s.c[k]) sum += x;
      if (s.spins[k] == 0) {
        EXPECT_EQ(sum, 0.0);
        continue;
      }
      EXPECT_NEAR(sum, 1.0, zan_test::kAmplified);
      // The M = S sector of the full Hamiltonian and its state of this energy.
      std::vector<int> rows;
      for (int r = 1; r <= d; ++r) {
        int m = 0;
        for (int i = 1; i <= n; ++i) m += data::basis_lookup(r, i);
        if (m == s.spins[k]) rows.push_back(r);
      }
      const int sd = static_cast<int>(rows.size());
      data::RArr<2> sector;
      data::RArr<1> ws;
      sector.allocate(sd, sd);
      ws.allocate(sd);
      for (int a = 1; a <= sd; ++a)
        for (int b = 1; b <= sd; ++b) sector(a, b) = h(rows[static_cast<std::size_t>(a - 1)], rows[static_cast<std::size_t>(b - 1)]);
      ang_mom::diagonalize('R', 'V', 'U', sd, sector, unused, ws);
      int match = 0, count = 0;
      for (int q = 1; q <= sd; ++q)
        if (std::fabs(ws(q) / kEnergyConvert - s.energies[k]) < 1e-7) {
          match = q;
          ++count;
        }
      ASSERT_GE(count, 1);
      if (count != 1) continue;  // degenerate: the projections depend on the basis
      ++compared;
      double g = 0.0;
      for (int i = 1; i <= n; ++i) {
        double sz = 0.0;
        for (int a = 1; a <= sd; ++a)
          sz += sector(a, match) * sector(a, match) * data::basis_lookup(rows[static_cast<std::size_t>(a - 1)], i) / 2.0;
        EXPECT_NEAR(s.c[k][static_cast<std::size_t>(i - 1)], sz / (s.spins[k] / 2.0), 1e-9)
            << "trial " << trial << " state " << k << " site " << i;
        g += data::gfactor(3, i) * sz / (s.spins[k] / 2.0);
      }
      EXPECT_NEAR(s.g[k], g, 1e-9);
    }
  }
  EXPECT_GT(compared, 50);
}

}  // namespace
