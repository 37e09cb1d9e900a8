// The window running the real engine: a fit and a survey of the shipped examples,
// from Start to "Finished", with their live curves, the run log and the files they
// leave in the job folder; the curve a stopped fit leaves; a line separator that
// stays in its comment; refused jobs and a warning in the output pane and the
// outcome; and Exit while a stop waits for a diagonalisation.
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include <qcustomplot.h>

#include "bridge.h"
#include "gui_support.h"
#include "plot_support.h"
#include "poppler.h"
#include "zan.h"

class RealEngineTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;
  QTemporaryDir tmp;

  // Copies an example's tables beside its input, saves the input as the job and
  // runs it to its end; `shown` gets every value the progress bar took.
  void run_example(MainWindow& w, const QString& job, QList<int>& shown) {
    const QString from = QStringLiteral(ZAN_SOURCE_DIR "/examples/") + job;
    for (const QString& f : QDir(from).entryList({job + "_*.exp"}, QDir::Files))
      QVERIFY(QFile::copy(from + "/" + f, tmp.path() + "/" + f));
    ScriptedPrompts prompts;
    WindowProbe p(&w);
    p.ui()->classic_box->setPlainText(QString::fromUtf8(read_file(from + "/" + job + ".input")));
    prompts.save_names = {tmp.path() + "/" + job + ".input"};
    QVERIFY(p.save());
    connect(p.progress_bar(), &QProgressBar::valueChanged, [&shown](int v) { shown << v; });
    p.start()->trigger();
    QCOMPARE(p.status(), QString("Running"));
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QString("Finished"), 60000);
    QTRY_VERIFY(!p.thread_unjoined());
  }

  // Writes the input file of the job, opens it and runs it to its end; chi_t
  // gets the calculated curve of the first field.
  void open_and_run(const QString& job, const QByteArray& input, QVector<double>& chi_t) {
    write_file(tmp.path() + "/" + job + ".input", input);
    MainWindow w;
    WindowProbe p(&w);
    ScriptedPrompts prompts;
    prompts.open_names = {tmp.path() + "/" + job + ".input"};
    p.open();
    p.start()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QString("Finished"), 60000);
    QTRY_VERIFY(!p.thread_unjoined());
    chi_t = values_of(p.ui()->sus_plot->graph(0));
  }

 private slots:
  void init() {
    sandbox.clear();
    return_all.store(0);
  }

  void fit() {
    MainWindow w;
    WindowProbe p(&w);
    QList<int> shown;
    run_example(w, "cu_dimer_fit", shown);
    // A fit counts no progress: busy while it runs, full once finished.
    QCOMPARE(shown, QList<int>{100});
    const QString log = p.ui()->output_box->toPlainText();
    QVERIFY(log.contains("Iteration:           1"));
    QVERIFY(log.contains("Finished Simplex with"));
    QVERIFY(log.contains("Residual reduced by: "));
    QVERIFY(log.contains("ZAN exits normally"));
    const QByteArray best = read_file(tmp.path() + "/cu_dimer_fit.best");
    QVERIFY(best.contains("Finished Simplex with"));
    QVERIFY(best.contains("+/-"));
    QVERIFY(best.contains("Parameter Correlations"));
    // The measured points and the curve of the fitted point, 30 points each.
    QCustomPlot* sus = p.ui()->sus_plot;
    QVERIFY(sus->graphCount() >= 2);
    QCOMPARE(sus->graph(0)->data()->size(), 30);
    QCOMPARE(sus->graph(1)->data()->size(), 30);
  }

  // A fit stopped after an evaluation that did not improve: the χT curve on
  // screen is the one of the result table the fit wrote with its .best, not
  // the curve of its last evaluation, and the report shows that point.  So it
  // is when the opmode line carries a note naming other modes, or a comment
  // after it holds a line separator and another opmode line, which the editor
  // shows as a line of its own: the engine reads a fit in all of them.
  void stopped_fit_shows_the_best_point_data() {
    QTest::addColumn<QByteArray>("opmode");
    QTest::addColumn<QByteArray>("listed");
    QTest::newRow("as written") << QByteArray("opmode fit s\n") << QByteArray("opmode fit s");
    QTest::newRow("a note after a slash")
        << QByteArray("opmode fit s / fit to the measured table\n")
        << QByteArray("fit to the measured table");
    QTest::newRow("a line separator in a comment")
        << QByteArray("opmode fit s\n! first we only simulated:\xe2\x80\xa8opmode sim s\n")
        << QByteArray("first we only simulated:");
  }

  void stopped_fit_shows_the_best_point() {
    QFETCH(QByteArray, opmode);
    QFETCH(QByteArray, listed);
    const QString from = QStringLiteral(ZAN_SOURCE_DIR "/examples/cu_dimer_fit/");
    for (const QString& f : QDir(tmp.path()).entryList({"stopped*"}, QDir::Files))
      QVERIFY(QFile::remove(tmp.path() + "/" + f));
    QVERIFY(QFile::copy(from + "cu_dimer_fit_sus.exp", tmp.path() + "/stopped_sus.exp"));
    QByteArray input = read_file(from + "cu_dimer_fit.input");
    QVERIFY(input.contains("opmode fit s\n"));
    input.replace("opmode fit s\n", opmode);
    write_file(tmp.path() + "/stopped.input", input);
    MainWindow w;
    WindowProbe p(&w);
    ScriptedPrompts prompts;
    prompts.open_names = {tmp.path() + "/stopped.input"};
    p.open();
    QCOMPARE(jobname, QString("stopped"));
    // On the engine thread, at each residual line of the run log: the first
    // evaluation whose residual is no better than the best so far waits there,
    // its curves drawn, until the stop.
    std::atomic<int> waiting_at{0};
    int evaluation = 0;
    double best = 0;
    connect(
        &w, &MainWindow::show_text_signal, &w,
        [&](const QString& line, int) {
          if (!line.startsWith("Residual: ")) return;
          const double r = line.mid(10).trimmed().toDouble();
          if (++evaluation == 1 || r < best) {
            best = r;
            return;
          }
          waiting_at.store(evaluation);
          while (return_all.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        Qt::DirectConnection);
    p.start()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(waiting_at.load() > 0, 60000);
    QCOMPARE(read_file(tmp.path() + "/stopped.input"), input);
    QCOMPARE(p.ui()->sus_plot->graphCount(), 2);  // measured points, calculated curve
    const QVector<double> last = values_of(p.ui()->sus_plot->graph(1));
    prompts.abort_answers = {true};
    p.stop()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QString("Stopped"), 10000);

    const QByteArray best_file = read_file(tmp.path() + "/stopped.best");
    const QRegularExpressionMatch best_at = QRegularExpression("Iteration: +(\\d+)").match(best_file);
    QVERIFY(best_at.hasMatch());
    QVERIFY(best_at.captured(1).toInt() < waiting_at.load());
    QVector<double> t, chi_t;
    for (const QString& row :
         QString::fromUtf8(read_file(tmp.path() + "/stopped_sus.res")).split('\n', Qt::SkipEmptyParts)) {
      const QStringList f = row.simplified().split(' ');
      QCOMPARE(f.size(), 2);
      t << f[0].toDouble();
      chi_t << f[1].toDouble();
    }
    QCOMPARE(t.size(), 30);
    QVERIFY(last != chi_t);
    QCOMPARE(keys_of(p.ui()->sus_plot->graph(1)), t);
    QCOMPARE(values_of(p.ui()->sus_plot->graph(1)), chi_t);

    // The report: the input as written, the block of .best as its output, and
    // one susceptibility section.
    PlotProbe plots(&w);
    plots.report_start();
    plots.report_name_edit()->setText("stop");
    plots.report_save_button()->click();
    const QString text = poppler("pdftotext", {"-layout", tmp.path() + "/stopped_stop.pdf", "-"});
    QVERIFY2(text.contains(QString::fromUtf8(listed)), qPrintable(text));
    QVERIFY(text.contains("Output:"));
    QVERIFY(text.contains(QRegularExpression("Iteration: +" + best_at.captured(1) + "\\b")));
    QCOMPARE(text.count("Susceptibility:"), 1);
    QVERIFY(!text.contains("States:"));
  }

  // A line separator in a comment of a UTF-8 input, opened and run: the saved
  // input keeps it, and the engine reads the comment whole, not a field behind
  // it.  The susceptibility is that of the input without the comment; at 2 K
  // χT of S = 1/2, g = 2 in 0.1 T is the Curie value 0.37515 times tanh(x)/x
  // with x = gμB B / 2kT = 0.0336: 0.37501 (in the 5 T of the comment 0.208).
  void line_separator_stays_in_its_comment() {
    const QByteArray head = "****Spin\n1\n****GFactor\n1 2.0\n****Sus\nbsus 0.1\n";
    const QByteArray comment = "! earlier we used\xe2\x80\xa8" "bsus 5.0\n";
    const QByteArray tail = "sweep 2 300 50\n****Params\nopmode sim s\n****End\n";
    QVector<double> chi_t, without_comment;
    open_and_run("separator", head + comment + tail, chi_t);
    QCOMPARE(read_file(tmp.path() + "/separator.input"), head + comment + tail);
    open_and_run("plain", head + tail, without_comment);
    QCOMPARE(chi_t, without_comment);
    QCOMPARE(chi_t.size(), 50);
    QVERIFY2(std::abs(chi_t[0] - 0.37501) < 1e-5, qPrintable(QString::number(chi_t[0])));
  }

  void survey() {
    MainWindow w;
    WindowProbe p(&w);
    QList<int> shown;
    run_example(w, "cu_dimer_survey", shown);
    // A report after each of the 17 points, the last 100 %; the bar only rises
    // (no fall to 0 as the last report arrives after the engine's end).
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.back(), 100);
    QStringList values;
    for (int v : shown) values << QString::number(v);
    QVERIFY2(std::is_sorted(shown.begin(), shown.end()), qPrintable(values.join(' ')));
    const QString log = p.ui()->output_box->toPlainText();
    QVERIFY(log.contains("Survey of:"));
    QVERIFY(log.contains("ZAN exits normally"));
    QCOMPARE(p.ui()->sus_plot->graph(1)->data()->size(), 30);
    const QStringList table =
        QString::fromUtf8(read_file(tmp.path() + "/cu_dimer_survey_survey.res"))
            .split('\n', Qt::SkipEmptyParts);
    QCOMPARE(table.size(), 17);
  }

  // What a refused job and a job with a warning show, as the engine marks the
  // lines: the report of a refusal at the top of the output pane, and an outcome
  // that names the warnings and links to the first.
  void refusals_and_warnings_data() {
    QTest::addColumn<QString>("g_line");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("shown");  // the line at the top, or the link's line
    const QString failed = "Failed \u2014 see the output";
    QTest::newRow("decimal comma") << "1 2,0" << "" << failed << "G-factors incorrectly specified!";
    QTest::newRow("trailing comment")
        << "1 2.0 ! free electron" << "" << failed << "G-factors incorrectly specified!";
    QTest::newRow("unknown residual weighting")
        << "1 2.0" << "residual foo\n" << "Finished, 1 warning: see the output"
        << "Unknown residual weighting foo is ignored. Check: ****Params block";
  }

  void refusals_and_warnings() {
    QFETCH(QString, g_line);
    QFETCH(QString, params);
    QFETCH(QString, status);
    QFETCH(QString, shown);
    MainWindow w;
    WindowProbe p(&w);
    ScriptedPrompts prompts;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    p.ui()->classic_box->setPlainText("****Spin\n1\n****GFactor\n" + g_line +
                                      "\n****Sus\nbsus 0.1\nsweep 2 300 200\n****Params\n"
                                      "opmode sim s\n" + params + "****End\n");
    prompts.save_names = {tmp.path() + "/g.input"};
    QVERIFY(p.save());
    p.start()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), status, 60000);
    QTRY_VERIFY(!p.thread_unjoined());
    QPlainTextEdit* out = p.ui()->output_box;
    QScrollBar* bar = out->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    const auto top = [out] { return out->cursorForPosition(QPoint(2, 2)).block().text(); };
    if (status.startsWith("Failed"))
      QTRY_COMPARE(top(), shown);
    else
      QTRY_COMPARE(bar->value(), bar->maximum());
    bar->setValue(0);
    emit p.status_label()->linkActivated("#output");
    QTRY_COMPARE(top(), shown);
  }

  // The report of a refused input line, shown by the status link: the output
  // pane does not wrap, and at 1000 x 600 it cuts the line that ends with the
  // block to check; the box shows the report whole, from its first line to that
  // hint, and wraps its lines.
  void refusal_shown_whole_data() {
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("letter");
    QTest::newRow("decimal comma") << "Mag" << "tmag 2,5 10" << "m";
    QTest::newRow("empty value") << "HeatCapacity" << "bheat 0.1,,1.5" << "h";
  }

  void refusal_shown_whole() {
    QFETCH(QString, block);
    QFETCH(QString, line);
    QFETCH(QString, letter);
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.size(), QSize(1000, 600));
    {
      ScriptedPrompts prompts;
      p.ui()->classic_box->setPlainText("****Spin\n1\n****GFactor\n1 2.0\n****" + block + "\n" +
                                        line + "\n****Params\nopmode sim " + letter +
                                        "\n****End\n");
      prompts.save_names = {tmp.path() + "/refused.input"};
      QVERIFY(p.save());
    }
    p.start()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QString("Failed \u2014 see the output"), 60000);
    QTRY_VERIFY(!p.thread_unjoined());
    const QString hint = "Check: ****" + block + " block";
    QPlainTextEdit* out = p.ui()->output_box;
    const QStringList log = out->toPlainText().split('\n');
    const QStringList hint_lines = log.filter(hint);
    QCOMPARE(hint_lines.size(), 1);
    QVERIFY(out->fontMetrics().horizontalAdvance(hint_lines[0]) > out->viewport()->width());

    const ShownBox box = click_link(p.status_label());
    QCOMPARE(box.title, QString("The run failed"));
    const QStringList shown = box.text.split('\n');
    QVERIFY2(shown.contains(line) && shown.indexOf(hint_lines[0]) > shown.indexOf(line),
             qPrintable(box.text));
    QVERIFY2(log.indexOf(shown.first()) >= 0, qPrintable(box.text));
    QCOMPARE(log.mid(log.indexOf(shown.first()), shown.size()), shown);
    QVERIFY2(!box.text.contains("ZAN exits"), qPrintable(box.text));
    QVERIFY(box.whole);
  }

  // Stop during the engine's diagonalisation of 1296 states, then Exit: the
  // status bar names the diagonalisation, Exit ends at once and takes the job
  // lock with it, and the stopped run writes nothing.
  void exit_while_a_stop_waits_for_a_diagonalisation() {
    MainWindow w;
    WindowProbe p(&w);
    ScriptedPrompts prompts;
    int ends = 0;
    QStringList files_at_end;
    w.set_process_end([&] {
      ++ends;
      files_at_end = QDir(tmp.path()).entryList({"chain*"}, QDir::Files);
    });
    p.ui()->classic_box->setPlainText(
        "****Spin\n5\n5\n5\n5\n****CrystalField\n1 2 0 1.0\n2 2 0 1.0\n3 2 0 1.0\n"
        "4 2 0 1.0\n****Exchange\n1 2 -5.0\n2 3 -5.0\n3 4 -5.0\n****Params\n"
        "opmode sim l\nmaxcpu 1\n****End\n");
    prompts.save_names = {tmp.path() + "/chain.input"};
    QVERIFY(p.save());
    p.start()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(zan_diag_dimension.load(), 1296, 60000);
    QVERIFY(QFile::exists(tmp.path() + "/chain.lock"));
    p.stop()->trigger();
    QVERIFY(p.status().startsWith(
        "Stopping: waiting for the current diagonalisation of dimension 1296 ("));

    prompts.shown.clear();
    prompts.exit_answers = {true};
    p.exit()->trigger();
    QCOMPARE(prompts.shown, QStringList{"exit now?"});
    QCOMPARE(ends, 1);
    QCOMPARE(files_at_end, QStringList{"chain.input"});
    QCOMPARE(zan_diag_dimension.load(), 1296);  // the engine was still at it

    // The process would be gone; here the engine unwinds and writes nothing.
    QTRY_COMPARE_WITH_TIMEOUT(p.status(), QString("Stopped"), 60000);
    QCOMPARE(QDir(tmp.path()).entryList({"chain*"}, QDir::Files), QStringList{"chain.input"});
  }
};

QTEST_MAIN(RealEngineTest)
#include "real_engine_test.moc"
