// Files the window writes (inputs, experimental tables, PDFs) replace an older
// file of the same name only once they are complete: a failed write leaves the
// old file as it was and never a half-written one.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Writes the bytes to path through a temporary file beside it.
bool write_whole_file(const QString& path, const QByteArray& bytes);

// Writes path through `render`, which writes a whole file under the (temporary)
// name it is given and says whether it succeeded.
bool write_rendered_file(const QString& path, const std::function<bool(const QString&)>& render);
