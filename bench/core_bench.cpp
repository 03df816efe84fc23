// In-process timings with Google Benchmark: RunFilter against its I/O floor,
// on one thread and with the reads on the run's threads, on each input mix at 10 MB and 100 MB, the token filter alone
// on each mix at 10 MB, RunFilter on every vector target at 10 MB, and the token filter on every vector target at 1 KB
// and 10 MB. Each is the median of 9 repetitions, and the repetitions of all of them run in a random order (Google
// Benchmark's random interleaving): the machine's speed drifts over the minutes of a run, and this way the drift
// reaches RunFilter and its floor alike. A table of RunFilter over its floor closes the report.
//
// --threads measures the worker threads instead: RunFilter with the line on
// the calling thread alone and with the workers, from 1 KB to 100 MB, to
// find the size from which the workers pay (the threshold) and what they
// bring; the ratio table then compares each run with its one-thread twin.
// Run it under `taskset -c 0,1` for a machine of two cores. --workers=N,
// --token-piece=BYTES and --line-piece=BYTES replace the settings for the
// runs with workers.
//
//   posfilter_core_bench [--benchmark_* flags]
//   posfilter_core_bench --threads [--workers=N] [--token-piece=B] [--line-piece=B] [--benchmark_* flags]
//   posfilter_core_bench --write-input FILE BYTES [MIX]
// The second form writes one generated input, for the whole-process
// comparison that bench/whole_process.sh runs with hyperfine.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "filter_run.h"
#include "input_generator.h"
#include "io_floor.h"
#include "parallel_settings.h"
#include "scratch_directory.h"
#include "text_file.h"
#include "token_filter.h"
#include "vector_targets.h"

namespace fs = std::filesystem;
using posfilter::bench::GenerateInput;
using posfilter::bench::Mix;

namespace {

constexpr std::size_t kMB = std::size_t{1000} * 1000;
constexpr Mix kMixes[] = {Mix::Mixed, Mix::TypedList, Mix::LongTokens};

// One run; gives the result's size. The result is seen where it lies, not
// copied: a copy would be the receiver's cost, not the run's.
std::size_t Run(const std::string& input) {
  std::size_t size = 0;
  posfilter::RunFilter(input, [&](std::string_view text) { size = text.size(); });
  return size;
}

void TimeRunFilter(benchmark::State& state, const std::string& input, std::int64_t target) {
  posfilter::ForceVectorTarget(target);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): Google Benchmark's loop
    benchmark::DoNotOptimize(Run(input));
  }
  posfilter::ForceVectorTarget(0);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// RunFilter under `settings`: the line on one thread, or on the workers.
void TimeRunFilterWith(benchmark::State& state, const std::string& input, const posfilter::ParallelSettings& settings) {
  const posfilter::ParallelSettings previous = posfilter::UseParallelSettings(settings);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): Google Benchmark's loop
    benchmark::DoNotOptimize(Run(input));
  }
  posfilter::UseParallelSettings(previous);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// The floor writes and reads back the same bytes as the run: the input and
// a space, then the numbers file the run wrote; `floor` is IoFloor or
// ParallelIoFloor.
void TimeIoFloor(benchmark::State& state, const std::string& input,
                 void (*floor)(const std::string&, const std::string&)) {
  Run(input);
  std::ifstream written("t2.txt", std::ios::binary);
  const std::string numbersFile{std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()};
  const std::string inputFile = input + ' ';
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): Google Benchmark's loop
    floor(inputFile, numbersFile);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

void TimeTokenFilter(benchmark::State& state, const std::string& input) {
  // The writer's fast path alone, on the line the run reads back, with its
  // output going to /dev/null: what judging and copying the tokens costs.
  const std::string line = input + ' ';
  posfilter::TextFile sink;
  sink.Bind("/dev/null");
  sink.CreateForWriting();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): Google Benchmark's loop
    benchmark::DoNotOptimize(posfilter::WriteAcceptedTokens(line, sink));
  }
  sink.Close();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

