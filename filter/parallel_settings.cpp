#include "parallel_settings.h"

#include <sched.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace posfilter {

namespace {

ParallelSettings& Settings() noexcept {
  static ParallelSettings settings;
  return settings;
}

// The cores that this process may run on: fewer than the machine has when
// it is pinned to some (taskset, a container's cpuset), and then more
// threads than cores would only take turns.
std::size_t UsableCores() noexcept {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
    return static_cast<std::size_t>(CPU_COUNT(&cores));
  }
  return std::thread::hardware_concurrency();
}

}  // namespace

const ParallelSettings& CurrentParallelSettings() noexcept { return Settings(); }

ParallelSettings UseParallelSettings(const ParallelSettings& settings) noexcept {
  return std::exchange(Settings(), settings);
}

std::size_t WorkersFor(std::size_t size) noexcept {
  const ParallelSettings& settings = Settings();
  if (size < settings.threshold) {
    return 0;
  }
  if (settings.workers > 0) {
    return settings.workers;
  }
  const std::size_t cores = UsableCores();
  // The calling thread works on the pieces too.
  return cores < 2 ? 0 : std::min(cores - 1, kMostWorkers);
}

std::size_t SlotsFor(std::size_t workers) noexcept { return workers + 3; }

}  // namespace posfilter
