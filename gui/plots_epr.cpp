// The Zeeman diagram and the EPR plot: the spectra, and in a simulation the level
// diagram under them with one arrow per frequency at the strongest transition,
// browsed direction by direction with the slider under the plot.
#include "plots_epr.h"

#include <qcustomplot.h>

#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "bridge.h"
#include "mainwindow.h"
#include "plot_style.h"
#include "preferences.h"
#include "ui_mainwindow.h"
#include "zan.h"


namespace epr_plot {

QString direction_text(double x, double y, double z) {
  constexpr double degrees = 57.29577951308232;
  const double theta = std::acos(std::clamp(z, -1.0, 1.0)) * degrees;
  const double phi = std::atan2(y, x) * degrees;
  return QStringLiteral("x = ") + QString::number(x, 'f', 4) + QStringLiteral(",y = ") +
         QString::number(y, 'f', 4) + QStringLiteral(",z = ") + QString::number(z, 'f', 4) +
         QString::fromUtf8("; \u03b8 = ") + QString::number(theta, 'f', 2) +
         QString::fromUtf8(", \u03c6 = ") + QString::number(phi, 'f', 2);
}

}  // namespace epr_plot

namespace {

// Number of EPR spectra: one per frequency and temperature.
int64_t spectrum_count() { return epr_numF * epr_numT; }

// The legend name of spectrum s: its frequency and temperature, or only the
// one of them that varies.
QString spectrum_name(int64_t s) {
  const int64_t f = s / epr_numT, t = s % epr_numT;
  const QString frequency = plot_style::grid_name(epr_freqs, f, QStringLiteral("GHz"));
  const QString temperature = plot_style::grid_name(epr_temps, t, QStringLiteral("K"));
  if (epr_numT == 1) return frequency;
  if (epr_numF == 1) return temperature;
  return frequency + QStringLiteral(", ") + temperature;
}

// Levels per direction of the level diagram.
int64_t diagram_levels() { return subdim != 0 ? subdim : totaldim; }

}  // namespace

void MainWindow::plot_zeeman() {
  if (return_all.load() != 0 || !plot_style::table_fits(zeeman_data, zeeman_numB, totaldim))
    return release();
  QCustomPlot* plot = ui->zeeman_plot;
  plot->clearGraphs();
  const double width = prefs::line_size(QSettings());
  const int rows = static_cast<int>(zeeman_numB);
  const QVector<double> field = zeeman_data->mid(0, rows);
  for (int64_t i = 1; i <= totaldim; ++i) {
    QCPGraph* graph = plot->addGraph();
    graph->setPen(plot_style::curve_pen(i - 1, width));
    graph->setData(field, zeeman_data->mid(static_cast<int>(i * rows), rows), true);
  }
  plot_style::fit_to_data(plot);
  plot->replot();
  release({zeeman_data});
}

void MainWindow::plot_epr_exp() {
  if (return_all.load() != 0 ||
      !plot_style::table_fits(epr_exp_data, epr_exp_numB, spectrum_count()))
    return release();
  QCustomPlot* plot = ui->epr_plot;
  QSettings settings;
  const double width = prefs::line_size(settings);
  const int point = prefs::point_size(settings);
  const int rows = static_cast<int>(epr_exp_numB);
  const QVector<double> field = epr_exp_data->mid(0, rows);
  // Experimental graphs (empty without measured spectra), then the calculated
  // ones.  Without measured spectra the calculated spectra are drawn into the
  // experimental graphs, which then carry the legend.
  const QString measured = have_epr_exp_data ? tr(" measured") : QString();
  // Up to three spectra side by side: a row of measured ones above a row of
  // calculated ones.
  plot->legend->setWrap(static_cast<int>(std::clamp<int64_t>(spectrum_count(), 1, 3)));
  for (int64_t s = 0; s < spectrum_count(); ++s) {
    QCPGraph* graph = plot->addGraph(plot->xAxis, plot->yAxis);
    graph->setData(field, epr_exp_data->mid(static_cast<int>((s + 1) * rows), rows));
    plot_style::make_experimental(graph, s, width, point);
    plot_style::add_to_legend(graph, spectrum_name(s) + measured);
  }
  if (spectrum_count() > 0) {
    plot_style::fit_to_data(plot);
  }
  for (int64_t s = 0; s < spectrum_count(); ++s) {
    QCPGraph* graph = plot->addGraph(plot->xAxis, plot->yAxis);
    plot_style::make_calculated(graph, s, width);
    if (have_epr_exp_data) plot_style::add_to_legend(graph, spectrum_name(s) + tr(" calculated"));
  }
  plot_style::show_legend_if_several(plot);
  plot->replot();
  release({epr_exp_data});
}

