// Clearing of the plots when the job changes.  The plot set-up and the plot slots
// are in plots_thermo.cpp and plots_epr.cpp.
#include <qcustomplot.h>

#include "mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::clear_plots() {
  for (QCustomPlot* plot :
       {ui->mag_plot, ui->redmag_plot, ui->mce_plot, ui->heat_plot, ui->sus_plot, ui->chi_plot,
        ui->invchi_plot, ui->zeeman_plot, ui->epr_plot}) {
    plot->clearGraphs();
    plot->replot();
  }
  // The transition arrows of the last job go with its graphs.
  ui->epr_plot->clearItems();
  ui->epr_plot->replot();
}
