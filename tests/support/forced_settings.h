// The filter's parallel settings replaced for a test's scope, and the
// settings that keep a run on its own thread, against which the others are
// held.
#pragma once

#include <cstdint>

#include "parallel_settings.h"

namespace posfilter::testing {

// Puts settings in force for its lifetime.
class ForcedSettings {
 public:
  explicit ForcedSettings(const ParallelSettings& settings) : previous_(UseParallelSettings(settings)) {}
  ~ForcedSettings() { UseParallelSettings(previous_); }
  ForcedSettings(const ForcedSettings&) = delete;
  ForcedSettings& operator=(const ForcedSettings&) = delete;

 private:
  ParallelSettings previous_;
};

inline ParallelSettings OnOneThread() {
  ParallelSettings settings;
  settings.threshold = SIZE_MAX;
  return settings;
}

}  // namespace posfilter::testing
