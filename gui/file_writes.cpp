#include "file_writes.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>

namespace {

// The system's words for the failure of the last call on a file: Qt's text, or,
// where Qt gives none (a commit of QSaveFile that fails says "Unknown error"),
// those of the error number the call left.
QString failure_reason(const QFileDevice& file, int error_number) {
  const QString text = file.errorString();
  if (text != QFile().errorString() || error_number == 0) return text;
  return QString::fromLocal8Bit(std::strerror(error_number));
}

}  // namespace

bool write_whole_file(const QString& path, const QByteArray& bytes, QString* reason) {
  QSaveFile file(path);
  const auto failed = [&file, reason](int error_number) {
    if (reason) *reason = failure_reason(file, error_number);
    return false;
  };
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) return failed(errno);
  errno = 0;
  if (file.write(bytes) != bytes.size()) {
    failed(errno);
    file.cancelWriting();
    return false;
  }
  errno = 0;
  return file.commit() || failed(errno);
}

bool write_rendered_file(const QString& path, const std::function<bool(const QString&)>& render) {
  // Renderers such as the PDF printer write to a file name, not to a device:
  // they write a private temporary file, whose bytes then replace path.
  QTemporaryFile temporary;
  if (!temporary.open()) return false;
  if (!render(temporary.fileName())) return false;
  QFile rendered(temporary.fileName());
  if (!rendered.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = rendered.readAll();
  return !bytes.isEmpty() && write_whole_file(path, bytes);
}

QString folder_write_error(const QString& folder) {
  QTemporaryFile probe(folder + QStringLiteral("/.zan-write-test-XXXXXX"));
  return probe.open() ? QString() : probe.errorString();
}
