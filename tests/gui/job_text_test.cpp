// The window's reading of a job's input text: the engine's reading of the
// bytes a save writes, with the end of the input given in the text's own
// characters, whatever the encoding and however many bytes a character takes.
#include "job_text.h"

#include <QtTest>

class JobTextTest : public QObject {
  Q_OBJECT

 private slots:
  void end_and_words_in_characters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("latin1");
    const QString job = "****Spin\n1\n****Params\nopmode fit s / fit at 20 \u00b0C\n"
                        "****End of the job\nnotes after the end\n";
    QTest::newRow("UTF-8, plain") << job << false;
    // U+2028 (three bytes, one character), U+1D712 (four bytes, two UTF-16
    // units) and a no-break space (two bytes) before the end.
    QTest::newRow("UTF-8, separators and astral characters")
        << QString("! \u03c7T in 0.1\u00a0T, ") + QString::fromUcs4(U"\U0001D712") +
               QChar(0x2028) + "opmode sim e\n" + job
        << false;
    QTest::newRow("Latin-1") << "! 20 \u00b0C, \u00b5B\n" + job << true;
  }

  void end_and_words_in_characters() {
    QFETCH(QString, text);
    QFETCH(bool, latin1);
    const job_text::Reading job = job_text::read(text, latin1);
    QCOMPARE(job.mode, QString("fit"));
    QCOMPARE(job.letters, QString("s"));
    QVERIFY(job.computes_observables());
    const QString end_line = "****End of the job";
    QCOMPARE(job.end, text.indexOf(end_line) + end_line.size());
  }

  void a_text_without_opmode_or_end() {
    const QString text = "****Spin\n1\n! opmode fit s\n";
    const job_text::Reading job = job_text::read(text, false);
    QCOMPARE(job.mode, QString("sim"));
    QCOMPARE(job.letters, QString("l"));
    QCOMPARE(job.end, text.size());
    // A mode that computes no observable.
    const job_text::Reading report =
        job_text::read("****Spin\n1\n1\n****Params\nopmode cou l\n****End\n", false);
    QCOMPARE(report.mode, QString("cou"));
    QVERIFY(!report.computes_observables());
  }
};

QTEST_MAIN(JobTextTest)
#include "job_text_test.moc"
