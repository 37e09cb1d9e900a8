// Cost of writing result-table values: one row of six "(E15.6E3)" or "(E24.15E3)"
// fields appended to a reused line, and the string-returning form for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/format.h"

namespace {

// Fixed seed 7, so every run formats the same 4096 values: a mantissa in [-10, 10) times 10^e with
// e from -30 to 30, e.g. 3.2e-12.
std::vector<double> sample_values() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> mant(-10.0, 10.0);
  std::uniform_int_distribution<int> expo(-30, 30);
  std::vector<double> v(4096);
  for (double& x : v) x = mant(rng) * std::pow(10.0, expo(rng));
  return v;
}

void BM_AppendRow(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  // Width 15 takes 6 digits and any other width takes 15, giving the "(E15.6E3)" and "(E24.15E3)"
  // fields.
  const int d = w == 15 ? 6 : 15;
  const std::vector<double> values = sample_values();
  std::string line;
  std::size_t k = 0;
  for (auto _ : state) {
    line.clear();
    // The mask wraps k over the 4096 samples, and k keeps counting across iterations, so
    // successive rows format different values.
    for (int i = 0; i < 6; ++i) data::append_e(line, values[k++ & 4095], w, d, 3);
    benchmark::DoNotOptimize(line.data());
  }
  // Six fields per row, so the reported rate is per value written.
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_AppendRow)->Arg(15)->Arg(24);

void BM_FmtE(benchmark::State& state) {
  const std::vector<double> values = sample_values();
  std::size_t k = 0;
  for (auto _ : state) {
    std::string s = data::fmt_e(values[k++ & 4095], 24, 15, 3);
    benchmark::DoNotOptimize(s.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FmtE);

void BM_AppendF(benchmark::State& state) {
  const std::vector<double> values = sample_values();
  std::string line;
  std::size_t k = 0;
  for (auto _ : state) {
    line.clear();
    // The factor 1e-25 moves the sample magnitudes to about 1e-55 up to 1e6.
    for (int i = 0; i < 12; ++i) data::append_f(line, values[k++ & 4095] * 1e-25, 10, 4);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetItemsProcessed(state.iterations() * 12);
}
BENCHMARK(BM_AppendF);

}  // namespace

BENCHMARK_MAIN();
