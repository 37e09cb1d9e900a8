// The engine entry: one job per call.
#include "zan.h"

#include <string>

#include "data/run_log.h"
#include "data/state.h"

extern "C" void ZanFort(const char* workdir, const int64_t* workdir_len, const char* jobname,
                        const int64_t* jobname_len, void* gui) {
  data::free_model_state();
  data::clear_free_pending();
  data::close_all_channels();
  data::ptr_to_c_code = gui;
  data::workdir.assign(workdir, *workdir_len > 0 ? static_cast<std::size_t>(*workdir_len) : 0);
  data::jobtitle.assign(jobname, *jobname_len > 0 ? static_cast<std::size_t>(*jobname_len) : 0);
  data::check_compile_options();
  data::control("start");
  data::set_consts();
  data::output_text("The input reader is not built yet");
  data::control("kill ");
  data::free_model_state();
  data::clear_free_pending();
}
