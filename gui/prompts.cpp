// The real question boxes, message boxes and file dialogs of the main window.
#include "prompts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace {

// Translates in the "MainWindow" context, so these texts share their translations with the main
// window's own.
QString tr(const char* text) { return QCoreApplication::translate("MainWindow", text); }

// The real boxes; prompts() falls back to them while no other implementation is installed.
Prompts default_prompts;
Prompts* current_prompts = nullptr;

// A box with one button that shows its text as plain text.
void plain_box(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
               QMessageBox::StandardButton button) {
  TextBox box(icon, parent, title, text, button);
  box.exec();
}

// Where a box may stand: the window of its parent, within the screen; the
// screen alone without a parent.
QRect room_for_box(QWidget* parent) {
  // A parent counts by the screen of its top-level window. Without any screen, a fixed 1024 by 768
  // area stands in for the desk.
  QScreen* screen = parent ? parent->window()->screen() : QGuiApplication::primaryScreen();
  const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  if (!parent) return desk;
  // A window that lies wholly off the available desk gives an empty intersection, and the box then
  // uses the whole desk.
  const QRect window = parent->window()->geometry().intersected(desk);
  return window.isEmpty() ? desk : window;
}

// Information, Question and Critical have their own pixmaps; Warning, NoIcon and any other value
// all get the warning pixmap.
QStyle::StandardPixmap icon_pixmap(QMessageBox::Icon icon) {
  switch (icon) {
    case QMessageBox::Information:
      return QStyle::SP_MessageBoxInformation;
    case QMessageBox::Question:
      return QStyle::SP_MessageBoxQuestion;
    case QMessageBox::Critical:
      return QStyle::SP_MessageBoxCritical;
    default:
      return QStyle::SP_MessageBoxWarning;
  }
}

}  // namespace

