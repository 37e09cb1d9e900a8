// The parameter survey: the objective at every point of a regular grid, one line
// per point in <job>_survey.res, optional snapshots of the result tables.
#include <cstdio>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/input/reader.h"
#include "data/job_files.h"
#include "data/run_log.h"
#include "data/state.h"
#include "fitting/fitting.h"
#include "fitting/objective.h"
#include "fitting/preparation.h"
#include "fitting/trial_model.h"
#include "zan.h"

namespace fitting {
namespace {

using data::aborted;
using data::output_text;

constexpr int kSurveyChannel = 43;

// A count after its label: two columns, wider when it has more digits.
std::string count_text(int v) {
  int width = 2;
  for (long long m = v < 0 ? -10LL * v : v; m >= 100; m /= 10) ++width;
  return data::fmt_i(v, width);
}

// The survey table, written line by line into a temporary file beside it and renamed
// into place when it is closed: when the survey ends, is stopped or fails, so the
// table holds whole lines only.  Registered as an engine channel, so the stop
// and kill steps close it.  A write, flush or close that fails marks the table:
// it is then never renamed into place, its temporary file is removed, and the
// survey reports the failure as every other table does.
class SurveyTable {
 public:
  static bool open() {
    State& s = state();
    s = State{};
    s.name = data::jobtitle + "_survey.res";
    s.path = data::workdir + "/" + s.name;
    std::string check;
    s.file = data::create_temp_beside(s.path, s.tmp, check);
    if (s.file == nullptr) {
      data::fatal_lines({data::io_error_line(data::last_error(), true), "Check: " + check});
      return false;
    }
    data::open_channel(kSurveyChannel, &SurveyTable::close);
    return true;
  }
  static void write(const std::string& text) {
    State& s = state();
    if (s.file == nullptr || s.error != 0) return;
    if (std::fwrite(text.data(), 1, text.size(), s.file) != text.size()) s.failed();
    s.mid_line = true;
  }
  // Ends the current line and hands it to the file system.
  static void end_line() {
    State& s = state();
    if (s.file == nullptr || s.error != 0) return;
    if (std::fputc('\n', s.file) == EOF || std::fflush(s.file) != 0) s.failed();
    s.mid_line = false;
  }
  // A line left open by a stop or another failure is ended as it stands.
  static void close() {
    State& s = state();
    if (s.file == nullptr) return;
    if (s.mid_line) end_line();
    if (std::fclose(s.file) != 0 && s.error == 0) s.failed();
    s.file = nullptr;
    if (s.error == 0 && std::rename(s.tmp.c_str(), s.path.c_str()) != 0) s.failed();
    if (s.error != 0) std::remove(s.tmp.c_str());
  }
  // After a failed write: "IO error" and its status, then "Check: <job>_survey.res",
  // and the kill step (which closes the table).  False when there was none.
  static bool report_failure() {
    const State& s = state();
    if (s.error == 0) return false;
    data::fatal_lines({data::io_error_line(s.error, true), "Check: " + s.name});
    return true;
  }

