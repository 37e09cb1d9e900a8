// Available memory and the memory checks.
#include "data/memory.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "data/run_log.h"

namespace data {
namespace {

// The installed source is atomic, so a test can swap it while other threads call available_memory;
// nullptr means the system is read.
std::atomic<MemorySource> g_source{nullptr};

// Page count times page size; 0.0 when sysconf gives neither, which memory_fits reads as nothing
// known about the machine.
double physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 0.0;
}

double system_available() {
  if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      unsigned long long kb = 0;
      // MemAvailable is in kB, so 2048 kB gives 2097152 bytes; a file that cannot be opened or
      // lacks the line falls back to physical memory.
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        std::fclose(f);
        return static_cast<double>(kb) * 1024.0;
      }
    }
    std::fclose(f);
  }
  return physical_memory();
}

}  // namespace

double available_memory() {
  const MemorySource source = g_source.load();
  return source != nullptr ? source() : system_available();
}

void set_memory_source(MemorySource source) { g_source.store(source); }

bool memory_fits(double bytes) {
  // Zero, negative and NaN sizes are never refused, since !(bytes > 0.0) also holds for NaN.
  if (!(bytes > 0.0)) return true;
  const double available = available_memory();
  // Nothing known about the machine: the allocation itself decides.
  return available <= 0.0 || bytes <= available;
}

bool matrices_fit(std::int64_t dim, double bytes) {
  // report_matrix_memory returns false, so the result is false exactly when the matrices do not
  // fit, after their report.
  return memory_fits(bytes) || report_matrix_memory(dim);
}

bool report_matrix_memory(std::int64_t dim) {
  fatal_lines({"Not enough memory for the matrices of dimension " + std::to_string(dim) +
               ", please check input"});
  return false;
}

bool got_memory(bool ok, std::string_view what) {
  if (!ok) fatal_lines({"Not enough memory for " + std::string(what)});
  return ok;
}

}  // namespace data
