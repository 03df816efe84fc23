// For the fuzzers that touch the working files: a fresh directory of their
// own as the current directory, entered once at start-up.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

inline void EnterScratchDirectory() {
  char directory[] = "/tmp/posfilter-fuzz-XXXXXX";
  if (mkdtemp(directory) == nullptr || chdir(directory) != 0) {
    std::abort();
  }
}
