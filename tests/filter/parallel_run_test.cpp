// The run with its long lines cut into pieces on worker threads, forced here
// onto tiny pieces and one, two or many workers: every outcome must be the
// one-thread run's to the byte, whatever the piece edges cut: the result,
// the failure and its message, and both working files, after a bad token as
// after a disk that fills up. Then the join of the numbers file in pieces,
// and the hand-over between the workers and the calling thread on its own.
//
// Every suite here is named Parallel*, for the ThreadSanitizer run.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "errors.h"
#include "filter_run.h"
#include "forced_settings.h"
#include "fresh_directory.h"
#include "host_file.h"
#include "parallel_read.h"
#include "parallel_settings.h"
#include "pieces_in_order.h"
#include "positive_number_writer.h"
#include "random_numbers_file.h"
#include "text_file.h"
#include "worker_pool.h"
#include "working_files.h"

namespace posfilter {
namespace {

using testing::ForcedSettings;
using testing::FreshDirectory;
using testing::OnOneThread;
using testing::RandomNumbersFile;
using testing::ReadBytes;
using testing::WriteBytes;

ParallelSettings InPieces(std::size_t workers, std::size_t pieceSize) {
  ParallelSettings settings;
  settings.workers = workers;
  settings.threshold = 0;
  settings.tokenPieceSize = pieceSize;
  settings.linePieceSize = pieceSize;
  settings.readPieceSize = pieceSize;
  settings.releaseFrom = 0;
  return settings;
}

constexpr std::size_t kWorkerCounts[] = {1, 2, 8};

// Everything a run leaves that anyone can see.
struct Outcome {
  std::vector<std::string> delivered;
  std::string failureKind;
  std::string failure;
  std::string inputFile;
  std::string numbersFile;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  out << "delivered " << outcome.delivered.size() << " [";
  for (const std::string& result : outcome.delivered) {
    out << result << ";";
  }
  return out << "] " << outcome.failureKind << " '" << outcome.failure << "' t2.txt '" << outcome.numbersFile << "'";
}

Outcome RunUnder(const ParallelSettings& settings, const std::string& input) {
  const ForcedSettings forced(settings);
  Outcome outcome;
  try {
    RunFilter(input, [&](std::string_view result) { outcome.delivered.emplace_back(result); });
  } catch (const EInOutError& error) {
    outcome.failureKind = "EInOutError " + std::to_string(error.Code());
    outcome.failure = error.what();
  } catch (const EConvertError& error) {
    outcome.failureKind = "EConvertError";
    outcome.failure = error.what();
  }
  outcome.inputFile = ReadBytes("t1.txt");
  outcome.numbersFile = ReadBytes("t2.txt");
  return outcome;
}

// A line of random tokens, good and bad, with runs of spaces: seeded, so
// that a failure can be replayed.
std::string RandomTokens(std::size_t count, unsigned seed, bool withBadTokens) {
  static const char* const kTokens[] = {"1",          "-2",         "0",  "007",      "+8", "$1F", "x7fffffff",
                                        "0X80000000", "2147483647", "-0", "12345678", "",   "99",  "$FFFFFFFF"};
  static const char* const kBad[] = {"5-3", "abc", "2147483648", "$100000000", "1\t2", "+", "0x"};
  std::mt19937 random(seed);
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    if (withBadTokens && random() % 50 == 0) {
      line += kBad[random() % std::size(kBad)];
    } else {
      line += kTokens[random() % std::size(kTokens)];
    }
    line += std::string(1 + random() % 3 / 2, ' ');
  }
  return line;
}

struct LineRow {
  const char* name;
  std::string input;
};

void PrintTo(const LineRow& row, std::ostream* out) { *out << row.name; }

const LineRow kLines[] = {
    {"Mixed", "12 -3 0 5 1234567 $7FFFFFFF +8 007 x1f 0X1F -2147483648"},
    {"RunsOfSpaces", "   4   2     9 "},
    {"BadTokenFirst", "5-3 1 2 3 4 5 6"},
    {"BadTokenInTheMiddle", "1 2 3 4 x 5 6 7 8"},
    {"BadTokenLast", "1 2 3 4 5 6 7 abc"},
    {"SeveralBadTokens", "1 2 abc 3 4 def 5 ghi 6"},
    {"OutOfRange", "7 2147483647 2147483648 9 $100000000"},
    {"NothingAccepted", "-1 0 -5 $80000000 000"},
    {"Empty", ""},
    // Tokens longer than a block of the vector judge, accepted and not.
    {"LongTokens", "3 " + std::string(70, '0') + "42 " + std::string(80, '7') + " 5"},
    // Only the space cuts: a line break stays inside its token.
    {"LineBreakInAToken", "1 2\r\n3 4"},
    {"EndOfFileMarkInAToken", "1 2\x1A 3"},
};

class ParallelRun : public ::testing::TestWithParam<LineRow> {
 protected:
  FreshDirectory directory_;
};

TEST_P(ParallelRun, EveryPieceEdgeGivesTheOneThreadOutcome) {
  const std::string& input = GetParam().input;
  const Outcome expected = RunUnder(OnOneThread(), input);
  for (const std::size_t workers : kWorkerCounts) {
    // Every piece size from one byte up cuts at every space in turn.
    for (std::size_t pieceSize = 1; pieceSize <= input.size() + 1; ++pieceSize) {
      SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " + std::to_string(pieceSize));
      EXPECT_EQ(RunUnder(InPieces(workers, pieceSize), input), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ParallelRun, ::testing::ValuesIn(kLines),
                         [](const auto& info) { return std::string(info.param.name); });

// Long random lines, through many full blocks of the vector judge in each
// piece: with bad tokens (the first one wins) and without, and with one bad
// token deep in the line, past pages whose memory goes back before it.
TEST(ParallelRunLong, RandomLinesGiveTheOneThreadOutcome) {
  const FreshDirectory directory;
  for (unsigned seed = 1; seed <= 7; ++seed) {
    std::string input = seed < 7 ? RandomTokens(3000, seed, seed % 2 == 0)
                                 : RandomTokens(3000, seed, false) + "deep-" + std::string(9000, '7') + " 5 ";
    // A token longer than a piece's whole output buffer, in some lines.
    if (seed % 3 == 0) {
      input.insert(input.size() / 2, " " + std::string(100000, '0') + "7 ");
    }
    const Outcome expected = RunUnder(OnOneThread(), input);
    for (const std::size_t workers : kWorkerCounts) {
      for (const std::size_t pieceSize : {1, 63, 64, 65, 200, 1000, 4096}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(workers) + " workers, pieces of " +
                     std::to_string(pieceSize));
        EXPECT_EQ(RunUnder(InPieces(workers, pieceSize), input), expected);
      }
    }
  }
}

// A disk that fills up once "t2.txt" holds `room` bytes: a write past it
// takes what fits, and the next fails with ENOSPC, as the host does.
struct FullDisk {
  int numbersFd = -1;
  std::uint64_t written = 0;
  std::uint64_t room = 0;
} gDisk;

const host::Calls kFillingUp{
    [](const char* path, int flags, mode_t mode) {
      const int fd = host::RealCalls().open(path, flags, mode);
      if (fd >= 0 && std::strcmp(path, "t2.txt") == 0 && (flags & O_WRONLY) != 0) {
        gDisk.numbersFd = fd;
        gDisk.written = 0;
      }
      return fd;
    },
    [](int fd, int operation) { return host::RealCalls().flock(fd, operation); },
    [](int fd, struct stat* status) { return host::RealCalls().fstat(fd, status); },
    [](int fd, off_t length) { return host::RealCalls().ftruncate(fd, length); },
    [](int fd, const void* data, std::size_t size) -> ssize_t {
      if (fd != gDisk.numbersFd) {
        return host::RealCalls().write(fd, data, size);
      }
      const std::uint64_t left = gDisk.room - gDisk.written;
      if (left == 0) {
        errno = ENOSPC;
        return -1;
      }
      const ssize_t count = host::RealCalls().write(fd, data, std::min<std::uint64_t>(size, left));
      gDisk.written += count > 0 ? static_cast<std::uint64_t>(count) : 0;
      return count;
    },
    [](int fd, void* data, std::size_t size) { return host::RealCalls().read(fd, data, size); },
    [](int fd) {
      if (fd == gDisk.numbersFd) {
        gDisk.numbersFd = -1;
      }
      return host::RealCalls().close(fd);
    },
    [](int fd, void* data, std::size_t size, off_t offset) { return host::RealCalls().pread(fd, data, size, offset); },
    host::RealCalls().fstatat,
    host::RealCalls().geteuid,
};

TEST(ParallelRunFailures, DiskFullMidOutputLeavesWhatOneThreadLeaves) {
  const FreshDirectory directory;
  const host::Calls& previous = host::UseCalls(kFillingUp);
  // Enough accepted tokens for several flushes of the numbers file's buffer,
  // and a bad token near the end that a disk full before it must hide.
  const std::string input = RandomTokens(300000, 7, false) + " oops 5";
  gDisk.room = UINT64_MAX;
  const std::size_t complete = RunUnder(OnOneThread(), input).numbersFile.size();
  ASSERT_GT(complete, 3 * TextFile::kBulkBufferSize);
  for (const std::uint64_t room : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{4097},
                                   std::uint64_t{TextFile::kBulkBufferSize}, std::uint64_t{complete / 2},
                                   std::uint64_t{complete - 1}, std::uint64_t{complete}}) {
    gDisk.room = room;
    const Outcome expected = RunUnder(OnOneThread(), input);
    EXPECT_EQ(expected.numbersFile.size(), std::min<std::uint64_t>(room, complete));
    for (const std::size_t workers : kWorkerCounts) {
      for (const std::size_t pieceSize : {1000, 70000}) {
        SCOPED_TRACE("room " + std::to_string(room) + ", " + std::to_string(workers) + " workers, pieces of " +
                     std::to_string(pieceSize));
        EXPECT_EQ(RunUnder(InPieces(workers, pieceSize), input), expected);
      }
    }
  }
  host::UseCalls(previous);
}

// A file read back that goes bad `from` bytes in: from there on reads fail
// with EIO, or the file ends there, as a file emptied behind the run's back
// does. Reads by position and reads at the descriptor's position alike, so
// that one thread and the workers meet the same file.
struct BadFile {
  const char* name = "";
  int fd = -1;
  std::uint64_t from = 0;
  bool fails = false;  // else it ends there
} gBadFile;

ssize_t ReadFromBadFile(int fd, void* data, std::size_t size, std::uint64_t offset, bool atPosition) {
  std::size_t asked = size;
  if (fd == gBadFile.fd) {
    if (offset >= gBadFile.from && gBadFile.fails) {
      errno = EIO;
      return -1;
    }
    asked = static_cast<std::size_t>(std::min<std::uint64_t>(size, gBadFile.from - std::min(offset, gBadFile.from)));
  }
  return atPosition ? host::RealCalls().read(fd, data, asked)
                    : host::RealCalls().pread(fd, data, asked, static_cast<off_t>(offset));
}

const host::Calls kGoingBad{
    [](const char* path, int flags, mode_t mode) {
      const int fd = host::RealCalls().open(path, flags, mode);
      if (fd >= 0 && std::strcmp(path, gBadFile.name) == 0 && (flags & O_ACCMODE) == O_RDONLY) {
        gBadFile.fd = fd;
      }
      return fd;
    },
    [](int fd, int operation) { return host::RealCalls().flock(fd, operation); },
    [](int fd, struct stat* status) { return host::RealCalls().fstat(fd, status); },
    [](int fd, off_t length) { return host::RealCalls().ftruncate(fd, length); },
    [](int fd, const void* data, std::size_t size) { return host::RealCalls().write(fd, data, size); },
    [](int fd, void* data, std::size_t size) {
      const off_t position = lseek(fd, 0, SEEK_CUR);
      return ReadFromBadFile(fd, data, size, position < 0 ? 0 : static_cast<std::uint64_t>(position), true);
    },
    [](int fd) {
      if (fd == gBadFile.fd) {
        gBadFile.fd = -1;
      }
      return host::RealCalls().close(fd);
    },
    [](int fd, void* data, std::size_t size, off_t offset) {
      return ReadFromBadFile(fd, data, size, static_cast<std::uint64_t>(offset), false);
    },
    host::RealCalls().fstatat,
    host::RealCalls().geteuid,
};

TEST(ParallelRunFailures, FileGoingBadWhileReadInPiecesGivesTheOneThreadOutcome) {
  const FreshDirectory directory;
  const host::Calls& previous = host::UseCalls(kGoingBad);
  const std::string input = RandomTokens(2000, 11, false);
  const std::size_t numbersSize = RunUnder(OnOneThread(), input).numbersFile.size();
  for (const char* name : {"t1.txt", "t2.txt"}) {
    const std::size_t size = std::strcmp(name, "t1.txt") == 0 ? input.size() + 1 : numbersSize;
    for (const bool fails : {true, false}) {
      for (const std::uint64_t from : {std::size_t{0}, std::size_t{1}, std::size_t{999}, std::size_t{1000},
                                       std::size_t{1001}, size / 2, size - 1, size}) {
        gBadFile = {name, -1, from, fails};
        const Outcome expected = RunUnder(OnOneThread(), input);
        if (fails && from < size) {
          EXPECT_EQ(expected.failure, "I/O error 1005");
        }
        for (const std::size_t workers : kWorkerCounts) {
          for (const std::size_t pieceSize : {64, 1000, 4096}) {
            SCOPED_TRACE(std::string(name) + (fails ? " fails" : " ends") + " from " + std::to_string(from) + ", " +
                         std::to_string(workers) + " workers, pieces of " + std::to_string(pieceSize));
            EXPECT_EQ(RunUnder(InPieces(workers, pieceSize), input), expected);
          }
        }
      }
    }
  }
  gBadFile = {};
  host::UseCalls(previous);
}

// With a stack that no address space can hold as every thread's default,
// no worker starts: the run goes on on its own thread with the same outcome.
// (Stacks of the threads that ended are kept for reuse, so a mere limit on
// the address space would not stop them.)
// Makes `stackSize` the default stack of every thread started while it
// lives.
class DefaultStack {
 public:
  explicit DefaultStack(std::size_t stackSize) {
    pthread_getattr_default_np(&previous_);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
  }
  ~DefaultStack() {
    pthread_setattr_default_np(&previous_);
    pthread_attr_destroy(&previous_);
  }
  DefaultStack(const DefaultStack&) = delete;
  DefaultStack& operator=(const DefaultStack&) = delete;

 private:
  pthread_attr_t previous_{};
};

TEST(ParallelRunFailures, NoThreadToStartLeavesTheRunOnItsOwnThread) {
  const FreshDirectory directory;
  const std::string input = RandomTokens(2000, 3, true);
  const Outcome expected = RunUnder(OnOneThread(), input);
  // No thread left in the pool from an earlier test or run.
  WorkerPool::Shared().StopThreads();
  const DefaultStack huge(std::size_t{1} << 46);
  // The proof that the host refuses such a thread.
  EXPECT_THROW(std::jthread([] {}), std::system_error);
  EXPECT_EQ(RunUnder(InPieces(8, 16), input), expected);
}

// The workers are kept between the phases of a run and between runs: the
// phases after the first run on the threads that it started, and so does a
// phase that asks for more threads than the host will then start.
struct Phase {
  bool started = false;
  std::set<pid_t> workers;  // by kernel id, which no later thread takes over
};

Phase RunPhase(std::size_t workers) {
  std::mutex mutex;
  Phase phase;
  const pid_t caller = gettid();
  phase.started = TakePiecesInOrder(
      20 * workers, workers, workers + 3,
      [&](std::size_t, std::size_t) {
        // Long enough for every worker to wake and take pieces.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::lock_guard lock(mutex);
        if (gettid() != caller) {
          phase.workers.insert(gettid());
        }
      },
      [](std::size_t, std::size_t, bool) { return true; });
  return phase;
}

TEST(ParallelPool, ThreadsAreKeptBetweenPhases) {
  WorkerPool::Shared().StopThreads();
  const Phase first = RunPhase(4);
  ASSERT_TRUE(first.started);
  ASSERT_FALSE(first.workers.empty());
  EXPECT_LE(first.workers.size(), 4U);
  for (int phase = 0; phase < 3; ++phase) {
    const Phase next = RunPhase(phase == 1 ? 2 : 4);
    EXPECT_TRUE(next.started);
    EXPECT_FALSE(next.workers.empty());
    EXPECT_TRUE(std::includes(first.workers.begin(), first.workers.end(), next.workers.begin(), next.workers.end()));
  }
  // The host refuses any new thread: the kept ones still serve.
  const DefaultStack huge(std::size_t{1} << 46);
  const Phase refused = RunPhase(8);
  EXPECT_TRUE(refused.started);
  EXPECT_FALSE(refused.workers.empty());
  EXPECT_TRUE(
      std::includes(first.workers.begin(), first.workers.end(), refused.workers.begin(), refused.workers.end()));
}

// A thread of a forked process's own, which may take the memory of one of
// the threads that the fork left behind.
void StartAndJoinAThread() {
#if !defined(__SANITIZE_THREAD__)
  // ThreadSanitizer starts no thread after a fork of a process with many.
  std::thread([] {}).join();
#endif
}

// A process forked while the pool has threads has none of them: its phases
// work alone, and it exits without touching the handles of threads that
// are not there.
TEST(ParallelPool, AForkedProcessWorksAloneAndExits) {
  ASSERT_TRUE(RunPhase(2).started);
  EXPECT_EXIT(
      {
        StartAndJoinAThread();
        std::exit(RunPhase(2).started ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A phase inside a worker's or the calling thread's work, while the pool
// serves its phase, gets no worker and does its work alone.
TEST(ParallelPool, PhaseInsideAPhaseGetsNoWorker) {
  std::atomic<int> innerStarted = 0;
  std::atomic<int> innerCalls = 0;
  EXPECT_TRUE(TakePiecesInOrder(
      16, 2, 5,
      [&](std::size_t, std::size_t) {
        innerStarted +=
            TakePiecesInOrder(
                4, 2, 3, [](std::size_t, std::size_t) {}, [](std::size_t, std::size_t, bool) { return true; })
                ? 1
                : 0;
        ++innerCalls;
      },
      [](std::size_t, std::size_t, bool) { return true; }));
  EXPECT_EQ(innerCalls.load(), 16);
  EXPECT_EQ(innerStarted.load(), 0);
}

// The numbers file read back and joined, in pieces and on one thread: the
// same text, the same end, and after a 0x1A that ends the file the same
// bytes still to read.
struct ReadBack {
  std::string joined;
  bool atEnd = false;
  std::string rest;  // what the line loop would still read behind it

  bool operator==(const ReadBack&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReadBack& readBack) {
  return out << "'" << readBack.joined << "' at end " << readBack.atEnd << " rest '" << readBack.rest << "'";
}

ReadBack ReadBackUnder(const ParallelSettings& settings, int restLines = 8) {
  const ForcedSettings forced(settings);
  TextFile file;
  file.Bind("t2.txt");
  file.ReopenForReading();
  ReadBack readBack;
  readBack.joined = std::string(file.ReadAllLines().View());
  readBack.atEnd = file.AtEndOfFile();
  std::string line;
  for (int i = 0; i < restLines; ++i) {
    file.ReadText(line);
    file.SkipLineEnd();
    readBack.rest += line + "|";
  }
  file.Close();
  return readBack;
}

const LineRow kNumbersFiles[] = {
    {"CrLfLines", "3\r\n7\r\n12\r\n"},
    {"LoneLfAndCr", "1\n2\r3\r\n\n4\r\r\n"},
    {"MarkInsideLines",
     "12\x1A"
     "34\r\n5\r\n6\x1A\r\n7\r\n"},
    {"MarkAtALineStart", "1\r\n2\r\n\x1Arest\r\n8\r\n9\r\n"},
    {"MarkFirst",
     "\x1A"
     "1\r\n2\r\n"},
    {"MarkAfterAMarkInALine",
     "1\x1A\r\n\x1A"
     "2\r\n3\r\n"},
    {"LastLineWithoutEnd", "1\r\n2\r\n345"},
    {"LastLineEndsInCr", "1\r\n2\r"},
    {"EmptyLines", "\r\n\r\n\n\n"},
    {"Empty", ""},
};

class ParallelJoin : public ::testing::TestWithParam<LineRow> {
 protected:
  FreshDirectory directory_;
};

TEST_P(ParallelJoin, EveryPieceEdgeGivesTheOneThreadReadBack) {
  WriteBytes("t2.txt", GetParam().input);
  const ReadBack expected = ReadBackUnder(OnOneThread());
  for (const std::size_t workers : kWorkerCounts) {
    for (std::size_t pieceSize = 1; pieceSize <= GetParam().input.size() + 1; ++pieceSize) {
      SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " + std::to_string(pieceSize));
      EXPECT_EQ(ReadBackUnder(InPieces(workers, pieceSize)), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NumbersFiles, ParallelJoin, ::testing::ValuesIn(kNumbersFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Random numbers files, long enough for the vector join's blocks of 64
// bytes; some end early at a 0x1A, some have a CR at a block's end.
TEST(ParallelJoinLong, RandomFilesGiveTheOneThreadReadBack) {
  const FreshDirectory directory;
  for (unsigned seed = 1; seed <= 8; ++seed) {
    // A 0x1A in a few files only, so that most are joined to their end.
    const std::string bytes = RandomNumbersFile(seed, 5000, seed % 3 == 0);
    WriteBytes("t2.txt", bytes);
    const ReadBack expected = ReadBackUnder(OnOneThread());
    for (const std::size_t workers : kWorkerCounts) {
      for (const std::size_t pieceSize : {1, 63, 64, 65, 300, 2000}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(workers) + " workers, pieces of " +
                     std::to_string(pieceSize));
        EXPECT_EQ(ReadBackUnder(InPieces(workers, pieceSize)), expected);
      }
    }
  }
}

// A 0x1A that ends the file keeps up to TextFile::kBufferSize bytes from
// it for the line loop, as they were, reaching into the pieces after it
// when it lies less than that before their start; those pieces must be
// handed back unjoined, and no other piece's bytes matter. Lines of three
// bytes, so that the mark takes a line's first byte (or, inside a line, its
// CR) without moving the pieces' edges; the read-back then reads every line
// that is kept.
TEST(ParallelJoinLong, MarkNearAPieceEdgeGivesTheOneThreadReadBack) {
  constexpr std::size_t kPiece = 150000;
  constexpr std::size_t kKeep = TextFile::kBufferSize;
  std::string lines;
  for (int i = 0; i < 200000; ++i) {
    lines += std::to_string(i % 10) + "\r\n";
  }
  const std::vector<std::size_t> ends = CutAfter(lines, '\n', kPiece);
  ASSERT_GE(ends.size(), 4U);
  // The second piece's start, a line's start.
  const std::size_t edge = ends[0];
  ASSERT_EQ(edge % 3, 0U);
  ASSERT_EQ(kKeep % 3, 1U);
  struct Row {
    const char* name;
    std::size_t at;  // SIZE_MAX: no mark
  };
  const Row rows[] = {
      {"no mark", SIZE_MAX},
      {"at a piece's start", edge},
      {"on the first line of a piece", edge + 3},
      {"within the first kept bytes' length into a piece", edge + 3000},
      {"just past the first kept bytes' length into a piece", edge + kKeep + 2},
      // The first byte of a piece is a line's first, which the join leaves
      // as it is; its fourth is the comma that replaces its first CR.
      {"the kept bytes reaching four bytes into the next piece", edge - kKeep + 4},
      {"the kept bytes ending two bytes before the next piece", edge - kKeep - 2},
      {"the last line of a piece", edge - 3},
      {"inside a line, not ending the file, near a piece's start", edge - 3 + 1},
      {"at the last line's start", lines.size() - 3},
      {"at the first line's start", 0},
  };
  const FreshDirectory directory;
  for (const Row& row : rows) {
    std::string bytes = lines;
    if (row.at != SIZE_MAX) {
      bytes[row.at] = '\x1A';
    }
    WriteBytes("t2.txt", bytes);
    const ReadBack expected = ReadBackUnder(OnOneThread(), 25000);
    for (const std::size_t workers : kWorkerCounts) {
      for (const std::size_t pieceSize : {kPiece, std::size_t{1000}}) {
        SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(workers) + " workers, pieces of " +
                     std::to_string(pieceSize));
        const ReadBack got = ReadBackUnder(InPieces(workers, pieceSize), 25000);
        EXPECT_EQ(got.atEnd, expected.atEnd);
        EXPECT_TRUE(got.joined == expected.joined)
            << got.joined.size() << " bytes joined, " << expected.joined.size() << " wanted";
        EXPECT_TRUE(got.rest == expected.rest)
            << "rest differs from byte "
            << std::mismatch(got.rest.begin(), got.rest.end(), expected.rest.begin(), expected.rest.end()).first -
                   got.rest.begin()
            << " of " << expected.rest.size();
      }
    }
  }
}

// A file read back after its first lines: the pieces start where the
// line loop left the file, past the buffer that it filled.
TEST(ParallelJoinLong, AfterTheFirstLineGivesTheOneThreadReadBack) {
  const FreshDirectory directory;
  std::string bytes = "first\r\n";
  for (int i = 0; bytes.size() < 3 * TextFile::kBufferSize; ++i) {
    bytes += std::to_string(i) + "\r\n";
  }
  WriteBytes("t2.txt", bytes);
  const auto readBack = [](const ParallelSettings& settings) {
    const ForcedSettings forced(settings);
    TextFile file;
    file.Bind("t2.txt");
    file.ReopenForReading();
    std::string first;
    file.ReadText(first);
    file.SkipLineEnd();
    std::string rest(file.ReadAllLines().View());
    file.Close();
    return first + "|" + rest;
  };
  const std::string expected = readBack(OnOneThread());
  for (const std::size_t workers : kWorkerCounts) {
    for (const std::size_t pieceSize : {1000, 65536}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, pieces of " + std::to_string(pieceSize));
      EXPECT_EQ(readBack(InPieces(workers, pieceSize)), expected);
    }
  }
}

// The hand-over alone: every piece is taken once, in order, with what its
// worker left in its slot, and only the pieces whose work raised are
// marked so.
TEST(ParallelPieces, TakenInOrderWithTheirWork) {
  for (const std::size_t workers : kWorkerCounts) {
    for (const std::size_t count : {0, 1, 5, 300}) {
      for (const std::size_t slots : {1, 2, 16}) {
        SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(count) + " pieces, " +
                     std::to_string(slots) + " slots");
        std::vector<std::size_t> results(slots);
        std::vector<std::size_t> taken;
        std::vector<std::size_t> failed;
        std::atomic<std::size_t> takenSoFar = 0;
        std::atomic<std::size_t> tooFarAhead = 0;
        const bool started = TakePiecesInOrder(
            count, workers, slots,
            [&](std::size_t piece, std::size_t slot) {
              // Its slot must be free: the piece that held it taken.
              if (piece >= takenSoFar.load() + slots) {
                ++tooFarAhead;
              }
              if (piece % 7 == 3) {
                throw std::runtime_error("out of memory, as it were");
              }
              results[slot] = piece * piece;
            },
            [&](std::size_t piece, std::size_t slot, bool worked) {
              if (worked) {
                EXPECT_EQ(results[slot], piece * piece);
                taken.push_back(piece);
              } else {
                failed.push_back(piece);
              }
              takenSoFar = piece + 1;
              return true;
            });
        EXPECT_TRUE(started);
        EXPECT_EQ(tooFarAhead.load(), 0U);
        std::vector<std::size_t> expectedTaken;
        std::vector<std::size_t> expectedFailed;
        for (std::size_t piece = 0; piece < count; ++piece) {
          (piece % 7 == 3 ? expectedFailed : expectedTaken).push_back(piece);
        }
        EXPECT_EQ(taken, expectedTaken);
        EXPECT_EQ(failed, expectedFailed);
      }
    }
  }
}

// A take that stops or raises ends the run there: no later piece is taken,
// no piece further ahead than the slots allow is worked on, and the workers
// have ended when the call returns.
TEST(ParallelPieces, StoppingOrRaisingEndsTheRun) {
  constexpr std::size_t kSlots = 4;
  constexpr std::size_t kLast = 10;
  for (const bool raising : {false, true}) {
    for (const std::size_t workers : kWorkerCounts) {
      SCOPED_TRACE(std::to_string(workers) + " workers" + (raising ? ", raising" : ", stopping"));
      std::atomic<std::size_t> furthest = 0;
      std::atomic<int> working = 0;
      std::size_t lastTaken = 0;
      const auto run = [&] {
        return TakePiecesInOrder(
            1000, workers, kSlots,
            [&](std::size_t piece, std::size_t) {
              ++working;
              std::size_t seen = furthest.load();
              while (piece > seen && !furthest.compare_exchange_weak(seen, piece)) {
              }
              --working;
            },
            [&](std::size_t piece, std::size_t, bool) {
              lastTaken = piece;
              if (piece == kLast && raising) {
                throw std::runtime_error("write failed");
              }
              return piece < kLast;
            });
      };
      if (raising) {
        EXPECT_THROW(run(), std::runtime_error);
      } else {
        EXPECT_TRUE(run());
      }
      EXPECT_EQ(lastTaken, kLast);
      EXPECT_LT(furthest.load(), kLast + kSlots);
      EXPECT_EQ(working.load(), 0);
    }
  }
}

// A file whose reads by position end short at `shortAt` and come back
// whole again from `resumesAt` on, as no file does: a piece read short is
// the file's end, and the pieces after it must not count, however full a
// worker found them.
struct ShortFile {
  const char* name = "";
  int fd = -1;
  std::uint64_t shortAt = 0;
  std::uint64_t resumesAt = 0;
} gShortFile;

const host::Calls kShortThenFull{
    [](const char* path, int flags, mode_t mode) {
      const int fd = host::RealCalls().open(path, flags, mode);
      if (fd >= 0 && std::strcmp(path, gShortFile.name) == 0) {
        gShortFile.fd = fd;
      }
      return fd;
    },
    [](int fd, int operation) { return host::RealCalls().flock(fd, operation); },
    [](int fd, struct stat* status) { return host::RealCalls().fstat(fd, status); },
    [](int fd, off_t length) { return host::RealCalls().ftruncate(fd, length); },
    [](int fd, const void* data, std::size_t size) { return host::RealCalls().write(fd, data, size); },
    [](int fd, void* data, std::size_t size) { return host::RealCalls().read(fd, data, size); },
    [](int fd) {
      if (fd == gShortFile.fd) {
        gShortFile.fd = -1;
      }
      return host::RealCalls().close(fd);
    },
    [](int fd, void* data, std::size_t size, off_t offset) -> ssize_t {
      const auto at = static_cast<std::uint64_t>(offset);
      if (fd == gShortFile.fd && at < gShortFile.resumesAt) {
        if (at >= gShortFile.shortAt) {
          return 0;
        }
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, gShortFile.shortAt - at));
      }
      return host::RealCalls().pread(fd, data, size, offset);
    },
    host::RealCalls().fstatat,
    host::RealCalls().geteuid,
};

TEST(ParallelReadShortPiece, ThePiecesAfterAShortOneAreNotUsed) {
  constexpr std::size_t kPiece = 4096;
  constexpr std::size_t kSize = 10 * kPiece;
  struct Row {
    const char* name;
    std::uint64_t shortAt;
    std::uint64_t resumesAt;
    std::size_t expected;
  };
  const Row rows[] = {
      {"the first piece short", 100, kPiece, 100},
      {"the second piece empty", kPiece, 2 * kPiece, 4096},
      {"the second piece half read", kPiece + 2000, 2 * kPiece, 6096},
      {"the second piece short by one byte", 2 * kPiece - 1, 2 * kPiece, 8191},
      {"the last but one piece short", 8 * kPiece + 1, 9 * kPiece, 32769},
      {"a short piece, then the rest of the file whole", 3 * kPiece + 7, 3 * kPiece + 8, 12295},
  };
  const FreshDirectory directory;
  std::string bytes(kSize, '\0');
  for (std::size_t i = 0; i < kSize; ++i) {
    bytes[i] = static_cast<char>('a' + i % 23);
  }
  WriteBytes("r.bin", bytes);
  ParallelSettings settings = InPieces(1, kPiece);
  const host::Calls& previous = host::UseCalls(kShortThenFull);
  for (const Row& row : rows) {
    for (const std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
      SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(workers) + " workers");
      gShortFile = {"r.bin", -1, row.shortAt, row.resumesAt};
      const ForcedSettings forced(settings);
      const int fd = host::Open("r.bin", O_RDONLY, 0);
      std::string read(kSize, '\0');
      const std::size_t got = ReadInPieces(fd, 0, read.data(), kSize, workers);
      host::Close(fd);
      EXPECT_EQ(got, row.expected);
      EXPECT_EQ(read.substr(0, row.expected), bytes.substr(0, row.expected));
    }
  }
  gShortFile = {};
  host::UseCalls(previous);
}

// A line read back of releaseFrom bytes or more gives the pages of each
// piece judged clean back to the host as the run goes: by the time the
// numbers file is written, the first piece reads as zeros. The piece with
// the bad token is kept, so its message quotes the token whole.
struct ReleaseWatch {
  const char* firstPieceBegin = nullptr;  // whole pages inside the first piece
  const char* firstPieceEnd = nullptr;
  int writesSeen = 0;
  int writesAfterRelease = 0;
} gReleaseWatch;

const host::Calls kWatchingRelease{
    [](const char* path, int flags, mode_t mode) { return host::RealCalls().open(path, flags, mode); },
    [](int fd, int operation) { return host::RealCalls().flock(fd, operation); },
    [](int fd, struct stat* status) { return host::RealCalls().fstat(fd, status); },
    [](int fd, off_t length) { return host::RealCalls().ftruncate(fd, length); },
    [](int fd, const void* data, std::size_t size) {
      if (gReleaseWatch.firstPieceBegin != nullptr) {
        ++gReleaseWatch.writesSeen;
        const bool zeros = std::all_of(gReleaseWatch.firstPieceBegin, gReleaseWatch.firstPieceEnd,
                                       [](char byte) { return byte == '\0'; });
        gReleaseWatch.writesAfterRelease += zeros ? 1 : 0;
      }
      return host::RealCalls().write(fd, data, size);
    },
    [](int fd, void* data, std::size_t size) { return host::RealCalls().read(fd, data, size); },
    [](int fd) { return host::RealCalls().close(fd); },
    [](int fd, void* data, std::size_t size, off_t offset) { return host::RealCalls().pread(fd, data, size, offset); },
    host::RealCalls().fstatat,
    host::RealCalls().geteuid,
};

TEST(ParallelRelease, JudgedPiecesGoBackAndTheBadTokensPieceStays) {
  constexpr std::size_t kPiece = std::size_t{64} << 10;
  const FreshDirectory directory;
  // Accepted tokens enough to fill the numbers file's buffer many times,
  // then a bad token longer than a page, then more tokens.
  std::string line;
  for (int i = 0; i < 2'000'000; ++i) {
    line += "1 ";
  }
  const std::string bad = "7" + std::string(20'000, 'x');
  line += bad + " ";
  for (int i = 0; i < 100'000; ++i) {
    line += "2 ";
  }
  WriteBytes("t1.txt", line);
  for (const std::size_t workers : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
    SCOPED_TRACE(std::to_string(workers) + " workers");
    ParallelSettings settings = InPieces(workers, kPiece);
    const ForcedSettings forced(settings);
    TextFile input;
    input.Bind("t1.txt");
    input.ReopenForReading();
    FileBytes bytes = input.ReadToEnd();
    input.Close();
    ASSERT_EQ(bytes.View(), line);
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<std::uintptr_t>(bytes.View().data());
    const std::uintptr_t first = (base + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t last = (base + kPiece) / pageSize * pageSize;
    ASSERT_LT(first, last);
    gReleaseWatch = {bytes.View().data() + (first - base), bytes.View().data() + (last - base), 0, 0};
    NumbersFile.Bind(kNumbersFileName);
    NumbersFile.CreateForWriting();
    const host::Calls& previous = host::UseCalls(kWatchingRelease);
    std::string message = "no failure";
    try {
      WritePositiveNumbers(std::move(bytes));
    } catch (const EConvertError& error) {
      message = error.Message();
    }
    gReleaseWatch.firstPieceBegin = nullptr;  // the bytes are gone
    host::UseCalls(previous);
    NumbersFile.Close();
    EXPECT_EQ(message, "'" + bad + "' is not a valid integer value");
    EXPECT_GT(gReleaseWatch.writesSeen, 1);
    EXPECT_GT(gReleaseWatch.writesAfterRelease, 0) << "the first piece's pages were never given back";
    EXPECT_EQ(ReadBytes(kNumbersFileName).size(), std::size_t{3} * 2'000'000);
  }
}

}  // namespace
}  // namespace posfilter
