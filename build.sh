#!/bin/sh
# The project's make targets on a system that may have nothing yet: installs
# what the target needs (make, CMake, a compiler and the libraries; the test
# tools for the tests), then runs it. `./build.sh run`, `./build.sh test`.
# This is the one place that installs packages: make itself only checks.
set -eu
# The program runs, and writes its working files, where it was asked for.
POSFILTER_RUN_DIR=$(pwd)
export POSFILTER_RUN_DIR
cd "$(dirname "$0")"
[ $# -gt 0 ] || set -- run
case "$1" in
  run | build-program) step=run ;;
  package) step=package ;;
  test-thread) step=thread ;;
  *) step=test ;;
esac
# shellcheck disable=SC2086  # the steps are separate words
tools/install-deps $step
exec make "$@"
