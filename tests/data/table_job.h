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

  void SetUp() override {
    using namespace data;
    free_model_state();
    clear_free_pending();
    reset_recording();
    return_all.store(0);
    mpi_rank = 0;
    workdir = dir.str();
    jobtitle = "job";
    use("sim", "");
    totaldim = 4;
    approx = 0;
    high_prec = 0;
    energyconvert = 1.986445683269303e-23;
    sus_exp_numt = sus_exp_numb = mag_exp_numb = mag_exp_numt = 0;
    mce_exp_numt = mce_exp_numb = heat_exp_numt = heat_exp_numb = 0;
    tensor_exp_numt = tensor_exp_numb = epr_exp_numb = epr_exp_numtf = 0;
    levs_numexp = g_numexp = g_numcalc = epr_subdim = 0;
    sus_low_temp = 2.0; sus_high_temp = 300.0; sus_numt = 3; sus_sweep_scale = "lin";
    tensor_low_temp = 2.0; tensor_high_temp = 300.0; tensor_numt = 3; tensor_sweep_scale = "lin";
    mag_low_field = 0.0; mag_high_field = 7.0; mag_numb = 3; mag_sweep_scale = "lin";
    mce_low_temp = 2.0; mce_high_temp = 50.0; mce_numt = 3; mce_sweep_scale = "lin";
    heat_low_temp = 1.0; heat_high_temp = 100.0; heat_numt = 3; heat_sweep_scale = "log";
    epr_low_field = 0.0; epr_high_field = 1.0; epr_numb = 3; epr_sweep_scale = "lin";
    zee_low_field = 0.0; zee_high_field = 2.0; zee_numb = 3; zee_sweep_scale = "lin";
    list(sus_fields, sus_numb, {});
    list(tensor_fields, tensor_numb, {});
    list(mag_temps, mag_numt, {});
    list(mce_fields, mce_numb, {});
    list(heat_fields, heat_numb, {});
    list(epr_freqs, epr_numf, {});
    list(epr_temps, epr_numt, {});
  }

  void TearDown() override {
    data::free_model_state();
    data::clear_free_pending();
    return_all.store(0);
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
