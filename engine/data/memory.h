// The memory a job may still take, and the checks made before large allocations.
//
// Linux lets an allocation succeed beyond the memory there is and ends the
// process when the pages are touched, so a size that cannot fit is refused
// before it is allocated: a job gets a report instead of being killed.
#pragma once

#include <cstdint>
#include <string_view>

namespace data {

// Bytes the job may still allocate: MemAvailable of /proc/meminfo, or the
// physical memory when that cannot be read.
double available_memory();

// Tests install a fixed figure; nullptr restores the system's.
using MemorySource = double (*)();
void set_memory_source(MemorySource source);

// True when `bytes` more fit in the available memory.
bool memory_fits(double bytes);

// Matrices of dimension dim taking `bytes` in all: true when they fit; otherwise
// reports "Not enough memory for the matrices of dimension <dim>, please check
// input" and ends the job.
bool matrices_fit(std::int64_t dim, double bytes);

// The report of matrices of dimension dim that could not be allocated; returns
// false.
bool report_matrix_memory(std::int64_t dim);

// The result of an allocation of working storage: reports "Not enough memory for
// <what>" and ends the job when ok is false; returns ok.
bool got_memory(bool ok, std::string_view what);

// Allocations from this size on are compared with the available memory first.
inline constexpr double kCheckedAllocationBytes = 64.0 * 1024 * 1024;

}  // namespace data
