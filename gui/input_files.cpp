// The input file of one job: New, Open, Save, Save as, the recent files, the
// prompt that guards unsaved edits, and the copy of result tables to
// experimental tables.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextCursor>
#include <QTextDocument>
#include <fcntl.h>
#include <qcustomplot.h>
#include <unistd.h>

#include "bridge.h"
#include "file_writes.h"
#include "mainwindow.h"
#include "prompts.h"
#include "ui_mainwindow.h"
#include "zan.h"

namespace {

const char* const input_suffix = ".input";
constexpr int input_suffix_length = 6;

QString input_filter() {
  return QCoreApplication::translate("MainWindow", "ZAN Input Files (*.input)");
}

// An input file's name must end in ".input" and have a job name before it.
bool is_input_name(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  return name.endsWith(QLatin1String(input_suffix)) && name.size() > input_suffix_length;
}

// Open and the recent files take only input files; any other name is refused
// with a warning and changes nothing.
bool accepted_input_name(QWidget* parent, const QString& path) {
  if (is_input_name(path)) return true;
  prompts().warning(parent, QCoreApplication::translate("MainWindow", "Not an input file"),
                    QCoreApplication::translate("MainWindow",
                                                "ZAN input files end in \".input\":\n%1")
                        .arg(path));
  return false;
}

// Whether the file can be opened for reading (never waiting for the writer of
// a pipe).
bool readable(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The name a save dialog returned, made an input file name: a doubled suffix at
// the end loses one copy, a missing one is added.
QString completed_input_name(QString name) {
  if (name.endsWith(QLatin1String(".input.input")))
    name.chop(input_suffix_length);
  else if (!name.endsWith(QLatin1String(input_suffix)))
    name += QLatin1String(input_suffix);
  return name;
}

// The text of an input file for the editor, and whether the file holds it as
// Latin-1.  A save writes back every byte the user did not edit: a file that
// reads as UTF-8 and writes back as the same bytes is UTF-8 (so is a file of
// plain ASCII; a byte-order mark stays in the text as a character), and any
// other file (an older one with a Latin-1 "\xb0" in a comment, say) is read as
// Latin-1, one character for each byte, and saved so again.  A line ends with
// LF, CR LF or a CR alone (an old Mac editor), as the engine reads it; the
// editor holds every line end as LF, so that a save keeps the lines the engine
// read.
struct InputText {
  QString text;
  bool latin1 = false;
};

InputText editor_text(const QByteArray& bytes) {
  QTextCodec::ConverterState keep_mark(QTextCodec::IgnoreHeader);
  InputText input{
      QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &keep_mark)};
  if (input.text.toUtf8() != bytes)
    input = {QString::fromLatin1(bytes.constData(), bytes.size()), true};
  input.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  input.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return input;
}

// The editor shows a line break at U+2028 LINE SEPARATOR and U+2029 PARAGRAPH
// SEPARATOR, where the engine reads no line end (a comment goes on behind
// them).  Such a character of an input file is held in the editor as a line
// separator whose format carries, under this property, the character it
// stands for; a save writes that character back.  A line separator without it
// was typed (Shift+Enter) and is a new line.
constexpr int kept_character = QTextFormat::UserProperty + 1;

// Puts the text of an input file into the editor, its line and paragraph
// separators kept (above).
void show_file_text(QPlainTextEdit* editor, QString text) {
  QVector<QPair<int, char16_t>> kept;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] != QChar::LineSeparator && text[i] != QChar::ParagraphSeparator) continue;
    kept.append({i, text[i].unicode()});
    text[i] = QChar::LineSeparator;
  }
  editor->setPlainText(text);
  if (kept.isEmpty()) return;
  QTextDocument* document = editor->document();
  // Marking them is no edit for the user to undo.
  document->setUndoRedoEnabled(false);
  QTextCursor cursor(document);
  for (const auto& [at, code] : kept) {
    cursor.setPosition(at);
    cursor.setPosition(at + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setProperty(kept_character, static_cast<int>(code));
    cursor.mergeCharFormat(format);
  }
  document->setUndoRedoEnabled(true);
}

