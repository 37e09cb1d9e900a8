// Text files of a job: <workdir>/<job><suffix>, written whole or not at all.
//
// A file is written into a temporary file beside it ("<name>.tmp") through one
// buffer and goes into place over the old file only when complete, with the other
// files of the run's write-out (data::put_in_place), so a stopped or failed job
// never leaves a half-written file behind (an older complete file stays).
// Lines are built in the buffer with the Fortran edit descriptors of
// data/format.h; nothing goes through the run log's line buffer.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "data/memory.h"
#include "data/state.h"

namespace props {

class JobFile {
 public:
  // Opens the temporary file; a failure is reported ("IO error", "Check: <name>")
  // and ends the job.  A file of calculated values (finite_values) is not written
  // when one of its numbers is not finite or too large for its field.
  explicit JobFile(std::string_view suffix, bool finite_values = false);
  // Removes the temporary file unless commit() has renamed it.
  ~JobFile();
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;

  // The buffer: fields of the current line are appended to it.
  std::string& out() { return buf_; }
  // Ends the current line.
  void end_line() {
    buf_ += '\n';
    if (buf_.size() >= kFlushBytes) flush();
  }
  void line(std::string_view text) {
    buf_ += text;
    end_line();
  }
  void blank() { end_line(); }

  // Writes the rest, closes the file and hands it over to go into place.  Does
  // nothing but discard the file when the job is being stopped; reports a write
  // failure (or, in a file of calculated values, a number printed as NaN,
  // Infinity or asterisks) and ends the job.  True when the file is in place or
  // waits to go there with the rest of the write-out.
  bool commit();

 private:
  static constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
  void flush();
  void fail(int error);

  std::string name_, path_, tmp_;
  std::FILE* file_ = nullptr;
  std::string buf_;
  int error_ = 0;
  bool committed_ = false;
  bool finite_values_ = false;
  bool not_finite_ = false;  // a number printed as NaN, Infinity or asterisks
};

// The complex matrix layout of a square matrix m (d x d): d lines with the real
// parts of rows 1..d, an empty line, d lines with the imaginary parts, every value
// m(i, j) / divisor as E24.15E3 with no separator.  A zero is written without
// sign.
void write_complex_matrix(JobFile& file, const data::CArr<2>& m, double divisor);

// One file holding m in the complex matrix layout; true when it is in place.
bool write_complex_matrix_file(std::string_view suffix, const data::CArr<2>& m, double divisor);

// A value of the states reports in E12.4E2.  Two exponent digits hold magnitudes
// down to 1e-100; a smaller one, which would print as asterisks, is written as 0:
// it lies far below the rounding of every quantity those reports show (products
// of eigenvector components, rounded at 1e-16 of their scale) and below any
// energy difference in cm-1 that a property could reveal.
void append_report_e(std::string& out, double v);

// Allocation of a work array: reports "Not enough memory for <what>" and ends the
// job when ok is false.
using data::got_memory;

}  // namespace props
