// The whole filter run in a fresh directory: the result handed back, the
// exact bytes of both working files, and every failure a run can really
// meet, each followed by a normal run.
#include "filter_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "fresh_directory.h"

namespace posfilter {
namespace {

namespace fs = std::filesystem;
using testing::CountOpenDescriptors;
using testing::FreshDirectory;
using testing::ReadBytes;
using testing::WriteBytes;

// What one run did: what the receiver got, and the failure that ended it.
struct RunOutcome {
  std::vector<std::string> delivered;
  std::optional<std::string> failure;
  int ioCode = 0;  // the code, when the failure was an EInOutError
};

RunOutcome RunOnce(std::string_view input) {
  RunOutcome outcome;
  try {
    RunFilter(input, [&](std::string_view result) { outcome.delivered.emplace_back(result); });
  } catch (const EInOutError& error) {
    outcome.failure = error.what();
    outcome.ioCode = error.Code();
  } catch (const EConvertError& error) {
    outcome.failure = error.what();
  }
  return outcome;
}

struct RunRow {
  const char* name;
  std::string input;
  std::string inputFile;
  std::string numbersFile;
  std::optional<std::string> result;   // what the receiver gets; nothing on failure
  std::optional<std::string> failure;  // the failure's message
};

void PrintTo(const RunRow& row, std::ostream* out) { *out << row.name; }

const RunRow kRunRows[] = {
    {"Empty", "", " ", "", "", std::nullopt},
    {"Example", "3 -1 7", "3 -1 7 ", "3\r\n7\r\n", "3,7", std::nullopt},
    {"Mixed", "12 -3 0 5", "12 -3 0 5 ", "12\r\n5\r\n", "12,5", std::nullopt},
    {"RunsOfSpaces", "  4   2", "  4   2 ", "4\r\n2\r\n", "4,2", std::nullopt},
    {"SpellingKept", "007 +8", "007 +8 ", "007\r\n+8\r\n", "007,+8", std::nullopt},
    {"NothingAccepted", "-1 0", "-1 0 ", "", "", std::nullopt},
    {"Hexadecimal", "$1F -$FFFFFFFF $FFFFFFFF", "$1F -$FFFFFFFF $FFFFFFFF ", "$1F\r\n-$FFFFFFFF\r\n", "$1F,-$FFFFFFFF",
     std::nullopt},
    {"TrailingSpaces", "9   ", "9    ", "9\r\n", "9", std::nullopt},
    {"InnerMinus", "3 5-3 4", "3 5-3 4 ", "3\r\n", std::nullopt, "'5-3' is not a valid integer value"},
    {"Letter", "1 x 2", "1 x 2 ", "1\r\n", std::nullopt, "'x' is not a valid integer value"},
    {"OutOfRange", "2147483648", "2147483648 ", "", std::nullopt, "'2147483648' is not a valid integer value"},
    {"NonAscii", "1 \xC3\xA9 2", "1 \xC3\xA9 2 ", "1\r\n", std::nullopt, "'\xC3\xA9' is not a valid integer value"},
    // A pasted line break or Ctrl+Z stays in its token and is reported,
    // instead of ending the line and dropping every token behind it.
    {"PastedLineFeed", "5\n6", "5\n6 ", "", std::nullopt, "'5\n6' is not a valid integer value"},
    {"PastedCrLf", "1 2\r\n3", "1 2\r\n3 ", "1\r\n", std::nullopt, "'2\r\n3' is not a valid integer value"},
    {"PastedControlZ", "4 5\x1A 6", "4 5\x1A 6 ", "4\r\n", std::nullopt, "'5\x1A' is not a valid integer value"},
    {"PastedLineFeedBetweenTokens", "7 \n 8", "7 \n 8 ", "7\r\n", std::nullopt, "'\n' is not a valid integer value"},
};

class FilterRunRows : public ::testing::TestWithParam<RunRow> {
 protected:
  FreshDirectory directory_;
};

TEST_P(FilterRunRows, WritesBothFilesAndDeliversTheResult) {
  const RunRow& row = GetParam();
  const int descriptors = CountOpenDescriptors();
  const RunOutcome outcome = RunOnce(row.input);
  EXPECT_EQ(outcome.failure, row.failure);
  EXPECT_EQ(outcome.delivered, row.result ? std::vector{*row.result} : std::vector<std::string>{});
  EXPECT_EQ(ReadBytes("t1.txt"), row.inputFile);
  EXPECT_EQ(ReadBytes("t2.txt"), row.numbersFile);
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FilterRunRows, ::testing::ValuesIn(kRunRows),
                         [](const auto& info) { return std::string(info.param.name); });

class FilterRunTest : public ::testing::Test {
 protected:
  // After any failure, a run behaves as if the failure had not happened.
  static void ExpectNextRunIsNormal() {
    const RunOutcome outcome = RunOnce("3 -1 7");
    EXPECT_EQ(outcome.failure, std::nullopt);
    EXPECT_EQ(outcome.delivered, std::vector<std::string>{"3,7"});
    EXPECT_EQ(ReadBytes("t1.txt"), "3 -1 7 ");
    EXPECT_EQ(ReadBytes("t2.txt"), "3\r\n7\r\n");
  }

