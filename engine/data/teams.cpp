#include "data/teams.h"

#include <algorithm>
#include <atomic>

namespace data {

int allowed_threads(int maxcpu, int processors) {
  const int np = std::max(processors, 1);
  int t = std::max(maxcpu, 0);
  if (t >= np) return np;
  if (t == 0) return np > 1 ? np - 1 : np;
  return t;
}

int team_size(int maxcpu, int processors, long long items) {
  const long long t = std::min<long long>(allowed_threads(maxcpu, processors), items);
  return (t >= 2 && items >= 2) ? static_cast<int>(t) : 1;
}

namespace {
std::atomic<double> g_min_work_per_thread{kMinWorkPerThread};
}  // namespace

double min_work_per_thread() { return g_min_work_per_thread.load(std::memory_order_relaxed); }

void set_min_work_per_thread(double units) {
  g_min_work_per_thread.store(units, std::memory_order_relaxed);
}

int team_for_work(int maxcpu, int processors, long long items, double work) {
  const double least = min_work_per_thread();
  if (!(least > 0.0)) return team_size(maxcpu, processors, items);
  const double share = static_cast<double>(items) * work / least;
  const int by_work = share >= 1.0 ? static_cast<int>(std::min(share, 1e9)) : 1;
  return std::min(team_size(maxcpu, processors, items), by_work);
}

}  // namespace data
