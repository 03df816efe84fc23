# Drives CMake: `make run` builds and starts the program, `make test` builds
# and runs every test. Both first install any missing Debian packages.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# CI turns warnings into errors.
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(if $(CI),-DPOSFILTER_WERROR=ON)

.PHONY: deps build run test bench clean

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

# The benchmark, built in release mode in a tree of its own.
bench: deps
	cmake -S . -B $(BUILD_DIR)-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BUILD_DIR)-release -j $(JOBS) --target posfilter_bench
	$(BUILD_DIR)-release/bench/posfilter_bench

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-release
