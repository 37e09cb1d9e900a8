#include "data/teams.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "data/run_log.h"
#include "data/state.h"

namespace data {

int allowed_threads(int max_cpu, int processors) {
  const int np = std::max(processors, 1);
  int t = std::max(max_cpu, 0);
  if (t >= np) return np;
  if (t == 0) return np > 1 ? np - 1 : np;
  return t;
}

int team_size(int max_cpu, int processors, long long items) {
  const long long t = std::min<long long>(allowed_threads(max_cpu, processors), items);
  return (t >= 2 && items >= 2) ? static_cast<int>(t) : 1;
}

namespace {
std::atomic<double> g_min_work_per_thread{kMinWorkPerThread};
std::atomic<bool> g_reversed{false};
std::atomic<detail::ThreadProbe> g_probe{nullptr};

// The worker threads the OpenMP runtime keeps for the regions this thread
// starts (its pool belongs to the thread), as the last region left them.
thread_local int t_workers = 0;
// Creating this many workers has been shown possible since the last region.
thread_local int t_probed = 0;
thread_local int t_last_team = 1;
}  // namespace

double min_work_per_thread() { return g_min_work_per_thread.load(std::memory_order_relaxed); }

void set_min_work_per_thread(double units) {
  g_min_work_per_thread.store(units, std::memory_order_relaxed);
}

int team_for_work(int max_cpu, int processors, long long items, double work) {
  const double least = min_work_per_thread();
  if (!(least > 0.0)) return team_size(max_cpu, processors, items);
  const double share = static_cast<double>(items) * work / least;
  const int by_work = share >= 1.0 ? static_cast<int>(std::min(share, 1e9)) : 1;
  return std::min(team_size(max_cpu, processors, items), by_work);
}

// ------------------------------------------------------------ environment

int environment_number(const char* value, bool list) {
  if (value == nullptr) return 0;
  const char* p = value;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  if (*p == '\0' || *p == '-') return 0;
  errno = 0;
  char* end = nullptr;
  const unsigned long n = std::strtoul(p, &end, 10);
  if (errno != 0 || end == p || n == 0) return 0;
  while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r' || *end == '\f' ||
         *end == '\v')
    ++end;
  if (*end != '\0' && !(list && *end == ',')) return 0;
  return n > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

ThreadEnvironment thread_environment() {
  ThreadEnvironment env;
  env.num_threads = environment_number(std::getenv("OMP_NUM_THREADS"), true);
  env.thread_limit = environment_number(std::getenv("OMP_THREAD_LIMIT"), false);
  // The limit the runtime read when the process started, should the
  // environment have changed since.
  const int runtime_limit = omp_get_thread_limit();
  if (runtime_limit > 0 && (env.thread_limit == 0 || runtime_limit < env.thread_limit))
    env.thread_limit = runtime_limit;
  return env;
}

int job_threads(int max_cpu, int processors, const ThreadEnvironment& env) {
  int t = allowed_threads(max_cpu, processors);
  if (max_cpu < 0 && env.num_threads > 0) t = std::min(t, env.num_threads);
  if (env.thread_limit > 0) t = std::min(t, env.thread_limit);
  return std::max(t, 1);
}

// ------------------------------------------------------- the running job

namespace {

// Cuts `team` to what the threads that can be created allow, probing when the
// runtime keeps fewer workers than the team needs; says so once per job.
int fit_team(int team) {
  if (team <= 1) return 1;
  if (job.thread_cap > 0) team = std::min(team, job.thread_cap);
  if (team - 1 <= std::max(t_workers, t_probed)) return team;
  // The missing workers must exist beside those the runtime keeps.
  const int need = team - 1 - t_workers;
  const detail::ThreadProbe probe = g_probe.load();
  const int made = std::max(probe != nullptr ? probe(need) : detail::probe_threads(need), 0);
  if (made >= need) {
    t_probed = team - 1;
    return team;
  }
  const int got = 1 + t_workers + made;
  job.thread_cap = got;
  t_probed = got - 1;
  if (!job.thread_note) {
    job.thread_note = true;
    output_warning("Only " + std::to_string(got) + " of " + std::to_string(team) +
                   " threads could be created (a limit on processes: ulimit -u, or pids.max of "
                   "the cgroup); the calculations run on fewer threads");
  }
  return got;
}

}  // namespace

int usable_threads() {
  const int t = job_threads(job.maxcpu, omp_get_num_procs(), thread_environment());
  return job.thread_cap > 0 ? std::min(t, job.thread_cap) : t;
}

int region_team(long long items, double work) {
  return fit_team(team_for_work(usable_threads(), omp_get_num_procs(), items, work));
}

int start_team(int team) { return fit_team(team); }

void team_started(int size) {
  if (size > 1) t_workers = size - 1;
  t_probed = 0;
  t_last_team = size;
}

int last_team() { return t_last_team; }

long long handed_item(long long k, long long n) {
  return g_reversed.load(std::memory_order_relaxed) ? n - k : k + 1;
}

void set_reversed_hand_out(bool reversed) { g_reversed.store(reversed); }

namespace detail {

namespace {

// Threads that wait, alive together, until the probe lets them go.
struct Gate {
  std::mutex mutex;
  std::condition_variable open_cv;
  bool open = false;
};

struct Parked {
  Gate* gate = nullptr;
  long tid = 0;
  pthread_t handle{};
};

void* park(void* arg) {
  Parked* p = static_cast<Parked*>(arg);
  p->tid = static_cast<long>(::syscall(SYS_gettid));
  std::unique_lock<std::mutex> lock(p->gate->mutex);
  p->gate->open_cv.wait(lock, [p] { return p->gate->open; });
  return nullptr;
}

void pause_ms(long ms) {
  timespec t{0, ms * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// A thread that has been joined still counts against the process limits until
// the system has released it, which it does just before its entry leaves
// /proc/self/task; waits for that (at most about a second).
void wait_until_released(long tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld", tid);
  for (int k = 0; k < 10000 && ::access(path, F_OK) == 0; ++k) {
    timespec t{0, 100000L};
    ::nanosleep(&t, nullptr);
  }
}

}  // namespace

int probe_threads(int count) {
  if (count <= 0) return 0;
  Gate gate;
  std::vector<Parked> parked(static_cast<std::size_t>(count));
  int made = 0;
  // Workers the runtime has just ended may still be leaving: a refusal is
  // tried again for a few milliseconds before it counts.
  for (int tries = 0; made < count;) {
    Parked& p = parked[static_cast<std::size_t>(made)];
    p.gate = &gate;
    const int rc = ::pthread_create(&p.handle, nullptr, park, &p);
    if (rc == 0) {
      ++made;
    } else if (rc == EAGAIN && ++tries <= 10) {
      pause_ms(2);
    } else {
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.open = true;
  }
  gate.open_cv.notify_all();
  for (int k = 0; k < made; ++k) ::pthread_join(parked[static_cast<std::size_t>(k)].handle, nullptr);
  for (int k = 0; k < made; ++k) wait_until_released(parked[static_cast<std::size_t>(k)].tid);
  return made;
}

void set_thread_probe(ThreadProbe probe) { g_probe.store(probe); }

void forget_workers() {
  t_workers = 0;
  t_probed = 0;
}

}  // namespace detail

}  // namespace data
