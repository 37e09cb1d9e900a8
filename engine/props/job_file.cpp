// Text files of a job.
#include "props/job_file.h"

#include <cmath>

#include "data/format.h"
#include "data/job_files.h"
#include "data/run_log.h"

namespace props {

JobFile::JobFile(std::string_view suffix, bool finite_values)
    : name_(data::jobtitle + std::string(suffix)),
      path_(data::workdir + "/" + name_),
      finite_values_(finite_values) {
  if (data::aborted()) return;
  std::string check;
  // Output goes to a temporary file next to the target, and commit moves it into place, so a
  // failed job leaves the target untouched.
  file_ = data::create_temp_beside(path_, tmp_, check);
  if (file_ == nullptr) {
    error_ = data::last_error();
    // Clearing tmp_ keeps the destructor from removing a file that was never created.
    tmp_.clear();  // nothing of ours to remove
    data::fatal_lines({data::io_error_line(error_), "Check: " + check});
  }
}

JobFile::~JobFile() {
  if (file_ != nullptr) std::fclose(file_);
  // An uncommitted job removes its partial temporary file.
  if (!committed_ && !tmp_.empty()) std::remove(tmp_.c_str());
}

void JobFile::flush() {
  // What a number that is not finite, or too large for its field, prints as.
  if (finite_values_)
    for (const char* mark : {"NaN", "Infinity", "**"})
      if (buf_.find(mark) != std::string::npos) not_finite_ = true;
  // After the first write error nothing more is written, but the buffer is still cleared.
  if (file_ != nullptr && error_ == 0 && !buf_.empty() &&
      std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size())
    error_ = data::last_error();
  buf_.clear();
}

void JobFile::fail(int error) {
  error_ = error;
  data::fatal_lines({data::io_error_line(error), "Check: " + name_});
}

bool JobFile::commit() {
  // A second commit repeats the first result without writing again.
  if (committed_ || file_ == nullptr) return committed_;
  flush();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (data::aborted()) return false;
  // The file is refused when any buffered text showed a non-finite or overflowing number. The
  // temporary file is then removed by the destructor.
  if (not_finite_) {
    data::fatal_lines({"A value for " + name_ + " is not a finite number",
                       name_ + " is not written, please check input"});
    return false;
  }
  if (!closed && error_ == 0) error_ = data::last_error();
  // The temporary file is put in place only when writing and closing both succeeded.
  if (error_ == 0) error_ = data::put_in_place(tmp_, path_);
  if (error_ != 0) {
    fail(error_);
    return false;
  }
  committed_ = true;
  return true;
}

void write_complex_matrix(JobFile& file, const data::CArr<2>& m, double divisor) {
  const data::Index d = m.extent(1);
  for (int part = 0; part < 2; ++part) {
    if (part == 1) file.blank();
    for (data::Index i = 1; i <= d; ++i) {
      std::string& out = file.out();
      for (data::Index j = 1; j <= d; ++j) {
        const data::cplx v = m(i, j);
        // Adding 0 turns -0 into +0: a zero has no sign in these files.
        data::append_e(out, (part == 0 ? v.real() : v.imag()) / divisor + 0.0, 24, 15, 3);
      }
      file.end_line();
    }
  }
}

bool write_complex_matrix_file(std::string_view suffix, const data::CArr<2>& m, double divisor) {
  JobFile file(suffix, true);
  if (data::aborted()) return false;
  write_complex_matrix(file, m, divisor);
  return file.commit();
}

void append_report_e(std::string& out, double v) {
  // Magnitudes below 1e-100 print as 0 so the two-digit exponent field is never exceeded.
  data::append_e(out, std::fabs(v) < 1e-100 ? 0.0 : v, 12, 4, 2);
}

}  // namespace props
