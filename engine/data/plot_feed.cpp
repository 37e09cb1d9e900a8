// Feed of grids and experimental data to the plots.
#include "data/plot_feed.h"

#include "data/constants.h"
#include "data/state.h"
#include "data/run_log.h"
#include "zan.h"

namespace data {
namespace {

// Second axis of a table: one call per element, in list order.
void send_list(const char* key, int n, const Array<double, 1>& list, double scale = 1.0) {
  for (int k = 1; k <= n; ++k) send_plot_data(key, n, list(k) / scale);
}

// An experimental table, column by column with the abscissa first; every call
// carries the number of rows.
template <class Value>
void send_table(const char* key, int rows, int cols, const Array<double, 1>& absc,
                Value value_of) {
  for (int i = 1; i <= rows; ++i) send_plot_data(key, rows, absc(i));
  for (int j = 1; j <= cols; ++j)
    for (int i = 1; i <= rows; ++i) send_plot_data(key, rows, value_of(j, i));
}

// The block of one of s, c and h (rows are temperatures, columns fields) or m
// (rows are fields, columns temperatures).  In "fit" and "sur" the rows are the
// grid (the table's first column); in "sim" the table is sent only when one was
// read.
void send_curve(const char* list_key, int list_n, const Array<double, 1>& list,
                const char* count_key, int exp_cols, const char* table_key, int grid_n,
                const Array<double, 1>& grid, int exp_rows, const Array<double, 1>& exp_absc,
                const Array<double, 2>& exp, const char* signal) {
  send_list(list_key, list_n, list);
  send_plot_data(count_key, exp_cols, 0.0);
  const std::string m = mode();
  auto value = [&exp](int j, int i) { return exp(j, i); };
  if (m == "fit" || m == "sur") {
    send_table(table_key, grid_n, list_n, grid, value);
  } else if (exp_rows != 0 && exp_cols != 0) {
    send_table(table_key, exp_rows, exp_cols, exp_absc, value);
  }
  send_plot_signal(signal, ptr_to_c_code);
}

}  // namespace

void send_exp_data_to_gui() {
  if (aborted()) return;
  send_plot_data("tot_dim", totaldim, 0.0);
  send_plot_data("sub_dim", epr_subdim, 0.0);
  if (wants('s'))
    send_curve("susCalB", sus_numb, sus_fields, "susExpB", sus_exp_numb, "sus_exp", sus_numt,
               sus_temps, sus_exp_numt, sus_exp_temps, sus_exp, "susE");
  if (wants('m'))
    send_curve("magCalT", mag_numt, mag_temps, "magExpT", mag_exp_numt, "mag_exp", mag_numb,
               mag_fields, mag_exp_numb, mag_exp_fields, mag_exp, "magE");
  if (wants('c'))
    send_curve("mceCalB", mce_numb, mce_fields, "mceExpB", mce_exp_numb, "mce_exp", mce_numt,
               mce_temps, mce_exp_numt, mce_exp_temps, mce_exp, "mceE");
  if (wants('h'))
    send_curve("heaCalB", heat_numb, heat_fields, "heaExpB", heat_exp_numb, "hea_exp",
               heat_numt, heat_temps, heat_exp_numt, heat_exp_temps, heat_exp, "heaE");
  if (wants('e')) {
    send_list("epr_TTT", epr_numt, epr_temps);
    // Frequencies are held in joules and shown in GHz.
    send_list("epr_FFF", epr_numf, epr_freqs, kJoulePerGHz);
    const std::string m = mode();
    auto value = [](int j, int b) {
      return epr_exp((j - 1) / epr_numt + 1, (j - 1) % epr_numt + 1, b);
    };
    if (m == "fit" || m == "sur") {
      send_table("epr_exp", epr_numb, epr_numf * epr_numt, epr_fields, value);
    } else if (epr_exp_numb != 0 && epr_exp_numtf != 0) {
      send_table("epr_exp", epr_exp_numb, epr_numf * epr_numt, epr_exp_fields, value);
    }
    send_plot_signal("eprE", ptr_to_c_code);
  }
}

}  // namespace data
