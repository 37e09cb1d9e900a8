// The PDF report and the export of the plots, read back with poppler's tools.
#include "report.h"

#include <QDir>
#include <QTextDocument>
#include <QtTest>

#include "fake_engine.h"
#include "plot_support.h"
#include "poppler.h"
#include "zan_version.h"

namespace {

QString pdf_text(const QString& file) { return poppler("pdftotext", {"-layout", file, "-"}); }
QString pdf_info(const QString& file) { return poppler("pdfinfo", {file}); }

// The images of a PDF ("width x height" of each image object, in order), from
// `pdfimages -list`; an image drawn on two pages counts once.
QStringList pdf_images(const QString& file) {
  QStringList sizes;
  QSet<QString> objects;
  for (const QString& line : poppler("pdfimages", {"-list", file}).split('\n')) {
    const QStringList f = line.simplified().split(' ');
    if (f.size() < 11 || f[2] != "image" || objects.contains(f[10])) continue;
    objects.insert(f[10]);
    sizes << f[3] + "x" + f[4];
  }
  return sizes;
}

QStringList files_in(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

const char* sim_input =
    "****Spin\n"
    "  1   0.5\n"
    "****Params\n"
    "opmode sim msl\n"
    "****End\n"
    "notes after the end tag\n";

}  // namespace

class ReportTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;
  QTemporaryDir tmp;

  // A finished simulation on screen: susceptibility and magnetisation plots and
  // the states listing, for the job `job` in the temporary folder.
  void finished_run(MainWindow& w, PlotProbe& p, const QString& job, const QString& input,
                    const QString& mode) {
    cwd = tmp.path();
    jobname = job;
    w.wd_selected = true;
    p.ui()->classic_box->setPlainText(input);
    show_results(w, p, mode);
  }

  // The same for a job opened from its input file (its line and paragraph
  // separators kept as the file's own characters).
  void finished_run_of_file(MainWindow& w, PlotProbe& p, const QString& job,
                            const QString& input, const QString& mode) {
    ScriptedPrompts prompts;
    WindowProbe wp(&w);
    write_file(tmp.path() + "/" + job + ".input", input.toUtf8());
    prompts.open_names = {tmp.path() + "/" + job + ".input"};
    wp.open();
    QCOMPARE(jobname, job);
    show_results(w, p, mode);
  }

  static void show_results(MainWindow& w, PlotProbe& p, const QString& mode) {
    p.fresh_run(mode);
    send_grid("susCalB", {0.1});
    send_value("susExpB", 0, 0);
    run_slot(w, &MainWindow::plot_sus_exp);
    send_table("sus_cal", 3, table({2, 100, 300}, {{0.375, 0.375, 0.375}}));
    run_slot(w, &MainWindow::plot_sus);
    send_grid("magCalT", {2, 4});
    send_value("magExpT", 0, 0);
    run_slot(w, &MainWindow::plot_mag_exp);
    send_table("mag_cal", 3, table({0, 1, 5}, {{0, 0.32, 0.98}, {0, 0.17, 0.8}}));
    run_slot(w, &MainWindow::plot_mag);
    p.ui()->states_box->setPlainText("Level 1     0.000000 cm-1\nLevel 2     0.000000 cm-1");
  }

  // Names the report in the dialog and presses its Save button.
  static void save_report(PlotProbe& p, const QString& name) {
    p.report_start();
    QVERIFY(p.report_dialog() && p.report_dialog()->isVisible());
    p.report_name_edit()->setText(name);
    p.report_save_button()->click();
    QVERIFY(!p.report_dialog()->isVisible());
  }

 private slots:
  void init() {
    sandbox.clear();
    fake_engine::reset();
    QDir(tmp.path()).removeRecursively();
    QDir().mkpath(tmp.path());
  }

