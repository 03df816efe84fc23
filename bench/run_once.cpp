// One filter run on the text of a file, in the current directory, with the
// result on standard output: the filter as a whole process, to be timed and
// measured from outside. Usage: posfilter_run_once INPUT [PEAK_FILE]
// With PEAK_FILE, the process's peak resident memory in bytes is written
// there at the end: only the process itself can tell it apart from that of
// whoever started it.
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

}  // namespace

int main(int argc, char* argv[]) {
  posfilter::host::SetUpProcess();
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: posfilter_run_once INPUT [PEAK_FILE]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  std::string input(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
  if (!in || !in.seekg(0).read(input.data(), static_cast<std::streamsize>(input.size()))) {
    std::cerr << "cannot read " << argv[1] << "\n";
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