// Google Benchmark's console report, then RunFilter's median over its
// floor's for each input.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (threads_) {
      FinalizeThreads();
      return;
    }
    std::printf(
        "\n| run | RunFilter | I/O floor, 1 thread | ours/floor | I/O floor, threads | ours/floor |\n"
        "|---|---|---|---|---|---|\n");
    for (const auto& [name, time] : medians_) {
      if (!name.starts_with("RunFilter/")) {
        continue;
      }
      // "RunFilter/mixed/10 MB" and "RunFilter/mixed/10 MB/SSE4" both pair
      // with "IoFloor/mixed/10 MB" and "ParallelIoFloor/mixed/10 MB".
      std::string input = name.substr(name.find('/') + 1);
      if (const std::size_t third = input.find('/', input.find('/') + 1); third != std::string::npos) {
        input.resize(third);
      }
      const auto floor = medians_.find("IoFloor/" + input);
      const auto parallel = medians_.find("ParallelIoFloor/" + input);
      if (floor != medians_.end() && parallel != medians_.end()) {
        std::printf("| %s | %.1f ms | %.1f ms | %.2f× | %.1f ms | %.2f× |\n", name.substr(10).c_str(), time,
                    floor->second, time / floor->second, parallel->second, time / parallel->second);
      }
    }
  }

  void MeasureThreads() { threads_ = true; }

 private:
  // "Threads/mixed/10 MB/workers" over "Threads/mixed/10 MB/one thread",
  // and over "IoFloor/mixed/10 MB" and "ParallelIoFloor/mixed/10 MB" where
  // the floors were measured.
  void FinalizeThreads() const {
    std::printf(
        "\n| input | one thread | workers | workers/one thread | workers/floor, 1 thread | workers/floor, threads |\n"
        "|---|---|---|---|---|---|\n");
    for (const auto& [name, time] : medians_) {
      if (!name.starts_with("Threads/") || !name.ends_with("/workers")) {
        continue;
      }
      const std::string input = name.substr(8, name.size() - 8 - 8);
      const auto one = medians_.find("Threads/" + input + "/one thread");
      if (one == medians_.end()) {
        continue;
      }
      std::printf("| %s | %.3f ms | %.3f ms | %.2f× |", input.c_str(), one->second, time, time / one->second);
      for (const char* floorName : {"IoFloor/", "ParallelIoFloor/"}) {
        const auto floor = medians_.find(floorName + input);
        if (floor != medians_.end()) {
          std::printf(" %.2f× |", time / floor->second);
        } else {
          std::printf(" – |");
        }
      }
      std::printf("\n");
    }
  }

  std::map<std::string, double> medians_;
  bool threads_ = false;
};

// Medians of 9 in milliseconds of wall time; at 100 MB each repetition is
// one run, as a run takes a good part of a second.
void Configure(benchmark::internal::Benchmark* benchmark, int iterations) {
  benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
  if (iterations > 0) {
    benchmark->Iterations(iterations);
  }
}

// Both floors of one input, as "IoFloor/NAME" and "ParallelIoFloor/NAME".
void RegisterFloors(const std::string& name, const std::string& input, int iterations) {
  Configure(benchmark::RegisterBenchmark(
                ("IoFloor/" + name).c_str(),
                [&input](benchmark::State& state) { TimeIoFloor(state, input, posfilter::bench::IoFloor); }),
            iterations);
  Configure(benchmark::RegisterBenchmark(
                ("ParallelIoFloor/" + name).c_str(),
                [&input](benchmark::State& state) { TimeIoFloor(state, input, posfilter::bench::ParallelIoFloor); }),
            iterations);
}

int WriteInput(const std::vector<std::string>& args) {
  Mix mix = Mix::Mixed;
  for (const Mix candidate : kMixes) {
    if (args.size() > 3 && args[3] == NameOf(candidate)) {
      mix = candidate;
    }
  }
  std::ofstream(args[1], std::ios::binary) << GenerateInput(std::stoull(args[2]), mix);
  return 0;
}

// The settings for the runs with workers: the defaults, or what the
// command line says; `--threads` and these flags leave `args`.
posfilter::ParallelSettings WorkerSettings(std::vector<std::string>& args) {
  posfilter::ParallelSettings settings;
  settings.threshold = 0;
  std::erase_if(args, [&settings](const std::string& arg) {
    const auto value = [&arg] { return std::stoull(arg.substr(arg.find('=') + 1)); };
    if (arg.starts_with("--workers=")) {
      settings.workers = value();
    } else if (arg.starts_with("--token-piece=")) {
      settings.tokenPieceSize = value();
    } else if (arg.starts_with("--line-piece=")) {
      settings.linePieceSize = value();
    } else {
      return false;
    }
    return true;
  });
  return settings;
}

std::string SizeName(std::size_t size) {
  return size >= kMB ? std::to_string(size / kMB) + " MB" : std::to_string(size / 1000) + " KB";
}

