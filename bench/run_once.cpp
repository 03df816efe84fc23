// One filter run on the text of a file, in the current directory, with the
// result on standard output: the filter as a whole process, to be timed and
// measured from outside. Usage: posfilter_run_once INPUT [PEAK_FILE]
// With PEAK_FILE, the process's peak resident memory in bytes is written
// there at the end: only the process itself can tell it apart from that of
// whoever started it.
//
// posfilter_run_once --json RUNS INPUT times RunFilter alone instead: one
// run to warm up, then RUNS runs, each result seen where it lies; prints
// {"seconds": [...]} with each run's wall time, for the page's table of
// the real window's click. Each run starts after a sync, as each timed
// click does, so that the kernel's writeback of the files that the run
// before left dirty falls into neither.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "errors.h"
#include "filter_run.h"
#include "host_setup.h"

namespace {

// VmHWM of /proc/self/status, in bytes.
long long PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string field;
  while (status >> field) {
    if (field == "VmHWM:") {
      long long kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  }
  return -1;
}

// The whole of a file; false when it cannot be read.
bool ReadWhole(const char* path, std::string& input) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  input.assign(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
  if (!in || !in.seekg(0).read(input.data(), static_cast<std::streamsize>(input.size()))) {
    std::cerr << "cannot read " << path << "\n";
    return false;
  }
  return true;
}

int TimeRuns(const std::string& runsText, const char* path) {
  const int runs = std::stoi(runsText);
  std::string input;
  if (runs < 1 || !ReadWhole(path, input)) {
    return 2;
  }
  const auto once = [&input] {
    sync();
    const auto start = std::chrono::steady_clock::now();
    posfilter::RunFilter(input, [](std::string_view /*result*/) {});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  try {
    once();
    std::printf("{\"seconds\": [");
    for (int run = 0; run < runs; ++run) {
      std::printf("%s%.9g", run == 0 ? "" : ", ", once());
    }
    std::printf("]}\n");
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  posfilter::host::SetUpProcess();
  if (argc == 4 && std::string_view(argv[1]) == "--json") {
    return TimeRuns(argv[2], argv[3]);
  }
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: posfilter_run_once INPUT [PEAK_FILE] | --json RUNS INPUT\n";
    return 2;
  }
  std::string input;
  if (!ReadWhole(argv[1], input)) {
    return 2;
  }
  try {
    posfilter::RunFilter(input, [](std::string_view result) { std::fwrite(result.data(), 1, result.size(), stdout); });
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  if (std::fflush(stdout) != 0) {
    return 1;
  }
  if (argc == 3) {
    std::ofstream(argv[2]) << PeakResidentBytes() << "\n";
  }
  return 0;
}
