// Reading of the "opmode" line of an input text, shared by the run start and the
// report so that both see what the engine's input reader sees.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace opmode {

struct Line {
  QString text;        // the line, lower case
  QStringList tokens;  // the line split at runs of white space
};

// The lines that mention "opmode", in order, lower case.  Empty lines and comment
// lines (first non-blank character '!', '#' or '/') are skipped as the engine
// skips them, and the scan ends at the first line that contains "*end".
QVector<Line> lines(const QString& input);

// True when the line names one of the modes that compute observables.
bool names_observable_mode(const Line& line);

// The observable letters: the third token, or "" when the line has fewer.
QString letters(const Line& line);

// The mode the line selects ("sim", "fit" or "sur", a later match overriding an
// earlier one), or "" when it names none of them.
QString mode(const Line& line);

}  // namespace opmode
