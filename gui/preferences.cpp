// The preferences dialog opened from the main window, and the re-application of
// saved preferences to everything already on screen.
#include "preferences.h"

#include <qcustomplot.h>

#include <QPlainTextEdit>
#include <QSettings>

#include "mainwindow.h"
#include "plot_style.h"
#include "settingswindow.h"
#include "ui_mainwindow.h"

void MainWindow::open_settings() {
  // A new dialog at every opening, so it always shows the store's values.
  SettingsWindow dialog;
  connect(&dialog, &SettingsWindow::saved, this, &MainWindow::update_prefs);
  dialog.setModal(true);
  dialog.exec();
}

void MainWindow::update_prefs() {
  QSettings settings;

  // Scales: an axis that changes between linear and logarithmic is fitted to
  // its data again at once, as a drawing would leave it.
  const auto plots = thermo_plots();
  QCPAxis::ScaleType before[prefs::thermo_plot_count][2];
  for (int p = 0; p < prefs::thermo_plot_count; ++p) {
    before[p][0] = plots[p]->xAxis->scaleType();
    before[p][1] = plots[p]->yAxis->scaleType();
  }
  apply_scales();
  for (int p = 0; p < prefs::thermo_plot_count; ++p)
    if (plots[p]->xAxis->scaleType() != before[p][0] ||
        plots[p]->yAxis->scaleType() != before[p][1])
      reset_view(plots[p]);

  const double width = prefs::line_size(settings);
  const double point_size = settings.value("point_size", prefs::default_point_size).toDouble();

  // Experimental graphs (drawn as circles) and curves are each coloured from 0 in
  // creation order, as the drawing slots coloured them.
  for (QCustomPlot* plot : {ui->mag_plot, ui->redmag_plot, ui->mce_plot, ui->heat_plot,
                            ui->sus_plot, ui->chi_plot, ui->invchi_plot, ui->epr_plot}) {
    int64_t c = 0;
    for (int i = 0; i < plot->graphCount(); ++i) {
      QCPGraph* graph = plot->graph(i);
      if (graph->scatterStyle().shape() != QCPScatterStyle::ssCircle) continue;
      QCPScatterStyle points(QCPScatterStyle::ssCircle, point_size);
      points.setPen(plot_style::curve_pen(c++, width));
      graph->setScatterStyle(points);
    }
  }
  const QList<QCustomPlot*> all = all_plots();
  for (QCustomPlot* plot : all) {
    int64_t c = 0;
    for (int i = 0; i < plot->graphCount(); ++i) {
      QCPGraph* graph = plot->graph(i);
      if (graph->scatterStyle().shape() == QCPScatterStyle::ssCircle) continue;
      graph->setPen(plot_style::curve_pen(c++, width));
    }
  }
  for (int i = 0; i < epr_markers.size(); ++i)
    epr_markers[i]->setPen(plot_style::curve_pen(i, width));
  for (QCustomPlot* plot : all) plot->replot();

  fixedFont.setPointSize(qMax(1, settings.value("fontsize", prefs::default_fontsize).toInt()));
  ui->classic_box->setFont(fixedFont);
  ui->output_box->setFont(fixedFont);
  ui->states_box->setFont(fixedFont);
}
