// Run control: starting a run on its own engine thread, the end of a run, stopping
// a run, and the slots that show the engine's text and progress.
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QStatusBar>
#include <QStringList>
#include <QTextBlock>
#include <QTimer>
#include <cstring>
#include <qcustomplot.h>

#include "bridge.h"
#include "mainwindow.h"
#include "prompts.h"
#include "ui_mainwindow.h"
#include "zan.h"

namespace {

// A time of s seconds as the status bar shows it: m:ss, or h:mm:ss from an hour on.
QString clock_text(qint64 s) {
  const QString mm_ss =
      QStringLiteral("%1:%2").arg(s / 60 % 60).arg(s % 60, 2, 10, QLatin1Char('0'));
  return s >= 3600 ? QStringLiteral("%1:%2").arg(s / 3600).arg(mm_ss, 5, QLatin1Char('0')) : mm_ss;
}

}  // namespace

bool MainWindow::ask_to_abort() { return prompts().ask_to_abort(this); }

bool MainWindow::engine_names_fit(const QByteArray& dir, const QByteArray& job) {
  if (RunController::names_fit(dir, job)) return true;
  prompts().warning(this, tr("Path too long"),
                    tr("The job directory or the job name is longer than %1 bytes, more than "
                       "the engine can hold.\n\nPlease move the job to a shorter path.")
                        .arg(RunController::max_name_bytes));
  return false;
}

void MainWindow::start_task() {
  // A run still ending (its thread not yet wound up) counts as active.
  if (zan_running.load() || runs_.busy() || stopping) return;
  if (ui->classic_box->toPlainText().isEmpty()) {
    tell(tr("Nothing to run: the input is empty"));
    return;
  }
  switch (save_input()) {
    case Saved::yes:
      break;
    case Saved::cancelled:
      return;
    case Saved::failed:  // the warning says why
      // The clock and the bar of an earlier run would tell of a run that this
      // is not.
      show_status(tr("Not started: the input file could not be written"));
      elapsed_label->clear();
      progress_bar->setValue(0);
      return;
  }

  // The engine opens its files by these bytes, exactly as the window wrote them.
  const QByteArray dir_bytes = QFile::encodeName(cwd);
  const QByteArray job_bytes = QFile::encodeName(jobname);
  if (!engine_names_fit(dir_bytes, job_bytes)) return;

  bridge::zero_run_counters();
  {
    QSettings settings;
    epr_do_zeeman.store(settings.value("EPRZeeman", 1).toInt() == 1 ? 1 : 0);
  }
  have_sus_exp_data = have_mag_exp_data = have_mce_exp_data = have_heat_exp_data =
      have_epr_exp_data = false;

  // The run reads the file just saved: its mode and letters are read from
  // the same bytes, as the engine reads them.
  const QString text = file_text();
  const job_text::Reading job = job_text::read(text, input_latin1);
  op_mode = job.mode;

  // Every plot starts empty on default axes; the EPR plot gets its level
  // diagram when the input asks for one.
  clear_plots();
  prepare_epr_inset(job);
  clear_output();
  ui->states_box->clear();
  clear_data();

  runs_.plot_drawn();
  show_status(tr("Running"));
  stopAct->setEnabled(true);
  startAct->setEnabled(false);
  // The exports wait for the end of the run; so does a report dialog left open.
  savePlotsAct->setEnabled(false);
  saveReportAct->setEnabled(false);
  if (report_dialog) report_dialog->hide();
  ui->statusBar->clearMessage();
  // Busy until the engine reports its first progress: some runs never do.
  progress_bar->setRange(0, 0);
  progress_bar->setValue(0);
  log_ended_normally = false;
  log_closed = false;
  run_clock.start();
  show_elapsed();
  elapsed_timer->start();

  // The tables the run writes are told from those an earlier run left.
  record_result_tables();
  int error = 0;
  if (runs_.start(dir_bytes, job_bytes, this, &error) != RunController::StartResult::started) {
    set_idle(tr("Idle"));
    prompts().warning(this, tr("Cannot start ZAN"),
                      tr("The engine thread could not be created (%1).")
                          .arg(QString::fromLocal8Bit(std::strerror(error))));
    return;
  }
  run_input = text;
  run_latin1 = input_latin1;
}

