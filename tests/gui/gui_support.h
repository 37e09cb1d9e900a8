// What the window tests share: the settings store in a temporary folder,
// scripted answers for every box and dialog, and access to the window's form.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <deque>
#include <functional>
#include <type_traits>
#include <vector>

#include "mainwindow.h"
#include "prompts.h"
#include "ui_mainwindow.h"

// Points the application's settings store at a fresh temporary folder.
class SettingsSandbox {
 public:
  SettingsSandbox() {
    QCoreApplication::setOrganizationName(QStringLiteral("morvane"));
    QCoreApplication::setApplicationName(QStringLiteral("ZAN"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
  }
  // Empties the store.
  void clear() {
    QSettings settings;
    settings.clear();
    settings.sync();
  }
  QString file() const { return QSettings().fileName(); }

 private:
  QTemporaryDir dir_;
};

// Answers every box and dialog from queues and records what was shown.
class ScriptedPrompts : public Prompts {
 public:
  std::deque<bool> abort_answers;
  std::deque<bool> exit_answers;
  std::deque<QMessageBox::StandardButton> save_answers;
  std::deque<bool> copy_answers;
  std::deque<bool> replace_answers;
  std::deque<QString> open_names;
  std::deque<QString> save_names;

  QStringList shown;  // one entry per box or dialog, in order
  QString last_dialog_dir;
  QString last_warning;
  QString last_new_version;
  QString last_message;
  QStringList last_replace;  // the file names of the last "Replace files?"
  QString last_information;
  QString last_waiting_for;  // what the stop waited for when exit was asked
  // Runs while "Abort ZAN?" is open, before the answer: what a real box lets
  // happen meanwhile (the run may end, say).
  std::function<void()> while_asking_to_abort;

  // Installed while alive; a nested one takes over until it goes.
  ScriptedPrompts() {
    stack().push_back(this);
    set_prompts(this);
  }
  ~ScriptedPrompts() override {
    stack().pop_back();
    set_prompts(stack().empty() ? nullptr : stack().back());
  }

  // The last "Abort ZAN?" was withdrawn by the window while it was open.
  bool abort_withdrawn = false;

  bool ask_to_abort(QWidget*) override {
    shown << "abort";
    abort_withdrawn = false;
    asking_to_abort_ = true;
    if (while_asking_to_abort) while_asking_to_abort();
    asking_to_abort_ = false;
    // A withdrawn question answers No, as the real box does.
    return pop(abort_answers, false) && !abort_withdrawn;
  }
  void withdraw_abort_question() override {
    if (asking_to_abort_) abort_withdrawn = true;
  }
  bool ask_to_exit_now(QWidget*, const QString& waiting_for) override {
    shown << "exit now?";
    last_waiting_for = waiting_for;
    return pop(exit_answers, false);
  }
  QMessageBox::StandardButton ask_to_save(QWidget*) override {
    shown << "save?";
    return pop(save_answers, QMessageBox::Cancel);
  }
  bool ask_copy_res_to_exp(QWidget*) override {
    shown << "copy?";
    return pop(copy_answers, false);
  }
  QString open_file_name(QWidget*, const QString& title, const QString& dir,
                         const QString&) override {
    shown << title;
    last_dialog_dir = dir;
    return pop(open_names, QString());
  }
  QString save_file_name(QWidget*, const QString& title, const QString& dir,
                         const QString&) override {
    shown << title;
    last_dialog_dir = dir;
    return pop(save_names, QString());
  }
  void file_not_there() override { shown << "file_not_there"; }
  void warning(QWidget*, const QString& title, const QString& text) override {
    shown << "warning: " + title;
    last_warning = text;
  }
  void information(QWidget*, const QString& title, const QString& text) override {
    shown << "information: " + title;
    last_information = text;
  }
  bool ask_to_replace(QWidget*, const QStringList& names) override {
    shown << "replace?";
    last_replace = names;
    return pop(replace_answers, false);
  }
  void new_version(QWidget*, const QString& latest) override {
    shown << "new_version";
    last_new_version = latest;
  }
  void no_updates(QWidget*) override { shown << "no_updates"; }
  void message_of_the_day(const QString& message) override {
    shown << "motd";
    last_message = message;
  }
  void about(const QString& text) override { shown << "about: " + text; }

 private:
  bool asking_to_abort_ = false;

  static std::vector<ScriptedPrompts*>& stack() {
    static std::vector<ScriptedPrompts*> installed;
    return installed;
  }
  template <class T>
  static T pop(std::deque<T>& q, T fallback) {
    if (q.empty()) return fallback;
    T v = q.front();
    q.pop_front();
    return v;
  }
};

// Test access to the window's form, actions and status widgets.
class WindowProbe {
 public:
  explicit WindowProbe(MainWindow* w) : w_(w) {}
  Ui_MainWindow* ui() const { return w_->ui; }
  QString status() const { return w_->run_outcome(); }
  QLabel* status_label() const { return w_->status_label; }
  int progress_value() const { return w_->progress_bar->value(); }
  QProgressBar* progress_bar() const { return w_->progress_bar; }
  QString elapsed() const { return w_->elapsed_label->text(); }
  QString message() const { return w_->statusBar()->currentMessage(); }
  QAction* save_plots() const { return w_->savePlotsAct; }
  QAction* save_report() const { return w_->saveReportAct; }
  QAction* check_updates() const { return w_->checkUpdatesAct; }
  QAction* start() const { return w_->startAct; }
  QAction* stop() const { return w_->stopAct; }
  QAction* exit() const { return w_->exitAct; }
  QAction* save_action() const { return w_->saveAct; }
  QAction* preferences() const { return w_->prefsAct; }
  QAction* recent(int i) const { return w_->recentFileActs[i]; }
  QAction* separator() const { return w_->separatorAct; }
  QMenu* file_menu() const { return w_->fileMenu; }
  QMenu* operation_menu() const { return w_->operationMenu; }
  QMenu* tools_menu() const { return w_->toolsMenu; }
  QToolBar* file_tool_bar() const { return w_->fileToolBar; }
  QToolBar* operation_tool_bar() const { return w_->operationToolBar; }
  QToolBar* tools_tool_bar() const { return w_->toolsToolBar; }
  QCPAxisRect* epr_zee_rect() const { return w_->epr_zee_rect; }
  QLabel* epr_dir_label() const { return w_->epr_dir_label; }
  bool thread_unjoined() const { return w_->runs().busy(); }
  bool engine_names_fit(const QByteArray& d, const QByteArray& j) const {
    return w_->engine_names_fit(d, j);
  }
  bool save() const { return w_->saveFile(); }
  void save_as() const { w_->saveAsFile(); }
  void open() const { w_->openFile(); }
  void new_file() const { w_->newFile(); }
  void copy_res_to_exp() const { w_->copy_res_to_exp(); }
  void show_directory(const QString& d) const { w_->show_directory(d); }

 private:
  MainWindow* w_;
};

// Hands the next box of its kind (a question box, or the TextBox of a warning
// or an information) that opens modally to check, then closes it (as the
// window's close button would).
template <class Box = QMessageBox>
inline void on_next_box(std::type_identity_t<std::function<void(Box*)>> check) {
  QTimer::singleShot(0, [check] {
    if (auto* box = qobject_cast<Box*>(QApplication::activeModalWidget())) {
      check(box);
      box->close();
    }
  });
}

// Whether a box shows its whole text without scrolling: it stands inside the
// window of its parent (inside the screen without one), and its pane holds
// every wrapped line in its width and its height.
inline bool box_shows_text_whole(TextBox* box) {
  const QRect room = box->parentWidget() ? box->parentWidget()->window()->frameGeometry()
                                         : box->screen()->availableGeometry();
  if (!room.contains(box->frameGeometry())) return false;
  QTextEdit* view = box->view();
  const QSizeF text = view->document()->size();
  return view->toPlainText() == box->text() && text.width() <= view->viewport()->width() &&
         text.height() <= view->viewport()->height() && view->verticalScrollBar()->maximum() == 0;
}

// What the message box a click opened showed (all empty when none opened).
struct ShownBox {
  QString title;
  QString text;
  bool whole = false;  // the text whole, without scrolling (box_shows_text_whole)
};

// Clicks the link at the start of the label, as the user would, and closes the
// box it opens.
inline ShownBox click_link(QLabel* label) {
  ShownBox shown;
  on_next_box<TextBox>([&shown](TextBox* box) {
    shown = {box->windowTitle(), box->text(), box_shows_text_whole(box)};
  });
  QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(20, label->height() / 2));
  QTest::qWait(1);  // the check above runs, or finds no box, before `shown` goes
  return shown;
}

// Writes a text file (UTF-8 bytes).
inline void write_file(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

inline QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
