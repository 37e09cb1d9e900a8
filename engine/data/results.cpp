// Result tables writer.
#include "data/results.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "data/format.h"
#include "data/job_files.h"
#include "data/run_log.h"
#include "data/state.h"

namespace data {
namespace {

// One result table of a quantity.  Rows are formatted into a buffer that goes to
// a temporary file of its own beside the table; commit() hands it over to go into
// place (put_in_place) once it is complete, so an interrupted write never leaves
// a partial table behind, and a table holding a value that is not a finite number
// (or one too large for its field) is not written at all: the job ends with a
// report naming the quantity.
class TableFile {
 public:
  TableFile(const char* suffix, const char* quantity)
      : name_(jobtitle + suffix), path_(workdir + "/" + name_), quantity_(quantity) {
    file_ = create_temp_beside(path_, tmp_, check_);
    if (!file_) {
      error_ = last_error();
      tmp_.clear();  // nothing of ours to remove
    }
  }
  ~TableFile() {
    if (file_) std::fclose(file_);
    if (!committed_ && !tmp_.empty()) std::remove(tmp_.c_str());
  }
  TableFile(const TableFile&) = delete;
  TableFile& operator=(const TableFile&) = delete;

  // One field of a row: E15.6E3, or E24.15E3 with high precision.
  void value(double v) {
    if (!std::isfinite(v)) not_finite_ = true;
    if (high_prec == 1)
      append_e(buf_, v, 24, 15, 3);
    else
      append_e(buf_, v, 15, 6, 3);
  }
  // One field of the g-tensor table: F10.4, or E24.15 with high precision.
  void g_value(double v) {
    if (!std::isfinite(v)) not_finite_ = true;
    // F10.4 holds at most 99999.9999 (or -9999.9999); more prints as asterisks.
    if (high_prec != 1 && (v >= 99999.99995 || v <= -9999.99995)) too_large_ = true;
    if (high_prec == 1)
      append_e(buf_, v, 24, 15);
    else
      append_f(buf_, v, 10, 4);
  }

  void end_row() {
    buf_ += '\n';
    if (buf_.size() >= (1u << 20)) flush();
  }

  // Writes what is left and renames the table into place; reports a failure.
  void commit() {
    if (not_finite_ || too_large_) {
      fatal_lines({"A value of the calculated " + quantity_ +
                       (not_finite_ ? " is not a finite number" : " is too large for its table"),
                   name_ + " is not written, please check input"});
      return;
    }
    flush();
    if (file_ && std::fclose(file_) != 0 && error_ == 0) error_ = last_error();
    file_ = nullptr;
    if (error_ == 0) error_ = put_in_place(tmp_, path_);
    if (error_ != 0) {
      fatal_lines({io_error_line(error_), "Check: " + check_});
      return;
    }
    committed_ = true;
  }

 private:
  void flush() {
    if (file_ && error_ == 0 && !buf_.empty() &&
        std::fwrite(buf_.data(), 1, buf_.size(), file_) != buf_.size())
      error_ = last_error();
    buf_.clear();
  }

