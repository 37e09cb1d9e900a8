#include "file_writes.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's words for the failure of the last call on a file: Qt's text, or,
// where Qt gives none (a commit of QSaveFile that fails says "Unknown error"),
// those of the error number the call left.
QString failure_reason(const QFileDevice& file, int error_number) {
  const QString text = file.errorString();
  if (text != QFile().errorString() || error_number == 0) return text;
  return QString::fromLocal8Bit(std::strerror(error_number));
}

// Why an existing file cannot be opened for writing, in the system's words; ""
// when it can, or when path names no regular file.  Nothing is written to it.
QString existing_file_write_error(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QString();
  const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  ::close(fd);
  return QString();
}

}  // namespace

bool write_whole_file(const QString& path, const QByteArray& bytes, QString* reason) {
  // The new file would take the old one's place by a rename, which a
  // read-only file does not prevent: a file that may not be written is kept,
  // and the reason is the system's (Qt's own refusal repeats the path and
  // gives none).
  const QString refusal = existing_file_write_error(path);
  if (!refusal.isEmpty()) {
    if (reason) *reason = refusal;
    return false;
  }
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
