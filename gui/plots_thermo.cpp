// The plot set-up of the main window and the thermodynamic plots: χT, χ and 1/χ,
// magnetisation and reduced magnetisation, magnetocaloric effect and heat
// capacity.  Each observable has two slots: the experimental slot draws the
// measured points and makes the (empty) graphs of the calculated curves, the
// calculated slot fills those graphs at every evaluation.  Every slot releases
// the engine on every path.
#include <qcustomplot.h>

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>
#include <initializer_list>

#include "bridge.h"
#include "mainwindow.h"
#include "plot_style.h"
#include "preferences.h"
#include "ui_mainwindow.h"
#include "zan.h"


namespace {

// How a data column is shown on a plot.
enum class Transform {
  none,         // x against column j
  chi,          // χ = χT / T
  inverse_chi,  // 1/χ = T / χT
  reduced,      // B / T_j against M
};

struct View {
  QCustomPlot* plot;
  Transform transform;
  int scale_keys;  // index into prefs::scale_keys
};

// A table split into its abscissa and its data columns.
struct Table {
  QVector<double> x;
  QVector<QVector<double>> columns;
};

Table split(const QVector<double>& v, int64_t rows, int64_t columns) {
  Table t;
  t.x = v.mid(0, static_cast<int>(rows));
  t.columns.reserve(static_cast<int>(columns));
  for (int64_t j = 1; j <= columns; ++j)
    t.columns.append(v.mid(static_cast<int>(j * rows), static_cast<int>(rows)));
  return t;
}

// Sets column j (from 0) of the table on the graph as the view shows it; T_j is
// the temperature of column j for the reduced view.
void set_column(QCPGraph* graph, const Table& t, int j, Transform transform, double t_j) {
  QVector<double> keys = t.x;
  QVector<double> values = t.columns[j];
  for (int r = 0; r < keys.size(); ++r) {
    switch (transform) {
      case Transform::none:
        break;
      case Transform::chi:
        values[r] = values[r] / keys[r];
        break;
      case Transform::inverse_chi:
        values[r] = keys[r] / values[r];
        break;
      case Transform::reduced:
        keys[r] = keys[r] / t_j;
        break;
    }
  }
  graph->setData(keys, values);
}

struct Style {
  double width;
  int point;
  static Style read() {
    QSettings settings;
    return {prefs::line_size(settings), prefs::point_size(settings)};
  }
};

// The reduced view needs the temperature of every column it shows.
bool temperatures_cover(Transform transform, const QVector<double>* temps, int64_t columns) {
  return transform != Transform::reduced || (temps && temps->size() >= columns);
}

double temperature(Transform transform, const QVector<double>* temps, int j) {
  return transform == Transform::reduced ? temps->at(j) : 1.0;
}

// The grid of the calculated columns of an observable, which names its curves.
struct Grid {
  const QVector<double>* values;
  const char* unit;
};

// Experimental slot: on each view the experimental graphs (when measured points
// arrived) and then `calculated` empty graphs for the curves, each named in the
// legend after its grid value; axes finished, the views replotted.
void draw_experimental(std::initializer_list<View> views, const Table& t, bool points,
                       int64_t calculated, Grid grid, const QVector<double>* temps = nullptr) {
  const Style style = Style::read();
  const QString unit = QString::fromUtf8(grid.unit);
  for (const View& view : views) {
    const bool shown = points && temperatures_cover(view.transform, temps, t.columns.size());
    // One measured and one calculated curve per field or temperature: the
    // legend lists them side by side, half as tall.
    view.plot->legend->setWrap(shown && t.columns.size() == calculated ? static_cast<int>(calculated) : 0);
    if (shown) {
      for (int j = 0; j < t.columns.size(); ++j) {
        QCPGraph* graph = view.plot->addGraph();
        plot_style::make_experimental(graph, j, style.width, style.point);
        set_column(graph, t, j, view.transform, temperature(view.transform, temps, j));
        plot_style::add_to_legend(graph, plot_style::grid_name(grid.values, j, unit) +
                                             QCoreApplication::translate("MainWindow", " measured"));
      }
    }
    for (int64_t j = 0; j < calculated; ++j) {
      QCPGraph* graph = view.plot->addGraph();
      plot_style::make_calculated(graph, j, style.width);
      const QString name = plot_style::grid_name(grid.values, j, unit);
      plot_style::add_to_legend(
          graph, shown ? name + QCoreApplication::translate("MainWindow", " calculated") : name);
    }
    plot_style::show_legend_if_several(view.plot);
    plot_style::finish_thermo_axes(view.plot, view.scale_keys, true);
  }
  for (const View& view : views) view.plot->replot();
}

// Calculated slot: replaces the data of the calculated graphs, which follow the
// `experimental` graphs of each view.  Draws nothing and returns false when a
// view lacks its graphs (its experimental slot refused its table).
bool draw_calculated(std::initializer_list<View> views, const Table& t, int64_t experimental,
                     bool from_zero, const QVector<double>* temps = nullptr) {
  const int64_t columns = t.columns.size();
  for (const View& view : views)
    if (view.plot->graphCount() < experimental + columns ||
        !temperatures_cover(view.transform, temps, columns))
      return false;
  const double width = prefs::line_size(QSettings());
  for (const View& view : views) {
    for (int j = 0; j < columns; ++j) {
      QCPGraph* graph = view.plot->graph(static_cast<int>(experimental + j));
      graph->setPen(plot_style::curve_pen(j, width));
      set_column(graph, t, j, view.transform, temperature(view.transform, temps, j));
    }
    plot_style::finish_thermo_axes(view.plot, view.scale_keys, from_zero);
  }
  for (const View& view : views) view.plot->replot();
  return true;
}

// A slot draws only while the run goes on and its table has the length of its
// counters.
bool may_draw(const QVector<double>* data, int64_t rows, int64_t columns) {
  return return_all.load() == 0 && plot_style::table_fits(data, rows, columns);
}

// The reduced magnetisation shows measured points only when there is one
// measured column per calculated temperature.
bool reduced_points() {
  return have_mag_exp_data && mag_exp_numT == mag_numT && mag_temps &&
         mag_temps->size() >= mag_numT;
}

}  // namespace