void MainWindow::plot_epr() {
  if (return_all.load() != 0 || !plot_style::table_fits(epr_data, epr_numB, spectrum_count()))
    return release();
  QCustomPlot* plot = ui->epr_plot;
  // The spectra graphs of the main axis rect, in creation order.
  const QList<QCPGraph*> spectra = plot->xAxis->axisRect()->graphs();
  const int64_t first = have_epr_exp_data ? spectrum_count() : 0;
  if (spectra.size() < first + spectrum_count()) return release({epr_data});

  const int rows = static_cast<int>(epr_numB);
  const QVector<double> field = epr_data->mid(0, rows);
  for (int64_t s = 0; s < spectrum_count(); ++s) {
    QCPGraph* graph = spectra[static_cast<int>(first + s)];
    graph->setData(field, epr_data->mid(static_cast<int>((s + 1) * rows), rows));
    graph->setLineStyle(QCPGraph::lsLine);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone, 6));
  }
  plot_style::fit_to_data(plot);

  // In a simulation the level diagram is armed; it takes its field axis from
  // epr_data, which therefore stays filled.  Without directions it stays off.
  if (op_mode == QLatin1String("sim") && prefs::epr_zeeman(QSettings()) && epr_numDir >= 1) {
    epr_zee_shown = false;
    ui->epr_slider->setMaximum(static_cast<int>(epr_numDir));
    ui->epr_slider->setValue(1);
    epr_zee_shown = true;
    new_epr_dir(1);
  } else {
    epr_data->clear();
  }
  plot->replot();
  release();
}

void MainWindow::new_epr_dir(int d) {
  if (d < 1) return;
  epr_dir_index = d;
  if (d > epr_numDir || epr_dirs->size() < 3 * static_cast<int64_t>(d)) return;
  const int i = 3 * d - 3;
  epr_dir_label->setText(
      epr_plot::direction_text(epr_dirs->at(i), epr_dirs->at(i + 1), epr_dirs->at(i + 2)));
  plot_epr_zee();
}

void MainWindow::set_level_energy_range() {
  // One energy range for all directions, so browsing keeps the axis still, with
  // 5 % of room beyond the lowest and the highest level: a level on the frame
  // would hide under the axis line.
  if (epr_zee_data->isEmpty()) return;
  const auto [lo, hi] = std::minmax_element(epr_zee_data->cbegin(), epr_zee_data->cend());
  const double room = *hi > *lo ? 0.05 * (*hi - *lo) : 0.5;
  epr_zee_rect->axis(QCPAxis::atLeft)->setRange(*lo - room, *hi + room);
}

void MainWindow::plot_epr_zee() {
  if (!epr_zee_shown) return;
  const int64_t levels = diagram_levels();
  const int64_t points = epr_numB;
  if (epr_zee_data->size() != levels * points * epr_numDir || epr_dir_index < 1 ||
      epr_dir_index > epr_numDir || epr_data->size() < points)
    return;

  QCustomPlot* plot = ui->epr_plot;
  for (QCPGraph* graph : epr_zee_rect->graphs()) plot->removeGraph(graph);
  plot->clearItems();
  epr_markers.clear();

  QCPAxis* field_axis = epr_zee_rect->axis(QCPAxis::atBottom);
  QCPAxis* energy_axis = epr_zee_rect->axis(QCPAxis::atLeft);
  const double width = prefs::line_size(QSettings());
  const int n = static_cast<int>(points);
  const QVector<double> field = epr_data->mid(0, n);
  const int64_t d = epr_dir_index;
  for (int64_t k = 0; k < levels; ++k) {
    QCPGraph* graph = plot->addGraph(field_axis, energy_axis);
    graph->setData(field, epr_zee_data->mid(static_cast<int>(points * (k + (d - 1) * levels)), n),
                   true);
    graph->setPen(plot_style::curve_pen(k, width));
  }
  plot_style::rescale(field_axis);
  set_level_energy_range();

  for (int64_t f = 0; f < epr_numF; ++f) {
    const int64_t at = (f * epr_numDir + d - 1) * 4;
    if (at + 3 >= epr_trans_data->size()) continue;  // not arrived
    auto* arrow = new QCPItemLine(plot);
    epr_markers.append(arrow);
    arrow->setClipAxisRect(epr_zee_rect);
    arrow->setClipToAxisRect(true);
    for (QCPItemPosition* end : {arrow->start, arrow->end}) {
      end->setType(QCPItemPosition::ptPlotCoords);
      end->setAxes(field_axis, energy_axis);
    }
    const double field_at = epr_trans_data->at(static_cast<int>(at));
    arrow->start->setCoords(field_at, epr_trans_data->at(static_cast<int>(at + 1)));
    arrow->end->setCoords(field_at, epr_trans_data->at(static_cast<int>(at + 2)));
    arrow->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 5, 6.25, false));
    arrow->setTail(QCPLineEnding(QCPLineEnding::esNone, 8, 10, false));
    arrow->setPen(plot_style::curve_pen(f, width));
  }
  plot->replot();
}
