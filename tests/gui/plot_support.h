// Support of the plot, preferences and report tests: access to the window's plots,
// EPR browser and report dialog, and feeding of tables through the bridge's
// callbacks as the engine sends them.
#pragma once

#include <qcustomplot.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <cmath>
#include <initializer_list>
#include <string>

#include "bridge.h"
#include "gui_support.h"
#include "zan.h"

class PlotProbe {
 public:
  explicit PlotProbe(MainWindow* w) : w_(w) {}
  Ui_MainWindow* ui() const { return w_->ui; }
  QCPAxisRect* zee_rect() const { return w_->epr_zee_rect; }
  const QList<QCPItemLine*>& markers() const { return w_->epr_markers; }
  long dir_index() const { return w_->epr_dir_index; }
  bool zee_shown() const { return w_->epr_zee_shown; }
  QLabel* dir_label() const { return w_->epr_dir_label; }
  void new_epr_dir(int d) const { w_->new_epr_dir(d); }
  void report_start() const { w_->report_start(); }
  void gen_report() const { w_->genReport(); }
  void save_pdfs() const { w_->save_pdfs(); }
  void open_settings() const { w_->open_settings(); }
  QDialog* report_dialog() const { return w_->report_dialog; }
  QLineEdit* report_name_edit() const { return w_->report_name_edit; }
  QPushButton* report_save_button() const { return w_->report_save_button; }
  void show_epr_inset() const { w_->show_epr_inset(); }

  // The nine plots in the order of the form's tabs.
  QList<QCustomPlot*> plots() const {
    Ui_MainWindow* u = w_->ui;
    return {u->mag_plot, u->redmag_plot, u->mce_plot,    u->heat_plot, u->sus_plot,
            u->chi_plot, u->invchi_plot, u->zeeman_plot, u->epr_plot};
  }

  // What a run start does to the plots and the shared data, without a run.
  void fresh_run(const QString& mode = "sim") const {
    for (QCustomPlot* plot : plots()) plot->clearGraphs();
    w_->ui->epr_plot->clearItems();
    w_->clear_data();
    w_->epr_zee_shown = false;
    w_->epr_dir_index = 1;
    bridge::zero_run_counters();
    have_sus_exp_data = have_mag_exp_data = have_mce_exp_data = have_heat_exp_data =
        have_epr_exp_data = false;
    w_->op_mode = mode;
    return_all.store(0);
    plot_pending.store(0);
  }

 private:
  MainWindow* w_;
};

// The engine's side of the feed (on the calling thread).
inline void send_value(const char* key, int n, double value) { send_plot_data(key, n, value); }

// A grid key: one value per grid point, each with the full count.
inline void send_grid(const char* key, std::initializer_list<double> values) {
  for (double v : values) send_plot_data(key, static_cast<int>(values.size()), v);
}

// A table key: every value of the column-major table with its row count.
inline void send_table(const char* key, int rows, const QVector<double>& values) {
  for (double v : values) send_plot_data(key, rows, v);
}

// A column-major table from its abscissa and its data columns.
inline QVector<double> table(const QVector<double>& x, const QVector<QVector<double>>& columns) {
  QVector<double> t = x;
  for (const QVector<double>& c : columns) t += c;
  return t;
}

// Runs a plot slot as the engine's signal would: with the handshake flag raised.
template <class Slot>
void run_slot(MainWindow& w, Slot slot) {
  plot_pending.store(1);
  (w.*slot)();
}

// Keys and values of a graph's data.
inline QVector<double> keys_of(const QCPGraph* g) {
  QVector<double> k;
  for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) k << it->key;
  return k;
}
inline QVector<double> values_of(const QCPGraph* g) {
  QVector<double> v;
  for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) v << it->value;
  return v;
}

// The names a plot's legend lists, in order.
inline QStringList legend_names(const QCustomPlot* plot) {
  QStringList names;
  for (int i = 0; i < plot->legend->itemCount(); ++i)
    if (auto* item = qobject_cast<QCPPlottableLegendItem*>(plot->legend->item(i)))
      names << item->plottable()->name();
  return names;
}

inline bool is_circle(const QCPGraph* g) {
  return g->scatterStyle().shape() == QCPScatterStyle::ssCircle;
}

inline bool near(double a, double b, double tol = 1e-9) {
  return std::abs(a - b) <= tol * std::max(1.0, std::abs(b));
}
inline bool near_all(const QVector<double>& a, const QVector<double>& b, double tol = 1e-9) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (!near(a[i], b[i], tol)) return false;
  return true;
}

// EPR grids: `f` frequencies and `t` temperatures.
inline void send_epr_grids(int f, int t) {
  for (int i = 0; i < t; ++i) send_value("epr_TTT", t, 2.0 + i);
  for (int i = 0; i < f; ++i) send_value("epr_FFF", f, 9.5 + i);
}

// Spectra of `points` field points from 0.30 T in steps of 0.01 T: the value of
// spectrum s at point b is offset + 100 s + b.
inline QVector<double> spectra(int spectrum_count, int points, double offset = 0) {
  QVector<double> v;
  for (int b = 0; b < points; ++b) v << 0.3 + 0.01 * b;
  for (int s = 0; s < spectrum_count; ++s)
    for (int b = 0; b < points; ++b) v << offset + 100 * s + b;
  return v;
}

// A simulation's EPR feed with the level diagram, up to the calculated spectra's
// signal: `dirs` directions, 4 levels (subdim 0), 5 field points, 2 frequencies
// at 1 temperature, no measured spectra.  Level k of direction d (from 0) has the
// energy 10 d + k + b / 10 at point b; the arrow of frequency f and direction d
// stands at 0.3 + 0.01 f + 0.001 d T from 10 d to 10 d + 1 + f.
inline void feed_epr_diagram(MainWindow& w, PlotProbe& p, int dirs) {
  p.fresh_run("sim");
  p.show_epr_inset();
  send_value("tot_dim", 4, 0);
  send_value("sub_dim", 0, 0);
  send_epr_grids(2, 1);
  run_slot(w, &MainWindow::plot_epr_exp);
  send_value("eprCalD", dirs, 0);
  for (int d = 0; d < dirs; ++d)
    for (double v : {std::sin(0.5 * d), 0.0, std::cos(0.5 * d)}) send_value("epr_dir", 0, v);
  send_table("epr_cal", 5, spectra(2, 5));
  for (int d = 0; d < dirs; ++d)
    for (int k = 0; k < 4; ++k)
      for (int b = 0; b < 5; ++b) send_value("epr_zee", 0, 10 * d + k + b / 10.0);
  for (int f = 0; f < 2; ++f)
    for (int d = 0; d < dirs; ++d)
      for (double v : {0.3 + 0.01 * f + 0.001 * d, 10.0 * d, 10.0 * d + 1 + f, 1.0})
        send_value("epr_tra", 0, v);
}
