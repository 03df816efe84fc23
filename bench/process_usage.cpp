/*
 * Takes memory figures from the kernel's text files under /proc and CPU time from the process
 * clock. The memory readings share one parser, which opens its file anew on each call, so no
 * figure is stale. A figure that cannot be read throws rather than passing for zero.
 */
#include "process_usage.h"

#include <malloc.h>

#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>

namespace posfilter::bench {

namespace {

// The value of one "Name:   1234 kB" line of a /proc file, in bytes.
std::size_t KilobyteField(const char* file, const std::string& name) {
  std::ifstream in(file);
  if (!in) {
    throw std::runtime_error(std::string("cannot read ") + file);
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(name + ":")) {
      // stoull skips the padding and stops at the unit: 1234 kB gives 1234 * 1024 = 1263616.
      return std::stoull(line.substr(name.size() + 1)) * 1024;
    }
  }
  throw std::runtime_error(std::string("no ") + name + " in " + file);
}

}  // namespace

std::size_t ResidentBytes() { return KilobyteField("/proc/self/status", "VmRSS"); }

std::size_t PeakResidentBytes() { return KilobyteField("/proc/self/status", "VmHWM"); }

void ResetPeakResident() {
  // Writing 5 to clear_refs resets VmHWM to the current VmRSS.
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  // The write is buffered, so a refusal by the kernel shows only after the flush.
  out.flush();
  if (!out) {
    throw std::runtime_error("cannot reset the peak resident size in /proc/self/clear_refs");
  }
}

std::size_t AvailableMemoryBytes() { return KilobyteField("/proc/meminfo", "MemAvailable"); }

double ProcessCpuSeconds() {
  timespec now{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) {
    throw std::runtime_error("clock_gettime(CLOCK_PROCESS_CPUTIME_ID) failed");
  }
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void ReleaseFreeHeap() { malloc_trim(0); }

}  // namespace posfilter::bench