TextBox::TextBox(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                 const QString& text, QMessageBox::StandardButton button)
    : QDialog(parent), text_(text) {
  setWindowTitle(title);
  auto* icon_label = new QLabel(this);
  // The icon is drawn at the style's message-box icon size, which also enters the width reserved
  // beside the text below.
  const int icon_size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon_label->setPixmap(style()->standardIcon(icon_pixmap(icon), nullptr, this).pixmap(icon_size));

  view_ = new QTextEdit(this);
  view_->setReadOnly(true);
  view_->setAcceptRichText(false);
  view_->setFrameShape(QFrame::NoFrame);
  // Without its own background fill, the pane shows the dialog's background, so the text reads
  // like a label rather than an edit field.
  view_->viewport()->setAutoFillBackground(false);
  view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setLineWrapMode(QTextEdit::WidgetWidth);
  // A long item without a blank (a path, a misspelt header written ten times)
  // is broken where the line is full.
  view_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  view_->setPlainText(text);

  // The cast relies on QMessageBox and QDialogButtonBox sharing the values of their standard
  // buttons. Ok has the accept role and so accepts; Close has the reject role and so rejects.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::StandardButton(button), this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The one button is made default and takes focus, so Enter answers the box at once.
  if (QPushButton* b = buttons->button(QDialogButtonBox::StandardButton(button))) {
    b->setDefault(true);
    b->setFocus();
  }

  auto* layout = new QGridLayout(this);
  layout->addWidget(icon_label, 0, 0, Qt::AlignTop);
  layout->addWidget(view_, 0, 1);
  layout->addWidget(buttons, 1, 0, 1, 2);
  // With a fixed-size constraint the dialog takes its layout's size hint, so the pane size set at
  // the end decides the size of the box.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The text's width: its widest line, at most 500 pixels as a message box
  // has it, and never more than the room leaves beside the icon.  Room is left
  // for the box's frame and title bar on both sides, as Qt takes them to be
  // (10 and 40 pixels) where it centres a box on its window.
  const QRect room = room_for_box(parent);
  const QMargins m = layout->contentsMargins();
  // For example, with margins of 11 and 11, a 32-pixel icon and a spacing of 6, beside is 11 + 11
  // + 32 + 6 + 20 = 80. A room 1000 pixels wide then gives most_width 920.
  const int beside =
      m.left() + m.right() + icon_size + std::max(0, layout->horizontalSpacing()) + 2 * 10;
  const int below = m.top() + m.bottom() + std::max(0, layout->verticalSpacing()) +
                    buttons->sizeHint().height() + 2 * 40;
  // The floors of 120 pixels and three text lines keep a usable pane even in a tiny room.
  const int most_width = std::max(120, room.width() - beside);
  const int most_height = std::max(3 * fontMetrics().lineSpacing(), room.height() - below);
  // The text laid out as the pane lays it out.
  QTextDocument doc;
  doc.setDefaultFont(view_->document()->defaultFont());
  doc.setDocumentMargin(view_->document()->documentMargin());
  doc.setDefaultTextOption(view_->document()->defaultTextOption());
  doc.setPlainText(text);
  int widest = 0;
  const QFontMetrics metrics(doc.defaultFont());
  // Lines are measured unwrapped, so the widest line asks for the most room and narrower ones
  // never widen the box.
  for (const QString& line : text.split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  const int margins = static_cast<int>(std::ceil(2 * doc.documentMargin()));
  // The pane needs the document margin on both sides plus one pixel. A 300-pixel line with a
  // margin of 4 gives 309; a 900-pixel path is held at 500 and wraps.
  int width = std::min({widest + margins + 1, 500, most_width});
  doc.setTextWidth(width);
  int height = static_cast<int>(std::ceil(doc.size().height()));
  int pane_width = width;
  // For example, with width 500, most_width 920 and a 16-pixel bar, width stays 500 and the pane
  // becomes 516 wide, as tall as the room allows.
  if (height > most_height) {  // the text scrolls: its scroll bar takes room beside it
    const int bar = view_->verticalScrollBar()->sizeHint().width();
    width = std::min(width, most_width - bar);
    height = most_height;
    pane_width = width + bar;
  }
  view_->setFixedSize(pane_width, height);
}

// Every caller goes through this accessor, so a test that has installed its prompts answers every
// box of the window.
Prompts& prompts() { return current_prompts ? *current_prompts : default_prompts; }

void set_prompts(Prompts* p) { current_prompts = p; }

bool Prompts::ask_to_abort(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, tr("Abort ZAN?"),
                  tr("ZAN is running, do you wish to abort?"), QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setDefaultButton(QMessageBox::No);
  // The QPointer is cleared when the local box is destroyed on return. A later
  // withdraw_abort_question therefore finds nothing to close.
  abort_box_ = &box;
  return box.exec() == QMessageBox::Yes;
}

void Prompts::withdraw_abort_question() {
  // done(No) ends the running exec with No, so ask_to_abort returns false.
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
  // Escape or the close button yields Cancel; Enter takes the default, Save.
  return QMessageBox::question(parent, tr("Save input?"),
                               tr("Input has been modified.\nDo you wish to save?"),
                               QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                               QMessageBox::Save);
}

bool Prompts::ask_copy_res_to_exp(QWidget* parent) {
  // No is the default, so pressing Enter never overwrites any .exp file.
  return QMessageBox::question(parent, tr("Copy .res to .exp?"),
                               tr("Copy .res files to .exp files?\n\nThis will overwrite existing "
                                  ".exp files and cannot be undone."),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

QString Prompts::open_file_name(QWidget* parent, const QString& title, const QString& dir,
                                const QString& filter) {
  // The static dialog returns an empty string when cancelled.
  return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

QString Prompts::save_file_name(QWidget* parent, const QString& title, const QString& dir,
                                const QString& filter) {
  // A dialog object rather than the static call, so that a default suffix can be set.
  QFileDialog dialog(parent, title, dir, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("input"));
  if (dialog.exec() != QDialog::Accepted) return QString();
  // value(0) gives an empty string if the accepted dialog has no selection, the same as a cancel.
  return dialog.selectedFiles().value(0);
}

void Prompts::file_not_there() {
  // The box has no parent or title; setModal makes it modal before exec.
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
  // For one name, for example {"a.pdf"}, the text reads "This file exists already:", a blank line,
  // "a.pdf", a blank line and "Replace it?".
  const QString text = (one ? tr("This file exists already:") : tr("These files exist already:")) +
                       QStringLiteral("\n\n") + names.join(QLatin1Char('\n')) +
                       QStringLiteral("\n\n") + (one ? tr("Replace it?") : tr("Replace them?"));
  QMessageBox box(QMessageBox::Question, tr("Replace files?"), text,
                  QMessageBox::Yes | QMessageBox::No, parent);
  // Plain text keeps a file name containing "<" or "&" from being read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void Prompts::new_version(QWidget* parent, const QString& latest_version) {
  // The version text from outside passes through TextBox, which shows it as plain text.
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
  // The about icon is loaded from the application's resources and scaled to 50 pixels high.
  box.setIconPixmap(QPixmap(QStringLiteral(":/images/about_icon.png"))
                        .scaledToHeight(50, Qt::FastTransformation));
  box.setText(text);
  box.setModal(true);
  box.exec();
}
