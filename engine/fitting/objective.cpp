// The objective function of the fit and the survey.
#include "fitting/objective.h"

#include <cmath>
#include <limits>
#include <optional>

#include "data/input/reader.h"
#include "data/job_files.h"
#include "data/run_log.h"
#include "data/state.h"
#include "fitting/report_lines.h"
#include "fitting/residuals.h"
#include "fitting/trial_model.h"
#include "props/job_file.h"
#include "zan_driver.h"

namespace fitting {
namespace {

using data::aborted;
using data::output_text;

// Evaluates the requested observables of the trial model.
void evaluate_model(const TrialModel& t) {
  using data::wants;
  const data::DriverServices& s = data::driver_services();
  if (data::approx != 0) {
    s.calc_coupled_props(t.jss, t.gfactor, t.sus_tip, t.sus_zj, t.impquant, t.heat_lattice);
    return;
  }
  if (wants('m')) s.calc_mag(t.model, t.impquant);
  if (aborted()) return;
  if (wants('c')) s.calc_mce(t.model);
  if (aborted()) return;
  if (wants('s')) s.calc_sus(t.model, t.sus_tip, t.sus_zj, t.impquant);
  if (aborted()) return;
  if (wants('t')) s.calc_tensor(t.model);
  if (aborted()) return;
  if (wants('e')) {
    if (data::epr_do_subspace == 0) {
      s.calc_epr(t.model, t.epr);
    } else {
      data::epr_pert_vecs.deallocate();
      data::epr_pert_vals.deallocate();
      s.pert_prep(t.model, data::epr_pert_vecs, data::epr_pert_vals);
      if (aborted()) return;
      s.pert_epr(data::epr_subdim, data::epr_pert_vecs, data::epr_pert_vals, t.model, t.epr);
    }
  }
  if (aborted()) return;
  if (wants('h')) s.calc_heat_capacity(t.model, t.heat_lattice, t.impquant);
  if (aborted()) return;
  if (wants('l') || wants('g') || wants('d') || wants('x')) s.calc_states(t.model);
}

// The head of an evaluation's block in the run log and in <job>.best: the
// evaluation number between rules, then the parameter blocks.
std::vector<std::string> block_head(const std::vector<double>& params, int evaluation) {
  std::vector<std::string> lines = {rule('=', 44), iteration_line(evaluation), rule('-', 44)};
  parameter_block(params, lines);
  return lines;
}

// Rewrites <job>.best with the block of this evaluation.
void write_best_block(const std::vector<double>& params, double res) {
  props::JobFile best(".best");
  if (aborted()) return;
  for (const std::string& l : block_head(params, data::fevals)) best.line(l);
  best.line(residual_line(res));
  best.line(rule('=', 44));
  best.commit();
}

// The trial model of the evaluations, kept between them so that refilling it
// reuses its storage; every evaluation starts again from the job's model.
TrialModel& trial() {
  static TrialModel t;
  return t;
}

// "Trial value of parameter 2 (GF 1 4, GF 2 4): 2.1000000000000000", one line per
// parameter of the evaluation.
std::vector<std::string> trial_point_lines(const std::vector<double>& params,
                                           const ParameterTables& tables) {
  std::vector<std::string> lines;
  for (int i = 1; i <= tables.nops && static_cast<std::size_t>(i) <= params.size(); ++i) {
    std::string targets;
    for (int j = 1; j <= (*tables.n2)(i); ++j) {
      const std::string& code = (*tables.codes)(i, j);
      const int nums[3] = {(*tables.nums)(i, j, 1), (*tables.nums)(i, j, 2),
                           (*tables.nums)(i, j, 3)};
      if (!targets.empty()) targets += ", ";
      targets += target_line(code, nums, data::input::code_index_count(code));
    }
    std::string value = value_text(params[static_cast<std::size_t>(i - 1)]);
    value.erase(0, value.find_first_not_of(' '));
    lines.push_back("Trial value of parameter " + std::to_string(i) +
                    (targets.empty() ? "" : " (" + targets + ")") + ": " + value);
  }
  return lines;
}

// The point whose block <job>.best holds: the first evaluation of the fit, then
// each strict improvement, with its evaluation number.
struct BestPoint {
  std::vector<double> params;
  int evaluation = 0;
};

BestPoint& best_point() {
  static BestPoint b;
  return b;
}

// Evaluates the trial model of params: the requested observables, and in res
// their residual, times the bound penalty in a fit.  With iteration > 0 the
// evaluation is reported to the run log under that number.  False when the job
// has ended or is aborting (a refused parameter value, a failed calculator, a
// residual that is not a number, a stop); res is then left alone.
bool evaluate_point(const std::vector<double>& params, int iteration, double& res) {
  const bool fit = data::mode() == "fit";
  const bool survey = data::mode() == "sur";

  // A failure of the model at this point names the point.
  struct Note {
    Note(const std::vector<double>& p, const ParameterTables& tables) {
      data::set_failure_note([&p, tables] { return trial_point_lines(p, tables); });
    }
    ~Note() { data::set_failure_note(nullptr); }
  };
  std::optional<Note> note;
  if (fit || survey) note.emplace(params, fit ? fit_tables() : survey_tables());

  TrialModel& t = trial();
  load_job_model(t);
  if (fit || survey) {
    if (!apply_codes(params, fit ? fit_tables() : survey_tables(), survey, t)) return false;
  }
  derive_model(t);
  evaluate_model(t);
  if (aborted()) return false;

  if (iteration > 0) {
    output_text("", 1);
    for (const std::string& l : block_head(params, iteration)) output_text(l);
  }

  double r = 0.0;
  get_residual(r);
  if (aborted()) return false;
  // A residual that is already not a number is not hidden by the penalty.
  if (fit && std::isfinite(r)) r = penalised(params, r);
  if (iteration > 0) {
    output_text(residual_line(r));
    output_text(rule('=', 44));
  }
  if (!std::isfinite(r)) {
    data::output_fatal_report({"Residual is NaN or infinite"});
    // The tables of the failing model are kept.
    data::driver_services().print_results();
    data::place_waiting_files();
    data::control("kill ");
    return false;
  }
  res = r;
  return true;
}

// At the evaluation limit of a fit, when the evaluation at params was no
// improvement: writes the result tables of the best point, evaluating it once
// more unless it is params itself, so that the tables, the curves sent to the
// window and the last residual of the run log are those of the point <job>.best
// holds.  That evaluation is not counted, moves neither the best residual nor
// <job>.best, and is reported (unless noprint) under the best point's own
// evaluation number, its block the one <job>.best holds.  Its tables replace
// the fit's final ones when those wait to go into place (the limit reached
// during the uncertainty estimate).  False when the job has ended.
bool tables_of_best_point(const std::vector<double>& params) {
  const BestPoint& b = best_point();
  if (b.params.empty()) return true;  // no point of this fit kept yet
  if (params != b.params) {
    // The block repeats an earlier evaluation number: the line before it says why.
    if (data::noprint == 0) {
      output_text("", 1);
      output_text("The best point so far, evaluated once more for its result tables:");
    }
    // Evaluated as one of the fit's own: the thermodynamic curves go to the
    // window too.
    const int estimating = data::uncert_in_progress;
    data::uncert_in_progress = 0;
    double r = 0.0;
    const bool evaluated = evaluate_point(b.params, data::noprint == 0 ? b.evaluation : 0, r);
    data::uncert_in_progress = estimating;
    if (!evaluated) return false;
  }
  data::driver_services().print_results();
  return !aborted();
}

}  // namespace

bool has_code(int i, std::initializer_list<const char*> codes) {
  for (int j = 1; j <= data::fit_n2(i); ++j)
    for (const char* c : codes)
      if (data::fit_codes(i, j) == c) return true;
  return false;
}

double printed_value(int i, double v) {
  return has_code(i, {"im", "lw", "vo", "mo", "dt", "da"}) ? std::fabs(v) : v;
}

void parameter_block(const std::vector<double>& params, std::vector<std::string>& lines) {
  for (int i = 1; i <= data::fit_nops; ++i) {
    lines.push_back(value_text(printed_value(i, params[static_cast<std::size_t>(i - 1)])));
    for (int j = 1; j <= data::fit_n2(i); ++j) {
      const std::string& code = data::fit_codes(i, j);
      const int nums[3] = {data::fit_nums(i, j, 1), data::fit_nums(i, j, 2),
                           data::fit_nums(i, j, 3)};
      lines.push_back(target_line(code, nums, data::input::code_index_count(code)));
    }
    lines.push_back(rule('-', 44));
  }
}

double penalised(const std::vector<double>& params, double res) {
  const double s = data::fitlimit;
  const double unpenalised = res;
  double exponent = 0.0;  // the sum of the exponents of all factors
  const auto factor = [&](double x) {
    res *= std::exp(x);
    exponent += x;
  };
  for (int i = 1; i <= data::fit_nops; ++i) {
    const double v = params[static_cast<std::size_t>(i - 1)];
    const double b1 = data::fit_limits(i, 1), b2 = data::fit_limits(i, 2);
    if (b1 != data::infinity || b2 != data::infinity) {
      const double lo = std::fmin(b1, b2), hi = std::fmax(b1, b2);
      const double scale = has_code(i, {"rc", "re"}) ? 360.0 : 1.0;
      if (v > hi)
        factor(s * std::fabs(v - hi) / scale);
      else if (v < lo)
        factor(s * std::fabs(v - lo) / scale);
    }
    for (int j = 1; j <= data::fit_n2(i); ++j)
      if (data::fit_codes(i, j) == "vo" && v < 0.0) factor(s * s * std::fabs(v));
    for (int j = 1; j <= data::fit_n2(i); ++j)
      if (data::fit_codes(i, j) == "vo" && v > 1.0) factor(s * s * std::fabs(1.0 - v));
    for (int j = 1; j <= data::fit_n2(i); ++j)
      if (data::fit_codes(i, j) == "gf" && v < 0.0) factor(s * s * std::fabs(v));
  }
  // Far outside the bounds the factors would overflow a double, and trial points
  // that all came out as the same largest double would look equally good to the
  // minimisers.  From kSaturation on the residual grows with the logarithm of the
  // rest of the exponent instead: always finite, and still larger the farther out
  // a point lies.
  constexpr double kSaturation = 1e300;
  if (exponent == 0.0 || (std::isfinite(res) && res <= kSaturation)) return res;
  if (unpenalised == 0.0) return 0.0;  // a factor leaves 0 as it is
  // (An exponent beyond a double, from values near the largest double, is taken
  // as the largest double.)
  exponent = std::fmin(exponent, std::numeric_limits<double>::max());
  const double room = std::fmax(0.0, std::log(kSaturation / unpenalised));
  const double full = std::fmin(exponent, room);
  const double r = unpenalised * std::exp(full) * (1.0 + std::log1p(exponent - full));
  return std::isfinite(r) ? r : std::numeric_limits<double>::max();
}

void funk(const std::vector<double>& params, double& res) {
  if (aborted()) return;
  ++data::fevals;
  const bool fit = data::mode() == "fit";
  const bool survey = data::mode() == "sur";
  const bool estimating = data::uncert_in_progress != 0;
  const bool report = fit && data::noprint == 0 && !estimating;
  double r = 0.0;
  if (!evaluate_point(params, report ? data::fevals : 0, r)) return;
  res = r;

  // The first evaluation of a fit and each strict improvement are its best point
  // so far: <job>.best and the result tables hold it, and nothing else, so that
  // a fit stopped at any moment leaves the two of one point.
  const bool first = data::fevals == 1;
  const bool best = fit && !estimating && (first || r < data::bestresidual);
  const bool survey_save = survey && data::sur_save == 1 && !estimating;
  if (first) {
    data::initresidual = r;
    best_point() = {};
  }
  if (first || best) data::bestresidual = r;
  if (best) {
    best_point() = {params, data::fevals};
    data::driver_services().print_results();
    if (aborted()) return;
    if (data::mpi_rank == 0) write_best_block(params, r);
  } else if (survey_save) {
    data::driver_services().print_results();
  }
  if (aborted()) return;
  // What this evaluation wrote goes into place in one step.  An evaluation that
  // wrote nothing leaves what waits (the fit's final tables, while its
  // uncertainties are estimated) for the end of the run.
  if ((best || survey_save) && !data::place_waiting_files()) return;
  if (data::fevals >= data::fit_max_iter) {
    if (fit && !best && !tables_of_best_point(params)) return;
    output_text("", 1);
    output_text("Fit iteration limit reached.");
    if (data::place_waiting_files()) data::control("stop ");
  }
}

}  // namespace fitting