 private:
  struct State {
    std::string name, path, tmp;
    std::FILE* file = nullptr;
    bool mid_line = false;
    int error = 0;  // the status of the first failed write, flush, close or rename
    void failed() {
      if (error == 0) error = data::last_error();
    }
  };
  static State& state() {
    static State s;
    return s;
  }
};

void append_number(std::string& line, double v) {
  if (data::high_prec == 1)
    data::append_e(line, v, 24, 15, 3);
  else
    data::append_e(line, v, 15, 6, 3);
}

// The survey target and its indices, read from data::surveytarget.
using Target = data::input::SurveyTarget;

// Reads the indices of a target "x(i,j)"; false after the report.  The input
// reader has refused any other target, so this reports only what no input
// file gives.
bool read_target(Target& t) {
  if (data::input::parse_survey_target(data::surveytarget, t)) return true;
  data::fatal_lines({data::io_error_line(-1, true), "Check: ****Survey block; survey target"});
  return false;
}

// The recorded quantity of a point; false after a report.
bool recorded_value(const Target& t, double res, double& value) {
  using namespace data;
  const auto out_of_range = [](const char* what, const char* label, int fields, int temps) {
    fatal_lines({std::string("Indices out of range for ") + what + " survey", surveytarget,
                 std::string("Num. ") + label + " Fields = " + count_text(fields),
                 std::string("Num. ") + label + " Temps = " + count_text(temps)});
    return false;
  };
  const auto inside = [&t](int fields, int temps) {
    return t.field >= 1 && t.field <= fields && t.temp >= 1 && t.temp <= temps;
  };
  switch (t.what) {
    case 'r':
      value = res;
      return true;
    case 'm':
      if (!inside(mag_numb, mag_numt)) return out_of_range("magnetization", "Mag.", mag_numb, mag_numt);
      value = mag_calc(t.temp, t.field);
      return true;
    case 's':
      if (!inside(sus_numb, sus_numt))
        return out_of_range("susceptibility", "Sus.", sus_numb, sus_numt);
      value = sus_calc(t.field, t.temp);
      return true;
    case 'c':
      if (!inside(mce_numb, mce_numt)) return out_of_range("magnetocaloric", "MCE", mce_numb, mce_numt);
      value = mce_calc(t.field, t.temp);
      return true;
    case 'h':
      if (!inside(heat_numb, heat_numt))
        return out_of_range("heat capacity", "heat capacity", heat_numb, heat_numt);
      value = heat_calc(t.field, t.temp);
      return true;
    default:
      fatal_lines({"Invalid survey target, please check ****Survey block"});
      return false;
  }
}

// Moves the result tables of point n to their numbered names; false after a report.
bool keep_snapshots(long long point) {
  struct Snapshot {
    const char* letters;
    const char* table;
    const char* what;
  };
  static constexpr Snapshot kSnapshots[] = {
      {"m", "_mag", "Magnetization"},   {"c", "_mce", "MCE"},
      {"s", "_sus", "Susceptibility"},  {"e", "_epr", "EPR"},
      {"h", "_heat", "Heat Capacity"},  {"l", "_levels", "Energy Levels"},
      {"gd", "_G", "G-Factors"},
  };
  const std::string folder = data::workdir + "/";
  for (const Snapshot& s : kSnapshots) {
    bool wanted = false;
    for (const char* c = s.letters; *c != '\0'; ++c) wanted = wanted || data::wants(*c);
    if (!wanted) continue;
    const std::string from = folder + data::jobtitle + s.table + ".res";
    const std::string snapshot = data::jobtitle + s.table + ".survey." + std::to_string(point);
    if (std::rename(from.c_str(), (folder + snapshot).c_str()) != 0) {
      data::fatal_lines({data::io_error_line(data::last_error(), true),
                         std::string("Error saving survey for ") + s.what, "Check: " + snapshot});
      return false;
    }
  }
  return true;
}

}  // namespace

void run_survey() {
  using namespace data;
  if (aborted()) return;
  const int np = sur_nops;
  double points = 1.0;
  for (int p = 1; p <= np; ++p) points *= sur_steps(p);
  if (points >= integer_limit) {
    fatal_lines({"Scale of survey exceeds hardware limit", "Please reduce number of survey steps",
                 "or complie with 64-bit integers"});
    return;
  }
  if (!codes_served(survey_tables(), "survey")) return;

  // Every survey counts its own evaluations.
  fevals = 0;
  initresidual = 0.0;
  bestresidual = 0.0;
  uncert_in_progress = 0;

  if (!prepare_wavelets()) return;
  const long long total = static_cast<long long>(points);
  // Place value of each parameter: the product of the steps of those after it.
  std::vector<long long> place(static_cast<std::size_t>(np), 1);
  for (int p = np - 1; p >= 1; --p)
    place[static_cast<std::size_t>(p - 1)] = place[static_cast<std::size_t>(p)] * sur_steps(p + 1);

  if (!SurveyTable::open()) return;
  Target target;
  bool target_read = false;
  std::vector<double> values(static_cast<std::size_t>(np));
  std::string line;
  for (long long point = 1; point <= total; ++point) {
    if (aborted()) break;
    long long rest = point - 1;
    for (int p = 1; p <= np; ++p) {
      const long long k = rest / place[static_cast<std::size_t>(p - 1)];
      rest %= place[static_cast<std::size_t>(p - 1)];
      values[static_cast<std::size_t>(p - 1)] = data::input::survey_value(p, k);
    }
    double res = 0.0;
    funk(values, res);
    if (aborted()) break;
    if (sur_save == 1 && !keep_snapshots(point)) break;

    line.clear();
    for (double v : values) append_number(line, v);
    SurveyTable::write(line);
    if (!target_read) {
      if (!read_target(target)) break;
      target_read = true;
    }
    double recorded = 0.0;
    if (!recorded_value(target, res, recorded)) break;
    line.clear();
    append_number(line, recorded);
    SurveyTable::write(line);
    SurveyTable::end_line();
    if (SurveyTable::report_failure()) break;
    send_progress(progress_percent(point, total), ptr_to_c_code);
  }
  close_channel(kSurveyChannel);
  if (aborted()) return;
  if (SurveyTable::report_failure()) return;
  free_wavelets();
}

}  // namespace fitting
