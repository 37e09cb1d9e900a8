// Run control against the scripted fake engine: start, end of a run, stop,
// a stop that waits for a long diagonalisation, exit without waiting for the
// engine, stop during the plot handshake, F5 twice, closing during a run, stale
// deliveries, the names handed to the engine and the opmode scan.
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "bridge.h"
#include "fake_engine.h"
#include "gui_support.h"
#include "zan.h"

namespace {

const char* const sim_input = "****Spin\n1\n****Params\nopmode sim s\n****End\n";

// How a run has ended when the answer to a question about it comes.
enum Ending {
  finished,         // it ran to its normal end, and the window took that end
  failed,           // it ended with an error exit, and the window took that end
  end_not_taken,    // its thread has left the engine; the window has not taken the end
  engine_finishing  // its log has closed; the engine thread is still closing its files
};

}  // namespace

class RunTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;
  QTemporaryDir tmp;

  // A window with a job chosen in the temporary folder.
  void choose_job(MainWindow& w, const QString& job = "job", const QString& text = sim_input) {
    ScriptedPrompts prompts;
    WindowProbe p(&w);
    p.ui()->classic_box->setPlainText(text);
    prompts.save_names = {tmp.path() + "/" + job + ".input"};
    QVERIFY(p.save());
  }

  // The status bar shows the note whole beside its widgets: its message ends
  // 2 px before the first widget on its right and starts at 6 px.
  static void verify_note_is_whole(WindowProbe& p, const QString& note) {
    QCoreApplication::processEvents();
    const int room = p.status_label()->x() - 2 - 6;
    QVERIFY2(p.ui()->statusBar->fontMetrics().horizontalAdvance(note) <= room,
             qPrintable(QString::number(room)));
  }

  // Waits until the run has been wound up (its end slot has run).
  static void wait_ended(MainWindow& w) {
    WindowProbe p(&w);
    QTRY_VERIFY_WITH_TIMEOUT(p.start()->isEnabled() && !p.thread_unjoined(), 10000);
  }

 private slots:
  void init() {
    sandbox.clear();
    fake_engine::reset();
    return_all.store(0);
    cwd.clear();
    jobname.clear();
  }

  void normal_run() {
    fake_engine::reset([](void* gui) {
      fake_engine::text(gui, "ZAN starts");
      fake_engine::text(gui, "");
      send_progress(40, gui);
      fake_engine::block_until_released();
      fake_engine::text(gui, "done");
      fake_engine::normal_exit(gui);
    });
    MainWindow w;
    WindowProbe p(&w);
    choose_job(w);
    p.start()->trigger();
    QCOMPARE(p.status(), QString("Running"));
    QVERIFY(!p.start()->isEnabled());
    QVERIFY(p.stop()->isEnabled());
    QVERIFY(zan_running.load());
    QTRY_COMPARE(p.ui()->output_box->toPlainText(), QString("ZAN starts\n"));
    QTRY_COMPARE(p.progress_value(), 40);
    QCOMPARE(p.progress_bar()->maximum(), 100);

    fake_engine::release();
    // The engine's stop step sets the abort flag; the window is Idle only once
    // the queued end-of-run slot has run.  Until then late callbacks are dropped.
    while (zan_running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QCOMPARE(p.status(), QString("Running"));
    send_progress(90, &w);
    send_plot_data("sus_cal", 1, 3.0);
    fake_engine::text(&w, "late");
    wait_ended(w);
    QCOMPARE(p.status(), QString("Finished"));
    QCOMPARE(p.progress_value(), 100);
    QVERIFY(sus_data->isEmpty());
    QVERIFY(p.start()->isEnabled());
    QVERIFY(!p.stop()->isEnabled());
    QCOMPARE(return_all.load(), 0);
    const QString log = p.ui()->output_box->toPlainText();
    QVERIFY(log.startsWith("ZAN starts\n\ndone\n"));
    QVERIFY(!log.contains("late"));

    const auto calls = fake_engine::calls();
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0].job, std::string("job"));
    QCOMPARE(calls[0].gui, static_cast<void*>(&w));
    QVERIFY(calls[0].input_readable);
    QCOMPARE(calls[0].input, std::string(sim_input));
  }

  void names_reach_the_engine_as_file_system_bytes() {
    QDir(tmp.path()).mkpath(QString::fromUtf8("donn\u00e9es \u03c7"));
    MainWindow w;
    const QString job = QString::fromUtf8("donn\u00e9es \u03c7/Cu \u00e9t\u00e9");
    choose_job(w, job, "opmode sim m\n");
    w.start_task();
    wait_ended(w);
    const auto calls = fake_engine::calls();
    QCOMPARE(calls.size(), size_t(1));
    const QByteArray dir = QFile::encodeName(tmp.path() + QString::fromUtf8("/donn\u00e9es \u03c7"));
    QCOMPARE(QByteArray::fromStdString(calls[0].dir), dir);
    QCOMPARE(calls[0].dir_len, int64_t(dir.size()));
    QCOMPARE(QByteArray::fromStdString(calls[0].job), QString::fromUtf8("Cu \u00e9t\u00e9").toUtf8());
    QVERIFY(calls[0].input_readable);
    QCOMPARE(calls[0].input, std::string("opmode sim m\n"));
  }

  void over_long_names_are_refused() {
    MainWindow w;
    WindowProbe p(&w);
    ScriptedPrompts prompts;
    QVERIFY(p.engine_names_fit(QByteArray(10000, 'a'), QByteArray(10000, 'b')));
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(!p.engine_names_fit(QByteArray(10001, 'a'), "job"));
    QVERIFY(!p.engine_names_fit("/dir", QByteArray(10001, 'b')));
    QCOMPARE(prompts.shown, QStringList({"warning: Path too long", "warning: Path too long"}));
  }

  void start_guards() {
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    // Empty editor: no run, no box, and the status bar says why.
    w.start_task();
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(p.message(), QString("Nothing to run: the input is empty"));
    QVERIFY(fake_engine::calls().empty());
    QCOMPARE(p.status(), QString("Idle"));
    // No job yet and the save dialog cancelled: nothing starts, nothing is reset.
    p.ui()->classic_box->setPlainText(sim_input);
    sus_numB = 7;
    have_sus_exp_data = true;
    w.start_task();
    QCOMPARE(prompts.shown, QStringList({"Save Input File"}));
    QVERIFY(fake_engine::calls().empty());
    QCOMPARE(sus_numB, int64_t(7));
    QVERIFY(have_sus_exp_data);
    QCOMPARE(p.status(), QString("Idle"));
  }

  void start_resets_counters_but_not_dimensions() {
    MainWindow w;
    choose_job(w);
    sus_numB = 3;
    epr_exp_numB = 5;
    totaldim = 4;
    subdim = 2;
    zeeman_numB = 9;
    have_mag_exp_data = true;
    sus_data->append(1.0);
    w.start_task();
    QCOMPARE(sus_numB, int64_t(0));
    QCOMPARE(epr_exp_numB, int64_t(0));
    QCOMPARE(totaldim, int64_t(4));
    QCOMPARE(subdim, int64_t(2));
    QCOMPARE(zeeman_numB, int64_t(9));
    QVERIFY(!have_mag_exp_data);
    QVERIFY(sus_data->isEmpty());
    wait_ended(w);
  }

  void f5_twice_starts_one_run() {
    fake_engine::reset([](void*) { fake_engine::block_until_released(); });
    MainWindow w;
    WindowProbe p(&w);
    choose_job(w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClick(&w, Qt::Key_F5);
    QTest::keyClick(&w, Qt::Key_F5);
    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    fake_engine::release();
    wait_ended(w);
    QCOMPARE(fake_engine::calls().size(), size_t(1));
    QCOMPARE(fake_engine::max_concurrent(), 1);
  }

  void stop_a_running_job() {
    fake_engine::reset([](void* gui) {
      fake_engine::run_until_abort();
      // Unwinding takes a moment, within the stop's grace.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      fake_engine::text(gui, "dropped: the abort flag is set");
    });
    MainWindow w;
    WindowProbe p(&w);
    choose_job(w);
    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    sus_data->append(1.0);

    QString status_during_stop;
    QWidget* modal_during_stop = nullptr;
    QTimer::singleShot(50, [&] {
      status_during_stop = p.status();
      modal_during_stop = QApplication::activeModalWidget();
    });
    p.stop()->trigger();
    // A run that unwinds at once is stopped when Stop returns, without a box.
    QCOMPARE(status_during_stop,
             QString("Stopping: waiting for the engine to end its current step (0:00)"));
    QCOMPARE(modal_during_stop, nullptr);
    QCOMPARE(p.status(), QString("Stopped"));
    QVERIFY(!p.thread_unjoined());
    QCOMPARE(fake_engine::active(), 0);
    QCOMPARE(return_all.load(), 0);
    QCOMPARE(plot_pending.load(), 0);
    QVERIFY(!zan_running.load());
    QVERIFY(sus_data->isEmpty());
    QVERIFY(p.start()->isEnabled());
    QVERIFY(!p.stop()->isEnabled());
    QVERIFY(!p.ui()->output_box->toPlainText().contains("dropped"));
    // The log says, in one line of its own, that the user stopped the run.
    const QStringList log = p.ui()->output_box->toPlainText().split('\n');
    QVERIFY(log.last().startsWith("Run stopped by the user after 0:0"));
    QCOMPARE(log.filter("stopped by the user").size(), 1);
  }

  // A stop that waits for a long diagonalisation leaves the window usable: the
  // log can be read, the input edited and saved, the preferences opened; the
  // status bar says what the stop waits for and for how long; Start comes back
  // only once the engine thread has ended.
  void window_stays_usable_while_a_stop_waits() {
    fake_engine::reset([](void* gui) {
      for (int i = 0; i < 200; ++i) fake_engine::text(gui, "line " + std::to_string(i));
      fake_engine::diagonalise(7776);
      // The engine unwinds after the call: a moment in which Start stays off.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      fake_engine::text(gui, "dropped: the abort flag is set");
    });
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose_job(w);
    w.start_task();
    QTRY_COMPARE(zan_diag_dimension.load(), 7776);
    QTRY_COMPARE(p.ui()->output_box->blockCount(), 200);

    QElapsedTimer stop_call;
    stop_call.start();
    p.stop()->trigger();
    QVERIFY(stop_call.elapsed() < 2000);
    QCOMPARE(fake_engine::active(), 1);
    QVERIFY(p.status().startsWith(
        "Stopping: waiting for the current diagonalisation of dimension 7776 (0:0"));
    QTRY_COMPARE_WITH_TIMEOUT(
        p.status(), QString("Stopping: waiting for the current diagonalisation of dimension 7776 (0:01)"),
        3000);
    QVERIFY(!p.start()->isEnabled());
    QVERIFY(!p.stop()->isEnabled());
    // The note about the diagonalisation is shown, and blocks nothing.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QPointer<QMessageBox> note;
    for (QMessageBox* box : w.findChildren<QMessageBox*>())
      if (box->isVisible() && box->windowTitle() == "Loading ....") note = box;
    QVERIFY(note);
    QVERIFY(note->text().startsWith("ZAN is in the middle of a matrix diagonalisation."));

    // The log scrolls.
    QScrollBar* bar = p.ui()->output_box->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QTest::qWait(50);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(p.ui()->output_box->cursorForPosition(QPoint(2, 2)).block().text(), QString("line 0"));
    // The input can be edited and saved.
    p.ui()->classic_box->setFocus();
    p.ui()->classic_box->moveCursor(QTextCursor::End);
    QTest::keyClicks(p.ui()->classic_box, "! edited while stopping");
    p.save_action()->trigger();
    QVERIFY(read_file(tmp.path() + "/job.input").endsWith("! edited while stopping"));
    // The preferences open (and close again).
    QString dialog;
    QTimer::singleShot(100, [&dialog] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        dialog = modal->objectName();
        modal->close();
      }
    });
    p.preferences()->trigger();
    QCOMPARE(dialog, QString("SettingsWindow"));
    // Neither Start nor another job while the engine holds this one: New, Open,
    // a recent file and Save As each say so, in a note that the status bar shows whole
    // beside what the stop waits for; the given-up run's progress makes room
    // for it.
    w.start_task();
    QVERIFY(!p.progress_bar()->isVisible());
    QVERIFY(p.recent(0)->isVisible());
    const QString wait = "Wait until the run has stopped";
    for (const std::function<void()>& leave : std::vector<std::function<void()>>{
             [&] { p.new_file(); }, [&] { p.open(); }, [&] { p.recent(0)->trigger(); },
             [&] { p.save_as(); }}) {
      p.ui()->statusBar->clearMessage();
      leave();
      QCOMPARE(p.message(), wait);
    }
    verify_note_is_whole(p, wait);
    QVERIFY(p.ui()->classic_box->toPlainText().endsWith("! edited while stopping"));
    QCOMPARE(jobname, QString("job"));
    QCOMPARE(fake_engine::calls().size(), size_t(1));
    QVERIFY(prompts.shown.isEmpty());

    fake_engine::release();
    while (p.status() != "Stopped") {
      QVERIFY(!p.start()->isEnabled());
      QTest::qWait(5);
    }
    QVERIFY(p.start()->isEnabled());
    QVERIFY(!p.thread_unjoined());
    QCOMPARE(fake_engine::active(), 0);
    QCOMPARE(return_all.load(), 0);
    QTRY_VERIFY(!note);  // closed and gone
    QVERIFY(p.message().isEmpty());  // nothing waits any more
    QVERIFY(p.progress_bar()->isVisible());
    const QString log = p.ui()->output_box->toPlainText();
    QVERIFY(!log.contains("dropped"));
    QVERIFY(log.split('\n').last().startsWith("Run stopped by the user after 0:0"));
  }

  // Exit while the engine sits in a long diagonalisation asks one question
  // (two with unsaved edits) and then ends the process at once, after the job
  // files of the stopped run have been let go.
  void exit_does_not_wait_for_the_engine_data() {
    QTest::addColumn<bool>("stop_first");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QStringList>("questions");
    QTest::newRow("while a stop waits") << true << false << QStringList{"exit now?"};
    QTest::newRow("during the run") << false << false << QStringList{"abort"};
    QTest::newRow("unsaved edits") << true << true << QStringList{"exit now?", "save?"};
  }

  void exit_does_not_wait_for_the_engine() {
    QFETCH(bool, stop_first);
    QFETCH(bool, edited);
    QFETCH(QStringList, questions);
    fake_engine::reset([](void*) { fake_engine::diagonalise(7776); });
    ScriptedPrompts prompts;
    auto* w = new MainWindow;
    WindowProbe p(w);
    int ends = 0;
    int released_before_end = -1;
    bool engine_busy_at_end = false;
    w->set_process_end([&] {
      ++ends;
      released_before_end = fake_engine::job_files_released();
      engine_busy_at_end = fake_engine::active() == 1;
    });
    choose_job(*w);
    w->show();
    w->start_task();
    QTRY_COMPARE(zan_diag_dimension.load(), 7776);
    if (stop_first) w->stop_task();
    if (edited) p.ui()->classic_box->appendPlainText("! unsaved");

    // No keeps the window, and the run or the stop, as they were.
    prompts.abort_answers = {false};
    prompts.exit_answers = {false};
    p.exit()->trigger();
    QVERIFY(w->isVisible());
    QCOMPARE(prompts.shown, QStringList(questions.first()));
    QCOMPARE(ends, 0);
    QCOMPARE(fake_engine::job_files_released(), 0);
    QVERIFY(!QSettings().contains("window_x"));

    prompts.shown.clear();
    prompts.abort_answers = {true};
    prompts.exit_answers = {true};
    prompts.save_answers = {QMessageBox::Save};
    QElapsedTimer exit_call;
    exit_call.start();
    p.exit()->trigger();
    QVERIFY(exit_call.elapsed() < 2000);
    QCOMPARE(prompts.shown, questions);
    if (stop_first)
      QCOMPARE(prompts.last_waiting_for, QString("the current diagonalisation of dimension 7776"));
    QCOMPARE(ends, 1);
    QCOMPARE(released_before_end, 1);
    QVERIFY(engine_busy_at_end);
    QVERIFY(QSettings().contains("window_x"));
    if (edited) QVERIFY(read_file(tmp.path() + "/job.input").endsWith("! unsaved"));

    // The process would be gone; here the engine is let go before the window.
    fake_engine::release();
    QTRY_COMPARE(fake_engine::active(), 0);
    delete w;
    QVERIFY(!zan_running.load());
  }

  // How a run ended, said in the status bar, and what the output pane shows:
  // the end of the log, or the report of the error that ended the run at the
  // top of the pane.  An outcome with warnings or an error report is a link to
  // the first warning or to the report, and a link to a report also shows it
  // whole in a box.  The log is 300 lines long; the engine's report and
  // closing lines follow them, so a report starts at line 300.
  void how_a_run_ended_data() {
    QTest::addColumn<QList<int>>("warnings");  // lines the engine marked as warnings
    QTest::addColumn<QStringList>("report");   // its error report, first line marked
    QTest::addColumn<int>("ending");           // 0 normal, 1 kill banner, 2 no banner
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("top");   // line at the top of the pane (-1: the end)
    QTest::addColumn<int>("link");  // line the status link shows (-1: no link)
    QTest::addColumn<QString>("in_box");  // the text of the box the link opens ("": none)
    const QString failed = "Failed \u2014 see the output";
    const QString banner = QString(53, '<') + " ERROR!";
    const QStringList banner_report = {banner, "bsus -1", "Susceptibility fields must be > 0 T!",
                                       banner};
    const QStringList plain_report = {
        "G-factors incorrectly specified!", "1 2,0",
        "A comma between two digits: write a decimal with a point, or a blank after a comma "
        "that separates values. Check: ****GFactor block"};
    // The box shows a report without its closing banner, and without a banner
    // that frames it.
    const QString plain_box = plain_report.join('\n');
    // An item of 180 letters without a blank is wrapped inside the box.
    const QStringList long_item_report = {
        "Unknown block " + QString("****Wrongblockname").repeated(10), "Check: job.input"};
    QTest::newRow("normal end") << QList<int>{} << QStringList{} << 0 << "Finished" << -1 << -1
                                << "";
    QTest::newRow("one warning") << QList<int>{6} << QStringList{} << 0
                                 << "Finished, 1 warning: see the output" << -1 << 6 << "";
    QTest::newRow("two warnings") << QList<int>{6, 200} << QStringList{} << 0
                                  << "Finished, 2 warnings: see the output" << -1 << 6 << "";
    QTest::newRow("kill banner, no report") << QList<int>{} << QStringList{} << 1 << failed << -1
                                            << -1 << "";
    QTest::newRow("no closing banner") << QList<int>{} << QStringList{} << 2 << failed << -1 << -1
                                       << "";
    QTest::newRow("error report in banners")
        << QList<int>{} << banner_report << 1 << failed << 300 << 300
        << "bsus -1\nSusceptibility fields must be > 0 T!";
    QTest::newRow("error report of plain lines") << QList<int>{} << plain_report << 1 << failed
                                                 << 300 << 300 << plain_box;
    QTest::newRow("warning, then an error") << QList<int>{6} << plain_report << 1 << failed << 300
                                            << 300 << plain_box;
    QTest::newRow("error report with a long item")
        << QList<int>{} << long_item_report << 1 << failed << 300 << 300
        << long_item_report.join('\n');
  }

  void how_a_run_ended() {
    QFETCH(QList<int>, warnings);
    QFETCH(QStringList, report);
    QFETCH(int, ending);
    QFETCH(QString, status);
    QFETCH(int, top);
    QFETCH(int, link);
    QFETCH(QString, in_box);
    fake_engine::reset([=](void* gui) {
      for (int i = 0; i < 300; ++i) {
        if (warnings.contains(i))
          fake_engine::text(gui, "Unknown residual weighting foo is ignored. Check: ****Params block",
                            ZAN_TEXT_WARNING);
        else
          fake_engine::text(gui, "line " + std::to_string(i) + std::string(150, '-'));
      }
      for (const QString& line : report)
        fake_engine::text(gui, line.toStdString(),
                          line == report.first() ? ZAN_TEXT_ERROR : ZAN_TEXT_PLAIN);
      if (ending == 0) fake_engine::normal_exit(gui);
      if (ending == 1) fake_engine::error_exit(gui);
    });
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(1000, 600));
    choose_job(w);
    QCOMPARE(p.status(), QString("Idle"));
    w.start_task();
    wait_ended(w);
    QCOMPARE(p.status(), status);
    QPlainTextEdit* out = p.ui()->output_box;
    QScrollBar* bar = out->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const auto top_line = [out] { return out->cursorForPosition(QPoint(2, 2)).block().blockNumber(); };
    if (top >= 0) {
      QTRY_COMPARE(top_line(), top);
      QCOMPARE(out->document()->findBlockByNumber(top).text(), report.first());
    } else {
      QTRY_COMPARE(bar->value(), bar->maximum());
    }
    QCOMPARE(out->horizontalScrollBar()->value(), 0);

    // The outcome as a link: a click on it brings the line back to the top of
    // the pane after the user scrolled elsewhere, and shows an error report
    // whole in a box, without the closing banner of the log nor a banner that
    // frames the report; a warning opens no box.
    QLabel* label = p.status_label();
    QCOMPARE(label->textFormat(), link >= 0 ? Qt::RichText : Qt::PlainText);
    if (link < 0) return;
    bar->setValue(link == 0 ? bar->maximum() : 0);
    const ShownBox box = click_link(label);
    QTRY_COMPARE(top_line(), link);
    QVERIFY(out->document()->findBlockByNumber(link).text() == report.value(0) ||
            out->document()->findBlockByNumber(link).text().startsWith("Unknown residual"));
    QCOMPARE(box.title, in_box.isEmpty() ? QString() : QString("The run failed"));
    QCOMPARE(box.text, in_box);
    QCOMPARE(box.whole, !in_box.isEmpty());
  }

  void output_follows_the_log() {
    // Lines arriving during a run: the pane follows them while it shows the
    // end of the log, whatever part of a line its height leaves, and stays
    // where the user scrolled to read.
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QPlainTextEdit* out = p.ui()->output_box;
    QScrollBar* bar = out->verticalScrollBar();
    for (int height = 60; height <= 130; height += 3) {
      out->setFixedHeight(height);
      out->clear();
      QCoreApplication::processEvents();
      // The banner lines are wider than the pane: a horizontal scroll bar
      // takes some of its height once they arrive.
      for (int i = 0; i < 40; ++i) {
        w.show_text(i % 10 == 3 ? QString(60, '=') : "iteration " + QString::number(i));
        QCoreApplication::processEvents();  // lines come one event at a time
      }
      QVERIFY(bar->maximum() > 0);
      QVERIFY2(bar->value() == bar->maximum(), qPrintable(QString::number(height)));
    }
    bar->setValue(10);
    for (int i = 40; i < 80; ++i) w.show_text("iteration " + QString::number(i));
    QCOMPARE(bar->value(), 10);
  }

  void progress_busy_and_elapsed_time() {
    fake_engine::reset([](void* gui) {
      send_progress(0, gui);  // what a run that counts no progress reports
      fake_engine::block_until_released();
      send_progress(25, gui);
      fake_engine::run_until_abort();
    });
    MainWindow w;
    WindowProbe p(&w);
    choose_job(w);
    QVERIFY(p.elapsed().isEmpty());
    w.start_task();
    // Nothing to show yet: a busy indicator, not a frozen 0 %.
    QTest::qWait(100);
    QCOMPARE(p.progress_bar()->minimum(), 0);
    QCOMPARE(p.progress_bar()->maximum(), 0);
    QCOMPARE(p.elapsed(), QString("0:00"));
    QTest::qWait(1500);
    QCOMPARE(p.elapsed(), QString("0:01"));
    fake_engine::release();
    QTRY_COMPARE(p.progress_value(), 25);
    QCOMPARE(p.progress_bar()->maximum(), 100);
    w.stop_task();
    QCOMPARE(p.elapsed(), QString("0:01"));  // the time the run took stays shown
    QCOMPARE(p.progress_bar()->maximum(), 100);
  }

  void last_report_shown_after_the_engine_ended_data() {
    QTest::addColumn<bool>("normal");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("normal end") << true << "Finished" << QList<int>{50, 100};
    QTest::newRow("error exit") << false << "Failed \u2014 see the output" << QList<int>{50, 70};
  }

  // A survey reports 100 % after its last point and ends at once: its last
  // reports reach the window after the engine's stop step has raised the abort
  // flag.  They show what was sent; the bar never falls back to 0 on the way.
  void last_report_shown_after_the_engine_ended() {
    QFETCH(bool, normal);
    QFETCH(QString, status);
    QFETCH(QList<int>, shown);
    fake_engine::reset([normal](void* gui) {
      send_progress(50, gui);
      fake_engine::block_until_released();
      send_progress(normal ? 100 : 70, gui);
      if (normal) fake_engine::normal_exit(gui);
      else fake_engine::error_exit(gui);
    });
    MainWindow w;
    WindowProbe p(&w);
    choose_job(w);
    QList<int> values;
    connect(p.progress_bar(), &QProgressBar::valueChanged, [&values](int v) { values << v; });
    w.start_task();
    QTRY_COMPARE(p.progress_value(), 50);
    fake_engine::release();
    // No event is served until the engine has left: every later report is
    // delivered behind its end.
    while (zan_running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QCOMPARE(return_all.load(), 1);
    wait_ended(w);
    QCOMPARE(p.status(), status);
    QCOMPARE(values, shown);
  }

  void exports_wait_for_the_end_of_a_run() {
    fake_engine::reset([](void* gui) {
      fake_engine::block_until_released();
      fake_engine::normal_exit(gui);
    });
    MainWindow w;
    WindowProbe p(&w);
    choose_job(w);
    QVERIFY(p.save_plots()->isEnabled() && p.save_report()->isEnabled());
    w.start_task();
    QVERIFY(!p.save_plots()->isEnabled() && !p.save_report()->isEnabled());
    fake_engine::release();
    wait_ended(w);
    QVERIFY(p.save_plots()->isEnabled() && p.save_report()->isEnabled());
  }

  void stop_asks_once_the_run_has_lasted() {
    fake_engine::reset([](void*) { fake_engine::run_until_abort(); });
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose_job(w);
    // Within the first seconds Esc stops at once, without a question.
    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(p.status(), QString("Stopped"));
    QVERIFY(prompts.shown.isEmpty());

    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    // Esc while typing in the input editor never stops the run.
    p.ui()->classic_box->setFocus();
    QTest::keyClick(p.ui()->classic_box, Qt::Key_Escape);
    QTest::qWait(50);
    QCOMPARE(p.status(), QString("Running"));
    QTest::qWait(MainWindow::stop_question_after_ms + 100);
    QTest::keyClick(p.ui()->classic_box, Qt::Key_Escape);
    QCOMPARE(p.status(), QString("Running"));
    QVERIFY(prompts.shown.isEmpty());
    // Later a stop asks first; No lets the run go on.
    prompts.abort_answers = {false};
    p.stop()->trigger();
    QCOMPARE(prompts.shown, QStringList({"abort"}));
    QCOMPARE(p.status(), QString("Running"));
    prompts.abort_answers = {true};
    p.stop()->trigger();
    QCOMPARE(p.status(), QString("Stopped"));
    QCOMPARE(fake_engine::active(), 0);
  }

  void stop_during_the_plot_handshake() {
    // The engine sends tables and waits on each until the slot has drawn it.
    fake_engine::reset([](void* gui) {
      while (return_all.load() == 0) {
        for (double v : {1.0, 2.0, 0.375, 0.375}) send_plot_data("sus_cal", 2, v);
        send_plot_signal("susC", gui);
      }
    });
    MainWindow w;
    WindowProbe p(&w);
    choose_job(w);
    w.start_task();
    QTest::qWait(100);
    p.stop()->trigger();
    QCOMPARE(p.status(), QString("Stopped"));
    QCOMPARE(fake_engine::active(), 0);
    QCOMPARE(plot_pending.load(), 0);
  }

  void stop_then_start_at_once() {
    fake_engine::reset([](void*) { fake_engine::run_until_abort(); });
    MainWindow w;
    WindowProbe p(&w);
    choose_job(w);
    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    const quint64 first_run = w.runs().run();
    w.stop_task();
    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    QTest::qWait(50);
    // Nothing of the first run may end the second.
    emit w.runs().engine_returned(first_run);
    QTest::qWait(50);
    QCOMPARE(p.status(), QString("Running"));
    QVERIFY(!p.start()->isEnabled());
    QVERIFY(zan_running.load());
    QVERIFY(p.thread_unjoined());
    w.stop_task();
    QCOMPARE(fake_engine::calls().size(), size_t(2));
    QCOMPARE(fake_engine::max_concurrent(), 1);
  }

  void stale_delivery_changes_nothing() {
    MainWindow w;
    choose_job(w);
    w.start_task();
    wait_ended(w);
    const quint64 old_run = w.runs().run() - 1;
    plot_pending.store(1);
    sus_numT = 1;  // a table of one row and no data column
    sus_data->append(5.0);
    emit w.plot_sus_signal(old_run);
    QTest::qWait(20);
    QCOMPARE(plot_pending.load(), 1);
    QCOMPARE(sus_data->size(), 1);
    emit w.plot_sus_signal(w.runs().run());
    QTRY_COMPARE(plot_pending.load(), 0);
    QVERIFY(sus_data->isEmpty());
    // A progress report of the earlier run neither.
    WindowProbe p(&w);
    const int before = p.progress_value();
    progress.store(37);
    emit w.progress_bar_signal(old_run);
    QTest::qWait(20);
    QCOMPARE(p.progress_value(), before);
    emit w.progress_bar_signal(w.runs().run());
    QTRY_COMPARE(p.progress_value(), 37);
  }

  void close_during_a_run() {
    fake_engine::reset([](void*) { fake_engine::run_until_abort(); });
    ScriptedPrompts prompts;
    auto* w = new MainWindow;
    WindowProbe p(w);
    choose_job(*w);
    w->show();
    w->start_task();
    QTRY_COMPARE(fake_engine::active(), 1);

    prompts.abort_answers = {false};
    QVERIFY(!w->close());
    QVERIFY(zan_running.load());
    QCOMPARE(p.status(), QString("Running"));
    QVERIFY(!QSettings().contains("window_x"));

    // Yes stops the run; edits typed during the run are still asked about.
    p.ui()->classic_box->appendPlainText("! typed during the run");
    prompts.abort_answers = {true};
    prompts.save_answers = {QMessageBox::Save};
    QVERIFY(w->close());
    QCOMPARE(prompts.shown, QStringList({"abort", "abort", "save?"}));
    QCOMPARE(fake_engine::active(), 0);
    QVERIFY(!zan_running.load());
    QVERIFY(read_file(tmp.path() + "/job.input").endsWith("! typed during the run"));
    QVERIFY(QSettings().contains("window_x"));
    delete w;
  }

  void destroying_the_window_ends_the_run() {
    fake_engine::reset([](void*) { fake_engine::run_until_abort(); });
    auto* w = new MainWindow;
    choose_job(*w);
    w->start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    delete w;
    QCOMPARE(fake_engine::active(), 0);
    QVERIFY(!zan_running.load());
  }

  // "Abort ZAN?" left open until the run has ended: the run keeps the outcome
  // it ended with and nothing is stopped.  Once the window has taken the end
  // (finished, failed) the question is withdrawn, which answers No: nothing is
  // done.  A Yes that comes before that (end not taken, engine finishing) lets
  // New, Open, a recent file and Exit go on as if no run had been going; a No
  // keeps everything as it is.
  void answer_after_the_run_has_ended_data() {
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("yes");
    const QStringList endings = {"finished", "failed", "end not taken", "engine finishing"};
    for (const QString question : {"stop", "new", "open", "recent", "exit"})
      for (int ending = finished; ending <= engine_finishing; ++ending)
        QTest::newRow(qPrintable(question + ", " + endings[ending])) << question << ending << true;
    QTest::newRow("new, end not taken, No") << "new" << int(end_not_taken) << false;
    QTest::newRow("exit, end not taken, No") << "exit" << int(end_not_taken) << false;
  }

  void answer_after_the_run_has_ended() {
    QFETCH(QString, question);
    QFETCH(int, ending);
    QFETCH(bool, yes);
    fake_engine::reset([ending](void* gui) {
      fake_engine::block_until_released();
      fake_engine::text(gui, "results");
      if (ending == failed)
        fake_engine::error_exit(gui);
      else
        fake_engine::normal_exit(gui);
      // Closing the job's files after the banner.
      if (ending == engine_finishing) std::this_thread::sleep_for(std::chrono::milliseconds(150));
    });
    const QString outcome = ending == failed ? "Failed \u2014 see the output" : "Finished";
    const QString other = tmp.path() + "/other.input";
    write_file(other, "! the other job\n");
    QSettings().setValue("recentFileList", QStringList{other});
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    int process_ends = 0;
    w.set_process_end([&] { ++process_ends; });
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose_job(w);
    QCOMPARE(p.recent(1)->data().toString(), other);
    bool said_stopped = false;
    connect(p.ui()->output_box, &QPlainTextEdit::textChanged, [&] {
      if (p.ui()->output_box->toPlainText().contains("stopped by the user")) said_stopped = true;
    });

    // The run ends while the question is open.
    QString elapsed_at_answer;
    bool as_intended = false;  // the run ended as the row says before the answer
    prompts.abort_answers = {yes};
    prompts.while_asking_to_abort = [&] {
      fake_engine::release();
      switch (ending) {
        case finished:
        case failed:
          as_intended = QTest::qWaitFor(
              [&] { return p.status() == outcome && !p.thread_unjoined(); }, 10000);
          break;
        case end_not_taken:  // no event is served: the end of the run stays queued
          while (zan_running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          as_intended = p.status() == "Running" && p.thread_unjoined();
          break;
        case engine_finishing:
          as_intended = QTest::qWaitFor(
              [&] { return p.ui()->output_box->toPlainText().contains("ZAN exits normally"); },
              10000) && fake_engine::active() == 1;
          break;
      }
      elapsed_at_answer = p.elapsed();
    };
    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    if (question == "stop") QTest::qWait(MainWindow::stop_question_after_ms + 100);
    bool closed = false;
    if (question == "stop") {
      p.stop()->trigger();
    } else if (question == "new") {
      p.new_file();
    } else if (question == "open") {
      prompts.open_names = {other};
      p.open();
    } else if (question == "recent") {
      p.recent(1)->trigger();
    } else {
      closed = w.close();
    }
    QCOMPARE(prompts.shown.value(0), QString("abort"));
    QVERIFY(as_intended);
    const bool withdrawn = ending <= failed;
    QCOMPARE(prompts.abort_withdrawn, withdrawn);
    const bool goes_on = yes && !withdrawn;

    QVERIFY(!said_stopped);
    QCOMPARE(process_ends, 0);
    QCOMPARE(fake_engine::job_files_released(), 0);
    if (question == "exit") {
      QCOMPARE(closed, goes_on);
      QCOMPARE(prompts.shown, QStringList({"abort"}));
      QCOMPARE(w.isVisible(), !goes_on);
      if (!goes_on) {
        wait_ended(w);
        QCOMPARE(p.status(), outcome);
      }
      return;
    }
    if (question == "stop" || !goes_on) {
      wait_ended(w);
      QCOMPARE(p.status(), outcome);
      if (ending <= failed) QCOMPARE(p.elapsed(), elapsed_at_answer);
      QCOMPARE(jobname, QString("job"));
      QCOMPARE(p.ui()->classic_box->toPlainText(), QString(sim_input));
      QVERIFY(p.ui()->output_box->toPlainText().contains("results"));
      QCOMPARE(prompts.shown, QStringList({"abort"}));
      return;
    }
    // New, Open or a recent file: the run was not stopped, the job was left.
    QVERIFY(!zan_running.load());
    QVERIFY(!p.thread_unjoined());
    QCOMPARE(p.status(), QString("Idle"));
    QCOMPARE(p.message(), QString());
    QVERIFY(p.start()->isEnabled());
    QCOMPARE(jobname, question == "new" ? QString() : QString("other"));
    QCOMPARE(p.ui()->classic_box->toPlainText(),
             question == "new" ? QString() : QString("! the other job\n"));
    QVERIFY(p.ui()->output_box->toPlainText().isEmpty());
  }

  // The real "Abort ZAN?" does not stay open over a run that has ended: it
  // closes when the window takes the end of the run, and nothing of what it
  // was asked for is done (the run keeps its outcome, the job stays, the window
  // stays open).
  void real_abort_question_closes_at_the_end_of_the_run_data() {
    QTest::addColumn<QString>("question");
    QTest::newRow("stop") << "stop";
    QTest::newRow("new") << "new";
    QTest::newRow("exit") << "exit";
  }

  void real_abort_question_closes_at_the_end_of_the_run() {
    QFETCH(QString, question);
    fake_engine::reset([](void* gui) {
      fake_engine::block_until_released();
      fake_engine::text(gui, "results");
      fake_engine::normal_exit(gui);
    });
    struct RealAbortQuestion : ScriptedPrompts {
      bool ask_to_abort(QWidget* parent) override { return Prompts::ask_to_abort(parent); }
      void withdraw_abort_question() override { Prompts::withdraw_abort_question(); }
    } prompts;
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose_job(w);
    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    if (question == "stop") QTest::qWait(MainWindow::stop_question_after_ms + 100);

    // Once the box is up the run ends; the box is never answered, unless it is
    // still open after 10 s: then Yes, which the checks below catch.
    QString text;
    bool answered = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      text = box->text();
      fake_engine::release();
      QTimer::singleShot(10000, box, [&answered, box] {
        answered = true;
        box->button(QMessageBox::Yes)->click();
      });
    });
    bool closed = false;
    if (question == "stop")
      p.stop()->trigger();
    else if (question == "new")
      p.new_file();
    else
      closed = w.close();
    QCOMPARE(text, QString("ZAN is running, do you wish to abort?"));
    QVERIFY(!answered);
    QCOMPARE(p.status(), QString("Finished"));
    QVERIFY(!p.thread_unjoined());
    QVERIFY(!closed);
    QVERIFY(w.isVisible());
    QCOMPARE(jobname, QString("job"));
    QCOMPARE(p.ui()->classic_box->toPlainText(), QString(sim_input));
    const QString log = p.ui()->output_box->toPlainText();
    QVERIFY(log.contains("results"));
    QVERIFY(!log.contains("stopped by the user"));
  }

  // Save As during a run is refused in the status bar, as during a stop: the
  // run writes into this job's folder, and the window would show another job
  // with this one's results.
  void save_as_waits_for_the_end_of_a_run() {
    fake_engine::reset([](void* gui) {
      fake_engine::block_until_released();
      fake_engine::normal_exit(gui);
    });
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    choose_job(w);
    const QString moved = tmp.path() + "/moved.input";
    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    p.ui()->classic_box->appendPlainText("! edited during the run");
    prompts.save_names = {moved};
    p.save_as();
    const QString wait = "Wait until the run has ended";
    QCOMPARE(p.message(), wait);
    QVERIFY(prompts.shown.isEmpty());  // no dialog
    QCOMPARE(jobname, QString("job"));
    QCOMPARE(cwd, tmp.path());
    QCOMPARE(w.windowTitle(), QString("ZAN - job"));
    QVERIFY(!QFile::exists(moved));
    QCOMPARE(QSettings().value("recentFileList").toStringList().value(0),
             tmp.path() + "/job.input");
    QVERIFY(w.input_modified);
    // The note is whole beside the status, the clock and the progress bar.
    verify_note_is_whole(p, wait);

    // Once the run has ended, Save As makes the input another job.
    fake_engine::release();
    wait_ended(w);
    QCOMPARE(p.status(), QString("Finished"));
    QCOMPARE(p.message(), QString());  // nothing to wait for any more
    p.save_as();
    QCOMPARE(prompts.shown, QStringList({"Save Input File As"}));
    QCOMPARE(jobname, QString("moved"));
    QVERIFY(read_file(moved).endsWith("! edited during the run"));
  }

  void new_during_a_run() {
    fake_engine::reset([](void*) { fake_engine::run_until_abort(); });
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    choose_job(w);
    w.start_task();
    QTRY_COMPARE(fake_engine::active(), 1);
    prompts.abort_answers = {false};
    p.new_file();
    QVERIFY(zan_running.load());
    QCOMPARE(p.ui()->classic_box->toPlainText(), QString(sim_input));
    prompts.abort_answers = {true};
    p.new_file();
    QVERIFY(!zan_running.load());
    QVERIFY(!p.thread_unjoined());
    // The run was stopped; the new, empty job has not run.
    QCOMPARE(p.status(), QString("Idle"));
    QVERIFY(p.ui()->classic_box->toPlainText().isEmpty());
    QCOMPARE(prompts.shown, QStringList({"abort", "abort"}));  // no edits, no save question
  }

  // The window reads a job's mode and letters as the engine reads the file it
  // saved: the EPR level diagram and op_mode follow from them.
  void opmode_scan_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("epr_zeeman");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("slider");
    QTest::addColumn<QString>("mode");
    const QString spin = "****Spin\n1\n****Params\n";
    const QString ls = QString(QChar(0x2028));
    const QString ps = QString(QChar(0x2029));
    QTest::newRow("sim e, pref 1") << spin + "opmode sim e\n****End\n" << 1 << 2 << true << "sim";
    QTest::newRow("sim e, pref 0") << spin + "opmode sim e\n****End\n" << 0 << 1 << false << "sim";
    QTest::newRow("fit e") << spin + "opmode fit e\n****End\n" << 1 << 1 << false << "fit";
    QTest::newRow("sim m") << spin + "opmode sim m\n****End\n" << 1 << 1 << false << "sim";
    QTest::newRow("letters missing: not read")
        << spin + "opmode sim e\nopmode fit\n****End\n" << 1 << 2 << true << "sim";
    QTest::newRow("tabs, upper case") << spin + "OpMode\tSIM\tle\n****END\n" << 1 << 2 << true
                                      << "sim";
    QTest::newRow("cou") << spin + "opmode fit e\nopmode cou l\n****End\n" << 1 << 1 << false
                         << "cou";
    QTest::newRow("after ****End ignored")
        << spin + "opmode sur m\n****End\nopmode sim e\n" << 1 << 1 << false << "sur";
    QTest::newRow("no end: all lines") << spin + "opmode fit m\nopmode sim e\n" << 1 << 2 << true
                                       << "sim";
    QTest::newRow("comment ignored") << spin + "opmode fit m\n! opmode sim e\n****End\n" << 1 << 1
                                     << false << "fit";
    QTest::newRow("before the first block: not read")
        << "opmode sim e\n" + spin + "maxcpu 1\n****End\n" << 1 << 1 << false << "sim";
    QTest::newRow("a note after a slash")
        << spin + "opmode fit e / fit to the measured table\n****End\n" << 1 << 1 << false
        << "fit";
    QTest::newRow("a note naming a survey on a simulation")
        << spin + "opmode sim e / surface of the measured pressure\n****End\n" << 1 << 2 << true
        << "sim";
    QTest::newRow("a line separator in a comment")
        << spin + "opmode sim smg\n! next time:" + ls + "opmode sim e\n****End\n" << 1 << 1
        << false << "sim";
    QTest::newRow("a paragraph separator in a comment")
        << spin + "opmode sim e\n! first we fitted:" + ps + "opmode fit s\n****End\n" << 1 << 2
        << true << "sim";
    QTest::newRow("a line separator before ****End")
        << "! see the end of the old file:" + ls + "****End\n" + spin + "opmode sim e\n****End\n"
        << 1 << 2 << true << "sim";
  }

  void opmode_scan() {
    QFETCH(QString, input);
    QFETCH(int, epr_zeeman);
    QFETCH(int, rows);
    QFETCH(bool, slider);
    QFETCH(QString, mode);
    QSettings().setValue("EPRZeeman", epr_zeeman);
    MainWindow w;
    WindowProbe p(&w);
    // Opened from its file, so that a line or paragraph separator is the
    // file's own character, which a save writes back.
    ScriptedPrompts prompts;
    write_file(tmp.path() + "/scan.input", input.toUtf8());
    prompts.open_names = {tmp.path() + "/scan.input"};
    p.open();
    QCOMPARE(jobname, QString("scan"));
    w.start_task();
    QCOMPARE(p.ui()->epr_plot->plotLayout()->rowCount(), rows);
    QCOMPARE(!p.ui()->epr_slider->isHidden(), slider);
    QCOMPARE(p.epr_zee_rect()->visible(), slider);
    QCOMPARE(w.op_mode, mode);
    QCOMPARE(epr_do_zeeman.load(), epr_zeeman);
    if (slider) QCOMPARE(p.epr_dir_label()->text(), QString("1"));
    wait_ended(w);
    // The engine read the file as it was opened.
    QVERIFY(!fake_engine::calls().empty());
    QCOMPARE(fake_engine::calls().back().input, input.toUtf8().toStdString());
  }
};

QTEST_MAIN(RunTest)
#include "run_test.moc"
