/*
 * Reads back a file's on-disk identity and a table of numbers. stamp collects the device, inode,
 * size and nanosecond modification and change times, so two stamps compare equal only when none of
 * these differ. read parses lines of blank-separated numbers, skips empty lines, refuses any bad
 * token or row width, and turns the row-by-row order into column-by-column order.
 */
#include "result_tables.h"

#include <QFile>
#include <charconv>
#include <sys/stat.h>

namespace result_tables {

Stamp stamp(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  const auto ns = [](const timespec& t) {
    // Whole seconds and nanoseconds as one count: 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + static_cast<int64_t>(t.tv_nsec);
  };
  return {true,
          static_cast<uint64_t>(st.st_dev),
          static_cast<uint64_t>(st.st_ino),
          static_cast<int64_t>(st.st_size),
          ns(st.st_mtim),
          ns(st.st_ctim)};
}

bool read(const QString& path, int64_t columns, QVector<double>& values, int64_t& rows) {
  values.clear();
  rows = 0;
  QFile file(path);
  if (columns < 0 || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  // The abscissa counts too: with columns 2, each row must hold 3 numbers.
  const int64_t width = columns + 1;
  // The rows as they come, one after the other; reordered by columns below.
  QVector<double> by_rows;
  const char* p = bytes.constData();
  const char* const end = p + bytes.size();
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  const auto refuse = [&values, &rows] {
    values.clear();
    rows = 0;
    return false;
  };
  while (p < end) {
    int64_t in_row = 0;
    while (p < end && *p != '\n') {
      if (blank(*p)) {
        ++p;
        continue;
      }
      const char* token = p;
      while (p < end && *p != '\n' && !blank(*p)) ++p;
      double v = 0.0;
      // from_chars reads "NaN", "Infinity" and "-Infinity" too, whatever the
      // locale's decimal point.
      const auto [stop, error] = std::from_chars(token, p, v, std::chars_format::general);
      if (error != std::errc() || stop != p) return refuse();
      by_rows.append(v);
      ++in_row;
    }
    if (p < end) ++p;  // the line end
    // Lines holding only blanks add no row.
    if (in_row == 0) continue;
    if (in_row != width) return refuse();
    ++rows;
  }
  values.resize(static_cast<int>(by_rows.size()));
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t c = 0; c < width; ++c)
      values[static_cast<int>(c * rows + r)] = by_rows[static_cast<int>(r * width + c)];
  return true;
}

}  // namespace result_tables
