#include "job_text.h"

#include "zan.h"

namespace job_text {

namespace {

QString decoded(const char* bytes, int size, bool latin1) {
  return latin1 ? QString::fromLatin1(bytes, size) : QString::fromUtf8(bytes, size);
}

}  // namespace

QByteArray file_bytes(const QString& text, bool latin1) {
  return latin1 ? text.toLatin1() : text.toUtf8();
}

bool Reading::computes_observables() const {
  return mode == QLatin1String("sim") || mode == QLatin1String("fit") ||
         mode == QLatin1String("sur");
}

Reading read(const QString& text, bool latin1) {
  const QByteArray bytes = file_bytes(text, latin1);
  char mode[4] = {};
  // The letters are a word of one line: the text's length holds them.
  QByteArray letters(bytes.size() + 1, '\0');
  int64_t end = 0;
  const int64_t count =
      zan_read_job(bytes.constData(), bytes.size(), mode, letters.data(), letters.size(), &end);
  Reading job;
  job.mode = decoded(mode, static_cast<int>(qstrlen(mode)), latin1);
  job.letters = decoded(letters.constData(), static_cast<int>(count), latin1);
  // The end of a line is the end of a character in either encoding.
  job.end = decoded(bytes.constData(), static_cast<int>(end), latin1).size();
  return job;
}

}  // namespace job_text
