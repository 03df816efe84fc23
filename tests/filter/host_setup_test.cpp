// The process set-up: with it, a write past the file-size limit is a failed
// run that says "Disk full", not a process killed by SIGXFSZ. Each case runs
// in a child process, whose limit and signal handling are its own.
#include "host_setup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "errors.h"
#include "filter_run.h"
#include "fresh_directory.h"

namespace posfilter {
namespace {

using testing::FreshDirectory;
using testing::ReadBytes;

constexpr rlim_t kLimit = 1000;

// Runs the filter on more text than the limit lets "t1.txt" hold; returns
// 0 when the run fails with "Disk full", the input file stops at the limit
// and, with the limit lifted, the next run is normal.
int RunPastTheLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit lowered{kLimit, limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &lowered);
  std::string failure;
  try {
    RunFilter(std::string(3 * kLimit, '7'), [](const std::string&) {});
  } catch (const EInOutError& error) {
    failure = error.what();
  }
  const bool reported = failure == "Disk full" && ReadBytes("t1.txt").size() == kLimit;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string result;
  RunFilter("3 -1 7", [&](std::string text) { result = std::move(text); });
  return reported && result == "3,7" ? 0 : 1;
}

class HostSetUpTest : public ::testing::Test {
 protected:
  FreshDirectory directory_;
};

TEST_F(HostSetUpTest, WritePastTheFileSizeLimitIsReportedAsDiskFull) {
  EXPECT_EXIT(
      {
        host::SetUpProcess();
        std::exit(RunPastTheLimit());
      },
      ::testing::ExitedWithCode(0), "");
}

// Without the set-up, the default action of SIGXFSZ ends the process: the
// window would vanish with no box.
TEST_F(HostSetUpTest, WithoutItTheProcessIsKilled) {
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_DFL);
        std::exit(RunPastTheLimit());
      },
      ::testing::KilledBySignal(SIGXFSZ), "");
}

}  // namespace
}  // namespace posfilter
