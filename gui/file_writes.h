// Files the window writes (inputs, experimental tables, PDFs) replace an older
// file of the same name only once they are complete: a failed write leaves the
// old file as it was and never a half-written one.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Writes the bytes to path through a temporary file beside it.  On failure
// `reason`, when given, gets the system's words for it ("Permission denied").
bool write_whole_file(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

// Writes path through `render`, which writes a whole file under the (temporary)
// name it is given and says whether it succeeded.
bool write_rendered_file(const QString& path, const std::function<bool(const QString&)>& render);

// Why no file can be written in the folder, in the system's words; "" when one
// can.  The folder is tried, a file made in it and removed again: the permission
// bits (access(), QFileInfo::isWritable) say "writable" to root, and nothing of
// a read-only file system.
QString folder_write_error(const QString& folder);