  void simulation_report() {
    ScriptedPrompts prompts;
    MainWindow w;
    PlotProbe p(&w);
    finished_run(w, p, "job", sim_input, "sim");
    // A picture of the user's own with the name the report images once had.
    write_file(tmp.path() + "/job_sus.png", "user's picture");
    const QStringList before = files_in(tmp.path());

    save_report(p, "run1");
    QCOMPARE(p.report_dialog()->windowTitle(), QString("Save report"));
    QVERIFY(p.report_dialog()->windowFlags() & Qt::WindowStaysOnTopHint);
    const QString pdf = tmp.path() + "/job_run1.pdf";
    QStringList after = QStringList(before) << "job_run1.pdf";
    after.sort();
    QCOMPARE(files_in(tmp.path()), after);
    QCOMPARE(read_file(tmp.path() + "/job_sus.png"), QByteArray("user's picture"));

    const QString info = pdf_info(pdf);
    QVERIFY2(
        info.contains(QRegularExpression("Page size: +595(\\.276)? x 84(2|1\\.89) pts \\(A4\\)")),
        qPrintable(info));
    const QString text = pdf_text(pdf);
    for (const char* part : {"ZAN report - job_run1", "Input:", "****Spin", "opmode sim msl",
                             "****End", "States:", "Level 2", "Susceptibility:", "Magnetization:"})
      QVERIFY2(text.contains(part), part);
    for (const char* part : {"notes after the end tag", "Output:", "EPR:", "Heat Capacity:"})
      QVERIFY2(!text.contains(part), part);
    QVERIFY(text.indexOf("Input:") < text.indexOf("States:"));
    QVERIFY(text.indexOf("States:") < text.indexOf("Susceptibility:"));
    QVERIFY(text.indexOf("Susceptibility:") < text.indexOf("Magnetization:"));
    // χT, χ, 1/χ, M and M against B/T, each rendered at three times 460 × 345.
    QCOMPARE(pdf_images(pdf),
             QStringList({"1380x1035", "1380x1035", "1380x1035", "1380x1035", "1380x1035"}));
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(WindowProbe(&w).message(), QString("Report saved: job_run1.pdf"));

    // The same name again: asked first; No keeps the older report.
    const QByteArray first = read_file(pdf);
    write_file(pdf, "older report");
    prompts.replace_answers = {false};
    save_report(p, "run1");
    QCOMPARE(prompts.shown, QStringList({"replace?"}));
    QCOMPARE(prompts.last_replace, QStringList({"job_run1.pdf"}));
    QCOMPARE(read_file(pdf), QByteArray("older report"));
    QCOMPARE(WindowProbe(&w).message(), QString("Report not saved."));
    prompts.replace_answers = {true};
    save_report(p, "run1");
    QVERIFY(read_file(pdf).startsWith("%PDF"));
    QCOMPARE(files_in(tmp.path()), after);
  }

  void states_numbers_are_never_split() {
    // A real states report of a 14-state ion: its wavefunction table is 180
    // characters wide, its g-tensor blocks hold "G-tensor" and "0.3636E-11 cm-1".
    MainWindow w;
    PlotProbe p(&w);
    finished_run(w, p, "job", sim_input, "sim");
    const QString states = QString::fromUtf8(read_file(ZAN_GUI_TEST_DATA "/states_report.res"));
    QVERIFY(states.contains("0.3636E-11 cm-1"));
    p.ui()->states_box->setPlainText(states);
    save_report(p, "states");
    const QString text = pdf_text(tmp.path() + "/job_states.pdf");
    // Every number and word of the report is found whole, in order.
    const QStringList found = text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    int at = 0;
    for (const QString& token : states.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
      const int next = found.indexOf(token, at);
      QVERIFY2(next >= 0, qPrintable("not found whole: " + token));
      at = next + 1;
    }
    // The first page names the version, the date and how the run ended.
    const QString first_page = text.section('\f', 0, 0);
    QVERIFY(first_page.contains(QRegularExpression(
        "ZAN " + QRegularExpression::escape(ZAN_VERSION) +
        " \u00b7 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d \u00b7 no run in this session")));
  }

  void states_section_data() {
    QTest::addColumn<QString>("letters");
    QTest::addColumn<bool>("states");
    // The engine writes its states report for levels and for g-tensors.
    QTest::newRow("levels") << "ml" << true;
    QTest::newRow("g-tensors") << "g" << true;
    QTest::newRow("g-tensors with their directions") << "sd" << true;
    QTest::newRow("no states report") << "ms" << false;
  }

