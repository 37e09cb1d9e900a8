// The fit driver: minimiser, result tables, uncertainties and the final report.
//
// <job>.best always holds a complete report: during the minimisation the
// objective writes it at the first evaluation and rewrites it with each
// improvement (together with that evaluation's result tables); the final report
// is assembled in memory and goes into place with the final result tables at
// the end of the run, so a stop, the evaluation limit or a failure during the
// uncertainty estimate leaves the best point so far in place, with its tables.
#include <cmath>
#include <string>
#include <vector>

#include "data/format.h"
#include "data/run_log.h"
#include "data/state.h"
#include "fitting/fitting.h"
#include "fitting/minimisers.h"
#include "fitting/objective.h"
#include "fitting/preparation.h"
#include "fitting/report_lines.h"
#include "fitting/trial_model.h"
#include "fitting/uncertainty.h"
#include "props/job_file.h"
#include "zan_driver.h"

namespace fitting {
namespace {

using data::aborted;
using data::output_text;

bool has_vo(int i) { return has_code(i, {"vo"}); }

// Lines that go to the run log and to the final report in <job>.best.
class Report {
 public:
  void both(const std::string& line) {
    output_text(line);
    file_.push_back(line);
  }
  void file_only(const std::string& line) { file_.push_back(line); }
  // Replaces <job>.best with the collected lines.
  void commit() const {
    props::JobFile best(".best");
    if (aborted()) return;
    for (const std::string& l : file_) best.line(l);
    best.commit();
  }

