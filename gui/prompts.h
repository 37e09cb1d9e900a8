// Every question box, message box and file dialog of the main window goes through
// this one small interface, so that tests can answer them without a user.  The
// default implementation shows the real boxes.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTextEdit;
class QWidget;

// The box of a warning or an information: an icon, a plain text and one
// button.  It stays inside the window of its parent (inside the screen without
// one): its text is wrapped to the box's width, at blanks where it can and
// within a long item where it must, and a text taller than the window scrolls.
// The text can be selected and copied as it was given.
class TextBox : public QDialog {
  Q_OBJECT

 public:
  TextBox(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
          QMessageBox::StandardButton button);
  QString text() const { return text_; }
  // The pane that shows the text.
  QTextEdit* view() const { return view_; }

 private:
  QString text_;
  QTextEdit* view_ = nullptr;
};

class Prompts {
 public:
  virtual ~Prompts() = default;

  // "Abort ZAN?": true exactly when the user answered Yes.  A question that
  // withdraw_abort_question closed counts as No.
  virtual bool ask_to_abort(QWidget* parent);
  // Closes "Abort ZAN?" if it is open: the run it asks about has ended.
  virtual void withdraw_abort_question();
  // "Exit ZAN?" while a stop waits for the engine (waiting_for says for what):
  // true exactly when the user answered Yes.
  virtual bool ask_to_exit_now(QWidget* parent, const QString& waiting_for);
  // "Save input?": Save, Discard or Cancel (any other way of closing counts as Cancel).
  virtual QMessageBox::StandardButton ask_to_save(QWidget* parent);
  // "Copy .res to .exp?": true exactly when the user answered Yes.
  virtual bool ask_copy_res_to_exp(QWidget* parent);

  // File dialogs; an empty result means cancelled.  The save dialog completes a
  // name typed without a suffix with ".input".
  virtual QString open_file_name(QWidget* parent, const QString& title, const QString& dir,
                                 const QString& filter);
  virtual QString save_file_name(QWidget* parent, const QString& title, const QString& dir,
                                 const QString& filter);

  // The warning for a recent file that has gone.
  virtual void file_not_there();
  // A warning with a title and a plain text.
  virtual void warning(QWidget* parent, const QString& title, const QString& text);
  // An information box with a title and a plain text.
  virtual void information(QWidget* parent, const QString& title, const QString& text);
  // "Replace files?" before existing files are overwritten: true exactly when
  // the user answered Yes.
  virtual bool ask_to_replace(QWidget* parent, const QStringList& names);

  // Update check boxes.  Every server text is shown as plain text.
  virtual void new_version(QWidget* parent, const QString& latest_version);
  virtual void no_updates(QWidget* parent);
  virtual void message_of_the_day(const QString& message);

  // The about box.
  virtual void about(const QString& text);

 private:
  QPointer<QMessageBox> abort_box_;  // "Abort ZAN?" while it is open
};

// The prompts the window uses.  Tests install their own; nullptr restores the
// real boxes.  The caller keeps ownership.
Prompts& prompts();
void set_prompts(Prompts* p);
