// Input-file handling: job names, saving, opening, the recent files, New, and
// the copy of result tables to experimental tables.
#include <QFileInfo>
#include <QtTest>

#include "bridge.h"
#include "fake_engine.h"
#include "gui_support.h"
#include "unwritable.h"
#include "zan.h"

class FilesTest : public QObject {
  Q_OBJECT
  SettingsSandbox sandbox;
  QTemporaryDir tmp;

  QString path(const QString& name) const { return tmp.path() + "/" + name; }

 private slots:
  void init() {
    sandbox.clear();
    fake_engine::reset();
    cwd.clear();
    jobname.clear();
  }

  void job_names_from_the_save_dialog_data() {
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("job");
    QTest::newRow("plain") << "abc.input"
                           << "abc.input"
                           << "abc";
    QTest::newRow("doubled suffix") << "job.input.input"
                                    << "job.input"
                                    << "job";
    QTest::newRow("doubled suffix in a folder only") << "x.input.input/a.input"
                                                     << "x.input.input/a.input"
                                                     << "a";
    QTest::newRow("no suffix") << "run"
                               << "run.input"
                               << "run";
    QTest::newRow("other suffix") << "run.txt"
                                  << "run.txt.input"
                                  << "run.txt";
  }

  void job_names_from_the_save_dialog() {
    QFETCH(QString, returned);
    QFETCH(QString, written);
    QFETCH(QString, job);
    QDir(tmp.path()).mkpath("x.input.input");
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    p.ui()->classic_box->setPlainText("****Spin\n1\n****End\n");
    prompts.save_names = {path(returned)};
    QVERIFY(p.save());
    QCOMPARE(prompts.shown, QStringList({"Save Input File"}));
    QVERIFY(prompts.last_dialog_dir.isEmpty());  // the dialog's own default
    QVERIFY(QFile::exists(path(written)));
    QCOMPARE(jobname, job);
    QCOMPARE(cwd, QFileInfo(path(written)).absolutePath());
    QCOMPARE(w.windowTitle(), "ZAN - " + job);
    QVERIFY(w.wd_selected);
    QVERIFY(!w.input_modified);
    QCOMPARE(QSettings().value("recentFileList").toStringList(), QStringList({path(written)}));
    QFile::remove(path(written));
  }

  void save_writes_the_editor_text_byte_for_byte() {
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    const QString text = QString::fromUtf8("! \u03c7T of a Cu(II) ion\n****Spin\n1\n****End");
    p.ui()->classic_box->setPlainText(text);
    prompts.save_names = {path("bytes.input")};
    QVERIFY(p.save());
    QCOMPARE(read_file(path("bytes.input")), text.toUtf8());

    // With a job chosen, Save writes silently to <cwd>/<job>.input.
    p.ui()->classic_box->appendPlainText("more");
    QVERIFY(w.input_modified);
    QVERIFY(p.save());
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(read_file(path("bytes.input")), (text + "\nmore").toUtf8());
    QVERIFY(!w.input_modified);
  }

  void failed_save_keeps_the_old_file() {
    // A name so long that the temporary file beside it cannot be made: the
    // write fails as it would on a full or read-only disk, even for root.
    const QString long_job = QString(245, QChar('j'));
    const QString target = path(long_job + ".input");
    write_file(target, "old content\n");
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    p.ui()->classic_box->setPlainText("new content\n");
    prompts.save_names = {target};
    QVERIFY(!p.save());
    QCOMPARE(read_file(target), QByteArray("old content\n"));
    QVERIFY(w.input_modified);
    QVERIFY(prompts.shown.contains("warning: Input not saved"));
    QVERIFY2(prompts.last_warning.startsWith("The input file could not be written (File name "
                                             "too long):\n" + target + "\n"),
             qPrintable(prompts.last_warning));

    // Start saves first, so it starts nothing either, and says so.
    prompts.save_names = {target};
    w.start_task();
    QCOMPARE(prompts.shown, QStringList({"Save Input File", "warning: Input not saved",
                                         "Save Input File", "warning: Input not saved"}));
    QVERIFY(fake_engine::calls().empty());
    QVERIFY(!zan_running.load());
    QCOMPARE(WindowProbe(&w).status(), QString("Not started: the input file could not be written"));
    QCOMPARE(read_file(target), QByteArray("old content\n"));
  }