 private:
  std::vector<std::string> file_;
};

const fitting::Objective kObjective = [](const std::vector<double>& p, double& r) { funk(p, r); };

// Powell's method from the start values; false when the job ended meanwhile.
// The last point the line searches evaluate is a trial point, seldom the minimum
// they return; the minimum is then evaluated once more, so that the result
// tables and the curves shown are those of the reported point.
bool run_powell(std::vector<double>& p, double& r) {
  const int n = data::fit_nops;
  data::fit_vec.allocate(n, n);
  for (int i = 1; i <= n; ++i) {
    const double v = p[static_cast<std::size_t>(i - 1)];
    if (v == 0.0)
      data::fit_vec(i, i) = has_vo(i) ? 0.1 : 0.5;
    else
      data::fit_vec(i, i) = (has_vo(i) && v >= 0.5 ? -1.0 : 1.0) * (data::fitvigour * v);
  }
  std::vector<double> last;
  const Objective recorded = [&last](const std::vector<double>& point, double& value) {
    last = point;
    funk(point, value);
  };
  int iter = 0;
  powell(p, data::fit_vec, n, data::fittolerance, iter, r, recorded);
  if (aborted()) return false;
  if (last != p) funk(p, r);
  return !aborted();
}

// The downhill simplex from n + 1 vertices.  The result is the mean vertex or the
// best vertex, whichever has the lower residual, and r is the objective evaluated
// at that point.  A simplex that stops early (a tolerance above the first step)
// may have a mean worse than its start; the best vertex never is, as the start is
// one of the vertices and a vertex is only ever replaced by a better one or kept
// as the lowest in a shrink.
bool run_simplex(std::vector<double>& p, double& r) {
  const int n = data::fit_nops;
  data::fit_vec.allocate(n + 1, n);
  data::fit_yq.allocate(n + 1);
  std::vector<double> vertex(p);
  for (int row = 1; row <= n + 1; ++row) {
    vertex = p;
    if (row > 1) {
      const int i = row - 1;
      const double c = p[static_cast<std::size_t>(i - 1)];
      double& x = vertex[static_cast<std::size_t>(i - 1)];
      if (c == 0.0)
        x = has_vo(i) ? 0.1 : 0.5;
      else if (has_vo(i) && c >= 0.5)
        x = c * (1.0 - data::fitvigour);
      else
        x = c * (1.0 + data::fitvigour);
    }
    for (int j = 1; j <= n; ++j) data::fit_vec(row, j) = vertex[static_cast<std::size_t>(j - 1)];
    funk(vertex, data::fit_yq(row));
    if (aborted()) return false;
  }
  int iter = 0;
  amoeba(data::fit_vec, data::fit_yq, n, data::fittolerance, iter, kObjective);
  if (aborted()) return false;
  // The mean of the n + 1 vertices; each coordinate is divided first when their
  // sum would overflow a double.
  for (int j = 1; j <= n; ++j) {
    double s = 0.0;
    for (int row = 1; row <= n + 1; ++row) s += data::fit_vec(row, j);
    if (!std::isfinite(s)) {
      s = 0.0;
      for (int row = 1; row <= n + 1; ++row) s += data::fit_vec(row, j) / (n + 1);
    } else {
      s /= n + 1;
    }
    p[static_cast<std::size_t>(j - 1)] = s;
  }
  funk(p, r);
  if (aborted()) return false;
  int best = 1;
  for (int row = 2; row <= n + 1; ++row)
    if (data::fit_yq(row) < data::fit_yq(best)) best = row;
  if (r <= data::fit_yq(best)) return true;
  // The best vertex is better than the mean: it is evaluated once more, so that
  // the result tables and the curves shown are those of the reported point.
  for (int j = 1; j <= n; ++j) p[static_cast<std::size_t>(j - 1)] = data::fit_vec(best, j);
  funk(p, r);
  return !aborted();
}

void final_report(Report& report, const std::vector<double>& p, double r,
                  const Uncertainties& u) {
  const int n = data::fit_nops;
  for (int i = 1; i <= n; ++i) {
    double v = p[static_cast<std::size_t>(i - 1)];
    if (has_code(i, {"im"})) v = std::fabs(v);
    std::string line = value_text(v);
    if (u.estimated) {
      const double sigma = u.sigma[static_cast<std::size_t>(i - 1)];
      if (value_is_fixed(v))
        line += "  +/- " + data::fmt_f(sigma, 18, 14);
      else
        line += " +/- " + data::fmt_e(sigma, 17, 10, 3);
    }
    report.both(line);
    for (int j = 1; j <= data::fit_n2(i); ++j) {
      const int nums[3] = {data::fit_nums(i, j, 1), data::fit_nums(i, j, 2),
                           data::fit_nums(i, j, 3)};
      report.both(target_line(data::fit_codes(i, j), nums, 3));
    }
    report.both(rule('-', 44));
  }
  if (u.estimated && n >= 2) {
    report.both("---------- Parameter Correlations ----------");
    report.both("   If magnitude of correlation is > 0.8,    ");
    report.both("   then a strong correllation is present.   ");
    for (int i = 1; i <= n - 1; ++i)
      for (int j = i + 1; j <= n; ++j)
        report.both(data::fmt_i(i, 3) + data::fmt_i(j, 3) + data::fmt_f(u.correlation(i, j), 5, 1));
    report.both(rule('-', 44));
  }
  if (!u.note.empty()) {
    data::output_warning(u.note);
    report.file_only(u.note);
  }
  report.both(residual_line(r));
  const double reduced = data::initresidual - r;
  report.both("Residual reduced by: " + banded_text(reduced, 23, 15));
  // From a starting residual of zero nothing could be reduced.
  const double percent =
      data::initresidual > 0.0 ? (1.0 - r / data::initresidual) * 100.0 : 0.0;
  if (banded_is_fixed(percent))
    report.both("                  or: " + banded_text(percent, 23, 15) + "%");
  else
    report.both("                or: " + data::fmt_e(percent, 23, 15, 3) + " %");
  output_text(rule('=', 44));
  output_text("", 1);
  report.file_only(rule('=', 44));
}

}  // namespace

void run_fit() {
  if (aborted()) return;
  if (!codes_served(fit_tables(), "fit")) return;
  data::fevals = 0;
  data::initresidual = 0.0;
  data::bestresidual = 0.0;
  data::uncert_in_progress = 0;

  struct Cleanup {
    ~Cleanup() {
      data::uncert_in_progress = 0;
      free_wavelets();
    }
  } cleanup;
  if (!prepare_wavelets()) return;

  const bool powell_method = data::fitmethod == "powell";
  if (!powell_method && data::fitmethod != "simplex") {
    data::fatal_lines({"Invalid fitting algorithm", "Please select Powell or Simplex in the ****Fit block"});
    return;
  }

  const int n = data::fit_nops;
  std::vector<double> p(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) p[static_cast<std::size_t>(i - 1)] = data::fit_init(i);
  double r = 0.0;
  if (!(powell_method ? run_powell(p, r) : run_simplex(p, r))) return;
  for (int i = 1; i <= n; ++i) data::fit_init(i) = p[static_cast<std::size_t>(i - 1)];

  Report report;
  if (powell_method) {
    report.both(rule('=', 43));
    report.both("Finished Powell with " + data::fmt_i(data::fevals, 11) + " iterations");
    report.both(rule('-', 43));
  } else {
    output_text("", 1);
    report.both(rule('=', 44));
    report.both("Finished Simplex with " + data::fmt_i(data::fevals, 11) + " iterations");
    report.both(rule('-', 44));
  }

  data::driver_services().print_results();
  if (aborted()) return;

  Uncertainties u;
  if (data::fit_uncertainties == 1) {
    estimate_uncertainties(r, p, data::fit_npoints, data::fittolerance, kObjective, u);
    if (aborted()) return;
  }
  data::uncert_in_progress = 0;
  if (data::mpi_rank != 0) return;
  final_report(report, p, r, u);
  report.commit();
}

}  // namespace fitting
