// The field loops of the EPR simulations, the Zeeman diagram, the thermodynamic
// calculators and the susceptibility tensor allocate their work storage once
// per call and none per field point or orientation: a sweep of many more points
// makes no more allocations than a short one (but for the few of the growing
// plot recording).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "epr_fixture.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long long> g_allocations{0};

}  // namespace

// Every allocation of the test program passes here; only those made while a
// calculator runs under count_allocations() are counted.  (GCC cannot see that
// the replaced operators pair malloc with free.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using epr_test::Epr;

long long count_allocations(const std::function<void()>& run) {
  g_allocations.store(0);
  g_counting.store(true);
  run();
  g_counting.store(false);
  return g_allocations.load();
}

class FieldLoopMemory : public Epr {
 protected:
  // An S = 1 with D and E along the three axes, mosaic spread, g and D strains:
  // every operator of the line model is formed at every field point.
  void epr_job(int points) {
    spins({2});
    zfs(1, 0.15, 0.03);
    settings({9.5}, 0.3, 0.5, {5.0}, sweep(0.05, 0.6, points), 1, -1, 3, 1.5);
    data::epr_strain_gfactor(1, 1) = 0.01;
    data::epr_strain_gfactor(3, 1) = 0.02;
    data::epr_strain_a2(1, 0) = 0.002;
    data::maxcpu = 1;
  }
  // Three spins 1/2 in an equilateral triangle: two doublets degenerate at every
  // field, with g and exchange strains and a mosaic spread acting inside them.
  void triangle_job(int points) {
    spins({1, 1, 1}, 2.1);
    for (int a = 1; a <= 3; ++a)
      for (int b = a + 1; b <= 3; ++b) exchange(a, b, -5.0);
    settings({9.5}, 0.3, 0.5, {5.0}, sweep(0.05, 0.6, points), 1, -1, 3, 1.5);
    data::epr_strain_gfactor(1, 1) = 0.01;
    data::epr_strain_gfactor(3, 2) = 0.02;
    data::epr_iso_ex_strain(1, 2) = 1;
    for (int c = 1; c <= 3; ++c) data::epr_strain_jss(1, 2, c) = 0.5;
    data::maxcpu = 1;
  }
  void zeeman_job(int points, int cover) {
    model({2, 1});
    exchange(1, 2, -1.5);
    data::aniso = 1;
    data::metaltype(1) = 2;
    data::a2(1, 0) = 0.1;
    std::vector<double> b;
    for (int k = 0; k < points; ++k) b.push_back(0.05 * k);
    zee_grid(b, -2, cover);
    data::maxcpu = 1;
  }
  // The thermodynamic calculators and the tensor over `points` fields, each
  // field of 89 orientations (the tensor's of six components).
  void powder_job(int points) {
    anisotropic_pair();
    std::vector<double> b;
    for (int k = 1; k <= points; ++k) b.push_back(0.05 * k);
    sus_grid(b, {2.0, 20.0}, 3, 2);
    mag_grid(b, {2.0, 20.0}, 3, 2);
    mce_grid(b, {2.0, 20.0}, 3, 2);
    data::mce_integration = 4;
    data::mce_mass = 500.0;
    heat_grid(b, {2.0, 20.0}, 3, 2);
    tensor_grid(b, {2.0, 20.0});
    data::maxcpu = 1;
  }
};

TEST_F(FieldLoopMemory, NoAllocationPerFieldPoint) {
  const struct {
    const char* what;
    std::function<void(int)> setup;
    std::function<void()> run;
  } cases[] = {
      {"exact EPR", [this](int n) { epr_job(n); }, [] { Epr::run_exact(); }},
      {"subspace EPR", [this](int n) { epr_job(n); }, [] { Epr::run_subspace(2); }},
      {"exact EPR, degenerate levels", [this](int n) { triangle_job(n); }, [] { Epr::run_exact(); }},
      {"subspace EPR, degenerate levels", [this](int n) { triangle_job(n); },
       [] { Epr::run_subspace(6); }},
      {"Zeeman diagram, complex", [this](int n) { zeeman_job(n, 1); },
       [] { props::calc_zee(data::job.model); }},
      {"Zeeman diagram, real", [this](int n) { zeeman_job(n, 3); },
       [] { props::calc_zee(data::job.model); }},
      {"susceptibility", [this](int n) { powder_job(n); },
       [] { props::calc_sus(data::job.model, 0.0, 0.0, 0.0); }},
      {"magnetisation", [this](int n) { powder_job(n); }, [] { props::calc_mag(data::job.model, 0.0); }},
      {"magnetocaloric effect", [this](int n) { powder_job(n); }, [] { props::calc_mce(data::job.model); }},
      {"heat capacity", [this](int n) { powder_job(n); },
       [] {
         const double lattice[2] = {0.0, 0.0};
         props::calc_heat_capacity(data::job.model, lattice, 0.0);
       }},
      {"susceptibility tensor", [this](int n) { powder_job(n); },
       [] { props::calc_tensor(data::job.model); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    long long made[2] = {0, 0};
    const int points[2] = {10, 90};
    for (int k = 0; k < 2; ++k) {
      c.setup(points[k]);
      testing::internal::CaptureStdout();
      made[k] = count_allocations(c.run);
      testing::internal::GetCapturedStdout();
      ASSERT_EQ(return_all.load(), 0) << zan_test::text_log();
    }
    // Fewer than one per additional field point.
    EXPECT_LT(made[1] - made[0], points[1] - points[0]) << made[0] << " and " << made[1];
  }
}

}  // namespace