  void states_section() {
    QFETCH(QString, letters);
    QFETCH(bool, states);
    MainWindow w;
    PlotProbe p(&w);
    finished_run(w, p, "job", "****Spin\n3\n****Params\nopmode sim " + letters + "\n****End\n",
                 "sim");
    p.ui()->states_box->setPlainText("Gx =   2.1354      0.00000000  0.00000000  1.00000000");
    save_report(p, "r");
    const QString text = pdf_text(tmp.path() + "/job_r.pdf");
    QCOMPARE(text.contains("States:"), states);
    QCOMPARE(text.contains("2.1354"), states);
  }

  void report_of_a_run_shows_its_own_input() {
    ScriptedPrompts prompts;
    fake_engine::reset([](void* gui) { fake_engine::normal_exit(gui); });
    MainWindow w;
    PlotProbe p(&w);
    WindowProbe wp(&w);
    p.ui()->classic_box->setPlainText("****Spin\n1\n****Params\nopmode sim s\n****End\n");
    prompts.save_names = {tmp.path() + "/job.input"};
    QVERIFY(wp.save());
    wp.start()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(wp.start()->isEnabled() && !wp.thread_unjoined(), 10000);
    QCOMPARE(wp.status(), QString("Finished"));
    // Edited after the run: the results on screen still belong to the input
    // that ran.
    p.ui()->classic_box->setPlainText("****Spin\n2\n! edited later\n****Params\nopmode fit s\n****End\n");
    save_report(p, "run");
    QString text = pdf_text(tmp.path() + "/job_run.pdf");
    QVERIFY(text.contains("opmode sim s"));
    QVERIFY(!text.contains("edited later") && !text.contains("Output:"));
    QVERIFY(text.section('\f', 0, 0).contains("\u00b7 run finished"));

    // Another job has not run in this session, whatever the one before did.
    write_file(tmp.path() + "/other.input", "****Spin\n1\n****Params\nopmode fit s\n****End\n");
    prompts.open_names = {tmp.path() + "/other.input"};
    prompts.save_answers = {QMessageBox::Discard};
    wp.open();
    QCOMPARE(wp.status(), QString("Idle"));
    QVERIFY(wp.elapsed().isEmpty());
    save_report(p, "new");
    text = pdf_text(tmp.path() + "/other_new.pdf");
    QVERIFY(text.section('\f', 0, 0).contains("\u00b7 no run in this session"));
    QVERIFY(text.contains("opmode fit s"));
    QVERIFY(text.contains("Output:"));  // the mode of its own input
  }

