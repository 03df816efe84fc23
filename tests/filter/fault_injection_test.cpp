// Every host call of a filter run made to fail in turn, with each error the
// host can answer it with: the run must report the mapped message, leave no
// descriptor open, leave on disk no more than the step it reached, and let
// the next run go through as if nothing had happened.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "filter_run.h"
#include "fresh_directory.h"
#include "host_file.h"

namespace posfilter {
namespace {

using testing::CountOpenDescriptors;
using testing::FreshDirectory;
using testing::ReadBytes;
using testing::WriteBytes;

enum class Call { Open, Lock, Status, Truncate, Write, Read, Close, StatusOfName };

const char* NameOf(Call call) {
  static const std::map<Call, const char*> kNames{
      {Call::Open, "open"},   {Call::Lock, "flock"}, {Call::Status, "fstat"}, {Call::Truncate, "ftruncate"},
      {Call::Write, "write"}, {Call::Read, "read"},  {Call::Close, "close"},  {Call::StatusOfName, "fstatat"},
  };
  return kNames.at(call);
}

// Not errno values: a write that takes only half, a file removed just
// before it is opened, and a file that another program puts in its place
// just before it is opened: a link to /dev/zero, or a regular file of its
// own.
constexpr int kShortWrite = -1;
constexpr int kVanish = -2;
constexpr int kSwapForDevZero = -3;
constexpr int kSwapForOtherNumbers = -4;
// And another file renamed over it, or a link to that file put in its place.
constexpr int kRenameOtherOver = -5;
constexpr int kSwapForLinkToOther = -6;
// Or the file itself opened again, but reported on another device: a file
// elsewhere that happens to have the same inode number.
constexpr int kSameInodeElsewhere = -7;
constexpr const char* kOtherName = "other.txt";
const std::string kOtherNumbers = "5\r\n" + std::string(100000, '6') + "\r\n";

// The errors each call can really meet.
const std::map<Call, std::vector<int>> kErrorsFor{
    {Call::Open, {ENOENT, EACCES, EISDIR, EMFILE, EIO, EINTR}},
    {Call::Lock, {EWOULDBLOCK, EINTR, ENOLCK, EOPNOTSUPP, ENOSYS}},
    {Call::Status, {EIO}},
    {Call::Truncate, {EIO, EINTR}},
    {Call::Write, {ENOSPC, EDQUOT, EFBIG, EIO, EAGAIN, EPIPE, EINTR, kShortWrite}},
    {Call::Read, {EIO, EISDIR, EAGAIN, EINTR}},
    {Call::Close, {EIO, ENOSPC, EDQUOT, EINTR}},
    {Call::StatusOfName, {ENOENT, EACCES, EIO, EINTR}},
};

const std::map<int, std::string> kMessageFor{
    {ENOENT, "File not found"},     {EACCES, "File access denied"},
    {EISDIR, "File access denied"}, {EMFILE, "Too many open files"},
    {ENOSPC, "Disk full"},          {EDQUOT, "Disk full"},
    {EFBIG, "Disk full"},           {EIO, "I/O error 1005"},
    {EAGAIN, "I/O error 1011"},     {EPIPE, "I/O error 1032"},
};

// The message for `error` from `call`: EWOULDBLOCK, which is EAGAIN here,
// means a lock held elsewhere only when flock answers it.
std::string MessageFor(Call call, int error) {
  return call == Call::Lock && error == EWOULDBLOCK ? "I/O error 32" : kMessageFor.at(error);
}

// Errors after which the run goes on as if nothing had happened: a call
// retried, a write completed, a file system without locks.
bool CarriesOn(Call call, int error) {
  return error == EINTR || error == kShortWrite ||
         (call == Call::Lock && (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS));
}

// The 1-based number of the n-th call of a kind, 0 if there is none.
std::size_t NumberOf(const std::vector<Call>& calls, Call call, int n) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == call && --n == 0) {
      return i + 1;
    }
  }
  return 0;
}

// The seam: counts every host call and makes the chosen one fail.
struct Injector {
  std::vector<Call> calls;
  std::size_t failAt = 0;  // 1-based; 0 for none
  int error = 0;
  int elsewhere = -1;  // the descriptor that kSameInodeElsewhere opened
} gInjector;

