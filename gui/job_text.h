// The text of a job's input file as the window saves it, and what the engine
// reads of it as the job's mode, its observable letters and the end of its
// input.  The window takes these from the engine's own reading of the saved
// bytes (zan_read_job), so that a note after a slash, a comment, or a line or
// paragraph separator that the editor shows as a line break, is read the way
// the run reads it.
#pragma once

#include <QByteArray>
#include <QString>

namespace job_text {

// The bytes of an input file holding text: UTF-8, or Latin-1 for a file that
// was read as Latin-1 (every character of text has a Latin-1 byte).
QByteArray file_bytes(const QString& text, bool latin1);

struct Reading {
  QString mode = QStringLiteral("sim");  // the mode the job runs in: sim, fit, sur, cou, ...
  QString letters = QStringLiteral("l");  // the observable letters
  int end = 0;  // characters of the text up to the end of its ****End line (all without one)

  // A mode that computes the observables of its letters: sim, fit or sur.
  bool computes_observables() const;
  bool wants(char letter) const { return letters.contains(QLatin1Char(letter)); }
};

// What the engine reads of the input file that file_bytes(text, latin1) makes.
Reading read(const QString& text, bool latin1);

}  // namespace job_text
