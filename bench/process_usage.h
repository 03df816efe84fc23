// What this process uses, as the kernel counts it: resident memory, its
// peak, and the CPU time spent, for the fields' benchmark.
#pragma once

#include <cstddef>

namespace posfilter::bench {

// VmRSS: the bytes resident now.
std::size_t ResidentBytes();
// VmHWM: the most bytes resident since start-up or the last reset.
std::size_t PeakResidentBytes();
// Starts a new peak at the current resident size.
void ResetPeakResident();
// MemAvailable: what the machine could still give without swapping.
std::size_t AvailableMemoryBytes();
// The CPU time of every thread of this process, in seconds.
double ProcessCpuSeconds();
// Hands freed heap pages back to the system, so that resident memory shows
// what is held rather than what the allocator keeps for later.
void ReleaseFreeHeap();

}  // namespace posfilter::bench