// The threshold and the gain: each size on one thread and on the workers,
// and the floor at the large ones, all interleaved. Small runs take
// microseconds, so each repetition there is many runs.
void RegisterThreads(std::vector<std::string>& inputs, const posfilter::ParallelSettings& workers) {
  posfilter::ParallelSettings oneThread;
  oneThread.threshold = SIZE_MAX;
  const std::size_t sizes[] = {1000,    32000,   64000,   128000,   256000,   512000,
                               1 * kMB, 2 * kMB, 4 * kMB, 10 * kMB, 100 * kMB};
  inputs.reserve(std::size(sizes) * std::size(kMixes));
  for (const std::size_t size : sizes) {
    for (const Mix mix : kMixes) {
      if (size < 10 * kMB && mix != Mix::Mixed) {
        continue;
      }
      const std::string& input = inputs.emplace_back(GenerateInput(size, mix));
      const std::string name = std::string(NameOf(mix)) + "/" + SizeName(size);
      const int iterations = size > 10 * kMB ? 1 : 0;
      Configure(benchmark::RegisterBenchmark(
                    ("Threads/" + name + "/one thread").c_str(),
                    [&input, oneThread](benchmark::State& state) { TimeRunFilterWith(state, input, oneThread); }),
                iterations);
      Configure(benchmark::RegisterBenchmark(
                    ("Threads/" + name + "/workers").c_str(),
                    [&input, workers](benchmark::State& state) { TimeRunFilterWith(state, input, workers); }),
                iterations);
      if (size >= 10 * kMB) {
        RegisterFloors(name, input, iterations);
      }
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--write-input") {
    if (args.size() < 3) {
      std::cerr << "usage: posfilter_core_bench --write-input FILE BYTES [mixed|typed-list|long-tokens]\n";
      return 2;
    }
    return WriteInput(args);
  }
  // Interleaved unless the command line says otherwise: a later flag wins.
  const bool threads = std::erase(args, "--threads") > 0;
  const posfilter::ParallelSettings workers = WorkerSettings(args);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> flags{argv[0]};
  for (std::string& arg : args) {
    flags.push_back(arg.data());
  }
  flags.insert(flags.begin() + 1, interleave.data());
  int flagCount = static_cast<int>(flags.size());
  benchmark::Initialize(&flagCount, flags.data());

  // The working files go to a scratch directory of their own.
  const posfilter::testing::ScratchDirectory scratch("posfilter-core-bench");

  const std::vector<std::int64_t> targets = posfilter::AvailableVectorTargets();
  std::vector<std::string> inputs;
  RatioReporter reporter;
  if (threads) {
    reporter.MeasureThreads();
    RegisterThreads(inputs, workers);
  }
  // Reserved up front: the benchmarks keep references to the inputs.
  if (!threads) {
    inputs.reserve(std::size(kMixes) * 2);
  }
  for (const std::size_t size : {10 * kMB, 100 * kMB}) {
    if (threads) {
      break;
    }
    for (const Mix mix : kMixes) {
      const std::string& input = inputs.emplace_back(GenerateInput(size, mix));
      const std::string name = std::string(NameOf(mix)) + "/" + std::to_string(size / kMB) + " MB";
      const int iterations = size > 10 * kMB ? 1 : 0;  // 0: as many as Google Benchmark wants
      Configure(benchmark::RegisterBenchmark(("RunFilter/" + name).c_str(),
                                             [&input](benchmark::State& state) { TimeRunFilter(state, input, 0); }),
                iterations);
      RegisterFloors(name, input, iterations);
      if (size == 10 * kMB) {
        Configure(benchmark::RegisterBenchmark(("TokenFilter/" + name).c_str(),
                                               [&input](benchmark::State& state) { TimeTokenFilter(state, input); }),
                  iterations);
      }
      if (size == 10 * kMB && mix == Mix::Mixed) {
        for (const std::int64_t target : targets) {
          Configure(benchmark::RegisterBenchmark(
                        ("RunFilter/" + name + "/" + posfilter::VectorTargetName(target)).c_str(),
                        [&input, target](benchmark::State& state) { TimeRunFilter(state, input, target); }),
                    iterations);
        }
      }
    }
  }
  // The token filter alone on each vector target, at 1 KB (a typed line)
  // and 10 MB of each mix: what each target's kernel costs, the scalar
  // fallback's plain loop included.
  std::vector<std::string> targetInputs;
  targetInputs.reserve(std::size(kMixes) * 2);
  for (const std::size_t size : {std::size_t{1000}, 10 * kMB}) {
    if (threads) {
      break;
    }
    for (const Mix mix : kMixes) {
      const std::string& input = targetInputs.emplace_back(GenerateInput(size, mix));
      const std::string name = std::string(NameOf(mix)) + "/" +
                               (size < kMB ? std::to_string(size / 1000) + " KB" : std::to_string(size / kMB) + " MB");
      for (const std::int64_t target : targets) {
        benchmark::internal::Benchmark* timed =
            benchmark::RegisterBenchmark(("TokenFilterOn/" + name + "/" + posfilter::VectorTargetName(target)).c_str(),
                                         [&input, target](benchmark::State& state) {
                                           posfilter::ForceVectorTarget(target);
                                           TimeTokenFilter(state, input);
                                           posfilter::ForceVectorTarget(0);
                                         });
        Configure(timed, 0);
        if (size < kMB) {
          timed->Unit(benchmark::kMicrosecond);
        }
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  return 0;
}