bool FailsNow(Call call) {
  gInjector.calls.push_back(call);
  return gInjector.calls.size() == gInjector.failAt;
}

template <typename Result>
Result Fail() {
  errno = gInjector.error;
  return -1;
}

const host::Calls& Real() { return host::RealCalls(); }

const host::Calls kInjecting{
    [](const char* path, int flags, mode_t mode) {
      if (!FailsNow(Call::Open)) {
        return Real().open(path, flags, mode);
      }
      if (gInjector.error == kSameInodeElsewhere) {
        gInjector.elsewhere = Real().open(path, flags, mode);
        return gInjector.elsewhere;
      }
      if (gInjector.error == kRenameOtherOver) {
        std::filesystem::rename(kOtherName, path);
        return Real().open(path, flags, mode);
      }
      if (gInjector.error == kVanish || gInjector.error == kSwapForDevZero || gInjector.error == kSwapForOtherNumbers ||
          gInjector.error == kSwapForLinkToOther) {
        unlink(path);
        if (gInjector.error == kSwapForDevZero) {
          std::filesystem::create_symlink("/dev/zero", path);
        } else if (gInjector.error == kSwapForLinkToOther) {
          std::filesystem::create_symlink(kOtherName, path);
        } else if (gInjector.error == kSwapForOtherNumbers) {
          WriteBytes(path, kOtherNumbers);
        }
        return Real().open(path, flags, mode);
      }
      return Fail<int>();
    },
    [](int fd, int operation) { return FailsNow(Call::Lock) ? Fail<int>() : Real().flock(fd, operation); },
    [](int fd, struct stat* status) {
      if (FailsNow(Call::Status)) {
        return Fail<int>();
      }
      const int result = Real().fstat(fd, status);
      if (result == 0 && fd == gInjector.elsewhere) {
        status->st_dev ^= 1;
      }
      return result;
    },
    [](int fd, off_t length) { return FailsNow(Call::Truncate) ? Fail<int>() : Real().ftruncate(fd, length); },
    [](int fd, const void* data, std::size_t size) {
      if (!FailsNow(Call::Write)) {
        return Real().write(fd, data, size);
      }
      if (gInjector.error == kShortWrite) {
        return Real().write(fd, data, (size + 1) / 2);
      }
      return Fail<ssize_t>();
    },
    [](int fd, void* data, std::size_t size) {
      return FailsNow(Call::Read) ? Fail<ssize_t>() : Real().read(fd, data, size);
    },
    // The host releases the descriptor even when close reports an error.
    [](int fd) {
      if (fd == gInjector.elsewhere) {
        gInjector.elsewhere = -1;
      }
      const bool fails = FailsNow(Call::Close);
      const int result = Real().close(fd);
      return fails ? Fail<int>() : result;
    },
    [](int fd, void* data, std::size_t size, off_t offset) {
      return FailsNow(Call::Read) ? Fail<ssize_t>() : Real().pread(fd, data, size, offset);
    },
    [](int directory, const char* path, struct stat* status, int flags) {
      return FailsNow(Call::StatusOfName) ? Fail<int>() : Real().fstatat(directory, path, status, flags);
    },
    [] { return Real().geteuid(); },
};

struct Outcome {
  std::vector<std::string> delivered;
  std::optional<std::string> failure;
};

Outcome RunOnce(const std::string& input, std::size_t failAt = 0, int error = 0) {
  gInjector = {{}, failAt, error, -1};
  Outcome outcome;
  try {
    RunFilter(input, [&](std::string_view result) { outcome.delivered.emplace_back(result); });
  } catch (const std::exception& failure) {
    outcome.failure = failure.what();
  }
  gInjector.failAt = 0;
  return outcome;
}

class FaultInjection : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { previous_ = &host::UseCalls(kInjecting); }
  void TearDown() override { host::UseCalls(*previous_); }

  static void PlantOldFiles() {
    WriteBytes("t1.txt", "old t1");
    WriteBytes("t2.txt", "old t2");
  }

  FreshDirectory directory_;
  const host::Calls* previous_ = nullptr;
};