  std::string name_, path_, tmp_, quantity_;
  std::string check_;  // the file a failure names: the table, or the lock when its journal failed
  std::FILE* file_ = nullptr;
  std::string buf_;
  int error_ = 0;
  bool committed_ = false;
  bool not_finite_ = false, too_large_ = false;
};

// True when the array is allocated with at least the given extents.
template <class A, class... N>
bool holds(const A& a, N... counts) {
  if (!a.allocated()) return false;
  const Index need[] = {static_cast<Index>(counts)...};
  for (int k = 0; k < static_cast<int>(sizeof...(N)); ++k)
    if (a.extent(k + 1) < need[k]) return false;
  return true;
}

// A table of rows i = 1..rows: the abscissa, then the values of column j = 1..cols.
template <class Value>
void curve_table(const char* suffix, const char* quantity, int rows, int cols,
                 const Array<double, 1>& absc, Value value_of) {
  TableFile t(suffix, quantity);
  for (int i = 1; i <= rows; ++i) {
    t.value(absc(i));
    for (int j = 1; j <= cols; ++j) t.value(value_of(j, i));
    t.end_row();
  }
  t.commit();
}

}  // namespace

void print_results() {
  if (aborted() || mpi_rank != 0) return;
  const bool sim = mode() == "sim";
  const bool g_or_d = wants('g') || wants('d');

  if ((wants('l') || (sim && g_or_d)) && holds(levs_calc, totaldim)) {
    TableFile t("_levels.res", "energy levels");
    for (int i = 1; i <= totaldim; ++i) {
      t.value((levs_calc(i) - levs_calc(1)) / energyconvert);
      t.end_row();
    }
    t.commit();
  }
  if (aborted()) return;
  if (wants('m') && holds(mag_fields, mag_numb) && holds(mag_calc, mag_numt, mag_numb))
    curve_table("_mag.res", "magnetization", mag_numb, mag_numt, mag_fields,
                [](int j, int i) { return mag_calc(j, i); });
  if (aborted()) return;
  if (wants('s') && holds(sus_temps, sus_numt) && holds(sus_calc, sus_numb, sus_numt))
    curve_table("_sus.res", "susceptibility", sus_numt, sus_numb, sus_temps,
                [](int j, int i) { return sus_calc(j, i); });
  if (aborted()) return;
  // The tensor is not computed in the total-spin approximation.
  if (wants('t') && approx == 0 && holds(tensor_temps, tensor_numt) &&
      holds(tensor_calc, tensor_numb, tensor_numt, 6))
    curve_table("_tensor.res", "susceptibility tensor", tensor_numt, 6 * tensor_numb, tensor_temps, [](int j, int i) {
      return tensor_calc((j - 1) / 6 + 1, i, (j - 1) % 6 + 1);
    });
  if (aborted()) return;
  if ((g_or_d || (sim && wants('l'))) && approx == 0 && holds(g_calc, 3, g_numcalc) &&
      holds(gdir_calc, 3, 3, g_numcalc)) {
    TableFile t("_G.res", "g-tensors");
    for (int i = 1; i <= g_numcalc; ++i) {
      for (int k = 1; k <= 3; ++k) t.g_value(g_calc(k, i));
      for (int axis = 1; axis <= 3; ++axis)
        for (int k = 1; k <= 3; ++k) t.g_value(gdir_calc(k, axis, i));
      t.end_row();
    }
    t.commit();
  }
  if (aborted()) return;
  if (wants('c') && holds(mce_temps, mce_numt) && holds(mce_calc, mce_numb, mce_numt))
    curve_table("_mce.res", "magnetocaloric effect", mce_numt, mce_numb, mce_temps,
                [](int j, int i) { return mce_calc(j, i); });
  if (aborted()) return;
  if (wants('h') && holds(heat_temps, heat_numt) && holds(heat_calc, heat_numb, heat_numt))
    curve_table("_heat.res", "heat capacity", heat_numt, heat_numb, heat_temps,
                [](int j, int i) { return heat_calc(j, i); });
  if (aborted()) return;
  // Frequency outer, temperature inner.
  if (wants('e') && holds(epr_fields, epr_numb) && holds(epr_calc, epr_numf, epr_numt, epr_numb))
    curve_table("_epr.res", "EPR spectrum", epr_numb, epr_numf * epr_numt, epr_fields, [](int j, int i) {
      return epr_calc((j - 1) / epr_numt + 1, (j - 1) % epr_numt + 1, i);
    });
  if (aborted()) return;
  // The Zeeman diagram is computed only in a simulation.
  if (wants('z') && sim && holds(zee_fields, zee_numb) && holds(zee_calc, totaldim, zee_numb))
    curve_table("_zeeman.res", "Zeeman diagram", zee_numb, totaldim, zee_fields,
                [](int j, int i) { return zee_calc(j, i); });
}

}  // namespace data