  // A save that fails records nothing: the title, the job folder and its label,
  // the job name and the recent files stay as they were, so a new job asks for
  // a name again at the next Save or F5, and File lists no file that was never
  // written.  The warning says that no file was written.
  void failed_save_records_nothing_data() {
    QTest::addColumn<QString>("how");  // "save", "f5" or "save as"
    QTest::addColumn<bool>("chosen");  // a job was chosen before, else a new job
    QTest::newRow("new job, Save") << "save" << false;
    QTest::newRow("new job, F5") << "f5" << false;
    QTest::newRow("new job, Save As") << "save as" << false;
    QTest::newRow("chosen job, Save As") << "save as" << true;
  }

  void failed_save_records_nothing() {
    QFETCH(QString, how);
    QFETCH(bool, chosen);
    const QString locked = path("locked_save");
    QVERIFY(QDir().mkpath(locked));
    const QString target = locked + "/job.input";
    write_file(path("mine.input"), "! my job\n");
    QSettings().setValue("wd_path", tmp.path());
    QSettings().setValue("recentFileList", QStringList({path("earlier.input")}));
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    if (chosen) {
      prompts.open_names = {path("mine.input")};
      p.open();
      QCOMPARE(jobname, QString("mine"));
    }
    p.ui()->classic_box->setPlainText("****Spin\n1\n****Params\nopmode sim s\n****End\n");
    const QString title = w.windowTitle();
    const QString label = p.ui()->cwd_label->text();
    const QString job = jobname;
    const QStringList recent = QSettings().value("recentFileList").toStringList();
    prompts.shown.clear();

    {
      Unwritable guard({locked});
      QVERIFY(guard.holds());
      prompts.save_names = {target};
      if (how == "save")
        QVERIFY(!p.save());
      else if (how == "f5")
        p.start()->trigger();
      else
        p.save_as();
    }
    const QString dialog = how == "save as" ? "Save Input File As" : "Save Input File";
    QCOMPARE(prompts.shown, QStringList({dialog, "warning: Input not saved"}));
    // There was no file at the target: the warning does not say that one is
    // unchanged.
    QCOMPARE(prompts.last_warning,
             "The input file could not be written (Permission denied):\n" + target +
                 "\n\nNo file was written. Check that you may write in its folder, or save the "
                 "input elsewhere with Save As.");
    QVERIFY(!QFile::exists(target));
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(cwd, tmp.path());
    QCOMPARE(p.ui()->cwd_label->text(), label);
    QCOMPARE(jobname, job);
    QCOMPARE(w.wd_selected, chosen);
    QVERIFY(w.input_modified);
    QCOMPARE(QSettings().value("recentFileList").toStringList(), recent);
    for (int i = 0; i < recent.size(); ++i)
      QCOMPARE(p.recent(i)->data().toString(), recent[i]);
    QVERIFY(!p.recent(recent.size())->isVisible());
    QVERIFY(fake_engine::calls().empty());
    if (how == "f5")
      QCOMPARE(p.status(), QString("Not started: the input file could not be written"));

    // The next Save or F5 of a new job asks for a name again; a chosen job's
    // Save writes its own file.
    prompts.shown.clear();
    const QString elsewhere = path("elsewhere.input");
    prompts.save_names = {elsewhere};
    if (how == "f5") {
      p.start()->trigger();
      QTRY_VERIFY(p.start()->isEnabled() && !p.thread_unjoined());
      QCOMPARE(fake_engine::calls().size(), size_t(1));
      QCOMPARE(fake_engine::calls()[0].job, std::string("elsewhere"));
    } else {
      QVERIFY(p.save());
    }
    const QString written = chosen ? path("mine.input") : elsewhere;
    QCOMPARE(prompts.shown, chosen ? QStringList() : QStringList({"Save Input File"}));
    QCOMPARE(read_file(written), p.ui()->classic_box->toPlainText().toUtf8());
    QCOMPARE(w.windowTitle(), chosen ? QString("ZAN - mine") : QString("ZAN - elsewhere"));
    QCOMPARE(QSettings().value("recentFileList").toStringList().value(0), written);
    QVERIFY(!w.input_modified);
  }

