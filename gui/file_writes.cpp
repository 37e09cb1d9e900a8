#include "file_writes.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>

bool write_whole_file(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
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