// The editor's text as a save writes it: every line break the user made (a
// new line, or the line separator that Shift+Enter types) is LF, a kept
// character is written back as it was, and every other character stays as it
// is (toPlainText() would make a no-break space a blank).
QString saved_text(const QTextDocument& document) {
  QString text;
  text.reserve(document.characterCount());
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin()) text += QLatin1Char('\n');
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QVariant kept = fragment.charFormat().property(kept_character);
      const QChar line_end = kept.isValid() ? QChar(kept.toInt()) : QChar(QLatin1Char('\n'));
      QString part = fragment.text();
      for (QChar& c : part)
        if (c == QChar::LineSeparator) c = line_end;
      text += part;
    }
  }
  return text;
}

// The first character of the text that Latin-1 has no byte for, its line
// (from 1), and how many more such characters follow it; count 0 when there
// are none.
struct NotLatin1 {
  char32_t code = 0;
  int line = 0;
  int count = 0;
};

NotLatin1 not_latin1(const QString& text) {
  NotLatin1 found;
  int line = 1;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\n')) ++line;
    if (c.unicode() <= 0xff) continue;
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
      code = QChar::surrogateToUcs4(c, text[++i]);
    if (found.count++ == 0) {
      found.code = code;
      found.line = line;
    }
  }
  return found;
}

}  // namespace

void MainWindow::input_has_changed() { input_modified = true; }

QString MainWindow::file_text() const { return saved_text(*ui->classic_box->document()); }

void MainWindow::type_without_kept_characters() {
  // What is typed takes the format of the character before the cursor: after a
  // kept character it would carry that character, and a line separator typed
  // there would be saved as it.
  QPlainTextEdit* editor = ui->classic_box;
  if (editor->textCursor().hasSelection()) return;
  QTextCharFormat format = editor->currentCharFormat();
  if (!format.hasProperty(kept_character)) return;
  format.clearProperty(kept_character);
  editor->setCurrentCharFormat(format);
}

QMessageBox::StandardButton MainWindow::ask_to_save() { return prompts().ask_to_save(this); }

void MainWindow::file_not_there() { prompts().file_not_there(); }

// Whether the current job may be left for another (New, Open, a recent file): a
// run is stopped only when the user agrees, and the job is left only once the
// engine thread has ended (until then the status bar asks to wait); unsaved
// edits are never dropped without asking, also when they were typed during the
// run.  A run that ends while the question is open is not stopped: it keeps the
// outcome it ended with.  Once the window takes that end the question closes
// and nothing is done; a Yes given before that goes on as if no run had been
// going.
bool MainWindow::may_leave_job() {
  if (zan_running.load() && !stopping) {
    const quint64 run = runs_.run();
    if (!ask_to_abort()) return false;
    if (run_goes_on(run)) stop_task();
  }
  take_end_of_run();
  if (stopping || runs_.busy()) {
    tell(stopping ? tr("Wait until the run has stopped") : tr("Wait until the run has ended"));
    return false;
  }
  return may_drop_edits();
}

bool MainWindow::may_drop_edits() {
  if (!input_modified) return true;
  switch (ask_to_save()) {
    case QMessageBox::Save:
      return saveFile();
    case QMessageBox::Discard:
      return true;
    default:
      return false;
  }
}

void MainWindow::newFile() {
  if (!may_leave_job()) return;
  make_new_file();
}

void MainWindow::make_new_file() {
  ui->classic_box->clear();
  input_latin1 = false;
  wd_selected = false;
  jobname.clear();
  epr_numF = 0;
  setWindowTitle(QStringLiteral("ZAN"));
  clear_job_results();
  input_modified = false;
}

void MainWindow::openFile() {
  if (!may_leave_job()) return;
  choose_file();
}

void MainWindow::choose_file() {
  const QString path = prompts().open_file_name(this, tr("Open Input File"), cwd, input_filter());
  if (path.isEmpty()) return;
  if (!accepted_input_name(this, path)) return;
  open_input(path);
}

void MainWindow::openRecentFile() {
  auto* action = qobject_cast<QAction*>(sender());
  if (!action) return;
  if (!may_leave_job()) return;
  loadFile(action->data().toString());
}

void MainWindow::loadFile(const QString& path) {
  if (!accepted_input_name(this, path)) return;
  if (!QFileInfo::exists(path)) {
    file_not_there();
    return;
  }
  open_input(path);
}

