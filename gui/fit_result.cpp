// The curves a fit leaves on screen.  The engine sends the curves of every
// evaluation of a fit, but writes its result tables only together with
// <job>.best (at its first evaluation, at each improvement and for the point
// it reports at its end), and those of the failing model after a residual that
// is not a number.  When a fit is stopped or fails, or when its uncertainty
// estimate sent the EPR spectra of its samples last, the last curves sent are
// not those of its tables: at the end of a fit the window takes its curves
// from the tables the run wrote.
#include <QFile>
#include <QVector>

#include "bridge.h"
#include "mainwindow.h"
#include "result_tables.h"

namespace {

int64_t sus_columns() { return sus_numB; }
int64_t mag_columns() { return mag_numT; }
int64_t mce_columns() { return mce_numB; }
int64_t heat_columns() { return heat_numB; }
int64_t epr_columns() { return epr_numF * epr_numT; }

// A calculated table with its plot vector, its row counter, its data columns
// (0 when the run did not compute the observable) and the slot that draws it.
struct Curves {
  const char* suffix;
  QVector<double>** data;
  int64_t* rows;
  int64_t (*columns)();
  void (MainWindow::*draw)();
};

const Curves fit_curves[] = {
    {"_sus.res", &sus_data, &sus_numT, sus_columns, &MainWindow::plot_sus},
    {"_mag.res", &mag_data, &mag_numB, mag_columns, &MainWindow::plot_mag},
    {"_mce.res", &mce_data, &mce_numT, mce_columns, &MainWindow::plot_mce},
    {"_heat.res", &heat_data, &heat_numT, heat_columns, &MainWindow::plot_heat},
    {"_epr.res", &epr_data, &epr_numB, epr_columns, &MainWindow::plot_epr},
};

const char* const best_suffix = ".best";

}  // namespace

void MainWindow::record_result_tables() {
  files_before_run.clear();
  QStringList paths = {job_file(QLatin1String(best_suffix))};
  for (const Curves& c : fit_curves) paths << job_file(QLatin1String(c.suffix));
  for (const QString& path : paths) files_before_run.insert(path, result_tables::stamp(path));
}

bool MainWindow::written_by_last_run(const QString& path) const {
  const auto before = files_before_run.constFind(path);
  return before != files_before_run.cend() && result_tables::stamp(path) != *before;
}

void MainWindow::draw_fit_result() {
  if (op_mode != QLatin1String("fit")) return;
  for (const Curves& c : fit_curves) {
    const int64_t columns = c.columns();
    if (columns <= 0 || !*c.data) continue;
    const QString path = job_file(QLatin1String(c.suffix));
    QVector<double>& data = **c.data;
    int64_t rows = 0;
    // A table the run did not write is an earlier run's; one whose rows are
    // not the run's grid is not the run's either.
    if (!written_by_last_run(path) || !result_tables::read(path, columns, data, rows) ||
        (*c.rows > 0 && rows != *c.rows)) {
      data.clear();
      rows = 0;
    }
    // The slot draws the table, or empties the calculated graphs.
    *c.rows = rows;
    (this->*c.draw)();
  }
}

QString MainWindow::stopped_fit_best() const {
  if (op_mode != QLatin1String("fit") || run_input.isEmpty() || run_outcome() != tr("Stopped"))
    return QString();
  const QString path = job_file(QLatin1String(best_suffix));
  QFile file(path);
  if (!written_by_last_run(path) || !file.open(QIODevice::ReadOnly)) return QString();
  QString best = QString::fromUtf8(file.readAll());
  while (best.endsWith(QLatin1Char('\n'))) best.chop(1);
  return best;
}