  FreshDirectory directory_;
  const int descriptors_ = CountOpenDescriptors();
};

TEST_F(FilterRunTest, RunsAgainWithTheSameFilesAndResult) {
  WriteBytes("t1.txt", std::string(100000, 'o'));
  WriteBytes("t2.txt", "99\r\n98\r\n97\r\n");
  ExpectNextRunIsNormal();
  ExpectNextRunIsNormal();
  EXPECT_EQ(CountOpenDescriptors(), descriptors_);
}

// Also more numbers than the numbers file's buffer holds, grown or not.
TEST_F(FilterRunTest, KeepsALargeInputWhole) {
  std::string input;
  std::string expected;
  std::string expectedFile;
  for (int i = 1; i <= 200000; ++i) {
    input += std::to_string(i % 2 == 0 ? i : -i) + "  ";
    if (i % 2 == 0) {
      expected += std::to_string(i) + ",";
      expectedFile += std::to_string(i) + "\r\n";
    }
  }
  expected.pop_back();
  const RunOutcome outcome = RunOnce(input);
  ASSERT_EQ(outcome.failure, std::nullopt);
  ASSERT_EQ(outcome.delivered.size(), 1U);
  EXPECT_EQ(outcome.delivered[0], expected);
  EXPECT_EQ(ReadBytes("t1.txt"), input + " ");
  EXPECT_EQ(ReadBytes("t2.txt"), expectedFile);
}

TEST_F(FilterRunTest, InputFileThatIsADirectoryStopsTheRunAtOnce) {
  fs::create_directory("t1.txt");
  const RunOutcome outcome = RunOnce("3 -1 7");
  EXPECT_EQ(outcome.failure, "File access denied");
  EXPECT_EQ(outcome.ioCode, io_code::AccessDenied);
  EXPECT_TRUE(outcome.delivered.empty());
  EXPECT_FALSE(fs::exists("t2.txt")) << "the numbers file is not touched";
  EXPECT_EQ(CountOpenDescriptors(), descriptors_);
  fs::remove("t1.txt");
  ExpectNextRunIsNormal();
}

TEST_F(FilterRunTest, NumbersFileThatIsADirectoryLeavesTheInputFileEmpty) {
  WriteBytes("t1.txt", "old");
  fs::create_directory("t2.txt");
  const RunOutcome outcome = RunOnce("3 -1 7");
  EXPECT_EQ(outcome.failure, "File access denied");
  EXPECT_TRUE(outcome.delivered.empty());
  EXPECT_EQ(ReadBytes("t1.txt"), "");
  EXPECT_EQ(CountOpenDescriptors(), descriptors_);
  fs::remove("t2.txt");
  ExpectNextRunIsNormal();
}

TEST_F(FilterRunTest, FullDiskIsReportedWhenTheNumbersAreFlushed) {
  fs::create_symlink("/dev/full", "t2.txt");
  // A lock on the device, as another program anywhere on the machine may
  // hold it, does not matter: devices are never locked.
  const int device = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(device, 0);
  ASSERT_EQ(flock(device, LOCK_EX | LOCK_NB), 0);
  const RunOutcome outcome = RunOnce("3 -1 7");
  close(device);
  EXPECT_EQ(outcome.failure, "Disk full");
  EXPECT_EQ(outcome.ioCode, io_code::DiskFull);
  EXPECT_TRUE(outcome.delivered.empty());
  EXPECT_EQ(ReadBytes("t1.txt"), "3 -1 7 ") << "the input file is complete by then";
  EXPECT_EQ(CountOpenDescriptors(), descriptors_);
  fs::remove("t2.txt");
  ExpectNextRunIsNormal();
}

TEST_F(FilterRunTest, FailureInTheCleanUpDoesNotHideTheFailureThatStoppedTheRun) {
  fs::create_symlink("/dev/full", "t2.txt");
  const RunOutcome outcome = RunOnce("3 x 7");
  EXPECT_EQ(outcome.failure, "'x' is not a valid integer value");
  EXPECT_TRUE(outcome.delivered.empty());
  EXPECT_EQ(CountOpenDescriptors(), descriptors_);
  fs::remove("t2.txt");
  ExpectNextRunIsNormal();
}

// A FIFO that nobody reads would make a writer wait for ever: it is refused
// at once with ENXIO, and left as it is.
TEST_F(FilterRunTest, WorkingFileThatIsAFifoWithoutAReaderFailsAtOnce) {
  for (const char* name : {"t1.txt", "t2.txt"}) {
    SCOPED_TRACE(name);
    fs::remove(name);
    ASSERT_EQ(mkfifo(name, 0644), 0);
    const RunOutcome outcome = RunOnce("3 -1 7");
    EXPECT_EQ(outcome.failure, "I/O error 1006");
    EXPECT_TRUE(outcome.delivered.empty());
    EXPECT_TRUE(fs::is_fifo(name));
    EXPECT_EQ(CountOpenDescriptors(), descriptors_);
    fs::remove(name);
    ExpectNextRunIsNormal();
  }
}

// With a reader, the FIFO takes the numbers, and reading them back takes
// what it holds without waiting for a writer.
TEST_F(FilterRunTest, NumbersFileThatIsAFifoWithAReaderDoesNotHang) {
  ASSERT_EQ(mkfifo("t2.txt", 0644), 0);
  const int reader = open("t2.txt", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const RunOutcome outcome = RunOnce("3 -1 7");
  EXPECT_EQ(outcome.failure, std::nullopt);
  EXPECT_EQ(outcome.delivered, std::vector<std::string>{"3,7"});
  close(reader);
  EXPECT_EQ(CountOpenDescriptors(), descriptors_);
  fs::remove("t2.txt");
  ExpectNextRunIsNormal();
}

// A working file that gives back more than the run wrote into it, as a
// link to /dev/zero or a FIFO that another program also feeds, stops the
// run at its read-back with code 100, instead of a read that grows without
// end; nothing is delivered and the file is left as it is.
struct EndlessRow {
  const char* name;
  const char* file;    // the working file that is not a regular file
  const char* device;  // what it links to; a FIFO when null
  std::string fed;     // for a FIFO: what another program has put in
  std::string input;
  std::string otherFile;  // what the other working file holds afterwards
};

void PrintTo(const EndlessRow& row, std::ostream* out) { *out << row.name; }

const EndlessRow kEndlessRows[] = {
    // t2.txt is created, and empty, before t1.txt is read back.
    {"InputFileIsDevZero", "t1.txt", "/dev/zero", "", "3 -1 7", ""},
    {"InputFileIsDevUrandom", "t1.txt", "/dev/urandom", "", "3 -1 7", ""},
    {"InputFileIsAFifoFedMore", "t1.txt", nullptr, "9 ", "3 -1 7", ""},
    // t1.txt is complete before t2.txt is read back.
    {"NumbersFileIsDevZero", "t2.txt", "/dev/zero", "", "3 -1 7", "3 -1 7 "},
    // Nothing accepted, nothing written: the first byte is one too many.
    {"NumbersFileIsDevZeroWithNothingAccepted", "t2.txt", "/dev/zero", "", "-1 0", "-1 0 "},
    {"NumbersFileIsAFifoFedMore", "t2.txt", nullptr, "5\r\n", "3 -1 7", "3 -1 7 "},
};

class FilterRunEndlessFiles : public ::testing::TestWithParam<EndlessRow> {
 protected:
  FreshDirectory directory_;
};

TEST_P(FilterRunEndlessFiles, StopTheRunWithReadBeyondEndOfFile) {
  const EndlessRow& row = GetParam();
  const int descriptors = CountOpenDescriptors();
  // The FIFO's other program holds it open for reading and writing: the
  // run's opening finds a reader, and the pipe keeps its bytes.
  int feeder = -1;
  if (row.device != nullptr) {
    fs::create_symlink(row.device, row.file);
  } else {
    ASSERT_EQ(mkfifo(row.file, 0644), 0);
    feeder = open(row.file, O_RDWR | O_CLOEXEC);
    ASSERT_GE(feeder, 0);
    ASSERT_EQ(write(feeder, row.fed.data(), row.fed.size()), static_cast<ssize_t>(row.fed.size()));
  }
  const RunOutcome outcome = RunOnce(row.input);
  if (feeder >= 0) {
    close(feeder);
  }
  EXPECT_EQ(outcome.failure, "Read beyond end of file");
  EXPECT_EQ(outcome.ioCode, io_code::ReadBeyondEnd);
  EXPECT_TRUE(outcome.delivered.empty());
  EXPECT_TRUE(fs::is_symlink(row.file) || fs::is_fifo(row.file)) << "left as it is";
  EXPECT_EQ(ReadBytes(std::string_view(row.file) == "t1.txt" ? "t2.txt" : "t1.txt"), row.otherFile);
  EXPECT_EQ(CountOpenDescriptors(), descriptors);
  fs::remove(row.file);
  const RunOutcome next = RunOnce("3 -1 7");
  EXPECT_EQ(next.delivered, std::vector<std::string>{"3,7"});
}

INSTANTIATE_TEST_SUITE_P(Files, FilterRunEndlessFiles, ::testing::ValuesIn(kEndlessRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Another copy of the program holds a working file open: its lock is taken
// through a second open file, as that copy would hold it.
class HeldFile {
 public:
  explicit HeldFile(const char* name) : fd_(open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldFile() { close(fd_); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  int fd_;
};

TEST_F(FilterRunTest, LockedNumbersFileIsReportedAndNotEmptied) {
  WriteBytes("t2.txt", "held\r\n");
  {
    const HeldFile held("t2.txt");
    const RunOutcome outcome = RunOnce("3 -1 7");
    EXPECT_EQ(outcome.failure, "I/O error 32");
    EXPECT_EQ(outcome.ioCode, io_code::SharingViolation);
    EXPECT_TRUE(outcome.delivered.empty());
    EXPECT_EQ(ReadBytes("t2.txt"), "held\r\n");
    EXPECT_EQ(ReadBytes("t1.txt"), "");
    EXPECT_EQ(CountOpenDescriptors(), descriptors_ + 1);  // the held file's own
  }
  ExpectNextRunIsNormal();
}

TEST_F(FilterRunTest, LockedInputFileStopsTheRunAtOnce) {
  WriteBytes("t1.txt", "held");
  {
    const HeldFile held("t1.txt");
    const RunOutcome outcome = RunOnce("3 -1 7");
    EXPECT_EQ(outcome.failure, "I/O error 32");
    EXPECT_EQ(ReadBytes("t1.txt"), "held");
    EXPECT_FALSE(fs::exists("t2.txt"));
    EXPECT_EQ(CountOpenDescriptors(), descriptors_ + 1);
  }
  ExpectNextRunIsNormal();
}

// With room for one more descriptor, "t1.txt" opens and "t2.txt" does not.
// Meant for a child process: returns its exit code, 0 when all went well.
int RunWithOneDescriptorLeft() {
  const int lowestFree = dup(0);
  close(lowestFree);
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  const rlimit lowered{static_cast<rlim_t>(lowestFree) + 1, limit.rlim_max};
  setrlimit(RLIMIT_NOFILE, &lowered);
  const RunOutcome outcome = RunOnce("3 -1 7");
  setrlimit(RLIMIT_NOFILE, &limit);
  const bool reported = outcome.ioCode == io_code::TooManyOpenFiles && outcome.failure == "Too many open files" &&
                        outcome.delivered.empty() && ReadBytes("t1.txt").empty() && !fs::exists("t2.txt");
  const RunOutcome next = RunOnce("3 -1 7");
  const bool recovered = next.delivered == std::vector<std::string>{"3,7"};
  return reported && recovered ? 0 : 1;
}

TEST_F(FilterRunTest, TooManyOpenFilesIsReportedAndTheRunRecovers) {
#ifdef POSFILTER_SANITIZE
  // The sanitizers' runtime probes memory through a pipe of its own, which a
  // process without a free descriptor cannot open: it then misreports the
  // exception being built as an object with a bad vptr.
  GTEST_SKIP() << "needs free descriptors of its own under the sanitizers";
#endif
  EXPECT_EXIT(std::exit(RunWithOneDescriptorLeft()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace posfilter
