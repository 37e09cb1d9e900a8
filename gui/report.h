// Text pieces of the PDF report that need no window.
#pragma once

#include <QString>

namespace report {

// The part of a fit's run log that the report shows: the final fit report, found
// by its position before the end of the log.
QString fit_excerpt(const QString& log);

// The input section: the input as HTML (spaces and line breaks kept), cut after
// its first "****end" tag (any case); an input without the tag is shown whole.
QString input_html(const QString& input);

// A report name must keep the report inside the job folder and be printable: no
// "/" and no control characters.
bool name_acceptable(const QString& name);

}  // namespace report