void MainWindow::open_input(const QString& path) {
  // The window saves the input before every run, and the run writes the job's
  // files beside it: a job whose input file or folder cannot be written is not
  // taken up, and the warning says which and why.
  const auto refuse = [this](const QString& what, const QString& name, const QString& reason,
                             const QString& advice) {
    prompts().warning(this, tr("Cannot open the job"),
                      QStringLiteral("%1 (%2):\n%3\n\n%4").arg(what, reason, name, advice));
  };
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) {
    const QString reason = file.errorString();
    if (readable(path))
      refuse(tr("This input file cannot be written"), path, reason,
             tr("ZAN saves the input before every run. Make the file writable, or copy the job "
                "to a folder you may write."));
    else
      refuse(tr("This input file cannot be read"), path, reason,
             tr("Check the permissions of the file."));
    return;
  }
  const QString folder = QFileInfo(path).absolutePath();
  const QString reason = folder_write_error(folder);
  if (!reason.isEmpty()) {
    refuse(tr("The folder of this job cannot be written"), folder, reason,
           tr("A run writes its result files beside the input. Make the folder writable, or "
              "copy the job to a folder you may write."));
    return;
  }
  const InputText input = editor_text(file.readAll());
  take_up_file(path, input.text, input.latin1);
}

void MainWindow::take_up_file(const QString& path, const QString& text, bool latin1) {
  show_file_text(ui->classic_box, text);
  input_latin1 = latin1;
  epr_numF = 0;
  record_chosen_job(path);
  setCurrentFile(path);
  clear_job_results();
  input_modified = false;
}

bool MainWindow::saveFile() { return save_input() == Saved::yes; }

MainWindow::Saved MainWindow::save_input() {
  if (wd_selected) {
    if (!write_input(cwd + QLatin1Char('/') + jobname + QLatin1String(input_suffix)))
      return Saved::failed;
    input_modified = false;
    return Saved::yes;
  }
  const QString name =
      prompts().save_file_name(this, tr("Save Input File"), QString(), input_filter());
  if (name.isEmpty()) return Saved::cancelled;
  return save_as_job(completed_input_name(name)) ? Saved::yes : Saved::failed;
}

bool MainWindow::save_as_job(const QString& target) {
  // The job becomes this file only once the file is written: a failed save
  // leaves the title, the folder and the recent files as they were, and a job
  // still without a file asks for a name again at the next Save or F5.
  if (!write_input(target)) return false;
  record_chosen_job(target);
  setCurrentFile(target);
  input_modified = false;
  return true;
}

void MainWindow::saveAsFile() {
  // Save As makes the input another job, while a run, or a stopped run still
  // unwinding, goes on writing this job's files in this job's folder.
  if (stopping) {
    tell(tr("Wait until the run has stopped"));
    return;
  }
  if (zan_running.load() || runs_.busy()) {
    tell(tr("Wait until the run has ended"));
    return;
  }
  const QString name =
      prompts().save_file_name(this, tr("Save Input File As"), cwd, input_filter());
  if (name.isEmpty()) return;
  save_as_job(completed_input_name(name));
}

// Writes the editor text unchanged, as UTF-8, or as Latin-1 when it came from
// a Latin-1 file (Save As keeps that too); a failure keeps the old file and is
// reported.  The warning says what is left on disk: the old file, or no file
// at all where there was none (the first save of a new job, Save As to a new
// name).  A character that Latin-1 has no byte for is never written as another:
// the warning names it and its line, and nothing is written.
bool MainWindow::write_input(const QString& path) {
  const bool file_before = QFileInfo(path).isFile();
  const QString left =
      file_before ? tr("The file on disk is unchanged.") : tr("No file was written.");
  const QString text = file_text();
  if (input_latin1) {
    const NotLatin1 found = not_latin1(text);
    if (found.count > 0) {
      QString more;
      if (found.count == 2)
        more = tr(" (1 more such character follows)");
      else if (found.count > 2)
        more = tr(" (%1 more such characters follow)").arg(found.count - 1);
      prompts().warning(
          this, tr("Input not saved"),
          tr("The input file could not be written: its text is kept in Latin-1 (one byte per "
             "character), as in the file it was opened from, and Latin-1 has no byte for the "
             "character \"%1\" (U+%2) on line %3%4:\n%5\n\n%6 Replace the character, for "
             "instance with plain ASCII, and save again.")
              .arg(QString::fromUcs4(&found.code, 1),
                   QString::number(found.code, 16).toUpper().rightJustified(4, QLatin1Char('0')),
                   QString::number(found.line), more, path, left));
      return false;
    }
  }
  QString reason;
  if (write_whole_file(path, job_text::file_bytes(text, input_latin1), &reason)) return true;
  const QString advice =
      file_before ? tr("Check that you may write the file and its folder, or save the input "
                       "elsewhere with Save As.")
                  : tr("Check that you may write in its folder, or save the input elsewhere "
                       "with Save As.");
  prompts().warning(
      this, tr("Input not saved"),
      tr("The input file could not be written (%1):\n%2\n\n%3 %4").arg(reason, path, left, advice));
  return false;
}

