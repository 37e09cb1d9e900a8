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

// The survey table, written line by line into a temporary file beside it.  It
// is registered as an engine channel, so that the stop and kill steps close it
// as well as the survey's own end: a survey that ends or is stopped puts it in
// place, with the run's other files (job_files.h), so that it holds whole lines
// only; a survey that fails (the kill step) removes it, and the older table
// stays.  A write, flush or close that fails marks the table: it is then never
// put in place, and the survey reports the failure as every other table does.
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
  // Writes one line and hands it to the file system.
  static void write_line(const std::string& text) {
    State& s = state();
    if (s.file == nullptr || s.error != 0) return;
    if (std::fwrite(text.data(), 1, text.size(), s.file) != text.size() ||
        std::fputc('\n', s.file) == EOF || std::fflush(s.file) != 0)
      s.failed();
  }
  static void close() {
    State& s = state();
    if (s.file == nullptr) return;
    if (std::fclose(s.file) != 0 && s.error == 0) s.failed();
    s.file = nullptr;
    if (data::error_exit()) {
      std::remove(s.tmp.c_str());
      // What the failed survey placed goes back; the report has been given, so
      // an older file that cannot go back is named after it.
      for (const std::string& line : take_back_files()) data::output_warning(line);
      return;
    }
    if (s.error != 0) {
      std::remove(s.tmp.c_str());
      return;
    }
    data::place_at_once(s.tmp, s.path);
  }
  // After a failed write: "IO error" and its status, then "Check: <job>_survey.res",
  // and the kill step (which closes the table).  False when there was none.
  static bool report_failure() {
    const State& s = state();
    if (s.error == 0) return false;
    std::vector<std::string> lines = {data::io_error_line(s.error, true), "Check: " + s.name};
    for (std::string& line : take_back_files()) lines.push_back(std::move(line));
    data::fatal_lines(lines);
    return true;
  }

 private:
  struct State {
    std::string name, path, tmp;
    std::FILE* file = nullptr;
    int error = 0;  // the status of the first failed write, flush or close
    void failed() {
      if (error == 0) error = data::last_error();
    }
  };
  static State& state() {
    static State s;
    return s;
  }
  // A survey that keeps snapshots and fails takes back every file it placed:
  // the folder then holds the snapshots and tables of the run before it, with
  // the older table.  The lines that name an older file that could not go back.
  static std::vector<std::string> take_back_files() {
    if (data::sur_save != 1) return {};
    return data::take_back_placed_files();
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

// Reads the target and checks its indices against the grid of its observable;
// false after the report.  The input reader has refused any other target, so
// the first report is one that no input file gives.  The grids are those of
// the experimental tables, fixed for the whole survey, so a target that fits
// the first point fits every point.
bool check_target(Target& t) {
  using namespace data;
  if (!input::parse_survey_target(surveytarget, t)) {
    fatal_lines({io_error_line(-1, true), "Check: ****Survey block; survey target"});
    return false;
  }
  const auto inside = [&t](const char* what, const char* label, int fields, int temps) {
    if (t.field >= 1 && t.field <= fields && t.temp >= 1 && t.temp <= temps) return true;
    fatal_lines({std::string("Indices out of range for ") + what + " survey", surveytarget,
                 std::string("Num. ") + label + " Fields = " + count_text(fields),
                 std::string("Num. ") + label + " Temps = " + count_text(temps)});
    return false;
  };
  switch (t.what) {
    case 'r':
      return true;
    case 'm':
      return inside("magnetization", "Mag.", mag_numb, mag_numt);
    case 's':
      return inside("susceptibility", "Sus.", sus_numb, sus_numt);
    case 'c':
      return inside("magnetocaloric", "MCE", mce_numb, mce_numt);
    case 'h':
      return inside("heat capacity", "heat capacity", heat_numb, heat_numt);
    default:
      fatal_lines({"Invalid survey target, please check ****Survey block"});
      return false;
  }
}

// The recorded quantity of a point, of a target check_target accepted.
double recorded_value(const Target& t, double res) {
  using namespace data;
  switch (t.what) {
    case 'm':
      return mag_calc(t.temp, t.field);
    case 's':
      return sus_calc(t.field, t.temp);
    case 'c':
      return mce_calc(t.field, t.temp);
    case 'h':
      return heat_calc(t.field, t.temp);
    default:
      return res;
  }
}

// Moves the result tables of point n to their numbered names, in one write-out
// of the run's files; false after a report.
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
  const std::string stem = data::workdir + "/" + data::jobtitle;
  std::vector<data::Move> moves;
  for (const Snapshot& s : kSnapshots) {
    bool wanted = false;
    for (const char* c = s.letters; *c != '\0'; ++c) wanted = wanted || data::wants(*c);
    if (!wanted) continue;
    moves.push_back({stem + s.table + ".res", stem + s.table + ".survey." + std::to_string(point),
                     std::string("Error saving survey for ") + s.what});
  }
  return data::move_placed_files(moves);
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
  Target target;
  if (!check_target(target)) return;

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
    append_number(line, recorded_value(target, res));
    SurveyTable::write_line(line);
    if (SurveyTable::report_failure()) break;
    send_progress(progress_percent(point, total), ptr_to_c_code);
  }
  close_channel(kSurveyChannel);
  if (aborted()) return;
  if (SurveyTable::report_failure()) return;
  free_wavelets();
}

}  // namespace fitting
