// The result tables <job>_<obs>.res as the window reads them back.  A fit
// writes its tables together with <job>.best, at its first evaluation and at
// each improvement, while the curves it sends to the plots are those of every
// evaluation: at the end of a fit the window redraws the calculated curves
// from the tables the run wrote, so that they show the point <job>.best holds.
#pragma once

#include <QString>
#include <QVector>
#include <cstdint>

namespace result_tables {

// What tells one content of a file from another on disk: the file itself
// (device and inode), its size and its times of modification and change.  The
// engine puts a table in place by renaming a new file over it while it keeps
// the older one aside, so a table the run wrote never has the stamp of the
// table that was there before the run.
struct Stamp {
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const Stamp&) const = default;
};

// The stamp of the file at path (exists false when there is none).
Stamp stamp(const QString& path);

// Reads a table of `columns` data columns after the abscissa into `values`,
// column by column with the abscissa first (the layout of the plot vectors),
// and its row count into `rows`.  False, with both left empty, when the file
// cannot be read or holds a row of another width or something that is not a
// number ("NaN", "Infinity" and "-Infinity" are numbers, as the engine writes
// them).
bool read(const QString& path, int64_t columns, QVector<double>& values, int64_t& rows);

}  // namespace result_tables
