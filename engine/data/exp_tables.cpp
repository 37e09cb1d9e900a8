// Experimental tables reader, calculation grids and result arrays.
#include "data/exp_tables.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "data/format.h"
#include "data/memory.h"
#include "data/numread.h"
#include "data/run_log.h"
#include "data/state.h"
#include "data/text_lines.h"

namespace data {
namespace {

constexpr int kBadFieldStatus = 5010;  // a field that is not a number ("***")
constexpr int kShortRowStatus = -1;    // a row or file that ends before its values

const double kMissing = std::numeric_limits<double>::quiet_NaN();

bool fit_like() {
  const std::string m = mode();
  return m == "fit" || m == "sur";
}

std::string check_line(const std::string& fname) { return "Check: " + fname; }

// True when a table holds at least one measured (not missing) value.
template <class A>
bool any_measured(const A& values) {
  for (double v : values)
    if (!std::isnan(v)) return true;
  return false;
}

// A fit or survey needs at least one measured value in each table it compares
// with: a table of missing values only would make its residual, and so the
// product of all residuals, zero.  False after the report.
bool measured_or_report(bool measured, const std::string& fname) {
  if (!measured) fatal_lines({"No data found!", check_line(fname)});
  return measured;
}

void report_io(int status, const std::string& fname) {
  fatal_lines({io_error_line(status), check_line(fname)});
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line into fields separated by runs of blanks and TABs or by one
// comma with or without blanks around it.  Two commas with nothing between them
// give an empty field, which no conversion accepts.  A blank line gives no field.
void split_fields(const char* line, std::size_t n, std::vector<std::string>& fields) {
  fields.clear();
  std::size_t i = 0;
  while (i < n && is_blank(line[i])) ++i;
  if (i == n) return;
  for (;;) {
    const std::size_t start = i;
    while (i < n && !is_blank(line[i]) && line[i] != ',') ++i;
    fields.emplace_back(line + start, i - start);
    while (i < n && is_blank(line[i])) ++i;
    if (i < n && line[i] == ',') {
      ++i;
      while (i < n && is_blank(line[i])) ++i;
      continue;
    }
    if (i == n) return;
  }
}

// The item of a row that writes a decimal comma, or an empty view.  In a row
// whose items stand apart by blanks or TABs (a gap with no comma in it), a
// comma between two digits is a decimal comma ("2,00 2,00 2,20"): split there,
// it would read as two other numbers.  A row separated by commas, with or
// without blanks after them ("12.28,0.2473", "12.28, 0.2473"), and a row of one
// item ("4,5") hold no decimal comma.
std::string_view decimal_comma_item(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
  bool blank_gap = false;
  for (std::size_t i = 0; i < line.size() && !blank_gap;) {
    if (!is_blank(line[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (is_blank(line[i])) ++i;  // the line ends with an item
    blank_gap = line[start - 1] != ',' && line[i] != ',';
  }
  if (!blank_gap) return {};
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t p = 1; p + 1 < line.size(); ++p) {
    if (line[p] != ',' || !digit(line[p - 1]) || !digit(line[p + 1])) continue;
    std::size_t begin = p, end = p;
    while (begin > 0 && !is_blank(line[begin - 1])) --begin;
    while (end < line.size() && !is_blank(line[end])) ++end;
    return line.substr(begin, end - begin);
  }
  return {};
}

// Splits row `row` of a table (rows counted without the blank lines) into its
// fields; false after refusing a decimal comma in it.
bool split_row(std::string_view line, int row, const std::string& fname,
               std::vector<std::string>& fields) {
  const std::string_view item = decimal_comma_item(line);
  if (!item.empty()) {
    fatal_lines({"Row " + std::to_string(row) + " holds a decimal comma (" + std::string(item) +
                     "): write a decimal with a point",
                 check_line(fname)});
    return false;
  }
  split_fields(line.data(), line.size(), fields);
  return true;
}

// A value field: a marker gives NaN; otherwise a number.
bool value_field(const std::string& field, double& v) {
  if (is_missing_marker(field)) {
    v = kMissing;
    return true;
  }
  return read_real(field, v);
}

// Whether a table file is there: false only when nothing of that name exists.
// A name whose existence cannot be decided (no permission on the folder) counts
// as present, so that reading it fails with a report instead of being passed over.
bool table_exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

// Every line of a file, as the file system gives it.  Returns false after
// reporting a file that cannot be opened or read, or that is not a plain file (a
// folder or a pipe of the table's name; a pipe would block the job), or a line
// too long to be a row.
bool read_lines(const std::string& path, const std::string& fname, std::size_t max_lines,
                std::vector<std::string>& lines, bool& too_many) {
  too_many = false;
  lines.clear();
  const TextLinesResult r = read_text_lines(path, 0, [&](std::string_view line) {
    if (lines.size() == max_lines) {
      too_many = true;
      return false;
    }
    lines.emplace_back(line);
    return true;
  });
  switch (r.status) {
    case TextLinesResult::ok:
      return true;
    case TextLinesResult::not_regular:
      report_io(r.directory ? EISDIR : EINVAL, fname);
      return false;
    case TextLinesResult::line_too_long:
      fatal_lines({line_too_long_message(r.line, fname), check_line(fname)});
      return false;
    case TextLinesResult::unreadable:
    case TextLinesResult::too_large:
      break;
  }
  report_io(r.error != 0 ? r.error : kBadFieldStatus, fname);
  return false;
}

// ------------------------------------------------------------------- grid steps

bool sweep_or_report(Sweep& sweep, Array<double, 1>& grid, const char* block) {
  if (sweep.points < 0) sweep.points = 0;
  if (sweep.scale != "lin" && sweep.scale != "log") {
    fatal_lines({"Sweep scale must be lin or log!", std::string("Check: ") + block + " block"});
    return false;
  }
  // The scale is right: a grid that cannot be made is a matter of memory.
  return got_memory(sweep_grid(sweep.points, sweep.low, sweep.high, sweep.scale, grid),
                    "a sweep of " + std::to_string(sweep.points) + " points");
}

// The table's abscissae become the grid (file order, unsorted).
void replace_grid(int rows, const Array<double, 1>& absc, int& count, Array<double, 1>& grid) {
  count = rows;
  grid = absc;
}

// Reads the abscissa and the first `values` value fields of every row.  Value
// column j goes to store((j-1)/group + 1, row, (j-1)%group + 1, value): groups of
// six tensor components, or EPR temperatures within a frequency.
bool read_value_rows(const TableRows& rows, int values, int group, Array<double, 1>& absc,
                     void (*store)(int, int, int, double), const std::string& fname) {
  const int nrows = static_cast<int>(rows.size());
  for (int r = 1; r <= nrows; ++r) {
    const auto& f = rows[static_cast<std::size_t>(r - 1)];
    double v = 0.0;
    if (!read_real(f[0], v)) {
      report_io(kBadFieldStatus, fname);
      return false;
    }
    absc(r) = v;
    for (int j = 1; j <= values; ++j) {
      if (!value_field(f[static_cast<std::size_t>(j)], v)) {
        report_io(kBadFieldStatus, fname);
        return false;
      }
      store((j - 1) / group + 1, r, (j - 1) % group + 1, v);
    }
  }
  return true;
}

// The fields of a table's rows, which a fit or survey computes at, must be
// numbers: an infinite or NaN field makes every element of the Hamiltonian NaN.
// (Temperatures are checked where the properties are computed.)  False after
// the report.
bool finite_fields(const Array<double, 1>& fields, const std::string& fname) {
  const int n = static_cast<int>(fields.size());
  for (int r = 1; r <= n; ++r) {
    if (!std::isfinite(fields(r))) {
      fatal_lines({"The field of row " + std::to_string(r) + " is not a finite number",
                   check_line(fname)});
      return false;
    }
  }
  return true;
}

// The spectrum forms that read the rows of the table as a sweep, a row's
// neighbours being its neighbours in field, named as the message names them: a
// derivative (type 1 or 2: differences of neighbouring rows), the integral
// (type -1: a running sum of trapezoids from the first row) and the wavelet
// comparison (a transform along the rows at the step of the field range).
// nullptr when every spectrum is an absorption compared point by point, which
// computes and compares each row at its own field, in any order.
const char* sweep_form() {
  bool derivative = false, integral = false;
  const int types = static_cast<int>(epr_type.size());  // one per frequency
  for (int f = 1; f <= types; ++f) {
    derivative = derivative || epr_type(f) == 1 || epr_type(f) == 2;
    integral = integral || epr_type(f) == -1;
  }
  if (derivative) return "a derivative spectrum";
  if (integral) return "an integral spectrum";
  if (wavelet_error == 1) return "a spectrum compared by its wavelet transform";
  return nullptr;
}

// Fields that a sweep form reads must rise, or fall, from the first row to the
// last: a row out of order turns a difference, a trapezoid or a stretch of the
// transform into one across other fields.  The direction is that of the first
// two rows that differ (equal neighbours are left to derivative_fields_differ);
// the first pair of neighbouring rows going the other way is named.  False after
// the report.
bool fields_in_order(const Array<double, 1>& fields, const std::string& fname) {
  const char* form = sweep_form();
  if (form == nullptr) return true;
  const int n = static_cast<int>(fields.size());
  int direction = 0;  // +1 rising, -1 falling, 0 while all rows so far are equal
  for (int k = 1; k < n; ++k) {
    const double step = fields(k + 1) - fields(k);
    const int sense = step > 0.0 ? 1 : (step < 0.0 ? -1 : 0);
    if (direction == 0) {
      direction = sense;
    } else if (sense == -direction) {
      fatal_lines({"Rows " + std::to_string(k) + " and " + std::to_string(k + 1) +
                       " are out of order: the fields of " + form +
                       " must rise, or fall, from the first row to the last",
                   check_line(fname)});
      return false;
    }
  }
  return true;
}

// A derivative spectrum (type 1 or 2) divides by the distance of two fields: the
// central difference by that of a row's two neighbours (of the two rows, with
// two), the second difference by that of a row and the next.  A fit on a table
// in which those fields are equal would compare a spectrum that is not a number.
// False after the report.
bool derivative_fields_differ(const Array<double, 1>& fields, const std::string& fname) {
  const int n = static_cast<int>(fields.size());
  auto differ = [&](int a, int b) {
    if (fields(a) != fields(b)) return true;
    fatal_lines({"Rows " + std::to_string(a) + " and " + std::to_string(b) +
                     " have the same field: a derivative spectrum needs distinct fields",
                 check_line(fname)});
    return false;
  };
  const int types = static_cast<int>(epr_type.size());  // one per frequency
  for (int f = 1; f <= types; ++f) {
    if (epr_type(f) == 1) {
      if (n == 2 && !differ(1, 2)) return false;
      for (int k = 2; k < n; ++k)
        if (!differ(k - 1, k + 1)) return false;
    } else if (epr_type(f) == 2) {
      for (int k = 2; k < n; ++k)
        if (!differ(k, k + 1)) return false;
    }
  }
  return true;
}

// A spectrum is zero at every row of a table too short for its form: the
// integral (type -1) over rows at one field, the first derivative (type 1) of
// one row, the second derivative (type 2) of one or two rows.  A fit would
// compare against a spectrum that no parameter changes.  False after the
// report, which names the type (and its frequency when there are several).
bool spectra_not_zero(const Array<double, 1>& fields, const std::string& fname) {
  const int n = static_cast<int>(fields.size());
  bool one_field = true;
  for (int r = 2; r <= n; ++r) one_field = one_field && fields(r) == fields(1);
  const std::string rows = "The table has " + std::to_string(n) + (n == 1 ? " row" : " rows");
  const int types = static_cast<int>(epr_type.size());  // one per frequency
  for (int f = 1; f <= types; ++f) {
    const int type = epr_type(f);
    std::string where, form, need;
    if (type == -1 && one_field) {
      where = n == 1 ? rows : "Every row of the table has the same field";
      form = "an integral spectrum";
      need = "2 fields";
    } else if (type == 1 && n < 2) {
      where = rows;
      form = "a first derivative spectrum";
      need = "2 rows";
    } else if (type == 2 && n < 3) {
      where = rows;
      form = "a second derivative spectrum";
      need = "3 rows";
    } else {
      continue;
    }
    const std::string which = "type " + std::to_string(type) +
                              (types > 1 ? " of frequency " + std::to_string(f) : "");
    fatal_lines({where + ", at which " + form + " (" + which + ") is zero: it needs " + need +
                     " or more",
                 check_line(fname)});
    return false;
  }
  return true;
}

// ----------------------------------------------------- tables s, t, m, c and h

struct Curve {
  const char* suffix;
  const char* block;           // the input block of the sweep settings
  bool field_rows;             // the abscissae are fields (m), not temperatures
  int group;                   // value columns per measuring field (6 for the tensor)
  const char* count_text;      // the count message's middle text
  int count_text_width;
  int* exp_rows;
  int* exp_cols;               // measuring fields (temperatures for m) of the table
  Array<double, 1>* exp_absc;
  const int* job_cols;         // measuring fields (temperatures for m) of the job
  Sweep* sweep;                // the grid's settings, its point count included
  Array<double, 1>* grid;
  bool (*alloc_exp)(int cols, int rows);
  void (*store)(int col, int row, int comp, double v);
  bool (*alloc_result)();
  bool (*measured)();          // the table holds a value that is not missing
};

bool read_curve(const Curve& c, TableRows& rows) {
  const std::string fname = jobtitle + c.suffix;
  int nrows = 0, ncols = 0;
  data_read(fname, nrows, ncols, rows);
  if (aborted()) return false;
  const int cols = ncols / c.group;
  *c.exp_rows = nrows;
  *c.exp_cols = cols;
  if (nrows == 0 || cols == 0) {
    if (fit_like()) {
      fatal_lines({"No data found!", check_line(fname)});
      return false;
    }
  } else {
    if (!got_memory(c.exp_absc->allocate(nrows) && c.alloc_exp(cols, nrows),
                    "the table " + fname))
      return false;
    if (!read_value_rows(rows, cols * c.group, c.group, *c.exp_absc, c.store, fname)) return false;
    if (fit_like()) {
      if (!measured_or_report(c.measured(), fname)) return false;
      if (c.field_rows && !finite_fields(*c.exp_absc, fname)) return false;
      if (cols != *c.job_cols) {
        fatal_lines({fmt_i(cols, 2) + fmt_a(c.count_text, c.count_text_width) +
                         fmt_i(*c.job_cols, 2) + fmt_a(" expected.", 10),
                     check_line(fname)});
        return false;
      }
      replace_grid(nrows, *c.exp_absc, c.sweep->points, *c.grid);
      return got_memory(c.alloc_result(), "the results of " + fname);
    }
  }
  if (mode() != "sim") return true;
  if (!sweep_or_report(*c.sweep, *c.grid, c.block)) return false;
  return got_memory(c.alloc_result(), "the results of " + fname);
}

const char* const kFieldsText = " field(s) found, but ";
const char* const kTempsText = " temperature(s) found, but ";

// A table whose values go to Exp(column, row) and whose results to
// Calc(job columns, grid points).
template <Array<double, 2>& Exp, Array<double, 2>& Calc, int& JobCols, Sweep& GridSweep>
Curve plain_curve(const char* suffix, const char* block, bool field_rows, const char* count_text,
                  int width, int* exp_rows, int* exp_cols, Array<double, 1>* exp_absc,
                  Array<double, 1>* grid) {
  return {suffix, block, field_rows, 1, count_text, width, exp_rows, exp_cols, exp_absc, &JobCols,
          &GridSweep, grid,
          [](int cols, int rows) { return Exp.allocate(cols, rows); },
          [](int col, int row, int, double v) { Exp(col, row) = v; },
          [] { return Calc.allocate(JobCols, GridSweep.points); },
          [] { return any_measured(Exp); }};
}

Curve sus_curve() {
  return plain_curve<job.sus_exp, job.sus_calc, job.sus_numb, job.sus_sweep>(
      "_sus.exp", "****Sus", false, kFieldsText, 21, &sus_exp_numt, &sus_exp_numb, &sus_exp_temps,
      &sus_temps);
}

Curve mag_curve() {
  return plain_curve<job.mag_exp, job.mag_calc, job.mag_numt, job.mag_sweep>(
      "_mag.exp", "****Mag", true, kTempsText, 27, &mag_exp_numb, &mag_exp_numt, &mag_exp_fields,
      &mag_fields);
}

Curve mce_curve() {
  return plain_curve<job.mce_exp, job.mce_calc, job.mce_numb, job.mce_sweep>(
      "_mce.exp", "****MCE", false, kFieldsText, 21, &mce_exp_numt, &mce_exp_numb, &mce_exp_temps,
      &mce_temps);
}

Curve heat_curve() {
  return plain_curve<job.heat_exp, job.heat_calc, job.heat_numb, job.heat_sweep>(
      "_heat.exp", "****HeatCapacity", false, kFieldsText, 21, &heat_exp_numt, &heat_exp_numb,
      &heat_exp_temps, &heat_temps);
}

// The tensor: six value columns per measuring field, tensor_exp(field, row, 1..6).
Curve tensor_curve() {
  return {"_tensor.exp", "****Tensor", false, 6, kFieldsText, 21, &tensor_exp_numt,
          &tensor_exp_numb, &tensor_exp_temps, &tensor_numb, &job.tensor_sweep, &tensor_temps,
          [](int cols, int rows) { return tensor_exp.allocate(cols, rows, 6); },
          [](int col, int row, int comp, double v) { tensor_exp(col, row, comp) = v; },
          [] { return tensor_calc.allocate(tensor_numb, tensor_numt, 6); },
          [] { return any_measured(tensor_exp); }};
}

// ------------------------------------------------------------------ Zeeman grid

bool zeeman_grid() {
  if (!sweep_or_report(job.zee_sweep, zee_fields, "****Zeeman")) return false;
  return got_memory(zee_calc.allocate(totaldim, zee_numb), "the Zeeman results");
}

// -------------------------------------------------------------- levels, G table

bool read_levels(TableRows& rows) {
  if (!got_memory(levs_calc.allocate(totaldim), "the energy levels")) return false;
  const std::string fname = jobtitle + "_levels.exp";
  int nrows = 0, ncols = 0;
  data_read(fname, nrows, ncols, rows);
  levs_numexp = nrows;
  if (aborted()) return false;
  if (fit_like() && nrows > totaldim) {
    fatal_lines({"More exp energy levels than possible with the spin system", check_line(fname)});
    return false;
  }
  if (!got_memory(levs_exp.allocate(nrows), "the table " + fname)) return false;
  for (int r = 1; r <= nrows; ++r) {
    const auto& f = rows[static_cast<std::size_t>(r - 1)];
    double v = 0.0;
    if (f.size() == 1 && is_missing_marker(f[0])) {
      v = kMissing;
    } else if (!read_real(f[0], v)) {
      report_io(kBadFieldStatus, fname);
      return false;
    }
    levs_exp(r) = v;
  }
  return !fit_like() || measured_or_report(any_measured(levs_exp), fname);
}

bool read_g_table(bool with_axes, TableRows& rows) {
  const std::string fname = jobtitle + "_G.exp";
  int nrows = 0, ncols = 0;
  data_read(fname, nrows, ncols, rows);
  g_numexp = nrows;
  if (aborted()) return false;
  if (fit_like() && nrows > totaldim / 2) {
    fatal_lines({"More exp g-tensors than possible with the spin system", check_line(fname)});
    return false;
  }
  bool ok = g_exp.allocate(3, nrows);
  if (with_axes) ok = ok && gdir_exp.allocate(3, 3, nrows);
  if (!got_memory(ok, "the table " + fname)) return false;
  const std::size_t need = with_axes ? 12 : 3;
  for (int r = 1; r <= nrows; ++r) {
    const auto& f = rows[static_cast<std::size_t>(r - 1)];
    if (f.size() < need) {
      report_io(kShortRowStatus, fname);
      return false;
    }
    for (std::size_t k = 0; k < need; ++k) {
      double v = 0.0;
      if (!value_field(f[k], v)) {
        report_io(kBadFieldStatus, fname);
        return false;
      }
      const int kk = static_cast<int>(k);
      if (kk < 3) {
        g_exp(kk + 1, r) = v;
      } else {
        // Three principal axes after the three g values, each as x, y, z.
        gdir_exp((kk - 3) % 3 + 1, (kk - 3) / 3 + 1, r) = v;
      }
    }
  }
  if (fit_like() && !measured_or_report(any_measured(g_exp), fname)) return false;
  if (!wants('l')) return got_memory(levs_calc.allocate(totaldim), "the energy levels");
  return true;
}

// ------------------------------------------------------- matrix-element table

// Three blocks of totaldim rows of totaldim values; a row starts on a new line and
// may continue over further lines (blank lines are passed over); exactly one line
// separates the blocks.
bool read_me_table() {
  std::fputs("allocating mes\n", stdout);
  std::fflush(stdout);
  if (!got_memory(me_exp.allocate(3, totaldim, totaldim) && me_calc.allocate(3, totaldim, totaldim),
                  "the matrix elements"))
    return false;
  const std::string fname = jobtitle + "_me.exp";
  const std::string path = workdir + "/" + fname;
  if (!table_exists(path)) {
    if (mode() != "sim") fatal_lines({fname + " not found"});
    return !aborted();
  }
  std::vector<std::string> lines;
  bool too_many = false;
  if (!read_lines(path, fname, std::numeric_limits<std::size_t>::max(), lines, too_many))
    return false;
  std::size_t next = 0;
  int row = 0;  // the lines read so far that are not blank, as rows are counted
  const auto count_row = [&row](const std::string& line) {
    if (line.find_first_not_of(" \t") != std::string::npos) ++row;
  };
  std::vector<std::string> fields;
  for (int c = 1; c <= 3; ++c) {
    if (c > 1) {
      if (next >= lines.size()) {
        report_io(kShortRowStatus, fname);
        return false;
      }
      count_row(lines[next++]);  // the separating line, whatever it holds
    }
    for (int i = 1; i <= totaldim; ++i) {
      int j = 0;
      while (j < totaldim) {
        if (next >= lines.size()) {
          report_io(kShortRowStatus, fname);
          return false;
        }
        const std::string& line = lines[next++];
        if (!split_row(line, row + 1, fname, fields)) return false;
        count_row(line);
        for (std::size_t k = 0; k < fields.size() && j < totaldim; ++k) {
          double v = 0.0;
          if (!read_real(fields[k], v)) {
            report_io(kBadFieldStatus, fname);
            return false;
          }
          me_exp(c, i, ++j) = v;
        }
      }
    }
  }
  std::fputs("read mes\n", stdout);
  std::fflush(stdout);
  return true;
}

// ------------------------------------------------------------------ EPR table

bool read_epr_table(TableRows& rows) {
  const std::string fname = jobtitle + "_epr.exp";
  int nrows = 0, ncols = 0;
  data_read(fname, nrows, ncols, rows);
  epr_exp_numb = nrows;
  epr_exp_numtf = ncols;
  if (aborted()) return false;
  if (nrows == 0 || ncols == 0) {
    if (fit_like()) {
      fatal_lines({"No data found!", check_line(fname)});
      return false;
    }
  } else {
    const int expected = epr_numf * epr_numt;
    if (ncols != expected) {
      fatal_lines({fmt_i(ncols, 2) + fmt_a(" temperature(s)*frequency(ies) found, but ", 42) +
                       fmt_i(expected, 2) + fmt_a(" expected.", 10),
                   check_line(fname)});
      return false;
    }
    if (!got_memory(epr_exp_fields.allocate(nrows) && epr_exp.allocate(epr_numf, epr_numt, nrows),
                    "the table " + fname))
      return false;
    // Value column (f-1)*numt + t: frequency outer, temperature inner.
    if (!read_value_rows(rows, expected, epr_numt, epr_exp_fields,
                         [](int f, int row, int t, double v) { epr_exp(f, t, row) = v; }, fname))
      return false;
    if (fit_like()) {
      if (!measured_or_report(any_measured(epr_exp), fname)) return false;
      if (!finite_fields(epr_exp_fields, fname)) return false;
      if (!fields_in_order(epr_exp_fields, fname)) return false;
      if (!derivative_fields_differ(epr_exp_fields, fname)) return false;
      if (!spectra_not_zero(epr_exp_fields, fname)) return false;
      replace_grid(nrows, epr_exp_fields, epr_numb, epr_fields);
      return got_memory(epr_calc.allocate(epr_numf, epr_numt, epr_numb), "the EPR results");
    }
  }
  if (mode() != "sim") return true;
  if (!sweep_or_report(job.epr_sweep, epr_fields, "****EPR")) return false;
  return got_memory(epr_calc.allocate(epr_numf, epr_numt, epr_numb), "the EPR results");
}

}  // namespace

bool is_missing_marker(std::string_view f) {
  return f == "." || f == "?" || f == "!" || f == "#" || f == "//" || f == "*";
}

bool sweep_grid(int n, double low, double high, std::string_view scale, Array<double, 1>& grid) {
  const bool lin = scale == "lin";
  const bool log = scale == "log";
  if (!lin && !log) return false;
  if (n < 0) n = 0;
  if (!grid.allocate(n)) return false;
  if (n == 0) return true;
  if (n == 1) {
    grid(1) = low;
    return true;
  }
  // The points keep this arithmetic order (i*step - step + low), so that a grid
  // is reproduced to the last bit.
  if (lin) {
    const double step = (high - low) / static_cast<double>(n - 1);
    for (int i = 1; i <= n; ++i) grid(i) = static_cast<double>(i) * step - step + low;
  } else {
    const double a = std::log10(low);
    const double b = std::log10(high);
    const double step = (b - a) / static_cast<double>(n - 1);
    for (int i = 1; i <= n; ++i) grid(i) = std::pow(10.0, static_cast<double>(i) * step - step + a);
  }
  return true;
}

void data_read(const std::string& fname, int& nrows, int& ncols, TableRows& rows) {
  nrows = 0;
  ncols = 0;
  rows.clear();
  const std::string path = workdir + "/" + fname;
  const bool exists = table_exists(path);
  if (aborted()) return;
  if (!exists) {
    if (mode() != "sim") fatal_lines({fname + " not found"});
    return;
  }
  std::vector<std::string> lines;
  bool too_many = false;
  if (!read_lines(path, fname, static_cast<std::size_t>(kTableMaxLines), lines, too_many)) return;
  if (too_many) {
    fatal_lines({"More than 20000 lines in the table!", check_line(fname)});
    return;
  }
  std::vector<std::string> fields;
  for (const std::string& line : lines) {
    if (!split_row(line, static_cast<int>(rows.size()) + 1, fname, fields)) {
      rows.clear();
      return;
    }
    if (fields.empty()) continue;
    if (fields.size() > static_cast<std::size_t>(kTableMaxFields)) {
      rows.clear();
      fatal_lines({"More than 99 fields in a row!", check_line(fname)});
      return;
    }
    rows.push_back(std::move(fields));
  }
  if (rows.empty()) return;
  const std::size_t width = rows[0].size();
  for (const auto& r : rows) {
    if (r.size() != width) {
      nrows = static_cast<int>(rows.size());
      fatal_lines({"Data array is not regular!", check_line(fname)});
      return;
    }
  }
  nrows = static_cast<int>(rows.size());
  ncols = static_cast<int>(width) - 1;
}

void read_exp_data() {
  if (aborted()) return;
  TableRows rows;
  const char order[] = {'s', 't', 'm', 'c', 'h', 'z', 'l', 'g', 'x', 'e'};
  for (char letter : order) {
    bool ok = true;
    switch (letter) {
      case 's': if (wants('s')) ok = read_curve(sus_curve(), rows); break;
      case 't': if (wants('t')) ok = read_curve(tensor_curve(), rows); break;
      case 'm': if (wants('m')) ok = read_curve(mag_curve(), rows); break;
      case 'c': if (wants('c')) ok = read_curve(mce_curve(), rows); break;
      case 'h': if (wants('h')) ok = read_curve(heat_curve(), rows); break;
      case 'z': if (wants('z')) ok = zeeman_grid(); break;
      case 'l': if (wants('l')) ok = read_levels(rows); break;
      // g and d name the same table; d also reads the principal axes.
      case 'g': if (wants('g') || wants('d')) ok = read_g_table(wants('d'), rows); break;
      case 'x': if (wants('x')) ok = read_me_table(); break;
      case 'e': if (wants('e')) ok = read_epr_table(rows); break;
      default: break;
    }
    if (!ok || aborted()) return;
  }
}

}  // namespace data