  void long_input_lines_keep_the_input_readable() {
    // One comment line far wider than the page: it wraps at its blanks, and the
    // rest of the input keeps a readable size (at least 7 pt, boxes of words at
    // least 6 pt high).
    MainWindow w;
    PlotProbe p(&w);
    const QString comment = "! " + QString("sample grown from acetonitrile at 4 K ").repeated(8);
    finished_run(w, p, "job", comment + "\n****Spin\n1\n****Params\nopmode sim s\n****End\n", "sim");
    save_report(p, "long");
    const QString pdf = tmp.path() + "/job_long.pdf";
    const QStringList words = pdf_text(pdf).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    QCOMPARE(words.count("acetonitrile"), 8);
    const QString boxes = poppler("pdftotext", {"-bbox", pdf, "-"});
    const QRegularExpression spin(
        "yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">\\*\\*\\*\\*Spin<");
    const QRegularExpressionMatch m = spin.match(boxes);
    QVERIFY2(m.hasMatch(), qPrintable(boxes.left(2000)));
    QVERIFY(m.captured(2).toDouble() - m.captured(1).toDouble() > 6.0);
  }

  void headings_stay_with_their_text() {
    // Inputs of growing length move the "States:" heading down the first page;
    // for some of them it would be its last line.  A heading never ends a page.
    MainWindow w;
    PlotProbe p(&w);
    int pushed = 0;
    for (int lines = 40; lines <= 70; lines += 2) {
      QString input = QString("! a comment line\n").repeated(lines) + "opmode sim l\n****End\n";
      finished_run(w, p, "job", input, "sim");
      p.ui()->states_box->setPlainText(QString("Level   0.000000 cm-1\n").repeated(20));
      save_report(p, QString::number(lines));
      const QStringList pages =
          pdf_text(tmp.path() + "/job_" + QString::number(lines) + ".pdf").split('\f');
      for (int i = 0; i < pages.size(); ++i) {
        const QStringList rows = pages[i].split('\n', Qt::SkipEmptyParts);
        if (rows.isEmpty()) continue;
        QVERIFY2(!rows.last().trimmed().endsWith(':'), qPrintable(rows.last()));
        if (i > 0 && rows.first().trimmed() == "States:") ++pushed;
      }
    }
    QVERIFY(pushed > 0);
  }

  void keep_headings_with_next() {
    // A paginated document of small pages: whatever the filler before it, the
    // heading and the first line after it share a page.
    for (int filler = 0; filler < 40; ++filler) {
      QTextDocument document;
      document.setPageSize(QSizeF(400, 300));
      document.setHtml("<h3>Input:</h3><p>" + QString("line<br>").repeated(filler) +
                       "</p><h3>States:</h3><p>" + QString("level<br>").repeated(30) + "</p>");
      report::keep_headings_with_next(document);
      for (const auto& pair : report::heading_pages(document))
        QCOMPARE(pair.first, pair.second);
    }
  }

  void fit_and_survey_reports() {
    MainWindow w;
    PlotProbe p(&w);
    // A fit log whose final report is cut out by its distance from the end.
    finished_run(w, p, "fitjob", "****Params\nopmode fit s\n****end\n", "fit");
    const QString log = QString("early iteration line\n").repeated(30) +
                        "========= final report ========= Residual reduced by 42 %\n" +
                        QString("Parameter J: -10.5 cm-1\n").repeated(12) +
                        QString("x").repeated(216) + "\n";
    p.ui()->output_box->setPlainText(log);
    save_report(p, "fit");
    QString text = pdf_text(tmp.path() + "/fitjob_fit.pdf");
    QVERIFY(text.contains("Output:"));
    QVERIFY(text.contains("final report"));
    QVERIFY(text.contains("Parameter J: -10.5 cm-1"));
    QVERIFY(!text.contains("early iteration line"));
    QVERIFY(!text.contains("xxxxxxxx"));
    QVERIFY(!text.contains("States:"));
    QVERIFY(text.contains("Susceptibility:"));
    QCOMPARE(pdf_images(tmp.path() + "/fitjob_fit.pdf"),
             QStringList({"1380x1035", "1380x1035", "1380x1035"}));

    // A survey: only the input and the plots.
    finished_run(w, p, "surjob", "****Params\nopmode sur sl\n****end\n", "sur");
    save_report(p, "grid");
    text = pdf_text(tmp.path() + "/surjob_grid.pdf");
    QVERIFY(!text.contains("Output:") && !text.contains("States:"));
    QVERIFY(text.contains("Susceptibility:"));
  }

  // The report lays out a job by the mode and the letters the engine reads,
  // and lists its input up to the end the engine reads: a note after a slash
  // and a line or paragraph separator in a comment (which the editor shows as
  // a line break) change neither.
  void sections_follow_the_engines_reading_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QString>("listed");
    const QString spin = "****Spin\n1\n****Params\n";
    const QString ls = QString(QChar(0x2028));
    const QString ps = QString(QChar(0x2029));
    QTest::newRow("a note after a slash")
        << spin + "opmode fit s / fit to the measured table\n****End\n" << "fit"
        << QStringList({"Output:", "Susceptibility:"}) << "fit to the measured table";
    QTest::newRow("a note on a simulation")
        << spin + "opmode sim sl / fitted to the measured pressure\n****End\n" << "sim"
        << QStringList({"States:", "Susceptibility:"}) << "measured pressure";
    QTest::newRow("a line separator in a comment")
        << spin + "opmode fit s\n! first we only simulated:" + ls + "opmode sim s\n****End\n"
        << "fit" << QStringList({"Output:", "Susceptibility:"}) << "first we only simulated:";
    QTest::newRow("letters after a paragraph separator")
        << spin + "opmode sim smg\n! next time:" + ps + "opmode sim e\n****End\n" << "sim"
        << QStringList({"States:", "Susceptibility:", "Magnetization:"}) << "next time:";
    QTest::newRow("****End after a line separator")
        << "! see the end of the old file:" + ls + "****End\n" + spin + "opmode sim sl\n****End\n"
        << "sim" << QStringList({"States:", "Susceptibility:"}) << "opmode sim sl";
  }

