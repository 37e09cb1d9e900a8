// Reading PDF files back with poppler's command-line tools.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Runs a poppler tool and returns its standard output.
inline QString poppler(const QString& tool, const QStringList& args) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) qFatal("%s not found: install poppler-utils", qPrintable(tool));
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}