void MainWindow::setup_plots() {
  plot_style::fill_colour_list();

  struct Setup {
    QCustomPlot* plot;
    const char* x_label;
    const char* y_label;
    // Preferred corner of the legend: where the curves of the observable
    // usually leave room (magnetisation rises from the origin, χT levels off
    // high on the right, χ falls, 1/χ rises).
    Qt::Alignment corner;
  };
  const Qt::Alignment top_left = Qt::AlignTop | Qt::AlignLeft;
  const Qt::Alignment top_right = Qt::AlignTop | Qt::AlignRight;
  const Qt::Alignment bottom_right = Qt::AlignBottom | Qt::AlignRight;
  const Setup setups[] = {
      {ui->mag_plot, "Field (T)", "Magnetization (NA \u03bcB)", top_left},
      {ui->redmag_plot, "Field/Temperature (T K\u207b\u00b9)", "Magnetization (NA \u03bcB)",
       top_left},
      {ui->mce_plot, "Temperature (K)", "-\u0394S (J kg\u207b\u00b9 K\u207b\u00b9)", top_right},
      {ui->heat_plot, "Temperature (K)", "Cp (R)", top_left},
      {ui->sus_plot, "Temperature (K)", "\u03c7T (cm\u00b3 mol\u207b\u00b9 K)", bottom_right},
      {ui->chi_plot, "Temperature (K)", "\u03c7 (cm\u00b3 mol\u207b\u00b9)", top_right},
      {ui->invchi_plot, "Temperature (K)", "1/\u03c7 (cm\u207b\u00b3 mol)", top_left},
      {ui->zeeman_plot, "Field (T)", "Energy (cm\u207b\u00b9)", top_right},
      {ui->epr_plot, "Field (T)", "Intensity", top_right},
  };
  for (const Setup& s : setups) {
    // The EPR level diagram: a second axis rect of the EPR plot, placed in its
    // layout by the run start only when a simulation asks for it.
    if (s.plot == ui->epr_plot) {
      epr_zee_rect = new QCPAxisRect(ui->epr_plot);
      epr_zee_rect->setVisible(false);
      // In a small window the two panels share little height: the diagram
      // needs little room above it (the field ticks of the spectra are there)
      // and may be lower than the spectra, which keep the larger share also
      // when the window leaves less than the panels' minimum heights.
      ui->epr_plot->axisRect()->setMinimumMargins(QMargins(15, 10, 15, 15));
      ui->epr_plot->axisRect()->setMinimumSize(50, 60);
      epr_zee_rect->setMinimumMargins(QMargins(15, 8, 15, 15));
      epr_zee_rect->setMinimumSize(50, 32);
      epr_margins = new QCPMarginGroup(ui->epr_plot);
      ui->epr_plot->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, epr_margins);
      // The spectra and the diagram share the plot's height: about one
      // intensity or energy tick per 20 pixels keeps their labels apart, also
      // in a low panel.
      connect(ui->epr_plot, &QCustomPlot::afterLayout, this, [this] {
        for (QCPAxis* axis : {ui->epr_plot->yAxis, epr_zee_rect->axis(QCPAxis::atLeft)})
          axis->ticker()->setTickCount(std::clamp(axis->axisRect()->height() / 20, 2, 6));
      });
      // Spectra are named side by side in rows: a low legend fits the short
      // spectra panel above the diagram.
      ui->epr_plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    }
    s.plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    plot_style::set_up_legend(s.plot, s.corner);
    // A double click undoes zooming and panning.
    connect(s.plot, &QCustomPlot::mouseDoubleClick, this, [this, plot = s.plot] {
      reset_view(plot);
      plot->replot();
    });
    s.plot->xAxis->setLabel(QString::fromUtf8(s.x_label));
    s.plot->yAxis->setLabel(QString::fromUtf8(s.y_label));
  }
  apply_scales();
}

