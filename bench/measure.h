// Timing for the benchmark: the median of repeated runs after a warm-up,
// and whole child processes with their peak memory.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace posfilter::bench {

// Runs `work` once to warm up, then `runs` times; the median in seconds.
// `prepare` runs before each, untimed.
double MedianSeconds(
    std::size_t runs, const std::function<void()>& work, const std::function<void()>& prepare = [] {});

struct ProcessRun {
  double seconds = 0;
  int exitCode = -1;
};

// Runs `argv` in `directory` with its standard output sent to `outputFile`,
// and measures its wall time. The child is spawned without copying this
// process's page tables, so a large benchmark does not slow its start.
ProcessRun RunProcess(const std::vector<std::string>& argv, const std::string& directory,
                      const std::string& outputFile);

}  // namespace posfilter::bench
