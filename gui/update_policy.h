// What the update check accepts from its settings and from the server.
#pragma once

#include <QString>
#include <QUrl>

namespace update_policy {

constexpr int transfer_timeout_ms = 10000;
constexpr qint64 version_size_cap = 1024;
constexpr qint64 message_size_cap = 64 * 1024;
constexpr int max_release_length = 32;

// The address of one server file: base (scheme and host, optionally a path)
// followed by path.  Empty unless base is a well-formed https address without
// credentials, query or fragment; an empty base means no update check at all.
QUrl file_url(const QString& base, const QString& path);

// A release number such as "3.1.6" or "3.2.0-rc1" (at most 32 characters).
bool looks_like_release(const QString& text);

}  // namespace update_policy
