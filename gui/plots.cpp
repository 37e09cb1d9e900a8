// Clearing and resetting of the plots, and the view reset of one plot.  The plot
// set-up and the plot slots are in plots_thermo.cpp and plots_epr.cpp.
#include <qcustomplot.h>

#include <QLabel>
#include <QSettings>
#include <algorithm>

#include "mainwindow.h"
#include "plot_style.h"
#include "preferences.h"
#include "ui_mainwindow.h"

std::array<QCustomPlot*, prefs::thermo_plot_count> MainWindow::thermo_plots() const {
  return {ui->mag_plot, ui->redmag_plot, ui->mce_plot,   ui->heat_plot,
          ui->sus_plot, ui->chi_plot,    ui->invchi_plot};
}

QList<QCustomPlot*> MainWindow::all_plots() const {
  return {ui->mag_plot, ui->redmag_plot, ui->mce_plot,    ui->heat_plot, ui->sus_plot,
          ui->chi_plot, ui->invchi_plot, ui->zeeman_plot, ui->epr_plot};
}

void MainWindow::clear_plots() {
  // Every plot goes back to empty axes with the toolkit's default ranges and the
  // scales of the preferences, so nothing of an earlier job or run stays.
  const QCPRange fresh(0, 5);  // the range a new axis has
  for (QCustomPlot* plot : all_plots()) {
    plot->clearGraphs();
    plot->clearItems();
    plot->legend->setVisible(false);
    for (QCPAxis* axis : {plot->xAxis, plot->yAxis}) axis->setRange(fresh);
  }
  for (QCPAxis* axis : epr_zee_rect->axes()) axis->setRange(fresh);
  epr_markers.clear();
  epr_zee_shown = false;
  epr_dir_index = 1;
  epr_dir_label->setText(QString());
  remove_epr_inset();
  apply_scales();
  for (QCustomPlot* plot : all_plots()) plot->replot();
}

void MainWindow::apply_scales() {
  QSettings settings;
  const auto plots = thermo_plots();
  for (int p = 0; p < prefs::thermo_plot_count; ++p) plot_style::set_scales(plots[p], p, settings);
}

void MainWindow::reset_view(QCustomPlot* plot) {
  const auto plots = thermo_plots();
  const auto thermo = std::find(plots.begin(), plots.end(), plot);
  if (thermo != plots.end()) {
    // As the drawing slots leave it; the heat capacity keeps its lower end.
    const int p = static_cast<int>(thermo - plots.begin());
    plot_style::finish_thermo_axes(plot, p, p != prefs::Heat);
    return;
  }
  plot_style::fit_to_data(plot);
  if (plot == ui->epr_plot && epr_zee_shown) {
    plot_style::rescale(epr_zee_rect->axis(QCPAxis::atBottom));
    set_level_energy_range();
  }
}

bool MainWindow::holds_data(const QCustomPlot* plot) {
  for (int i = 0; i < plot->graphCount(); ++i)
    if (plot->graph(i)->dataCount() > 0) return true;
  return false;
}
