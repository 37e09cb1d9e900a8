// The engine entry: one job per call of ZanFort, from the reset to the stop step.
#include "zan.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ang_mom/basis.h"
#include "ang_mom/blas_kernels.h"
#include "ang_mom/coupled.h"
#include "ang_mom/site_operators.h"
#include "data/blas_threads.h"
#include "data/exp_tables.h"
#include "data/input/reader.h"
#include "data/job_files.h"
#include "data/job_lock.h"
#include "data/plot_feed.h"
#include "data/results.h"
#include "data/model_params.h"
#include "data/run_log.h"
#include "data/state.h"
#include "fitting/fitting.h"
#include "props/props.h"
#include "props/states.h"
#include "wavelet/wavelet.h"
#include "zan_driver.h"

namespace data {

DriverServices default_driver_services() {
  return {&smart_reading,
          &ang_mom::set_totaldim,
          &ang_mom::couple_states,
          &ang_mom::construct_map,
          &read_exp_data,
          &send_exp_data_to_gui,
          &props::calc_mag,
          &props::calc_mce,
          &props::calc_sus,
          &props::calc_tensor,
          &props::calc_zee,
          &props::calc_epr,
          &props::pert_prep,
          &props::pert_epr,
          &props::calc_heat_capacity,
          &props::calc_states,
          &props::calc_coupled_props,
          &print_results,
          &props::print_matrix_elements,
          &ang_mom::site_operators,
          &props::print_wave_function,
          &fitting::run_fit,
          &fitting::run_survey};
}

DriverServices& driver_services() {
  static DriverServices services = default_driver_services();
  return services;
}

}  // namespace data

