// The states listing: the engine's states report shown whole in the "States" pane.
#include <QCoreApplication>
#include <QFile>
#include <QTextCursor>
#include <QTextStream>

#include "mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::show_states() {
  const QString path = cwd + QLatin1Char('/') + jobname + QLatin1String("_states.res");
  ui->states_box->clear();
  QFile file(path);
  // A report that is missing or unreadable leaves the pane empty.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return;
  QTextStream in(&file);
  in.setCodec("UTF-8");
  ui->states_box->setPlainText(in.readAll());
  ui->states_box->moveCursor(QTextCursor::Start);
  QCoreApplication::processEvents();
  file.close();
}