TEST_P(FaultInjection, EveryHostCallFailingInTurnIsReportedAndRecoveredFrom) {
  const std::string input = GetParam();
  PlantOldFiles();
  const Outcome normal = RunOnce(input);
  const std::vector<Call> calls = gInjector.calls;
  const std::string t1Complete = ReadBytes("t1.txt");
  const std::string t2Complete = ReadBytes("t2.txt");
  // For an input with a bad token, the calls after the last read belong to
  // the clean-up after the conversion failure, which stays the one reported.
  std::size_t lastRead = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    lastRead = calls[i] == Call::Read ? i + 1 : lastRead;
  }
  const bool badToken = normal.failure.has_value();
  // Creating a file ends with emptying it.
  const std::size_t inputFileCreated = NumberOf(calls, Call::Truncate, 1);
  const std::size_t numbersFileCreated = NumberOf(calls, Call::Truncate, 2);
  ASSERT_NE(inputFileCreated, 0U);
  ASSERT_NE(numbersFileCreated, 0U);

  for (std::size_t k = 1; k <= calls.size(); ++k) {
    for (const int error : kErrorsFor.at(calls[k - 1])) {
      SCOPED_TRACE("call " + std::to_string(k) + " (" + NameOf(calls[k - 1]) + ") failing with " +
                   (error == kShortWrite ? "a short write" : std::to_string(error)));
      PlantOldFiles();
      const int descriptors = CountOpenDescriptors();
      const Outcome outcome = RunOnce(input, k, error);
      const std::string t1 = ReadBytes("t1.txt");
      const std::string t2 = ReadBytes("t2.txt");
      EXPECT_EQ(CountOpenDescriptors(), descriptors);

      if (CarriesOn(calls[k - 1], error)) {
        EXPECT_EQ(outcome.failure, normal.failure);
        EXPECT_EQ(outcome.delivered, normal.delivered);
        EXPECT_EQ(t1, t1Complete);
        EXPECT_EQ(t2, t2Complete);
      } else {
        const bool inCleanUp = badToken && k > lastRead;
        EXPECT_EQ(outcome.failure, inCleanUp ? *normal.failure : MessageFor(calls[k - 1], error));
        const bool afterDelivery = !badToken && k == calls.size();
        EXPECT_EQ(outcome.delivered, afterDelivery ? normal.delivered : std::vector<std::string>{});
        // What is on disk is never newer than the step the run reached.
        EXPECT_TRUE(t1 == "old t1" || t1.empty() || t1 == t1Complete) << "t1.txt: " << t1;
        EXPECT_TRUE(t2 == "old t2" || t2.empty() || t2 == t2Complete) << "t2.txt: " << t2;
        if (k <= inputFileCreated) {
          EXPECT_EQ(t1, "old t1");
        }
        if (k <= numbersFileCreated) {
          EXPECT_EQ(t2, "old t2");
        }
        if (t1 != t1Complete) {
          EXPECT_TRUE(t2 == "old t2" || t2.empty()) << "numbers written before the input file was complete";
        }
        if (afterDelivery) {
          EXPECT_EQ(t1, t1Complete);
          EXPECT_EQ(t2, t2Complete);
        }
      }

      const Outcome next = RunOnce(input);
      EXPECT_EQ(next.failure, normal.failure);
      EXPECT_EQ(next.delivered, normal.delivered);
      EXPECT_EQ(ReadBytes("t2.txt"), t2Complete);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FaultInjection, ::testing::Values("3 -1 7", "3 x 7", "", "  12 007 -5 +8"),
                         [](const auto& info) { return "Input" + std::to_string(info.index); });

// The number of the call that opens a file for the n-th time in a normal
// run: t1.txt, t2.txt, t1.txt for reading, t2.txt for reading.
std::size_t NumberOfOpen(int n) {
  RunOnce("3 -1 7");
  return NumberOf(gInjector.calls, Call::Open, n);
}

TEST_F(FaultInjection, FileThatVanishesBeforeItIsReopenedIsNotFound) {
  const std::size_t reopen = NumberOfOpen(3);
  ASSERT_NE(reopen, 0U);
  const int descriptors = CountOpenDescriptors();
  const Outcome outcome = RunOnce("3 -1 7", reopen, kVanish);
  EXPECT_EQ(outcome.failure, "File not found");
  EXPECT_TRUE(outcome.delivered.empty());
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
  EXPECT_EQ(ReadBytes("t2.txt"), "");
  const Outcome next = RunOnce("3 -1 7");
  EXPECT_EQ(next.delivered, std::vector<std::string>{"3,7"});
}

// Another program puts another file under a working file's name between
// the run's writing and its reading back: a file renamed over it, a link to
// another file, a link to /dev/zero, a regular file of its own. The run
// stops with "File not found" before it reads a byte of it (the file it
// wrote is gone from the name), delivers nothing, and leaves the other
// file as it is.
struct ReplacedRow {
  const char* name;
  const char* file;  // the working file replaced
  int replacement;
  std::optional<std::string> left;  // what the name reads afterwards; nothing for /dev/zero
};

void PrintTo(const ReplacedRow& row, std::ostream* out) { *out << row.name; }

const std::string kOtherFile = "5 6\r\n";
const ReplacedRow kReplacedRows[] = {
    {"InputFileRenamedOver", "t1.txt", kRenameOtherOver, kOtherFile},
    {"InputFileSwappedForALinkToAnotherFile", "t1.txt", kSwapForLinkToOther, kOtherFile},
    {"NumbersFileRenamedOver", "t2.txt", kRenameOtherOver, kOtherFile},
    {"NumbersFileSwappedForALinkToAnotherFile", "t2.txt", kSwapForLinkToOther, kOtherFile},
    {"NumbersFileSwappedForDevZero", "t2.txt", kSwapForDevZero, std::nullopt},
    {"NumbersFileSwappedForOtherNumbers", "t2.txt", kSwapForOtherNumbers, kOtherNumbers},
    {"NumbersFileOnAnotherDeviceWithTheSameInode", "t2.txt", kSameInodeElsewhere, "3\r\n7\r\n"},
};

class WorkingFileReplaced : public ::testing::TestWithParam<ReplacedRow> {
 protected:
  void SetUp() override { previous_ = &host::UseCalls(kInjecting); }
  void TearDown() override { host::UseCalls(*previous_); }

  FreshDirectory directory_;
  const host::Calls* previous_ = nullptr;
};

TEST_P(WorkingFileReplaced, BeforeItIsReadBackIsNotFound) {
  const ReplacedRow& row = GetParam();
  const bool inputFile = std::string_view(row.file) == "t1.txt";
  // Its reopening for reading: the third open, or the fourth.
  const std::size_t reopen = NumberOfOpen(inputFile ? 3 : 4);
  ASSERT_NE(reopen, 0U);
  WriteBytes(kOtherName, kOtherFile);
  const int descriptors = CountOpenDescriptors();
  const Outcome outcome = RunOnce("3 -1 7", reopen, row.replacement);
  EXPECT_EQ(outcome.failure, "File not found");
  EXPECT_TRUE(outcome.delivered.empty()) << "the receiver got " << outcome.delivered[0];
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
  if (row.left) {
    EXPECT_EQ(ReadBytes(row.file), *row.left);
  } else {
    EXPECT_TRUE(std::filesystem::is_symlink(row.file));
  }
  if (row.replacement == kSwapForLinkToOther) {
    EXPECT_EQ(ReadBytes(kOtherName), kOtherFile) << "the other file is not written";
  }
  EXPECT_EQ(ReadBytes(inputFile ? "t2.txt" : "t1.txt"), inputFile ? "" : "3 -1 7 ");

  std::filesystem::remove(row.file);
  const Outcome next = RunOnce("3 -1 7");
  EXPECT_EQ(next.delivered, std::vector<std::string>{"3,7"});
}

INSTANTIATE_TEST_SUITE_P(Replacements, WorkingFileReplaced, ::testing::ValuesIn(kReplacedRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace posfilter
