# Drives CMake through the presets in CMakePresets.json: `make run` builds
# and starts the program, `make test` builds and runs every test. Each
# target first checks that the Debian packages it needs are installed and
# names those that are missing; it installs nothing. ./build.sh installs
# them (make included) and then runs the same target.
JOBS ?= $(shell nproc)
# CI turns warnings into errors.
CMAKE_FLAGS := $(if $(CI),-DPOSFILTER_WERROR=ON)
# The tree of the default and program presets; the others put theirs
# beside it, as $(BUILD_DIR)-PRESET.
BUILD_DIR := build

FUZZ_SECONDS ?= 60
# test-thread runs the core's tests whose names match this regular
# expression; all of them when it is empty.
THREAD_TESTS ?=

.DEFAULT_GOAL := build
.PHONY: deps build build-program run test package lint bench fuzz test-sanitize test-thread test-valgrind \
  clean

deps:
	@tools/install-deps --check test

# Everything, the tests included.
build: deps
	cmake --preset default $(CMAKE_FLAGS)
	cmake --build --preset default -j $(JOBS)

# The program alone, which needs no test tool, in the same tree: the tests
# leave the build until the next `make build` or `make test`.
build-program:
	@tools/install-deps --check run
	cmake --preset program $(CMAKE_FLAGS)
	cmake --build --preset program -j $(JOBS)

run: build-program
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "posfilter is a desktop program: run it in a desktop session (DISPLAY or WAYLAND_DISPLAY)."; exit 1; fi
	cd "$${POSFILTER_RUN_DIR:-.}" && $(abspath $(BUILD_DIR))/posfilter

test: build
	ctest --preset default -j $(JOBS)

# The Debian package, posfilter_VERSION_ARCH.deb in the build directory.
package:
	@tools/install-deps --check package
	cmake --preset program $(CMAKE_FLAGS)
	cmake --build --preset package -j $(JOBS)
	cpack --preset package

# clang-format and clang-tidy over every folder's C++ code; any finding fails.
lint: deps
	tools/lint $(JOBS)

# The benchmarks, built in release mode in a tree of their own: the filter
# in process on each input mix and vector target (Google Benchmark), the
# whole process against its peers (hyperfine), the table of sizes with peak
# memory, the worker threads against one thread at every size (a minute or
# two), then the fields and the window's click offscreen, and the fields and
# the click in a real X server. Each leaves its JSON in BENCH_OUT, from which
# bench/write_performance.py writes docs/performance.md, its plots and the
# figures in README.md; it also notes when the run ended, beside when it
# started. BENCH_QUICK=1 runs fewer sizes and repetitions, for working on
# that page.
BENCH_OUT ?= $(BUILD_DIR)-release/bench-output
bench: deps
	cmake --preset release $(CMAKE_FLAGS)
	cmake --build --preset bench -j $(JOBS)
	rm -rf $(BENCH_OUT) && bench/write_performance.py --record $(BENCH_OUT) $(if $(BENCH_QUICK),--quick)
	$(BUILD_DIR)-release/bench/posfilter_core_bench $(if $(BENCH_QUICK),'--benchmark_filter=/(10 MB|1 KB)' --benchmark_min_time=0.05) \
	  --benchmark_out=$(abspath $(BENCH_OUT))/core.json --benchmark_out_format=json
	$(BUILD_DIR)-release/bench/posfilter_core_bench --threads \
	  $(if $(BENCH_QUICK),'--benchmark_filter=/(10 MB|1 MB|128 KB)/' --benchmark_min_time=0.05,--benchmark_min_time=0.1) \
	  --benchmark_out=$(abspath $(BENCH_OUT))/threads.json --benchmark_out_format=json
	bench/whole_process.sh $(BUILD_DIR)-release $(BENCH_OUT) $(if $(BENCH_QUICK),1000000)
	$(BUILD_DIR)-release/bench/posfilter_bench $(if $(BENCH_QUICK),--quick) --json $(BENCH_OUT)/sizes.json
	$(BUILD_DIR)-release/bench/posfilter_field_bench $(if $(BENCH_QUICK),--quick) --json $(BENCH_OUT)/fields.json
	bench/real_x_fields.py $(BUILD_DIR)-release/posfilter --json $(BENCH_OUT)/real-x.json \
	  --run-once $(BUILD_DIR)-release/bench/posfilter_run_once $(if $(BENCH_QUICK),--quick 1000 1000000)
	bench/write_performance.py --finish $(BENCH_OUT)
	bench/write_performance.py $(BENCH_OUT) $(if $(BENCH_QUICK),--quick)

# Each fuzzer for FUZZ_SECONDS, from its seed corpus; what it finds new goes
# to a scratch corpus in the build tree, not into the repository.
fuzz: deps
	cmake --preset fuzz $(CMAKE_FLAGS)
	cmake --build --preset fuzz -j $(JOBS)
	for target in conversion writer run read_back; do \
	  mkdir -p $(BUILD_DIR)-fuzz/corpus/$$target && \
	  $(BUILD_DIR)-fuzz/fuzz/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -artifact_prefix=$(abspath $(BUILD_DIR))-fuzz/$${target}- $(abspath $(BUILD_DIR))-fuzz/corpus/$$target $(CURDIR)/fuzz/corpus/$$target \
	    || exit 1; \
	done

# Every test, the window's included, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake --preset sanitize $(CMAKE_FLAGS)
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The core's tests, those that THREAD_TESTS matches, built with
# ThreadSanitizer: the filter's worker threads on long lines. The window is
# left out, so that this builds and runs in minutes.
test-thread:
	@tools/install-deps --check thread
	cmake --preset thread $(CMAKE_FLAGS)
	cmake --build --preset thread -j $(JOBS)
	ctest --preset thread -j $(JOBS) $(if $(THREAD_TESTS),--tests-regex '$(THREAD_TESTS)')

# The core's tests under valgrind's memcheck: no error, no leak. Valgrind
# applies the descriptor limit itself, after an open has already created the
# file, so the test that runs out of descriptors cannot hold there.
test-valgrind: build
	valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
	  --errors-for-leak-kinds=definite,indirect --trace-children=yes -q \
	  $(BUILD_DIR)/tests/filter_tests --gtest_filter=-FilterRunTest.TooManyOpenFilesIsReportedAndTheRunRecovers

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-lint $(BUILD_DIR)-release $(BUILD_DIR)-fuzz $(BUILD_DIR)-sanitize $(BUILD_DIR)-thread
