// A job's model state filled directly for the table reader, writer and plot feed
// tests: a temporary working directory, job "job", the mode and letters of the
// test, and the sweep and list settings the input reader would have stored.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "data/run_log.h"
#include "data/state.h"
#include "support/recording_bridge.h"
#include "support/test_util.h"

namespace zan_test {

class TableJob : public ::testing::Test {
 protected:
  TempDir dir;

  void SetUp() override { table_job(); }
  void TearDown() override { fresh_job(); }

  // A fresh job (fresh_job) with the settings of the table tests: the folder of
  // the test, job "job" in mode "sim" without letters, four states, three-point
  // sweeps and empty lists.
  void table_job() {
    using namespace data;
    fresh_job();
    workdir = dir.str();
    jobtitle = "job";
    use("sim", "");
    totaldim = 4;
    energyconvert = 1.986445683269303e-23;
    sweep(job.sus_sweep, 2.0, 300.0, "lin");
    sweep(job.tensor_sweep, 2.0, 300.0, "lin");
    sweep(job.mag_sweep, 0.0, 7.0, "lin");
    sweep(job.mce_sweep, 2.0, 50.0, "lin");
    sweep(job.heat_sweep, 1.0, 100.0, "log");
    sweep(job.epr_sweep, 0.0, 1.0, "lin");
    sweep(job.zee_sweep, 0.0, 2.0, "lin");
    list(sus_fields, sus_numb, {});
    list(tensor_fields, tensor_numb, {});
    list(mag_temps, mag_numt, {});
    list(mce_fields, mce_numb, {});
    list(heat_fields, heat_numb, {});
    list(epr_freqs, epr_numf, {});
    list(epr_temps, epr_numt, {});
  }

  // A three-point sweep.
  static void sweep(data::Sweep& s, double low, double high, const char* scale) {
    s.low = low;
    s.high = high;
    s.points = 3;
    s.scale = scale;
  }

  static void use(const std::string& mode, const std::string& letters) {
    data::operationmode = mode;
    data::operationmodeb = letters;
  }

  // A second-axis list of the job (fields, temperatures or frequencies).
  static void list(data::RArr<1>& a, int& count, std::initializer_list<double> values) {
    count = static_cast<int>(values.size());
    a.allocate(count);
    int k = 0;
    for (double v : values) a(++k) = v;
  }

  // Every element of an array in storage order (first index fastest).
  template <class A>
  static std::vector<double> values(const A& a) {
    return std::vector<double>(a.begin(), a.end());
  }

  // The lines the job sent before its kill banner (or all, when it was not killed).
  static std::vector<std::string> messages() {
    std::vector<std::string> out;
    for (const auto& line : recording().text) {
      if (line == std::string(60, '=')) break;
      out.push_back(line);
    }
    return out;
  }

  static bool killed() {
    for (const auto& line : recording().text)
      if (line.rfind("ZAN exits erroneously", 0) == 0) return true;
    return false;
  }
};

}  // namespace zan_test
