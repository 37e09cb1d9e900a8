/*
 * Picks the lines that mention "opmode" out of an input text and reads a mode and a third token
 * from each one. Only lines() filters the text; the other three functions just inspect a Line that
 * it built.
 */
#include "opmode.h"

#include <QRegularExpression>

namespace opmode {

QVector<Line> lines(const QString& input) {
  static const QRegularExpression white(QStringLiteral("\\s+"));
  QVector<Line> found;
  // The whole text is lower-cased before splitting, so "OPMODE" and "*END" match as well.
  const QStringList all = input.toLower().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& raw : all) {
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty()) continue;
    const QChar first = trimmed.front();
    if (first == QLatin1Char('!') || first == QLatin1Char('#') || first == QLatin1Char('/'))
      continue;
    // This test runs after the comment check, so a comment line that holds "*end" does not stop
    // the scan.
    if (raw.contains(QLatin1String("*end"))) break;
    if (raw.contains(QLatin1String("opmode")))
      found.append(Line{raw, raw.split(white, Qt::SkipEmptyParts)});
  }
  return found;
}

bool names_observable_mode(const Line& line) {
  return line.text.contains(QLatin1String("sim")) || line.text.contains(QLatin1String("sur")) ||
         line.text.contains(QLatin1String("fit"));
}

QString letters(const Line& line) { return line.tokens.size() >= 3 ? line.tokens[2] : QString(); }

QString mode(const Line& line) {
  QString m;
  if (line.text.contains(QLatin1String("sim"))) m = QStringLiteral("sim");
  if (line.text.contains(QLatin1String("fit"))) m = QStringLiteral("fit");
  // This test runs last, so "sur" wins: the line "opmode simsur" gives "sur".
  if (line.text.contains(QLatin1String("sur"))) m = QStringLiteral("sur");
  return m;
}

}  // namespace opmode
