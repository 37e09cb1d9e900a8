// The window running the real engine: a fit and a survey of the shipped examples,
// from Start to "Finished", with their live curves, the run log and the files they
// leave in the job folder.
#include <QtTest>

#include <qcustomplot.h>

#include "bridge.h"
#include "gui_support.h"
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
    // The measured points and the curve of the last evaluation, 30 points each.
    QCustomPlot* sus = p.ui()->sus_plot;
    QVERIFY(sus->graphCount() >= 2);
    QCOMPARE(sus->graph(0)->data()->size(), 30);
    QCOMPARE(sus->graph(1)->data()->size(), 30);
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
};

QTEST_MAIN(RealEngineTest)
#include "real_engine_test.moc"
