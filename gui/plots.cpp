// The plot slots.  Each slot consumes the vectors of its plot and always releases
// the engine (plot_pending = 0), also when it draws nothing.  The drawing itself
// is not built yet: for now the slots only consume and release.
#include <qcustomplot.h>

#include "bridge.h"
#include "mainwindow.h"
#include "ui_mainwindow.h"

namespace {

// Empties the vectors a slot has consumed and lets the engine go on.
void consume(std::initializer_list<QVector<double>*> vectors) {
  for (QVector<double>* v : vectors)
    if (v) v->clear();
  plot_pending.store(0);
}

}  // namespace

void MainWindow::setup_plots() {
  // The EPR level diagram: a second axis rect of the EPR plot, placed in its
  // layout by the run start only when a simulation asks for it.
  epr_zee_rect = new QCPAxisRect(ui->epr_plot);
  epr_zee_rect->setVisible(false);
}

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

void MainWindow::plot_sus() { consume({sus_data}); }
void MainWindow::plot_sus_exp() { consume({sus_exp_data}); }
void MainWindow::plot_mag() { consume({mag_data}); }
void MainWindow::plot_mag_exp() { consume({mag_exp_data}); }
void MainWindow::plot_mce() { consume({mce_data}); }
void MainWindow::plot_mce_exp() { consume({mce_exp_data}); }
void MainWindow::plot_heat() { consume({heat_data}); }
void MainWindow::plot_heat_exp() { consume({heat_exp_data}); }
void MainWindow::plot_zeeman() { consume({zeeman_data}); }
void MainWindow::plot_epr() { consume({epr_data}); }
void MainWindow::plot_epr_exp() { consume({epr_exp_data}); }

void MainWindow::plot_epr_zee() {}
void MainWindow::new_epr_dir(int value) { epr_dir_index = value; }
void MainWindow::show_states() {}
void MainWindow::update_prefs() {}