namespace {

using data::output_text;
using data::output_warning;

// The longest working directory or job name accepted, in bytes.
constexpr std::int64_t kMaxNameBytes = 10000;

enum class Mode { sim, fit, sur, cou, mat, wav, invalid };

Mode job_mode() {
  const std::string m = data::mode();
  if (m == "sim") return Mode::sim;
  if (m == "fit") return Mode::fit;
  if (m == "sur") return Mode::sur;
  if (m == "cou") return Mode::cou;
  if (m == "mat") return Mode::mat;
  if (m == "wav") return Mode::wav;
  return Mode::invalid;
}

// Whatever path a job returns by, it leaves the model state freed and every file
// channel closed.  Freeing waits until here so that no routine still on the stack
// (a minimiser that ran the stop step, say) touches freed arrays.
struct JobEnd {
  ~JobEnd() {
    data::free_model_state();
    data::clear_free_pending();
    data::close_all_channels();
    wavelet_sub::release_transforms();
  }
};

// The bytes of a name passed with its length (none for a length of 0 or less).
std::string_view name_bytes(const char* chars, const std::int64_t* len) {
  if (chars == nullptr || len == nullptr || *len <= 0) return {};
  if (*len > kMaxNameBytes) return {chars, static_cast<std::size_t>(kMaxNameBytes + 1)};
  return {chars, static_cast<std::size_t>(*len)};
}

// Refuses names that do not fit or could name another file than the job's own.
bool names_acceptable(std::string_view dir, std::string_view job) {
  const char* problem = nullptr;
  if (static_cast<std::int64_t>(dir.size()) > kMaxNameBytes)
    problem = "Working directory name is longer than 10000 bytes";
  else if (static_cast<std::int64_t>(job.size()) > kMaxNameBytes)
    problem = "Job name is longer than 10000 bytes";
  else if (dir.find('\0') != std::string_view::npos)
    problem = "Working directory name must not contain NUL characters";
  else if (job.find('/') != std::string_view::npos || job.find('\0') != std::string_view::npos)
    problem = "Job name must not contain \"/\" or NUL characters";
  if (problem == nullptr) return true;
  data::fatal_lines({problem});
  return false;
}

// The run that held the job's lock before this one ended without cleaning up:
// what was done with the files its journal recorded, a line each in the run log.
void report_stale_files(const std::vector<data::StaleFile>& files) {
  constexpr const char* kEarlier = " an earlier run that ended without cleaning up";
  for (const data::StaleFile& f : files) {
    std::string whose;
    switch (f.kind) {
      case data::StaleFile::temporary:
        whose = std::string(", a temporary file of") + kEarlier;
        break;
      case data::StaleFile::kept_aside:
        whose = std::string(", an older file kept aside by") + kEarlier;
        break;
      case data::StaleFile::made:
        whose = std::string(", made where the job had none by") + kEarlier;
        break;
    }
    // What was done, or what could not be done and why.
    const auto tell = [&f, &whose](const std::string& done, const std::string& to_do,
                                   const std::string& name) {
      if (f.error == 0)
        output_text(done + " " + name + whose);
      else
        output_warning("Could not " + to_do + " " + name + whose + ": " +
                       std::generic_category().message(f.error));
    };
    switch (f.action) {
      case data::StaleFile::removed:
        tell("Removed", "remove", f.name);
        break;
      case data::StaleFile::put_back:
        tell("Put back", "put back", f.target);
        break;
      case data::StaleFile::left:
        output_warning("Did not put back " + f.target + whose + ": " + f.target +
                       " now holds another file, and the older one stays as " + f.name);
        break;
    }
  }
}

void simulate(const data::DriverServices& s) {
  using namespace data;
  const ModelParams& m = job.model;
  const bool exact = approx == 0;
  output_text("Simulation of:");
  if (wants('m')) {
    output_text("  Magnetization");
    if (exact) s.calc_mag(m, impquant);
  }
  if (wants('c')) {
    output_text("  MCE");
    if (exact) s.calc_mce(m);
  }
  if (wants('s')) {
    output_text("  Susceptibility");
    if (exact) s.calc_sus(m, sus_tip, sus_zj, impquant);
  }
  if (wants('t')) {
    output_text("  Susceptibility Tensor");
    if (exact) s.calc_tensor(m);
  }
  if (wants('z')) {
    output_text("  Zeeman Effect");
    if (exact) s.calc_zee(m);
  }
  if (wants('e')) {
    convert_epr_units(job.epr);
    output_text("  EPR");
    if (exact && epr_do_subspace == 0) {
      s.calc_epr(m, job.epr);
    } else if (exact && epr_do_subspace == 1) {
      epr_pert_vecs.deallocate();
      epr_pert_vals.deallocate();
      s.pert_prep(m, epr_pert_vecs, epr_pert_vals);
      s.pert_epr(epr_subdim, epr_pert_vecs, epr_pert_vals, m, job.epr);
    }
  }
  if (wants('h')) {
    output_text("  Heat Capacity");
    if (exact) s.calc_heat_capacity(m, heat_lattice, impquant);
  }
  if (wants('l') || wants('g') || wants('d')) {
    output_text("  States");
    if (exact) s.calc_states(m);
  }
  if (approx == 1) s.calc_coupled_props(jss, gfactor, sus_tip, sus_zj, impquant, heat_lattice);
  s.print_results();
}

void fit_or_survey(bool fit, const data::DriverServices& s) {
  using data::wants;
  output_text(fit ? "Fit of:" : "Survey of:");
  const struct {
    char letter;
    const char* heading;
  } headings[] = {{'m', "  Magnetization"}, {'c', "  MCE"},          {'s', "  Susceptibility"},
                  {'e', "  EPR"},           {'h', "  Heat Capacity"}, {'l', "  Energy Levels"},
                  {'g', "  G-tensors"},     {'d', "  G-tensors (dirs)"}};
  for (const auto& h : headings)
    if (wants(h.letter)) output_text(h.heading);
  if (fit)
    s.run_fit();
  else
    s.run_survey();
}

void run_job(const char* workdir, const std::int64_t* workdir_len, const char* jobname,
             const std::int64_t* jobname_len, void* gui) {
  using namespace data;
  const DriverServices& s = driver_services();

  // Reset: every field of the job back to its default (no folder, no title, one
  // process).  An abort flag the caller has already set is kept: every step below
  // then returns at once.
  free_model_state();
  clear_free_pending();
  close_all_channels();
  JobEnd job_end;
  data::blas_on_this_thread();

  ptr_to_c_code = gui;
  const std::string_view dir = name_bytes(workdir, workdir_len);
  const std::string_view job = name_bytes(jobname, jobname_len);
  if (!names_acceptable(dir, job)) return;
  data::workdir.assign(dir);
  jobtitle.assign(job);
  check_compile_options();
  // A Stop pressed before the job got here ends it now, with nothing printed.
  if (aborted()) return;

  control("start");
  if (!ang_mom::blas_kernel_note().empty()) output_warning(ang_mom::blas_kernel_note());
  // One run per job at a time: a second one would write the same files.
  JobLock lock;
  if (lock.acquire(data::workdir, jobtitle) == JobLock::busy) {
    fatal_lines({"Job " + jobtitle + " is already running in this folder",
                 "Wait until that run has ended, or stop it"});
    return;
  }
  if (lock.took_over()) report_stale_files(lock.cleaned_up());
  // The files of the run go into place together at the end of each write-out.
  OutputSet output;
  set_consts();
  s.smart_reading();
  if (aborted()) return;

  const Mode mode = job_mode();
  if (mode == Mode::invalid) {
    fatal_lines({"Invalid OpMode, please check input"});
    return;
  }

  s.set_totaldim();
  props::check_state_requests();
  if (mode == Mode::cou) {
    s.couple_states(1);
    if (!aborted()) control("stop ");
    return;
  }
  if (approx == 1) s.couple_states(0);
  if (approx == 0) s.construct_map();

  if (mode != Mode::mat && mode != Mode::wav) s.read_exp_data();
  if (mode == Mode::sim || mode == Mode::fit || mode == Mode::sur) s.send_exp_data_to_gui();
  if (aborted()) return;

  switch (mode) {
    case Mode::sim:
      apply_model_relations(data::job.model, data::job.epr, true);
      simulate(s);
      break;
    case Mode::fit:
    case Mode::sur:
      fit_or_survey(mode == Mode::fit, s);
      break;
    case Mode::mat:
      apply_model_relations(data::job.model, data::job.epr, false);
      output_text("Matrix Elements");
      s.print_matrix_elements(data::job.model);
      s.site_operators();
      break;
    case Mode::wav:
      apply_model_relations(data::job.model, data::job.epr, false);
      output_text("Wavefunction");
      s.print_wave_function(data::job.model);
      break;
    default:
      break;
  }
  // The last write-out of the run goes into place before the closing banner.
  if (!aborted() && place_waiting_files()) control("stop ");
}

// A job left by an exception: its state was freed on the way out; the report and
// the kill step end it as any other failure, and what the report allocated goes
// with the state.
void end_after_exception(std::string_view line) {
  data::fatal_lines({line});
  data::free_model_state();
  data::clear_free_pending();
  data::close_all_channels();
}

}  // namespace

// No exception leaves the engine: the window's thread has nowhere to take it.
extern "C" void ZanFort(const char* workdir, const int64_t* workdir_len, const char* jobname,
                        const int64_t* jobname_len, void* gui) {
  const char* failure = "Internal error";
  std::string detail;
  try {
    run_job(workdir, workdir_len, jobname, jobname_len, gui);
    return;
  } catch (const std::bad_alloc&) {
    failure = "Not enough memory for this job, please check input";
  } catch (const std::exception& e) {
    try {
      detail = std::string("Internal error: ") + e.what();
    } catch (...) {
    }
  } catch (...) {
  }
  try {
    end_after_exception(detail.empty() ? std::string_view(failure) : std::string_view(detail));
  } catch (...) {
    // Even the report failed: the job ends without it.
  }
}
