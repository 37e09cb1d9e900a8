// The coupling report of three spins 1/2 (two doublets and one quartet) as the
// run log shows it: the same lines whether couple_states is called alone or a
// "cou" job runs from its input file.
#pragma once

#include <string>
#include <vector>

namespace zan_test {

inline const std::vector<std::string> kThreeSpinsHalfCouplingReport = {
    "- - - - - - - - - - - - - - -",
    "       Coupling Report",
    " Spin | Dimension | Size (MB)",
    "- - - - - - - - - - - - - - -",
    "  0.5 |         2 |         1",
    "  1.5 |         1 |         1",
    "- - - - - - - - - - - - - - -",
    "Associated storage (MB):         0",
    "Total RAM (MB):         2",
    "- - - - - - - - - - - - - - -",
};

}  // namespace zan_test