  void sections_follow_the_engines_reading() {
    QFETCH(QString, input);
    QFETCH(QString, mode);
    QFETCH(QStringList, headings);
    QFETCH(QString, listed);
    MainWindow w;
    PlotProbe p(&w);
    finished_run_of_file(w, p, "job", input + "notes after the end tag\n", mode);
    save_report(p, "read");
    const QString text = pdf_text(tmp.path() + "/job_read.pdf");
    QVERIFY2(text.contains(listed), qPrintable(text));
    QVERIFY(!text.contains("notes after the end tag"));
    // Each section once, in the report's order, and no other.
    QStringList found;
    for (const QString& line : text.split('\n')) {
      const QString t = line.trimmed();
      for (const char* heading : {"Output:", "States:", "Susceptibility:", "Magnetization:",
                                  "Magnetocaloric Effect:", "Heat Capacity:", "EPR:",
                                  "Zeeman Effect:"})
        if (t == QLatin1String(heading)) found << t;
    }
    QCOMPARE(found, headings);
  }

  void names_are_escaped_and_checked() {
    ScriptedPrompts prompts;
    MainWindow w;
    PlotProbe p(&w);
    finished_run(w, p, "x<i>&amp;", "****Params\nopmode sim s\n! <b>bold</b> & <img src=x>\n****end\n", "sim");
    save_report(p, "<b>n \u00e9");
    const QString pdf = tmp.path() + "/x<i>&amp;_<b>n \u00e9.pdf";
    QVERIFY(QFile::exists(pdf));
    const QString text = pdf_text(pdf);
    QVERIFY(text.contains("ZAN report - x<i>&amp;_<b>n \u00e9"));
    QVERIFY(text.contains("! <b>bold</b> & <img src=x>"));
    QCOMPARE(pdf_images(pdf).size(), 3);
    QVERIFY(prompts.shown.isEmpty());

    // Names that would leave the folder or hold control characters are refused.
    const QStringList before = files_in(tmp.path());
    for (const QString& name : {QString("../escape"), QString("a/b"), QString("tab\there"),
                                QString("line\nbreak"), QString("nul") + QChar(0)}) {
      prompts.shown.clear();
      save_report(p, name);
      QCOMPARE(prompts.shown, QStringList({"warning: Report not saved"}));
      QCOMPARE(files_in(tmp.path()), before);
    }
    QVERIFY(QDir(tmp.path() + "/..").entryList({"escape.pdf", "x<i>&amp;_..*"}).isEmpty());
  }

  void no_report_data() {
    QTest::addColumn<QString>("case_name");
    QTest::newRow("during a run") << "running";
    QTest::newRow("after a stop") << "abort";
    QTest::newRow("no job chosen") << "no job";
    QTest::newRow("empty input") << "empty";
  }

  void no_report() {
    QFETCH(QString, case_name);
    ScriptedPrompts prompts;
    MainWindow w;
    PlotProbe p(&w);
    finished_run(w, p, "job", sim_input, "sim");
    p.report_start();
    p.report_name_edit()->setText("r");
    if (case_name == "running") zan_running.store(true);
    if (case_name == "abort") return_all.store(1);
    if (case_name == "no job") w.wd_selected = false;
    if (case_name == "empty") p.ui()->classic_box->clear();
    p.gen_report();
    zan_running.store(false);
    return_all.store(0);
    QVERIFY(files_in(tmp.path()).isEmpty());
    QVERIFY(prompts.shown.isEmpty());
  }