// The level diagram under the spectra belongs to a simulation of EPR, when
// the preference "EPRZeeman" asks for it.
void MainWindow::prepare_epr_inset(const job_text::Reading& job) {
  if (!job.computes_observables()) return;
  if (!job.wants('e')) return remove_epr_inset();
  if (job.mode == QLatin1String("sim") && QSettings().value("EPRZeeman", 1).toInt() == 1)
    show_epr_inset();
  else
    remove_epr_inset();
  ui->epr_plot->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::remove_epr_inset() {
  QCPLayoutGrid* layout = ui->epr_plot->plotLayout();
  if (layout->rowCount() > 1) layout->take(layout->element(1, 0));
  epr_zee_rect->setMarginGroup(QCP::msLeft | QCP::msRight, nullptr);
  epr_zee_rect->setVisible(false);
  ui->epr_plot->xAxis->setLabel(QStringLiteral("Field (T)"));
  ui->epr_slider->hide();
  layout->simplify();
}

void MainWindow::show_epr_inset() {
  QCPLayoutGrid* layout = ui->epr_plot->plotLayout();
  if (layout->rowCount() == 1) {
    layout->insertRow(1);
    layout->addElement(1, 0, epr_zee_rect);
    // The spectra are what the run is for: they get twice the height of the
    // level diagram under them, as far as the panels' minimum heights allow.
    layout->setRowStretchFactors({2.0, 1.0});
    epr_zee_rect->axis(QCPAxis::atLeft)->setLabel(QString::fromUtf8("Energy (cm\u207b\u00b9)"));
    epr_zee_rect->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("Field (T)"));
  }
  // The field axes of the spectra and of the diagram line up, so a line of the
  // spectrum and its arrow stand one above the other.
  epr_zee_rect->setMarginGroup(QCP::msLeft | QCP::msRight, epr_margins);
  epr_zee_rect->setVisible(true);
  // The field axis of the diagram below names the field for both panels; the
  // spectra keep the height of their axis label.
  ui->epr_plot->xAxis->setLabel(QString());
  ui->epr_slider->show();
  ui->epr_slider->setValue(1);
  epr_dir_label->setText(QStringLiteral("1"));
}

void MainWindow::set_idle(const QString& outcome, int line) {
  stopAct->setEnabled(false);
  startAct->setEnabled(true);
  savePlotsAct->setEnabled(true);
  saveReportAct->setEnabled(true);
  show_status(outcome, line);
  ui->statusBar->clearMessage();  // a request to wait for the run is out of date
  if (elapsed_timer->isActive()) {
    elapsed_timer->stop();
    show_elapsed();
  }
  progress_bar->setRange(0, 100);
}

QString MainWindow::run_outcome() const { return status_text; }

void MainWindow::show_status(const QString& text, int line) {
  status_text = text;
  status_link_line = line;
  if (line < 0) {
    status_label->setTextFormat(Qt::PlainText);
    status_label->setText(text);
  } else {
    status_label->setTextFormat(Qt::RichText);
    status_label->setText(QStringLiteral("<a href=\"#output\">%1</a>").arg(text.toHtmlEscaped()));
  }
}

void MainWindow::follow_status_link() {
  scroll_output_to_line(status_link_line);
  if (status_link_line >= 0 && status_link_line == error_report_line)
    prompts().warning(this, tr("The run failed"), error_report());
}

QString MainWindow::error_report() const {
  QStringList lines;
  for (QTextBlock block = ui->output_box->document()->findBlockByNumber(error_report_line);
       block.isValid() && !block.text().startsWith(QLatin1String("ZAN exits "));
       block = block.next())
    lines << block.text();
  // The rule of "=" (and any blank line) that opens the closing banner.
  const auto ends_report = [](const QString& line) {
    const QString text = line.trimmed();
    return text.count(QLatin1Char('=')) == text.size();
  };
  while (!lines.isEmpty() && ends_report(lines.last())) lines.removeLast();
  // A report framed by a banner (its first line repeated as its last) goes
  // without the frame: the title of the box that shows it says the run failed.
  if (lines.size() > 2 && lines.first() == lines.last()) {
    lines.removeFirst();
    lines.removeLast();
  }
  return lines.join(QLatin1Char('\n'));
}

void MainWindow::clear_output() {
  ui->output_box->clear();
  error_report_line = first_warning_line = -1;
  warning_count = 0;
}

