// The real question boxes, message boxes and file dialogs of the main window.
#include "prompts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPixmap>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("MainWindow", text); }

Prompts default_prompts;
Prompts* current_prompts = nullptr;

// A box with one button that shows its text as plain text.
void plain_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
               QMessageBox::StandardButton button) {
  QMessageBox box(icon, title, text, button, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(button);
  box.exec();
}

}  // namespace

Prompts& prompts() { return current_prompts ? *current_prompts : default_prompts; }

void set_prompts(Prompts* p) { current_prompts = p; }

bool Prompts::ask_to_abort(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, tr("Abort ZAN?"),
                  tr("ZAN is running, do you wish to abort?"), QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setDefaultButton(QMessageBox::No);
  abort_box_ = &box;
  return box.exec() == QMessageBox::Yes;
}

void Prompts::withdraw_abort_question() {
  if (abort_box_) abort_box_->done(QMessageBox::No);
}

bool Prompts::ask_to_exit_now(QWidget* parent, const QString& waiting_for) {
  QMessageBox box(QMessageBox::Question, tr("Exit ZAN?"),
                  tr("ZAN is still stopping: it waits for %1, which cannot be interrupted.\n\n"
                     "Exit now without waiting? Nothing of the stopped run will be written.")
                      .arg(waiting_for),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QMessageBox::StandardButton Prompts::ask_to_save(QWidget* parent) {
  return QMessageBox::question(parent, tr("Save input?"),
                               tr("Input has been modified.\nDo you wish to save?"),
                               QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                               QMessageBox::Save);
}

bool Prompts::ask_copy_res_to_exp(QWidget* parent) {
  return QMessageBox::question(parent, tr("Copy .res to .exp?"),
                               tr("Copy .res files to .exp files?\n\nThis will overwrite existing "
                                  ".exp files and cannot be undone."),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

QString Prompts::open_file_name(QWidget* parent, const QString& title, const QString& dir,
                                const QString& filter) {
  return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

QString Prompts::save_file_name(QWidget* parent, const QString& title, const QString& dir,
                                const QString& filter) {
  QFileDialog dialog(parent, title, dir, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("input"));
  if (dialog.exec() != QDialog::Accepted) return QString();
  return dialog.selectedFiles().value(0);
}

void Prompts::file_not_there() {
  QMessageBox box;
  box.setIcon(QMessageBox::Warning);
  box.setText(tr("These are not the droids you are looking for...\n\n\n\n(The file you are "
                 "trying to open does not exist)"));
  box.setModal(true);
  box.exec();
}

void Prompts::warning(QWidget* parent, const QString& title, const QString& text) {
  plain_box(QMessageBox::Warning, parent, title, text, QMessageBox::Ok);
}

void Prompts::information(QWidget* parent, const QString& title, const QString& text) {
  plain_box(QMessageBox::Information, parent, title, text, QMessageBox::Ok);
}

bool Prompts::ask_to_replace(QWidget* parent, const QStringList& names) {
  const bool one = names.size() == 1;
  const QString text = (one ? tr("This file exists already:") : tr("These files exist already:")) +
                       QStringLiteral("\n\n") + names.join(QLatin1Char('\n')) +
                       QStringLiteral("\n\n") + (one ? tr("Replace it?") : tr("Replace them?"));
  QMessageBox box(QMessageBox::Question, tr("Replace files?"), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void Prompts::new_version(QWidget* parent, const QString& latest_version) {
  plain_box(QMessageBox::Warning, parent, tr("New version avavilable!"),
                tr("New version of ZAN v") + latest_version + tr(" available!"),
                QMessageBox::Close);
}

void Prompts::no_updates(QWidget* parent) {
  plain_box(QMessageBox::Warning, parent, tr("No updates avavilable!"), tr("You are using the latest version of ZAN!"),
                QMessageBox::Close);
}

void Prompts::message_of_the_day(const QString& message) {
  QMessageBox box;
  box.setIcon(QMessageBox::Information);
  box.setInformativeText(message);
  // The message comes from outside: never rich text, never a link.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    label->setTextFormat(Qt::PlainText);
    label->setOpenExternalLinks(false);
  }
  box.setStandardButtons(QMessageBox::Close);
  box.setDefaultButton(QMessageBox::Close);
  box.exec();
}

void Prompts::about(const QString& text) {
  QMessageBox box;
  box.setIconPixmap(QPixmap(QStringLiteral(":/images/about_icon.png"))
                        .scaledToHeight(50, Qt::FastTransformation));
  box.setText(text);
  box.setModal(true);
  box.exec();
}
