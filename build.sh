#!/bin/sh
# The project's make targets on a system that may have nothing yet: installs
# what the target needs (make, CMake, a compiler and the libraries; the test
# tools for the tests), then runs it. `./build.sh run`, `./build.sh test`.
set -eu
cd "$(dirname "$0")"
[ $# -gt 0 ] || set -- run
case "$1" in
  run | build-program | package) step=$1 ;;
  run-xvfb) step="run xvfb" ;;
  *) step=test ;;
esac
[ "$step" = build-program ] && step=run
# shellcheck disable=SC2086  # the steps are separate words
tools/install-deps $step
exec make "$@"