void MainWindow::show_elapsed() {
  elapsed_label->setText(clock_text(run_clock.isValid() ? run_clock.elapsed() / 1000 : 0));
}

void MainWindow::scroll_output_to_end() { scroll_output_to_line(-1); }

void MainWindow::scroll_output_to_line(int line) {
  // The cursor at the start of the line (the last line for -1); the view shows
  // it from its first column at the top, or the last lines, also once the pane
  // has laid out lines still pending.  The pane does not wrap: one line, one
  // step of its scroll bar.
  QPlainTextEdit* box = ui->output_box;
  if (line < 0) {
    box->moveCursor(QTextCursor::End);
    box->moveCursor(QTextCursor::StartOfBlock);
  } else {
    box->setTextCursor(QTextCursor(box->document()->findBlockByNumber(line)));
  }
  const auto show = [box, line] {
    QScrollBar* bar = box->verticalScrollBar();
    bar->setValue(line < 0 ? bar->maximum() : line);
    box->horizontalScrollBar()->setValue(box->horizontalScrollBar()->minimum());
  };
  show();
  QTimer::singleShot(0, box, show);
}

void MainWindow::tell(const QString& message) { ui->statusBar->showMessage(message); }

void MainWindow::set_operation_buttons(quint64 run) {
  if (!runs_.is_current(run)) return;  // the end of an earlier run
  if (stopping) return finish_stop();
  // "Abort ZAN?" asked about this run would stop nothing now: it closes, and
  // what it was asked for is not done (New, Open, Exit are chosen again, now
  // without a run to abort).
  prompts().withdraw_abort_question();
  runs_.settle();
  draw_fit_result();
  // A job that ended by itself either closed its log with the normal-exit
  // banner or met an error, whose messages are in the log.  The outcome links
  // to the warnings of a finished run and to the error report of a failed one;
  // a failure shows its report at the top of the pane, or the end of the log
  // when the engine printed none.
  if (log_ended_normally) {
    if (warning_count == 0)
      set_idle(tr("Finished"));
    else
      set_idle(warning_count == 1
                   ? tr("Finished, 1 warning: see the output")
                   : tr("Finished, %1 warnings: see the output").arg(warning_count),
               first_warning_line);
    // Also for runs that count no progress (fits, states, approximation mode).
    progress_bar->setValue(100);
    scroll_output_to_end();
  } else {
    set_idle(tr("Failed \u2014 see the output"), error_report_line);
    scroll_output_to_line(error_report_line);
  }
  runs_.join();
}

void MainWindow::stop_requested() {
  if (!zan_running.load() || stopping) return;
  if (run_clock.elapsed() > stop_question_after_ms) {
    const quint64 run = runs_.run();
    if (!ask_to_abort()) return;
    // A run that ended while the question was open keeps its outcome.
    if (!run_goes_on(run)) return;
  }
  stop_task();
}

bool MainWindow::run_goes_on(quint64 run) const {
  // The engine's end step raises the abort flag after the exit banner; until the
  // end of the run has been taken (set_operation_buttons) the flag stays up.
  return runs_.is_current(run) && zan_running.load() && return_all.load() == 0 && !log_closed;
}