  void fit_excerpt_data() {
    QTest::addColumn<QString>("log");
    QTest::addColumn<QString>("excerpt");
    // With the final report: from 43 before the last "=" at or before n − 280, to
    // 217 before the end.
    QString with = QString(1000, 'a');
    with.replace(19, 19, "Residual reduced by");
    with[700] = '=';
    with[900] = '=';  // too near the end to count
    QTest::newRow("final report") << with << with.mid(657, 783 - 657);
    // Without it: from 43 before the last "=" at or before n − 50, to the end.
    QString without = QString(300, 'b');
    without[200] = '=';
    without[280] = '=';
    QTest::newRow("no final report") << without << without.mid(157);
    QTest::newRow("no equals sign") << QString(100, 'c') << QString(100, 'c');
    QString near_start = QString(60, 'd');
    near_start[5] = '=';
    QTest::newRow("equals sign near the start") << near_start << near_start;
    QString short_final = QString(250, 'e');
    short_final.replace(0, 19, "Residual reduced by");
    QTest::newRow("final report shorter than its cut") << short_final << short_final.left(33);
    QTest::newRow("tiny final report") << QString("Residual reduced by") << QString();
  }

  void fit_excerpt() {
    QFETCH(QString, log);
    QFETCH(QString, excerpt);
    QCOMPARE(report::fit_excerpt(log), excerpt);
  }

  // The end of the run logs of real fits (simplex with uncertainties and
  // correlations, Powell with one parameter), with the closing banner as written
  // and with the shortest date and time it can have: the excerpt holds the whole
  // final report, from the "Finished" banner to the percentage, and no iteration.
  void fit_excerpt_of_real_runs() {
    for (const char* file : {"fit_simplex_run.log", "fit_powell_run.log"}) {
      QFile f(QStringLiteral(ZAN_GUI_TEST_DATA "/") + file);
      QVERIFY(f.open(QIODevice::ReadOnly));
      const QString recorded = QString::fromUtf8(f.readAll()).chopped(1);  // the pane has no final line end
      QStringList shortest = recorded.split('\n');
      shortest[shortest.size() - 3] = "ZAN exits normally on 1/1/2026 at 1:1:1";
      shortest[shortest.size() - 2] = "Execution time: 0 days 0 hrs 0 min 0 s 5 ms";
      for (const QString& log : {recorded, shortest.join('\n')}) {
        const QString excerpt = report::fit_excerpt(log);
        const int from = log.indexOf(QLatin1String("Finished "));
        const int to = log.indexOf('%', log.indexOf(QLatin1String("Residual reduced by")));
        QVERIFY2(from > 0 && to > from, file);
        QVERIFY2(excerpt.contains(log.mid(from, to + 1 - from)), qPrintable(excerpt));
        QVERIFY2(!excerpt.contains(QLatin1String("Iteration:")), qPrintable(excerpt));
      }
    }
  }

