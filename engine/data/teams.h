// The size of an OpenMP team: one rule for every parallel region of the engine.
#pragma once

namespace data {

// Threads allowed by maxcpu on a machine with the given number of processors:
// maxcpu 0 means all processors but one (all of a single one), a value at or
// above the processor count means all of them.  Never below 1.
int allowed_threads(int maxcpu, int processors);
// The team of a region over `items` work items: the allowed threads capped by the
// item count, and one thread unless both are at least 2.
int team_size(int maxcpu, int processors, long long items);
// The team of a region over `items` items of `work` units each (one unit is one
// d^3 of a diagonalisation): team_size, capped at one thread per
// kMinWorkPerThread units, so a small model does not pay for starting and
// synchronising a team that costs more than its work (far more when other
// programs hold the processors, as a fit's hundreds of evaluations show).
inline constexpr double kMinWorkPerThread = 1e6;
int team_for_work(int maxcpu, int processors, long long items, double work);
// The work per thread team_for_work asks for: kMinWorkPerThread unless set
// otherwise.  0 gives every region its whole team whatever its work, so that
// tests run the split over threads with small models.
double min_work_per_thread();
void set_min_work_per_thread(double units);

}  // namespace data
