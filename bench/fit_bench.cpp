// Whole fit and survey jobs through ZanFort, as zan_run and the window run them,
// on every processor:
//   dimer_fit:   J and g of a copper dimer (two S = 1/2) from 30 chi*T points,
//                simplex, with uncertainties;
//   zfs_fit:     D and g of an S = 1 from powder magnetisation (ZCW level 1, 14
//                fields, 2 temperatures), simplex, with uncertainties;
//   dimer_survey: 16 values of J of the dimer.
// The measured tables are made by the engine itself, with a 0.5 % scatter so that
// the fits end with a residual that is not zero.  Each job's counter
// "evaluations" is the number of objective evaluations (the uncertainty
// estimate's included).
//
//   build-rel/bench/fit_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/state.h"
#include "wavelet/wavelet.h"
#include "zan.h"
#include "zan_driver.h"

namespace {

namespace fs = std::filesystem;

// The jobs' folder, removed when the program ends.
struct Folder {
  fs::path path = fs::temp_directory_path() / ("zan_fit_bench_" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

fs::path folder() {
  static const Folder dir;
  return dir.path;
}

void write(const std::string& name, const std::string& text) {
  std::ofstream(folder() / name, std::ios::binary) << text;
}

std::string read(const std::string& name) {
  std::ifstream in(folder() / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void run(const std::string& job) {
  const std::string dir = folder().string();
  const std::int64_t dl = static_cast<std::int64_t>(dir.size());
  const std::int64_t jl = static_cast<std::int64_t>(job.size());
  return_all.store(0);
  ZanFort(dir.data(), &dl, job.data(), &jl, nullptr);
}

// A result table with every value column multiplied by 1 + 0.005 sin(7 k + column),
// k the row: measured data with some scatter.
std::string scattered(const std::string& table) {
  std::istringstream in(table);
  std::ostringstream out;
  out.precision(10);
  int k = 0;
  for (std::string line; std::getline(in, line); ++k) {
    std::istringstream fields(line);
    double x = 0.0;
    fields >> x;
    out << x;
    int column = 0;
    for (double v; fields >> v; ++column) out << " " << v * (1.0 + 0.005 * std::sin(7.0 * k + column));
    out << "\n";
  }
  return out.str();
}

const char* const kDimer = "****Spin\n1\n1\n****GFactor\n1 2.1\n2 2.1\n****Exchange\n1 2 -10.0\n"
                           "****Sus\nbsus 0.1\n";
const char* const kZfs = "****Spin\n2\n****GFactor\n1 2.05\n****CrystalField\n1 2 0 5.0\n"
                         "****Mag\ntmag 2 5\nfield powder 1\n";

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  write("dimer_made.input", std::string(kDimer) +
                                "sweep 2 300 30\n****Params\nopmode sim s\nhighprec\n****End\n");
  run("dimer_made");
  const std::string dimer = scattered(read("dimer_made_sus.res"));
  write("dimer_fit_sus.exp", dimer);
  write("dimer_survey_sus.exp", dimer);
  write("dimer_fit.input", std::string(kDimer) +
                               "****Fit\nsimplex\n-5.0\nex 1 2 4\n--\n2.0\ngf 1 4\ngf 2 4\n--\n"
                               "****Params\nopmode fit s\n****End\n");
  write("dimer_survey.input", std::string(kDimer) +
                                  "****Survey\nresidual\n-13.75 -6.25 16\nex 1 2 4\n--\n"
                                  "****Params\nopmode sur s\n****End\n");

  write("zfs_made.input", std::string(kZfs) +
                              "sweep 0.5 7 14\n****Params\nopmode sim m\nzfs 1\nhighprec\n****End\n");
  run("zfs_made");
  write("zfs_fit_mag.exp", scattered(read("zfs_made_mag.res")));
  write("zfs_fit.input", std::string(kZfs) +
                             "****Fit\nsimplex\n3.0\ncf 1 2 0\n--\n2.0\ngf 1 4\n--\n"
                             "****Params\nopmode fit m\nzfs 1\n****End\n");
}

// Every evaluation calls the one calculator its job asks for once: counting the
// calls counts the evaluations.
long long g_calls = 0;
void counted_sus(const data::ModelParams& p, double tip, double zj, double imp) {
  ++g_calls;
  data::default_driver_services().calc_sus(p, tip, zj, imp);
}
void counted_mag(const data::ModelParams& p, double imp) {
  ++g_calls;
  data::default_driver_services().calc_mag(p, imp);
}

void job(benchmark::State& state, const char* name) {
  prepare();
  data::driver_services().calc_sus = &counted_sus;
  data::driver_services().calc_mag = &counted_mag;
  long long runs = 0;
  g_calls = 0;
  for (auto _ : state) {
    run(name);
    ++runs;
  }
  state.counters["evaluations"] = static_cast<double>(g_calls) / static_cast<double>(runs);
  data::driver_services() = data::default_driver_services();
}

// One evaluation's share of the wavelet residual: the transform of a calculated
// spectrum of n points and its distance from the stored measured transform.
void wavelet_distance(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> x(static_cast<std::size_t>(n)), y(x.size()), calc(x.size());
  for (int i = 0; i < n; ++i) {
    x[i] = 0.3 + 0.1 * i / (n - 1);
    const double u = (x[i] - 0.34) / 0.003, w = (x[i] - 0.3405) / 0.003;
    y[i] = -u * std::exp(-u * u / 2.0);
    calc[i] = -w * std::exp(-w * w / 2.0);
  }
  std::vector<wavelet_sub::cplx> stored(static_cast<std::size_t>(n) *
                                        wavelet_sub::max_scale_count(n));
  double params[3] = {0, 0, 0};
  wavelet_sub::wave_trans_opt(x.data(), y.data(), n, params, stored.data());
  double err = 0.0;
  for (auto _ : state) {
    wavelet_sub::wavelet_error_sub(calc.data(), x.data(), n, stored.data(), params, err);
    benchmark::DoNotOptimize(err);
  }
  state.counters["mother"] = params[0];
}
BENCHMARK(wavelet_distance)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(job, dimer_fit, "dimer_fit")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(job, zfs_fit, "zfs_fit")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(job, dimer_survey, "dimer_survey")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