  void plot_export() {
    ScriptedPrompts prompts;
    MainWindow w;
    PlotProbe p(&w);
    WindowProbe wp(&w);
    finished_run(w, p, "job", sim_input, "sim");
    write_file(tmp.path() + "/job.input", sim_input);
    // An empty graph (no data of this job) is not exported.
    p.ui()->zeeman_plot->addGraph();
    p.save_pdfs();
    // Only the plots that show data: χT, χ, 1/χ, M and reduced M.
    const QStringList written = {"job.input",   "job_chi.pdf",    "job_invchi.pdf",
                                 "job_mag.pdf", "job_redmag.pdf", "job_sus.pdf"};
    QCOMPARE(files_in(tmp.path()), written);
    QCOMPARE(wp.message(),
             QString("Plots saved as job_<plot>.pdf: sus, mag, redmag, chi, invchi"));
    QVERIFY(prompts.shown.isEmpty());
    for (const QString& f : written.mid(1)) {
      const QString info = pdf_info(tmp.path() + "/" + f);
      QVERIFY2(info.contains(QRegularExpression("Page size: +640 x 480 pts\n")), qPrintable(info));
    }
    QVERIFY(pdf_text(tmp.path() + "/job_sus.pdf").contains("Temperature (K)"));
    // The magnetisation at two temperatures carries its legend into the file.
    const QString mag = pdf_text(tmp.path() + "/job_mag.pdf");
    QVERIFY2(mag.contains(QRegularExpression("\\b2 ?K\\b")) &&
                 mag.contains(QRegularExpression("\\b4 ?K\\b")),
             qPrintable(mag));

    // Saving again asks before the files are replaced; No keeps them.
    write_file(tmp.path() + "/job_sus.pdf", "older plot");
    prompts.replace_answers = {false};
    p.save_pdfs();
    QCOMPARE(prompts.shown, QStringList({"replace?"}));
    QCOMPARE(prompts.last_replace, QStringList({"job_sus.pdf", "job_mag.pdf", "job_redmag.pdf",
                                                "job_chi.pdf", "job_invchi.pdf"}));
    QCOMPARE(read_file(tmp.path() + "/job_sus.pdf"), QByteArray("older plot"));
    QCOMPARE(wp.message(), QString("Plots not saved."));
    prompts.replace_answers = {true};
    p.save_pdfs();
    QVERIFY(read_file(tmp.path() + "/job_sus.pdf").startsWith("%PDF"));
    QCOMPARE(files_in(tmp.path()), written);

    // Not during a run.
    QDir(tmp.path()).removeRecursively();
    QDir().mkpath(tmp.path());
    zan_running.store(true);
    p.save_pdfs();
    zan_running.store(false);
    QVERIFY(files_in(tmp.path()).isEmpty());
    QCOMPARE(wp.message(), QString("The plots can be saved once the run has ended."));

    // Without a chosen job there is no file name: nothing is written.
    w.wd_selected = false;
    p.save_pdfs();
    QVERIFY(files_in(tmp.path()).isEmpty());
    QVERIFY(wp.message().startsWith("No plots saved: open or save the input first"));
  }

  void another_job_starts_on_empty_default_axes() {
    ScriptedPrompts prompts;
    MainWindow fresh;
    PlotProbe f(&fresh);
    MainWindow w;
    PlotProbe p(&w);
    WindowProbe wp(&w);
    finished_run(w, p, "job", sim_input, "sim");
    p.show_epr_inset();
    new QCPItemLine(p.ui()->epr_plot);
    p.ui()->sus_plot->xAxis->setRange(40, 50);  // zoomed by the user
    QVERIFY(p.ui()->epr_plot->plotLayout()->rowCount() == 2);

    write_file(tmp.path() + "/other.input", "opmode sim s\n****End\n");
    prompts.open_names = {tmp.path() + "/other.input"};
    prompts.save_answers = {QMessageBox::Discard};
    wp.open();
    QCOMPARE(jobname, QString("other"));
    for (int i = 0; i < 9; ++i) {
      QCustomPlot* plot = p.plots()[i];
      QCustomPlot* new_plot = f.plots()[i];
      QCOMPARE(plot->graphCount(), 0);
      QCOMPARE(plot->itemCount(), 0);
      QVERIFY(!plot->legend->visible());
      QCOMPARE(plot->xAxis->range(), new_plot->xAxis->range());
      QCOMPARE(plot->yAxis->range(), new_plot->yAxis->range());
      QCOMPARE(plot->xAxis->scaleType(), new_plot->xAxis->scaleType());
      QCOMPARE(plot->plotLayout()->rowCount(), 1);
    }
    QVERIFY(p.ui()->epr_slider->isHidden());
    QVERIFY(p.dir_label()->text().isEmpty());
    // Nothing of the other job is exported under this job's name.
    p.save_pdfs();
    QCOMPARE(files_in(tmp.path()), QStringList({"other.input"}));
    QCOMPARE(wp.message(), QString("No plots saved: no plot shows data yet."));
  }
};

QTEST_MAIN(ReportTest)
#include "report_test.moc"