void MainWindow::take_end_of_run() {
  if (stopping || !runs_.busy()) return;
  // What is left of an ended run is closing its files: it gets the grace of a
  // stop to leave the engine.
  if (!runs_.wait_for_engine(stop_grace_ms)) return;
  runs_.join();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void MainWindow::stop_task() {
  if (return_all.load() != 0) return;
  runs_.request_stop();
  stopping = true;
  stop_clock.start();
  stopAct->setEnabled(false);
  // The run's clock stops (it comes back with the outcome); meanwhile the
  // status is the only clock and counts the wait.  The progress of the run
  // being given up goes too, which leaves the status bar room for its notes
  // beside the long status.
  if (elapsed_timer->isActive()) {
    elapsed_timer->stop();
    show_elapsed();
  }
  elapsed_label->hide();
  progress_bar->hide();
  show_stopping();
  stop_timer->start();

  // Most runs unwind at once, and the stop ends here.  The end of the run is
  // delivered behind everything the run posted before it, which the abort flag
  // keeps from drawing, so none of it reaches a later run.
  if (runs_.wait_for_engine(stop_grace_ms)) {
    runs_.join();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    finish_stop();  // without an engine thread nothing else ends the stop
    return;
  }
  // The engine is inside a call that cannot be interrupted.  The window stays
  // usable meanwhile; the status bar says what the stop waits for, and the end
  // of the run finishes the stop.
  if (zan_diag_dimension.load() > 0 && !wait_box) {
    wait_box = new QMessageBox(this);
    wait_box->setAttribute(Qt::WA_DeleteOnClose);
    wait_box->setWindowTitle(tr("Loading ...."));
    wait_box->setText(
        tr("ZAN is in the middle of a matrix diagonalisation.\n\nIf we end now, things could get "
           "ugly.\n\nPlease wait until ZAN is done."));
    wait_box->setIconPixmap(QPixmap(QStringLiteral(":/images/about_icon.png")).scaledToHeight(50));
    wait_box->setStandardButtons(QMessageBox::Ok);
    wait_box->setWindowModality(Qt::NonModal);
    wait_box->show();
  }
}

QString MainWindow::stop_waits_for() const {
  const int dimension = zan_diag_dimension.load();
  return dimension > 0 ? tr("the current diagonalisation of dimension %1").arg(dimension)
                       : tr("the engine to end its current step");
}

void MainWindow::show_stopping() {
  show_status(tr("Stopping: waiting for %1 (%2)")
                  .arg(stop_waits_for(), clock_text(stop_clock.elapsed() / 1000)));
}

void MainWindow::finish_stop() {
  if (!stopping) return;
  // The engine thread has left ZanFort (or there was none); Start comes back
  // only once it has ended.
  runs_.join();
  stopping = false;
  stop_timer->stop();
  if (wait_box) wait_box->close();
  elapsed_label->show();
  progress_bar->show();
  runs_.settle();
  draw_fit_result();
  clear_data();
  progress_bar->setValue(0);
  set_idle(tr("Stopped"));
  show_text(tr("Run stopped by the user after %1.").arg(elapsed_label->text()));
  scroll_output_to_end();
}

void MainWindow::end_process_now() {
  // The engine thread is inside a call it cannot leave: the process ends
  // without joining it and without running static destructors, which that
  // thread could still be using.  What the stopped run holds in the job folder
  // goes first, so nothing of it is left behind.
  zan_release_job_files();
  process_end();
}

void MainWindow::clear_data() {
  for (QVector<double>* v :
       {sus_data, sus_exp_data, sus_fields, mag_data, mag_exp_data, mag_temps, mce_data,
        mce_exp_data, mce_fields, heat_data, heat_exp_data, heat_fields, zeeman_data, epr_data,
        epr_exp_data, epr_freqs, epr_temps, epr_zee_data, epr_dirs, epr_trans_data})
    if (v) v->clear();
  progress_bar->setValue(0);
  epr_markers.clear();
}

void MainWindow::update_progress() {
  // A report of the current run was sent while the run was live (the engine
  // sends none once its abort flag is up), so it is shown even when it arrives
  // after the engine's stop step has raised that flag at the end of the job: a
  // survey reports 100 % after its last point and then ends at once.  A stop by
  // the user resets the bar when the engine has unwound.
  // The busy indicator stays until there is progress to show: runs that count
  // no progress (approximation mode) report 0 at most.
  const int percent = static_cast<int>(progress.load());
  if (percent == 0 && progress_bar->maximum() == 0) return;
  progress_bar->setRange(0, 100);
  progress_bar->setValue(percent);
}

void MainWindow::show_text(const QString& line, int kind) {
  ui->output_box->appendPlainText(line);
  if (line.startsWith(QLatin1String("ZAN exits normally"))) log_ended_normally = true;
  if (line.startsWith(QLatin1String("ZAN exits "))) log_closed = true;
  const int number = ui->output_box->document()->blockCount() - 1;
  if (kind == ZAN_TEXT_ERROR && error_report_line < 0) error_report_line = number;
  if (kind == ZAN_TEXT_WARNING && warning_count++ == 0) first_warning_line = number;
}

void MainWindow::release(std::initializer_list<QVector<double>*> consumed) {
  for (QVector<double>* v : consumed)
    if (v) v->clear();
  runs_.plot_drawn();
}