  // F5 in a job whose folder or input file has become read-only: the warning
  // gives the path once and the system's reason, the status bar says that the
  // run was not started (not "Idle", nor the outcome of the run before), and
  // the engine is not called.
  void run_in_a_job_that_cannot_be_written_data() {
    QTest::addColumn<bool>("folder");  // the folder, else the input file, is read-only
    QTest::newRow("read-only folder") << true;
    QTest::newRow("read-only input file") << false;
  }

  void run_in_a_job_that_cannot_be_written() {
    QFETCH(bool, folder);
    const QString dir = path(folder ? "locked_run" : "locked_input");
    QVERIFY(QDir().mkpath(dir));
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    p.ui()->classic_box->setPlainText("****Spin\n1\n****End\n");
    prompts.save_names = {dir + "/job.input"};
    QVERIFY(p.save());
    w.start_task();
    QTRY_VERIFY(p.start()->isEnabled() && !p.thread_unjoined());
    QCOMPARE(p.status(), QString("Failed \u2014 see the output"));  // the fake engine's silent end
    fake_engine::reset();
    p.ui()->classic_box->appendPlainText("! edited");
    prompts.shown.clear();
    Unwritable guard({folder ? dir : dir + "/job.input"});
    QVERIFY(guard.holds());
    p.start()->trigger();
    QCOMPARE(prompts.shown, QStringList({"warning: Input not saved"}));
    QCOMPARE(prompts.last_warning,
             "The input file could not be written (Permission denied):\n" + dir +
                 "/job.input\n\nThe file on disk is unchanged. Check that you may write the "
                 "file and its folder, or save the input elsewhere with Save As.");
    QCOMPARE(p.status(), QString("Not started: the input file could not be written"));
    QCOMPARE(p.elapsed(), QString());  // nor the time of the run before
    QVERIFY(fake_engine::calls().empty());
    QVERIFY(p.start()->isEnabled());
    QVERIFY(w.input_modified);
    QCOMPARE(read_file(dir + "/job.input"), QByteArray("****Spin\n1\n****End\n"));
  }

  // Open and the recent files refuse a job whose input file or folder cannot be
  // written, in a warning that names the file or the folder and gives the
  // system's reason; the job that was open stays as it was.
  void jobs_that_cannot_be_written_data() {
    QTest::addColumn<bool>("folder");  // the folder, else the input file, is read-only
    QTest::addColumn<bool>("recent");  // from the recent files, else through Open
    QTest::newRow("read-only folder, Open") << true << false;
    QTest::newRow("read-only folder, recent file") << true << true;
    QTest::newRow("read-only input file, Open") << false << false;
    QTest::newRow("read-only input file, recent file") << false << true;
  }

