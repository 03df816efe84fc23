// The process set-up: with it, a write past the file-size limit is a failed
// run that says "Disk full", and a write to a FIFO whose reader has gone is
// a failed run that says "I/O error 1032", not a process killed by SIGXFSZ
// or SIGPIPE. Each case runs in a child process, whose limit and signal
// handling are its own.
#include "host_setup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "errors.h"
#include "filter_run.h"
#include "fresh_directory.h"
#include "host_file.h"

namespace posfilter {
namespace {

namespace fs = std::filesystem;
using testing::CountOpenDescriptors;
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
    RunFilter(std::string(3 * kLimit, '7'), [](std::string_view) {});
  } catch (const EInOutError& error) {
    failure = error.what();
  }
  const bool reported = failure == "Disk full" && ReadBytes("t1.txt").size() == kLimit;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string result;
  RunFilter("3 -1 7", [&](std::string_view text) { result = text; });
  return reported && result == "3,7" ? 0 : 1;
}

// One run on "3 -1 7": what it delivered, or the code it failed with.
struct Outcome {
  std::optional<std::string> delivered;
  int code = 0;
  std::string message;
};

Outcome RunOnce() {
  Outcome outcome;
  try {
    RunFilter("3 -1 7", [&](std::string_view result) { outcome.delivered = result; });
  } catch (const EInOutError& error) {
    outcome.code = error.Code();
    outcome.message = error.Message();
  }
  return outcome;
}

// A FIFO's reader, held open until the run has opened the FIFO for writing
// and closed at once: the run's write then finds no reader, as when the
// reader of the issue opens and closes it at that moment.
int gReader = -1;
const char* gFifo = nullptr;

int OpenThenTheReaderLeaves(const char* path, int flags, mode_t mode) {
  const int fd = host::RealCalls().open(path, flags, mode);
  if (fd >= 0 && (flags & O_WRONLY) != 0 && gReader >= 0 && std::strcmp(path, gFifo) == 0) {
    close(gReader);
    gReader = -1;
  }
  return fd;
}

// For "t1.txt" and then "t2.txt" as that FIFO: returns 0 when the run fails
// with code 1032 at the write, leaves the FIFO as it is and the other file
// as far as the run had gone, holds no descriptor, and the next run, with
// the FIFO gone, is normal.
int RunWithTheReaderLeaving() {
  host::Calls calls = host::RealCalls();
  calls.open = OpenThenTheReaderLeaves;
  bool allWell = true;
  for (const char* name : {"t1.txt", "t2.txt"}) {
    const int descriptors = CountOpenDescriptors();
    fs::remove(name);  // a regular file that the last run left
    if (mkfifo(name, 0644) != 0) {
      return 2;
    }
    gFifo = name;
    gReader = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const host::Calls& previous = host::UseCalls(calls);
    const Outcome outcome = RunOnce();
    host::UseCalls(previous);
    const bool inputFifo = std::string_view(name) == "t1.txt";
    allWell = allWell && gReader < 0 && outcome.code == 1032 && outcome.message == "I/O error 1032" &&
              !outcome.delivered && fs::is_fifo(name) &&
              (inputFifo ? ReadBytes("t2.txt").empty() : ReadBytes("t1.txt") == "3 -1 7 ") &&
              CountOpenDescriptors() == descriptors;
    fs::remove(name);
    allWell = allWell && RunOnce().delivered == "3,7";
  }
  return allWell ? 0 : 1;
}

// The attack: a reader that opens and closes the FIFO again and
// again while the program runs. Each run ends as the moment decides: the
// FIFO has no reader when it is opened (1006), loses it before the write
// (1032), or takes the line, which the read-back finds or, if the pipe had
// no other user between the write and the read-back, does not ("3,7" or an
// empty result). Returns 0 when every run ends so.
int RunWhileAReaderComesAndGoes(const char* name) {
  fs::remove(name);  // a regular file that an earlier run left
  if (mkfifo(name, 0644) != 0) {
    return 2;
  }
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        close(fd);
      }
    }
  });
  bool allWell = true;
  for (int run = 0; run < 500; ++run) {
    const Outcome outcome = RunOnce();
    const bool expected = outcome.code == 1006 || outcome.code == 1032 ||
                          (outcome.code == 0 && (outcome.delivered == "3,7" || outcome.delivered == ""));
    allWell = allWell && expected;
  }
  stop = true;
  reader.join();
  fs::remove(name);
  return allWell ? 0 : 1;
}

// Whether `fd` is open on /dev/null.
bool OnDevNull(int fd) {
  struct stat null {};
  struct stat status {};
  return stat("/dev/null", &null) == 0 && fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) &&
         status.st_rdev == null.st_rdev;
}

// With the standard descriptors in `closed` closed at start, returns 0 when
// the set-up has opened each of them on /dev/null, the others are as they
// were, and a run writes its exact bytes into files of their own.
int RunWithClosed(std::initializer_list<int> closed) {
  for (const int fd : closed) {
    close(fd);
  }
  host::SetUpProcess();
  bool allWell = true;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
    allWell = allWell && (!wasClosed || OnDevNull(fd)) && fcntl(fd, F_GETFD) != -1;
  }
  const Outcome outcome = RunOnce();
  allWell =
      allWell && outcome.delivered == "3,7" && ReadBytes("t1.txt") == "3 -1 7 " && ReadBytes("t2.txt") == "3\r\n7\r\n";
  return allWell ? 0 : 1;
}

bool Ignored(int number) {
  struct sigaction current {};
  return sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

class HostSetUpTest : public ::testing::Test {
 protected:
  FreshDirectory directory_;
};

TEST_F(HostSetUpTest, IgnoresSigxfszAndSigpipe) {
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        host::SetUpProcess();
        std::exit(Ignored(SIGXFSZ) && Ignored(SIGPIPE) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A launcher that closes a standard descriptor (`posfilter 2>&-`) must not
// let a working file or the window system's connection become it.
TEST_F(HostSetUpTest, OpensClosedStandardDescriptorsOnDevNull) {
  EXPECT_EXIT(std::exit(RunWithClosed({0})), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(RunWithClosed({1})), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(RunWithClosed({2})), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(RunWithClosed({0, 2})), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(RunWithClosed({0, 1, 2})), ::testing::ExitedWithCode(0), "");
}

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

TEST_F(HostSetUpTest, WriteToAFifoWhoseReaderLeftIsAnIOError) {
  EXPECT_EXIT(
      {
        host::SetUpProcess();
        std::exit(RunWithTheReaderLeaving());
      },
      ::testing::ExitedWithCode(0), "");
}

// Without the set-up, SIGPIPE ends the process at the same write.
TEST_F(HostSetUpTest, WithoutItAReaderLeavingKillsTheProcess) {
  EXPECT_EXIT(
      {
        signal(SIGPIPE, SIG_DFL);
        std::exit(RunWithTheReaderLeaving());
      },
      ::testing::KilledBySignal(SIGPIPE), "");
}

TEST_F(HostSetUpTest, AReaderThatComesAndGoesNeverEndsTheRun) {
  for (const char* name : {"t1.txt", "t2.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          host::SetUpProcess();
          std::exit(RunWhileAReaderComesAndGoes(name));
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace posfilter