void MainWindow::plot_sus_exp() {
  if (!may_draw(sus_exp_data, sus_exp_numT, sus_exp_numB)) return release();
  draw_experimental({{ui->sus_plot, Transform::none, prefs::Sus},
                     {ui->chi_plot, Transform::chi, prefs::Chi},
                     {ui->invchi_plot, Transform::inverse_chi, prefs::OneOnChi}},
                    split(*sus_exp_data, sus_exp_numT, sus_exp_numB), have_sus_exp_data, sus_numB,
                    {sus_fields, "T"});
  release({sus_exp_data});
}

void MainWindow::plot_sus() {
  if (!may_draw(sus_data, sus_numT, sus_numB)) return release();
  draw_calculated({{ui->sus_plot, Transform::none, prefs::Sus},
                   {ui->chi_plot, Transform::chi, prefs::Chi},
                   {ui->invchi_plot, Transform::inverse_chi, prefs::OneOnChi}},
                  split(*sus_data, sus_numT, sus_numB), have_sus_exp_data ? sus_exp_numB : 0, true);
  release({sus_data});
}

void MainWindow::plot_mag_exp() {
  if (!may_draw(mag_exp_data, mag_exp_numB, mag_exp_numT)) return release();
  const Table t = split(*mag_exp_data, mag_exp_numB, mag_exp_numT);
  draw_experimental({{ui->mag_plot, Transform::none, prefs::Mag}}, t, have_mag_exp_data, mag_numT,
                    {mag_temps, "K"});
  draw_experimental({{ui->redmag_plot, Transform::reduced, prefs::Redmag}}, t, reduced_points(),
                    mag_numT, {mag_temps, "K"}, mag_temps);
  release({mag_exp_data});
}

void MainWindow::plot_mag() {
  if (!may_draw(mag_data, mag_numB, mag_numT)) return release();
  const Table t = split(*mag_data, mag_numB, mag_numT);
  if (draw_calculated({{ui->mag_plot, Transform::none, prefs::Mag}}, t,
                      have_mag_exp_data ? mag_exp_numT : 0, true))
    draw_calculated({{ui->redmag_plot, Transform::reduced, prefs::Redmag}}, t,
                    reduced_points() ? mag_exp_numT : 0, true, mag_temps);
  release({mag_data});
}

void MainWindow::plot_mce_exp() {
  if (!may_draw(mce_exp_data, mce_exp_numT, mce_exp_numB)) return release();
  draw_experimental({{ui->mce_plot, Transform::none, prefs::MCE}},
                    split(*mce_exp_data, mce_exp_numT, mce_exp_numB), have_mce_exp_data, mce_numB,
                    {mce_fields, "T"});
  release({mce_exp_data});
}

void MainWindow::plot_mce() {
  if (!may_draw(mce_data, mce_numT, mce_numB)) return release();
  draw_calculated({{ui->mce_plot, Transform::none, prefs::MCE}},
                  split(*mce_data, mce_numT, mce_numB), have_mce_exp_data ? mce_exp_numB : 0, true);
  release({mce_data});
}

void MainWindow::plot_heat_exp() {
  if (!may_draw(heat_exp_data, heat_exp_numT, heat_exp_numB)) return release();
  draw_experimental({{ui->heat_plot, Transform::none, prefs::Heat}},
                    split(*heat_exp_data, heat_exp_numT, heat_exp_numB), have_heat_exp_data,
                    heat_numB, {heat_fields, "T"});
  release({heat_exp_data});
}

void MainWindow::plot_heat() {
  // The heat capacity keeps the lower end of its range where the data put it.
  if (!may_draw(heat_data, heat_numT, heat_numB)) return release();
  draw_calculated({{ui->heat_plot, Transform::none, prefs::Heat}},
                  split(*heat_data, heat_numT, heat_numB), have_heat_exp_data ? heat_exp_numB : 0,
                  false);
  release({heat_data});
}
