// Text pieces of the PDF report that need no window.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>

class QFont;
class QPaintDevice;
class QTextDocument;

namespace report {

// The part of a fit's run log that the report shows: the final fit report, found
// by its position before the end of the log.
QString fit_excerpt(const QString& log);

// A block of fixed-width text (input, states, run log) as HTML: spaces and line
// breaks kept, in `font` made small enough that the longest line fits `width`
// (device units of `device`), but not below `smallest_points`.  Only lines that
// are still too long then wrap, and only at blanks, so no number or word is
// ever split.
QString fixed_width_html(const QString& text, const QFont& font, double width,
                         QPaintDevice* device, double smallest_points = 4.0);

// Keeps every heading of a paginated document on the page of the line after
// it: a heading that would end a page starts the next one.
void keep_headings_with_next(QTextDocument& document);

// The page (from 0) of the first line of each heading and of the line after it,
// in pairs, for a paginated document.
QVector<QPair<int, int>> heading_pages(QTextDocument& document);

// A report name must keep the report inside the job folder and be printable: no
// "/" and no control characters.
bool name_acceptable(const QString& name);

}  // namespace report