  void jobs_that_cannot_be_written() {
    QFETCH(bool, folder);
    QFETCH(bool, recent);
    const QString dir = path("locked");
    QVERIFY(QDir().mkpath(dir));
    const QString locked = dir + "/job.input";
    write_file(locked, "! the locked job\n");
    write_file(path("mine.input"), "! my job\n");
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    // Both jobs in the recent files, the writable one open.
    prompts.open_names = {locked, path("mine.input")};
    p.open();
    p.open();
    QCOMPARE(jobname, QString("mine"));
    p.ui()->output_box->setPlainText("output of my job");
    const QStringList recent_files = QSettings().value("recentFileList").toStringList();
    QCOMPARE(recent_files, QStringList({path("mine.input"), locked}));
    prompts.shown.clear();

    Unwritable guard({folder ? dir : locked});
    QVERIFY(guard.holds());
    if (recent) {
      p.recent(1)->trigger();
    } else {
      prompts.open_names = {locked};
      p.open();
    }
    const QStringList dialog = recent ? QStringList() : QStringList({"Open Input File"});
    QCOMPARE(prompts.shown, dialog + QStringList({"warning: Cannot open the job"}));
    const QString expected =
        folder ? "The folder of this job cannot be written (Permission denied):\n" + dir +
                     "\n\nA run writes its result files beside the input. Make the folder "
                     "writable, or copy the job to a folder you may write."
               : "This input file cannot be written (Permission denied):\n" + locked +
                     "\n\nZAN saves the input before every run. Make the file writable, or "
                     "copy the job to a folder you may write.";
    QCOMPARE(prompts.last_warning, expected);
    // Nothing of the locked job was taken up.
    QCOMPARE(jobname, QString("mine"));
    QCOMPARE(cwd, tmp.path());
    QCOMPARE(w.windowTitle(), QString("ZAN - mine"));
    QCOMPARE(p.ui()->classic_box->toPlainText(), QString("! my job\n"));
    QCOMPARE(p.ui()->output_box->toPlainText(), QString("output of my job"));
    QVERIFY(!w.input_modified);
    QCOMPARE(QSettings().value("recentFileList").toStringList(), recent_files);
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"job.input"}));
  }

  void save_as() {
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    cwd = tmp.path();
    p.ui()->classic_box->setPlainText("abc");
    prompts.save_names = {path("other.input.input")};
    p.save_as();
    QCOMPARE(prompts.shown, QStringList({"Save Input File As"}));
    QCOMPARE(prompts.last_dialog_dir, tmp.path());
    QCOMPARE(read_file(path("other.input")), QByteArray("abc"));
    QCOMPARE(jobname, QString("other"));
    QVERIFY(!w.input_modified);

    // Cancelled: nothing changes.
    p.ui()->classic_box->setPlainText("def");
    p.save_as();
    QCOMPARE(jobname, QString("other"));
    QVERIFY(w.input_modified);
    QCOMPARE(read_file(path("other.input")), QByteArray("abc"));
  }

  void open_and_new() {
    write_file(path("opened.input"), "line 1\r\nline 2\n");
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    cwd = tmp.path();
    output_pane_text(p, "old output");
    prompts.open_names = {path("opened.input")};
    p.open();
    QCOMPARE(prompts.last_dialog_dir, tmp.path());
    QCOMPARE(p.ui()->classic_box->toPlainText(), QString("line 1\nline 2\n"));
    QVERIFY(!w.input_modified);  // although loading the text raised it
    QCOMPARE(jobname, QString("opened"));
    QCOMPARE(w.windowTitle(), QString("ZAN - opened"));
    QVERIFY(p.ui()->output_box->toPlainText().isEmpty());
    QCOMPARE(QSettings().value("recentFileList").toStringList(),
             QStringList({path("opened.input")}));

    // New keeps the directory.
    p.new_file();
    QVERIFY(p.ui()->classic_box->toPlainText().isEmpty());
    QVERIFY(!w.wd_selected);
    QVERIFY(jobname.isEmpty());
    QCOMPARE(w.windowTitle(), QString("ZAN"));
    QCOMPARE(cwd, tmp.path());
    QVERIFY(!w.input_modified);

    // Unsaved edits are asked about; Cancel keeps them.
    p.ui()->classic_box->setPlainText("typed");
    prompts.save_answers = {QMessageBox::Cancel};
    p.new_file();
    QCOMPARE(p.ui()->classic_box->toPlainText(), QString("typed"));
    prompts.save_answers = {QMessageBox::Discard};
    p.new_file();
    QVERIFY(p.ui()->classic_box->toPlainText().isEmpty());
  }

  // Open, then save without an edit: the file keeps every byte but its line
  // ends, which become LF.  A line may end with LF, CR LF or a CR alone, as
  // the engine reads it, and the editor shows the same lines.  A file that is
  // not UTF-8 is shown and saved as Latin-1, one character for each byte.
  // Save As to another name writes the same bytes, and so do the save before a
  // run of that copy (the engine reads them) and the save of the file taken up
  // again from the recent files.
  void open_and_save_keep_the_bytes_data() {
    QTest::addColumn<QByteArray>("bytes");  // the file on disk
    QTest::addColumn<QString>("shown");     // the editor's text
    QTest::addColumn<QByteArray>("saved");  // the file after the save
    const QByteArray lf("****Spin\n1\n\n****End\n");
    const QString lines = "****Spin\n1\n\n****End\n";
    QTest::newRow("LF") << lf << lines << lf;
    QTest::newRow("CR LF") << QByteArray("****Spin\r\n1\r\n\r\n****End\r\n") << lines << lf;
    QTest::newRow("lone CR") << QByteArray("****Spin\r1\r\r****End\r") << lines << lf;
    QTest::newRow("mixed") << QByteArray("****Spin\r1\r\n\n****End\r") << lines << lf;
    QTest::newRow("CR, then CR LF")
        << QByteArray("****Spin\r1\r\r\n****End") << "****Spin\n1\n\n****End"
        << QByteArray("****Spin\n1\n\n****End");
    QTest::newRow("no final line end")
        << QByteArray("****Spin\n1\n****End") << "****Spin\n1\n****End"
        << QByteArray("****Spin\n1\n****End");
    QTest::newRow("Latin-1 degree sign")
        << QByteArray("! measured at 2 K, 30\xb0 off the axis\r\n****Spin\r\n1\r\n")
        << QString::fromUtf8("! measured at 2 K, 30\u00b0 off the axis\n****Spin\n1\n")
        << QByteArray("! measured at 2 K, 30\xb0 off the axis\n****Spin\n1\n");
    QTest::newRow("UTF-8 degree sign") << QByteArray("! 30\xc2\xb0 off the axis\n****Spin\n")
                                       << QString::fromUtf8("! 30\u00b0 off the axis\n****Spin\n")
                                       << QByteArray("! 30\xc2\xb0 off the axis\n****Spin\n");
    // The editor's plain text would make a no-break space a blank.
    QTest::newRow("Latin-1 no-break space")
        << QByteArray("! at\xa0low\xa0T\n") << QString::fromUtf8("! at\u00a0low\u00a0T\n")
        << QByteArray("! at\xa0low\xa0T\n");
    QTest::newRow("UTF-8 no-break space and byte-order mark")
        << QByteArray("\xef\xbb\xbf! at\xc2\xa0low\xc2\xa0T\n")
        << QChar(0xfeff) + QString::fromUtf8("! at\u00a0low\u00a0T\n")
        << QByteArray("\xef\xbb\xbf! at\xc2\xa0low\xc2\xa0T\n");
    // Cut inside a UTF-8 character: not UTF-8.
    QTest::newRow("UTF-8 cut at the end")
        << QByteArray("! 30\xc2\xb0\n!\xc2") << QString::fromLatin1("! 30\xc2\xb0\n!\xc2")
        << QByteArray("! 30\xc2\xb0\n!\xc2");
    // The editor shows a line break at a line or paragraph separator, where the
    // engine reads none: saved as it was, the comment goes on behind it.
    QTest::newRow("UTF-8 line separator in a comment")
        << QByteArray("! earlier we used\xe2\x80\xa8" "bsus 5.0\n****Spin\n")
        << QString::fromUtf8("! earlier we used\u2028bsus 5.0\n****Spin\n")
        << QByteArray("! earlier we used\xe2\x80\xa8" "bsus 5.0\n****Spin\n");
    // The editor holds a paragraph separator as a line separator.
    QTest::newRow("UTF-8 separators, CR LF line ends")
        << QByteArray("! a\xe2\x80\xa9\r\n! b\xe2\x80\xa8\xe2\x80\xa9" "c\r\n1\r\n")
        << QString::fromUtf8("! a\u2028\n! b\u2028\u2028c\n1\n")
        << QByteArray("! a\xe2\x80\xa9\n! b\xe2\x80\xa8\xe2\x80\xa9" "c\n1\n");
    // Characters the editor shows within their line, as the engine reads them.
    QTest::newRow("Latin-1 NEL, VT and FF")
        << QByteArray("! a\x85" "b\x0b" "c\x0c" "d\n") << QString::fromLatin1("! a\x85" "b\x0b" "c\x0c" "d\n")
        << QByteArray("! a\x85" "b\x0b" "c\x0c" "d\n");
    QTest::newRow("UTF-8 NEL, VT and FF")
        << QByteArray("! a\xc2\x85" "b\x0b" "c\x0c" "d\n")
        << QString::fromUtf8("! a\u0085b\x0b" "c\x0c" "d\n")
        << QByteArray("! a\xc2\x85" "b\x0b" "c\x0c" "d\n");
    // Nothing after a NUL is lost.
    QTest::newRow("NUL byte") << QByteArray("! a\0b\xb0\n", 7)
                              << QString::fromLatin1("! a\0b\xb0\n", 7)
                              << QByteArray("! a\0b\xb0\n", 7);
  }

  void open_and_save_keep_the_bytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);
    write_file(path("ends.input"), bytes);
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    prompts.open_names = {path("ends.input")};
    p.open();
    QCOMPARE(p.ui()->classic_box->document()->toRawText().replace(QChar::ParagraphSeparator, '\n'),
             shown);
    QVERIFY(p.save());
    QCOMPARE(read_file(path("ends.input")), saved);

    prompts.save_names = {path("copy.input")};
    p.save_as();
    QCOMPARE(read_file(path("copy.input")), saved);
    p.start()->trigger();
    QTRY_VERIFY(p.start()->isEnabled() && !p.thread_unjoined());
    QCOMPARE(fake_engine::calls().size(), size_t(1));
    QCOMPARE(fake_engine::calls()[0].job, std::string("copy"));
    QCOMPARE(QByteArray::fromStdString(fake_engine::calls()[0].input), saved);

    p.new_file();
    p.recent(1)->trigger();
    QCOMPARE(jobname, QString("ends"));
    QVERIFY(p.save());
    QCOMPARE(read_file(path("ends.input")), saved);
    QCOMPARE(prompts.shown, QStringList({"Open Input File", "Save Input File As"}));
  }

  // Typing next to a line or paragraph separator kept from the file keeps it,
  // and a line break typed there (Shift+Enter) is a new line; deleting it
  // deletes it, and undoing that brings it back.
  void edits_next_to_a_kept_separator() {
    write_file(path("kept.input"), "! earlier we used\xe2\x80\xa8" "bsus 5.0\n! p\xe2\x80\xa9q\n");
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    prompts.open_names = {path("kept.input")};
    p.open();
    QPlainTextEdit* editor = p.ui()->classic_box;
    const auto type_at = [editor](int position, const QString& text, bool line_break = false) {
      QTextCursor cursor = editor->textCursor();
      cursor.setPosition(position);
      editor->setTextCursor(cursor);
      QTest::keyClicks(editor, text);
      if (line_break) QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    };
    type_at(18, "");  // the cursor behind the line separator changes nothing
    QVERIFY(!w.input_modified);
    type_at(18, "z", true);
    type_at(17, "w");        // before it
    const int second = editor->document()->findBlockByNumber(1).position();
    type_at(second + 4, "", true);  // right behind the paragraph separator
    QVERIFY(p.save());
    QCOMPARE(read_file(path("kept.input")),
             QByteArray("! earlier we usedw\xe2\x80\xa8z\nbsus 5.0\n! p\xe2\x80\xa9\nq\n"));

    type_at(19, "");
    QTest::keyClick(editor, Qt::Key_Backspace);
    QVERIFY(p.save());
    QCOMPARE(read_file(path("kept.input")),
             QByteArray("! earlier we usedwz\nbsus 5.0\n! p\xe2\x80\xa9\nq\n"));
    QTest::keyClick(editor, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(p.save());
    QCOMPARE(read_file(path("kept.input")),
             QByteArray("! earlier we usedw\xe2\x80\xa8z\nbsus 5.0\n! p\xe2\x80\xa9\nq\n"));
  }

  // A character that Latin-1 has no byte for, typed into a Latin-1 file, is
  // not saved as another: Save, F5 and Save As say which character on which
  // line, write nothing and start nothing.  Without it the file saves as
  // Latin-1 again; after New the input is UTF-8 and holds any character.
  void latin1_file_refuses_what_it_cannot_hold() {
    const QByteArray original("! 30\xb0 off the axis\n****Spin\n1\n****End\n");
    write_file(path("old.input"), original);
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    prompts.open_names = {path("old.input")};
    p.open();
    QTextCursor cursor(p.ui()->classic_box->document()->findBlockByNumber(2));
    cursor.insertText(QString::fromUtf8("1 ! 2\u20ac, \u03c7T, \U0001F600"));
    prompts.shown.clear();

    const QString why = QString::fromUtf8(
        "The input file could not be written: its text is kept in Latin-1 (one byte per "
        "character), as in the file it was opened from, and Latin-1 has no byte for the "
        "character \"\u20ac\" (U+20AC) on line 3 (2 more such characters follow):\n");
    const QString advice = " Replace the character, for instance with plain ASCII, and save again.";
    QVERIFY(!p.save());
    QCOMPARE(prompts.last_warning,
             why + path("old.input") + "\n\nThe file on disk is unchanged." + advice);
    p.start()->trigger();
    QVERIFY(fake_engine::calls().empty());
    QCOMPARE(p.status(), QString("Not started: the input file could not be written"));
    prompts.save_names = {path("new.input")};
    p.save_as();
    QCOMPARE(prompts.last_warning, why + path("new.input") + "\n\nNo file was written." + advice);
    QCOMPARE(prompts.shown, QStringList({"warning: Input not saved", "warning: Input not saved",
                                         "Save Input File As", "warning: Input not saved"}));
    QCOMPARE(read_file(path("old.input")), original);
    QVERIFY(!QFile::exists(path("new.input")));
    QCOMPARE(jobname, QString("old"));
    QVERIFY(w.input_modified);

    // One character beyond the first plane, alone: named by its code point.
    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.insertText(QString::fromUtf8("\n1 ! \U0001F600"));
    QVERIFY(!p.save());
    QVERIFY2(prompts.last_warning.contains(
                 QString::fromUtf8("character \"\U0001F600\" (U+1F600) on line 3:\n")),
             qPrintable(prompts.last_warning));

    cursor.select(QTextCursor::BlockUnderCursor);
    cursor.insertText(QString::fromUtf8("\n1 ! \u00e9t\u00e9"));
    QVERIFY(p.save());
    QCOMPARE(read_file(path("old.input")),
             QByteArray("! 30\xb0 off the axis\n****Spin\n1 ! \xe9t\xe9\n****End\n"));

    p.new_file();
    p.ui()->classic_box->setPlainText(QString::fromUtf8("! 2\u20ac\n"));
    prompts.save_names = {path("fresh.input")};
    QVERIFY(p.save());
    QCOMPARE(read_file(path("fresh.input")), QByteArray("! 2\xe2\x82\xac\n"));
  }

  void open_refuses_other_files() {
    write_file(path("notes.txt"), "not an input");
    write_file(path(".input"), "no job name");
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    p.ui()->classic_box->setPlainText("mine");
    w.input_modified = false;
    for (const QString& name : {path("notes.txt"), path(".input")}) {
      prompts.shown.clear();
      prompts.open_names = {name};
      p.open();
      QCOMPARE(prompts.shown.last(), QString("warning: Not an input file"));
      QCOMPARE(p.ui()->classic_box->toPlainText(), QString("mine"));
      QVERIFY(!w.wd_selected);
      QVERIFY(QSettings().value("recentFileList").toStringList().isEmpty());
    }
    // A cancelled dialog changes nothing and shows nothing more.
    prompts.shown.clear();
    p.open();
    QCOMPARE(prompts.shown, QStringList({"Open Input File"}));
  }

  void recent_files() {
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    p.ui()->classic_box->setPlainText("x");
    QStringList names;
    for (int i = 1; i <= 11; ++i) {
      names << path(QString("job%1.input").arg(i));
      prompts.save_names = {names.last()};
      p.save_as();
    }
    // The same path again: once, at the top.
    prompts.save_names = {names[5]};
    p.save_as();
    const QStringList list = QSettings().value("recentFileList").toStringList();
    QCOMPARE(list.size(), 10);
    QCOMPARE(list.first(), names[5]);
    QCOMPARE(list.count(names[5]), 1);
    QVERIFY(!list.contains(names[0]));  // pushed out by the eleventh
    QVERIFY(p.separator()->isVisible());
    QCOMPARE(p.recent(0)->text(), QString("&1 job6.input"));
    QCOMPARE(p.recent(9)->text(), QString("&10 job2.input"));
    QCOMPARE(p.recent(9)->data().toString(), names[1]);
    for (int i = 0; i < 10; ++i) QVERIFY(p.recent(i)->isVisible());

    // Opening an entry takes up that job.
    write_file(names[2], "third");
    w.input_modified = false;
    const int third = list.indexOf(names[2]);
    p.recent(third)->trigger();
    QCOMPARE(p.ui()->classic_box->toPlainText(), QString("third"));
    QCOMPARE(jobname, QString("job3"));
    QCOMPARE(QSettings().value("recentFileList").toStringList().first(), names[2]);

    // An entry whose file has gone shows the warning and stays in the list.
    QFile::remove(names[3]);
    w.input_modified = false;
    const QStringList before = QSettings().value("recentFileList").toStringList();
    p.recent(before.indexOf(names[3]))->trigger();
    QCOMPARE(prompts.shown.last(), QString("file_not_there"));
    QCOMPARE(QSettings().value("recentFileList").toStringList(), before);
    QCOMPARE(jobname, QString("job3"));
  }

  void recent_file_that_is_not_an_input_file() {
    write_file(path("old.txt"), "stale entry");
    QSettings().setValue("recentFileList", QStringList({path("old.txt")}));
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);
    QVERIFY(p.recent(0)->isVisible());
    p.recent(0)->trigger();
    QCOMPARE(prompts.shown, QStringList({"warning: Not an input file"}));
    QVERIFY(p.ui()->classic_box->toPlainText().isEmpty());
    QVERIFY(!w.wd_selected);
  }

  void copy_res_to_exp() {
    const QString job = path("cu");
    write_file(job + ".input", "x");
    write_file(job + "_sus.res", "1.8 0.375\n300 0.375\n");
    write_file(job + "_G.res", "2.0 2.0 2.0\n");
    write_file(job + "_mag.exp", "measured\n");
    write_file(job + "_sus.exp", "old\n");
    ScriptedPrompts prompts;
    MainWindow w;
    WindowProbe p(&w);

    // No job chosen: nothing is asked or changed.
    p.copy_res_to_exp();
    QVERIFY(prompts.shown.isEmpty());

    prompts.open_names = {job + ".input"};
    p.open();
    prompts.copy_answers = {false};
    p.copy_res_to_exp();
    QCOMPARE(read_file(job + "_sus.exp"), QByteArray("old\n"));

    prompts.copy_answers = {true};
    p.copy_res_to_exp();
    QCOMPARE(p.message(), QString("Copied cu_<table>.res to .exp: sus, G"));
    QCOMPARE(read_file(job + "_sus.exp"), read_file(job + "_sus.res"));
    QCOMPARE(read_file(job + "_G.exp"), read_file(job + "_G.res"));
    QCOMPARE(read_file(job + "_mag.exp"), QByteArray("measured\n"));  // no _mag.res
    QVERIFY(QFile::exists(job + "_sus.res"));
    QVERIFY(!QFile::exists(job + "_levels.exp"));
    // Nothing but the tables themselves is left behind.
    QCOMPARE(QDir(tmp.path()).entryList({"cu*"}, QDir::Files).size(), 6);

    // During a run it does nothing at all.
    write_file(job + "_sus.res", "changed\n");
    zan_running.store(true);
    prompts.shown.clear();
    prompts.copy_answers = {true};
    p.copy_res_to_exp();
    zan_running.store(false);
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(read_file(job + "_sus.exp"), QByteArray("1.8 0.375\n300 0.375\n"));
    QCOMPARE(p.message(), QString("Result tables can be copied once the run has ended."));

    // A job without result tables: nothing to copy, and nothing asked.
    write_file(path("fresh.input"), "x");
    prompts.open_names = {path("fresh.input")};
    p.open();
    prompts.shown.clear();
    p.copy_res_to_exp();
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(p.message(), QString("Nothing to copy: fresh has no result tables (.res) yet."));
  }

  void directory_label_is_cut_from_the_left() {
    MainWindow w;
    WindowProbe p(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    p.ui()->cwd_label->setFixedWidth(200);
    QString dir;
    for (int i = 0; i < 30; ++i) dir += QString("/folder%1").arg(i, 2, 10, QChar('0'));
    p.show_directory(dir);
    const QString shown = p.ui()->cwd_label->text();
    QVERIFY(!shown.isEmpty());
    QVERIFY(shown.size() < dir.size());
    QVERIFY(dir.endsWith(shown));
    QVERIFY(p.ui()->cwd_label->fontMetrics().boundingRect(shown).width() <= 200);
    const QString one_more = dir.right(shown.size() + 1);
    QVERIFY(p.ui()->cwd_label->fontMetrics().boundingRect(one_more).width() > 200);
  }

 private:
  static void output_pane_text(WindowProbe& p, const QString& text) {
    p.ui()->output_box->setPlainText(text);
  }
};

QTEST_MAIN(FilesTest)
#include "files_test.moc"
