// posfilter's benchmark: the filter run against its I/O floor and against
// awk and Python peers on the same generated inputs. Prints one Markdown
// table. The window's click is timed by posfilter_field_bench.
//
//   posfilter_bench                  the full table, 1 KB to 100 MB
//   posfilter_bench --smoke          1 KB only; fails if a peer disagrees
//   posfilter_bench --quick          1 KB to 10 MB, fewer runs
//   ... --json FILE                  also writes the figures to FILE as JSON
// The filter as a whole process is timed through posfilter_run_once.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filter_run.h"
#include "input_generator.h"
#include "io_floor.h"
#include "measure.h"
#include "scratch_directory.h"

namespace fs = std::filesystem;
using namespace posfilter::bench;

namespace {

constexpr std::size_t kKB = 1000;
constexpr std::size_t kMB = 1000 * kKB;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string SizeName(std::size_t size) {
  return size >= kMB ? std::to_string(size / kMB) + " MB" : std::to_string(size / kKB) + " KB";
}

std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, seconds < 0.01 ? "%.3f ms" : "%.1f ms", seconds * 1000);
  return text;
}

std::string Ratio(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f×", value);
  return text;
}

struct Row {
  std::size_t size = 0;
  double ours = 0;
  double floor = 0;
  // The floor with its reads on the threads that RunFilter reads with.
  double parallelFloor = 0;
  std::size_t floorThreads = 1;
  double oursProcess = 0;
  double awk = 0;
  double python = 0;
  std::size_t peakBytes = 0;
};

struct Peer {
  const char* name;
  std::vector<std::string> command;
};

