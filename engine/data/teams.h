// OpenMP teams: one rule for the size of every parallel region of the engine,
// the threads the environment allows, and the start of every region.
//
// The OpenMP runtime ends the process when it cannot create a thread of a team
// (libgomp: "Thread creation failed", exit 1), so a region must never ask for a
// thread that cannot be had.  Before a team grows beyond the worker threads the
// runtime keeps from the last region, the missing threads are created here,
// held together and joined; the team is cut to what could be created, and the
// run log says so once per job.  Every region therefore starts through
// data::parallel (or data::hand_out), which also notes how many workers the
// runtime keeps: it ends the surplus threads when a smaller team starts, and
// creates them anew when a larger one follows.
#pragma once

#include <omp.h>

namespace data {

// ------------------------------------------------------------------ the rule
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

// What the environment asks of OpenMP teams, read as the OpenMP runtime reads
// it: the first number of the list in OMP_NUM_THREADS and the number in
// OMP_THREAD_LIMIT, 0 where a variable is unset or holds no positive number.
struct ThreadEnvironment {
  int num_threads = 0;
  int thread_limit = 0;
};
ThreadEnvironment thread_environment();
// A positive decimal number as the OpenMP runtime reads one from its
// environment (blanks around it; with `list`, the first item of a comma-
// separated list), 0 for anything else.
int environment_number(const char* value, bool list);

// The threads of a job: allowed_threads(maxcpu) when the job gives maxcpu (a
// value of 0 or more), otherwise all processors but one, capped by
// OMP_NUM_THREADS.  OMP_THREAD_LIMIT caps both: the runtime never starts more
// threads than that, whatever is asked.
int job_threads(int maxcpu, int processors, const ThreadEnvironment& env);

// -------------------------------------------------------- the running job
// The threads the running job may use (job_threads from data::maxcpu, the
// processors and the environment), no more than creating threads has shown
// possible in this job.
int usable_threads();
// The team of a region of the running job over `items` items of `work` units
// each (team_for_work with usable_threads), cut to the threads that can be
// created now.  Called on the thread that starts the region, outside any region.
int region_team(long long items, double work);
// The team a region asked for `team` threads really starts with: `team` when
// the runtime keeps enough workers or creating the missing ones has just been
// shown possible, else what creating them shows.
int start_team(int team);
// Called by thread 0 of every region with the team's size: the runtime now
// keeps size - 1 workers for this thread's regions.
void team_started(int size);
// The size of the last team started on this thread (a query for tests).
int last_team();

// Runs body() on every thread of a team of at most `team` threads.
template <class Body>
void parallel(int team, Body&& body) {
  const int size = start_team(team);
#pragma omp parallel num_threads(size)
  {
    if (omp_get_thread_num() == 0) team_started(omp_get_num_threads());
    body();
  }
}

// The item handed out k-th (0-based) of items 1..n: k + 1, unless tests have
// turned the order round.
long long handed_item(long long k, long long n);
// Tests: hands items out last first, so that a result that depended on the
// order of the hand-out would show it.
void set_reversed_hand_out(bool reversed);

// Runs body(thread number, item) for the items 1..n on a team of at most `team`
// threads, handing them out one at a time, in ascending order, to whichever
// thread is free, so that no thread waits while another has a queue.
template <class Body>
void hand_out(int team, long long n, Body&& body) {
  parallel(team, [&] {
    const int id = omp_get_thread_num();
#pragma omp for schedule(dynamic, 1)
    for (long long k = 0; k < n; ++k) body(id, handed_item(k, n));
  });
}

namespace detail {
// Creates `count` threads that live at the same time, ends them and waits until
// the system no longer counts them; returns how many could be created.
int probe_threads(int count);
using ThreadProbe = int (*)(int count);
// Replaces probe_threads (tests: a system that allows fewer threads);
// nullptr restores it.
void set_thread_probe(ThreadProbe probe);
// Forgets the workers the runtime keeps (tests: after regions not started here).
void forget_workers();
}  // namespace detail

}  // namespace data
