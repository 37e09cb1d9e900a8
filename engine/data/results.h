// Result tables <job>_<obs>.res.
#pragma once

namespace data {

// Writes the result table of every requested observable (levels, mag, sus, tensor,
// G, mce, heat, epr, zeeman).  Each table is written to a temporary file in the
// working directory and renamed into place, so a table is either the old one or
// the complete new one.  Nothing is written while the abort flag is set.
void print_results();

}  // namespace data