void MainWindow::record_chosen_job(const QString& path) {
  const QFileInfo info(path);
  show_directory(info.absolutePath());
  wd_selected = true;
  cwd = info.absolutePath();
  jobname = info.fileName();
  jobname.chop(input_suffix_length);
  setWindowTitle(QStringLiteral("ZAN - ") + jobname);
}

void MainWindow::show_directory(const QString& dir) {
  // Cut from the left until the text fits the label: the end of a path tells
  // the most.
  QString text = dir;
  ui->cwd_label->setText(text);
  while (!text.isEmpty() &&
         ui->cwd_label->width() < ui->cwd_label->fontMetrics().boundingRect(text).width()) {
    text.remove(0, 1);
    ui->cwd_label->setText(text);
  }
}

void MainWindow::clear_job_results() {
  clear_output();
  ui->states_box->clear();
  clear_plots();
  clear_data();
  runs_.plot_drawn();
  // How an earlier job's run ended says nothing about this one.
  show_status(tr("Idle"));
  elapsed_label->clear();
  run_input.clear();
}

void MainWindow::setCurrentFile(const QString& path) {
  QSettings settings;
  QStringList files = settings.value("recentFileList").toStringList();
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > max_recent_files) files.removeLast();
  settings.setValue("recentFileList", files);
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = qobject_cast<MainWindow*>(widget)) window->updateRecentFileActions();
}

void MainWindow::updateRecentFileActions() {
  const QStringList files = QSettings().value("recentFileList").toStringList();
  const int shown = qMin(files.size(), max_recent_files);
  for (int i = 0; i < shown; ++i) {
    recentFileActs[i]->setText(tr("&%1 %2").arg(i + 1).arg(strippedName(files[i])));
    recentFileActs[i]->setData(files[i]);
    recentFileActs[i]->setVisible(true);
  }
  for (int i = shown; i < max_recent_files; ++i) recentFileActs[i]->setVisible(false);
  separatorAct->setVisible(shown > 0);
}

QString MainWindow::strippedName(const QString& path) { return QFileInfo(path).fileName(); }

void MainWindow::copy_res_to_exp() {
  if (!wd_selected || jobname.isEmpty()) return;
  // During a run the engine may be rewriting the result tables.
  if (zan_running.load() || return_all.load() != 0 || runs_.busy()) {
    tell(tr("Result tables can be copied once the run has ended."));
    return;
  }
  QStringList tables;
  for (const char* suffix : {"_sus", "_mag", "_mce", "_heat", "_epr", "_levels", "_G"})
    if (QFileInfo::exists(job_file(QLatin1String(suffix) + QStringLiteral(".res"))))
      tables << QLatin1String(suffix);
  if (tables.isEmpty()) {
    tell(tr("Nothing to copy: %1 has no result tables (.res) yet.").arg(jobname));
    return;
  }
  if (!prompts().ask_copy_res_to_exp(this)) return;
  QStringList copied, failed;
  for (const QString& suffix : tables) {
    QFile result(job_file(suffix + QStringLiteral(".res")));
    const bool ok = result.open(QIODevice::ReadOnly) &&
                    write_whole_file(job_file(suffix + QStringLiteral(".exp")), result.readAll());
    if (ok)
      copied << suffix.mid(1);
    else
      failed << jobname + suffix + QStringLiteral(".res");
  }
  if (!failed.isEmpty())
    prompts().warning(this, tr("Copy .res to .exp"),
                      tr("These tables could not be copied:\n%1").arg(failed.join(QLatin1Char('\n'))));
  if (!copied.isEmpty())
    tell(tr("Copied %1_<table>.res to .exp: %2").arg(jobname, copied.join(QStringLiteral(", "))));
}