// Runs a command `runs` times in `directory`; checks each run's result and
// "t2.txt" against ours. Returns the median time.
double RunAndCompare(const Peer& peer, std::size_t runs, const fs::path& directory, const std::string& result,
                     const std::string& numbersFile, bool& agreed) {
  std::vector<double> times;
  for (std::size_t run = 0; run < runs; ++run) {
    const fs::path output = directory / (std::string(peer.name) + "-result.txt");
    const ProcessRun one = RunProcess(peer.command, directory.string(), output.string());
    const bool same = one.exitCode == 0 && ReadFile(output) == result && ReadFile(directory / "t2.txt") == numbersFile;
    if (!same) {
      std::cerr << peer.name << " disagrees with RunFilter (exit code " << one.exitCode << ")\n";
      agreed = false;
    }
    times.push_back(one.seconds);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The rows for the page that bench/write_performance.py writes: times in
// seconds, sizes in bytes. False when the file cannot be written whole.
bool WriteJson(const fs::path& path, const std::vector<Row>& rows) {
  std::ofstream out(path);
  out << "{\"rows\": [";
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const Row& row = rows[index];
    char line[640];
    std::snprintf(line, sizeof line,
                  "%s\n  {\"bytes\": %zu, \"run_filter\": %.9g, \"io_floor\": %.9g, \"io_floor_parallel\": %.9g, "
                  "\"floor_threads\": %zu, \"whole_process\": %.9g, \"mawk\": %.9g, \"python\": %.9g, "
                  "\"peak_bytes\": %zu}",
                  index == 0 ? "" : ",", row.size, row.ours, row.floor, row.parallelFloor, row.floorThreads,
                  row.oursProcess, row.awk, row.python, row.peakBytes);
    out << line;
  }
  out << "\n]}\n";
  return static_cast<bool>(out.flush());
}

Row Measure(std::size_t size, const std::string& runOnce, const fs::path& benchDir, bool smoke, bool quick,
            bool& agreed) {
  const posfilter::testing::ScratchDirectory scratch("posfilter-bench");
  const fs::path& directory = scratch.Path();
  const std::string input = GenerateInput(size);
  WriteFile("input.txt", input);

  Row row;
  row.size = size;
  const std::size_t runs = smoke ? 3 : quick ? 5 : size <= kMB ? 21 : size <= 10 * kMB ? 9 : 5;
  const std::size_t processRuns = smoke || quick ? 1 : size <= 10 * kMB ? 3 : 1;

  // The timed runs see the result where it lies; one more run, untimed,
  // keeps a copy for the peers to be compared with. The copy is the
  // receiver's cost, not the run's.
  row.ours = MedianSeconds(runs, [&] { posfilter::RunFilter(input, [](std::string_view /*result*/) {}); });
  std::string result;
  posfilter::RunFilter(input, [&](std::string_view text) { result = text; });
  const std::string numbersFile = ReadFile("t2.txt");
  const std::string inputFile = input + ' ';
  row.floor = MedianSeconds(runs, [&] { IoFloor(inputFile, numbersFile); });
  row.parallelFloor = MedianSeconds(runs, [&] { ParallelIoFloor(inputFile, numbersFile); });
  row.floorThreads = FloorThreadsFor(inputFile.size());

  const Peer ours{"posfilter", {runOnce, "input.txt", "peak.txt"}};
  row.oursProcess = RunAndCompare(ours, processRuns, directory, result, numbersFile, agreed);
  row.peakBytes = std::stoull(ReadFile(directory / "peak.txt"));
  const Peer awk{"mawk", {"mawk", "-f", (benchDir / "peer.awk").string(), "input.txt"}};
  row.awk = RunAndCompare(awk, processRuns, directory, result, numbersFile, agreed);
  const Peer python{"python", {"/usr/bin/python3", (benchDir / "peer.py").string(), "input.txt"}};
  row.python = RunAndCompare(python, processRuns, directory, result, numbersFile, agreed);

  return row;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const bool smoke = std::ranges::find(args, "--smoke") != args.end();
  const bool quick = std::ranges::find(args, "--quick") != args.end();
  std::optional<fs::path> jsonPath;
  if (const auto json = std::ranges::find(args, "--json"); json != args.end()) {
    if (json + 1 == args.end()) {
      std::cerr << "usage: posfilter_bench [--smoke | --quick] [--json FILE]\n";
      return 2;
    }
    jsonPath = fs::absolute(*(json + 1));  // before the scratch directories change the current one
  }
  const std::string runOnce = (fs::read_symlink("/proc/self/exe").parent_path() / "posfilter_run_once").string();
  const fs::path benchDir = POSFILTER_BENCH_DIR;

  const std::vector<std::size_t> sizes = smoke   ? std::vector<std::size_t>{kKB}
                                         : quick ? std::vector<std::size_t>{kKB, 100 * kKB, kMB, 10 * kMB}
                                                 : std::vector<std::size_t>{kKB, 100 * kKB, kMB, 10 * kMB, 100 * kMB};
  bool agreed = true;
  std::vector<Row> rows;
  std::cout
      << "| input | RunFilter | I/O floor, 1 thread | ours/floor | I/O floor, threads | ours/floor | whole process "
         "| mawk | speed-up | Python | speed-up | peak memory | memory/input |\n"
      << "|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (const std::size_t size : sizes) {
    const Row row = Measure(size, runOnce, benchDir, smoke, quick, agreed);
    rows.push_back(row);
    std::cout << "| " << SizeName(row.size) << " | " << Milliseconds(row.ours) << " | " << Milliseconds(row.floor)
              << " | " << Ratio(row.ours / row.floor) << " | " << Milliseconds(row.parallelFloor) << " ("
              << row.floorThreads << ") | " << Ratio(row.ours / row.parallelFloor) << " | "
              << Milliseconds(row.oursProcess) << " | " << Milliseconds(row.awk) << " | "
              << Ratio(row.awk / row.oursProcess) << " | " << Milliseconds(row.python) << " | "
              << Ratio(row.python / row.oursProcess) << " | " << row.peakBytes / kMB << " MB | "
              << Ratio(static_cast<double>(row.peakBytes) / static_cast<double>(row.size)) << " |" << std::endl;
  }
  if (rows.size() == 5) {
    // The floor's own exponent beside it: writing and reading back 100 MB
    // costs more than 100 times 1 MB, once the files and buffers no longer
    // fit in the caches, and the faster the filtering, the more RunFilter's
    // exponent is the floor's.
    const double exponent = std::log(rows[4].ours / rows[2].ours) / std::log(100.0);
    const double floorExponent = std::log(rows[4].floor / rows[2].floor) / std::log(100.0);
    std::printf("\nGrowth exponent from 1 MB to 100 MB: RunFilter %.2f, its I/O floor %.2f\n", exponent, floorExponent);
  }

  if (jsonPath && !WriteJson(*jsonPath, rows)) {
    std::cerr << "cannot write " << jsonPath->string() << '\n';
    return 1;
  }
  if (!agreed) {
    std::cerr << "a peer's t2.txt or result differs from RunFilter's\n";
    return 1;
  }
  return 0;
}
