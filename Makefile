# Drives CMake: `make run` builds and starts the program, `make test` builds
# and runs every test. Both first install any missing Debian packages.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# CI turns warnings into errors.
CMAKE_FLAGS_CI := $(if $(CI),-DPOSFILTER_WERROR=ON)
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS_CI)

FUZZ_SECONDS ?= 60

.PHONY: deps build run test bench fuzz test-sanitize test-valgrind clean

deps:
	@tools/install-deps

build: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  echo "posfilter is a desktop program: run it in a desktop session (DISPLAY or WAYLAND_DISPLAY)."; \
	  echo "Without one, try it under Xvfb:  Xvfb :99 & DISPLAY=:99 make run"; exit 1; fi
	$(BUILD_DIR)/posfilter

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The benchmarks, built in release mode in a tree of their own: the filter
# in process on each input mix and vector target (Google Benchmark), the
# whole process against its peers (hyperfine), then the table of sizes with
# peak memory and the window's click.
bench: deps
	cmake -S . -B $(BUILD_DIR)-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD_DIR)-release -j $(JOBS) --target posfilter_bench posfilter_core_bench
	$(BUILD_DIR)-release/bench/posfilter_core_bench
	bench/whole_process.sh $(BUILD_DIR)-release
	$(BUILD_DIR)-release/bench/posfilter_bench

# Each fuzzer for FUZZ_SECONDS, from its seed corpus; what it finds new goes
# to a scratch corpus in the build tree, not into the repository.
fuzz: deps
	CXX=clang++ cmake -S . -B $(BUILD_DIR)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOSFILTER_FUZZ=ON \
	  -DPOSFILTER_WINDOW=OFF -DBUILD_TESTING=OFF $(if $(CI),-DPOSFILTER_WERROR=ON)
	cmake --build $(BUILD_DIR)-fuzz -j $(JOBS)
	for target in conversion writer run; do \
	  mkdir -p $(BUILD_DIR)-fuzz/corpus/$$target && \
	  $(BUILD_DIR)-fuzz/fuzz/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	    -artifact_prefix=$(abspath $(BUILD_DIR))-fuzz/$${target}- $(abspath $(BUILD_DIR))-fuzz/corpus/$$target $(CURDIR)/fuzz/corpus/$$target \
	    || exit 1; \
	done

# Every test, the window's included, built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(BUILD_DIR)-sanitize -DCMAKE_BUILD_TYPE=Debug -DPOSFILTER_SANITIZE=ON $(CMAKE_FLAGS_CI)
	cmake --build $(BUILD_DIR)-sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD_DIR)-sanitize --output-on-failure -j $(JOBS)

# The core's tests under valgrind's memcheck: no error, no leak. Valgrind
# applies the descriptor limit itself, after an open has already created the
# file, so the test that runs out of descriptors cannot hold there.
test-valgrind: build
	valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite,indirect \
	  --errors-for-leak-kinds=definite,indirect --trace-children=yes -q \
	  $(BUILD_DIR)/tests/filter_tests --gtest_filter=-FilterRunTest.TooManyOpenFilesIsReportedAndTheRunRecovers

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-release $(BUILD_DIR)-fuzz $(BUILD_DIR)-sanitize
