// The working-file handle against real files in a fresh directory: the
// bytes it writes, how it cuts lines when reading back, and how it refuses
// files it cannot have.
#include "text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "errors.h"
#include "every_vector_target.h"
#include "fresh_directory.h"

namespace posfilter {
namespace {

namespace fs = std::filesystem;
using testing::CountOpenDescriptors;
using testing::FreshDirectory;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr std::size_t kBuffer = TextFile::kBufferSize;  // for boundary rows

// Reads a file the way the filter run reads the numbers file back.
std::vector<std::string> ReadAllLines(TextFile& file) {
  std::vector<std::string> lines;
  std::string text;
  while (!file.AtEndOfFile()) {
    file.ReadText(text);
    file.SkipLineEnd();
    lines.push_back(text);
  }
  return lines;
}

template <typename Operation>
int CodeOf(Operation operation) {
  try {
    operation();
  } catch (const EInOutError& error) {
    return error.Code();
  }
  return 0;
}

struct LinesRow {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

void PrintTo(const LinesRow& row, std::ostream* out) { *out << row.name; }

const LinesRow kLinesRows[] = {
    {"Empty", "", {}},
    {"CrLfLines", "12\r\n+8\r\n", {"12", "+8"}},
    {"LfLines", "a\nb\n", {"a", "b"}},
    {"NoFinalLineEnd", "a\r\nb", {"a", "b"}},
    {"LoneCrIsText", "a\rb\r\n", {"a\rb"}},
    {"LoneCrAtEnd", "a\r", {"a\r"}},
    {"EmptyLines", "\r\n\n\r\n", {"", "", ""}},
    // Ctrl+Z ends a line's text; skipping the line end then goes on to the
    // next LF, and the end-of-file test sees Ctrl+Z only as the next byte.
    {"ControlZEndsTheText",
     "a\x1A"
     "b\r\nc\r\n",
     {"a", "c"}},
    {"ControlZAtStart",
     "\x1A"
     "abc",
     {}},
    {"ControlZAfterLine", "a\r\n\x1A\r\nb", {"a"}},
    {"NulIsText", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
    {"LongLine", std::string(3 * kBuffer + 7, '7') + "\r\nx", {std::string(3 * kBuffer + 7, '7'), "x"}},
    // A CR that is the last byte of one buffer and an LF the first of the next.
    {"CrLfAcrossBuffers", std::string(kBuffer - 1, 'a') + "\r\nz", {std::string(kBuffer - 1, 'a'), "z"}},
    // The same CR followed by text: it stays in the line.
    {"LoneCrAcrossBuffers", std::string(kBuffer - 1, 'a') + "\rb\n", {std::string(kBuffer - 1, 'a') + "\rb"}},
    {"LoneCrEndsFileAtBuffer", std::string(kBuffer - 1, 'a') + "\r", {std::string(kBuffer - 1, 'a') + "\r"}},
    // Full blocks of 64 bytes with a 0x1A in them are cut line by line, the
    // others joined whole; the rows cross from one kind to the other.
    {"ControlZInAFullBlock",
     std::string(100, '1') + "\r\nab\x1A" + std::string(70, 'c') + "\r\n" + std::string(70, 'd') + "\r\n",
     {std::string(100, '1'), "ab", std::string(70, 'd')}},
    {"ControlZAtLineStartInAFullBlock", "12\r\n\x1A" + std::string(100, 'x'), {"12"}},
    {"CrCrLfAcrossBlocks", std::string(62, 'a') + "\r\r\nb\n", {std::string(62, 'a') + "\r", "b"}},
    {"LoneCrsAmongShortLines",
     "1\r\r2\r\n" + std::string(70, '\r') + "\n\r3\n",
     {"1\r\r2", std::string(69, '\r'), "\r3"}},
};

class ReadingLines : public ::testing::TestWithParam<LinesRow> {
 protected:
  FreshDirectory directory_;
};

TEST_P(ReadingLines, CutsAtLfCrLfAndControlZ) {
  const LinesRow& row = GetParam();
  WriteBytes("t2.txt", row.bytes);
  TextFile file;
  file.Bind("t2.txt");
  file.ReopenForReading();
  EXPECT_EQ(ReadAllLines(file), row.lines);
  file.Close();
}

TEST_P(ReadingLines, BulkReadGivesTheSameLinesOnEveryTarget) {
  const LinesRow& row = GetParam();
  WriteBytes("t2.txt", row.bytes);
  std::string expected;
  for (const std::string& line : row.lines) {
    expected += line + ",";
  }
  testing::OnEveryVectorTarget([&] {
    TextFile file;
    file.Bind("t2.txt");
    file.ReopenForReading();
    const FileBytes joined = file.ReadAllLines();
    EXPECT_EQ(joined.View(), expected);
    EXPECT_TRUE(file.AtEndOfFile());
    file.Close();
  });
}

INSTANTIATE_TEST_SUITE_P(Contents, ReadingLines, ::testing::ValuesIn(kLinesRows),
                         [](const auto& info) { return std::string(info.param.name); });

class TextFileTest : public ::testing::Test {
 protected:
  FreshDirectory directory_;
  TextFile file_;
};

TEST_F(TextFileTest, ReadTextStopsOnTheLineEndWithoutConsumingIt) {
  WriteBytes("t.txt", "ab\r\ncd");
  file_.Bind("t.txt");
  file_.ReopenForReading();
  std::string text;
  file_.ReadText(text);
  EXPECT_EQ(text, "ab");
  file_.ReadText(text);
  EXPECT_EQ(text, "") << "a second read stays on the same line end";
  EXPECT_FALSE(file_.AtEndOfFile());
  file_.SkipLineEnd();
  file_.ReadText(text);
  EXPECT_EQ(text, "cd");
  EXPECT_TRUE(file_.AtEndOfFile());
  file_.ReadText(text);
  EXPECT_EQ(text, "") << "reading at the end gives empty text";
  file_.Close();
}

TEST_F(TextFileTest, WritesExactBytesAndEmptiesAnExistingFile) {
  WriteBytes("t.txt", "old content that is longer than the new one\r\n");
  file_.Bind("t.txt");
  file_.CreateForWriting();
  EXPECT_EQ(ReadBytes("t.txt"), "") << "creating empties the file at once";
  file_.WriteText("12 -3");
  file_.WriteText(" ");
  file_.WriteLine("007");
  file_.WriteLine("");
  const std::string large(2 * kBuffer + 3, '9');  // larger than the buffer
  file_.WriteLine(large);
  file_.WriteText("end");
  file_.Close();
  EXPECT_EQ(ReadBytes("t.txt"), "12 -3 007\r\n\r\n" + large + "\r\nend");
}

TEST_F(TextFileTest, ReopeningPutsPendingOutputOnDisk) {
  file_.Bind("t.txt");
  file_.CreateForWriting();
  file_.WriteLine("3");
  file_.ReopenForReading();
  EXPECT_EQ(ReadBytes("t.txt"), "3\r\n") << "shorter than any buffer, yet on disk";
  EXPECT_EQ(ReadAllLines(file_), std::vector<std::string>{"3"});
  file_.Close();
}

TEST_F(TextFileTest, ReadToEndKeepsEveryByte) {
  const std::string bytes = std::string(
                                "5\n6\r\n7\r8\x1A"
                                "9 ") +
                            std::string(kBuffer, 'x');
  WriteBytes("t.txt", bytes);
  file_.Bind("t.txt");
  file_.ReopenForReading();
  EXPECT_EQ(file_.ReadToEnd().View(), bytes);
  EXPECT_TRUE(file_.AtEndOfFile());
  file_.Close();
}

TEST_F(TextFileTest, ReadToEndContinuesFromThePosition) {
  WriteBytes("t.txt", "first\r\nrest\nof it");
  file_.Bind("t.txt");
  file_.ReopenForReading();
  std::string text;
  file_.ReadText(text);
  file_.SkipLineEnd();
  EXPECT_EQ(file_.ReadToEnd().View(), "rest\nof it");
  file_.Close();
}

// What of the process's memory is resident, in bytes.
std::size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0;
  std::size_t pages = 0;
  statm >> size >> pages;
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The bytes read back, given back in parts: every byte outside the parts
// stays as it was, the ones inside are kept or read as zeros, and the
// memory of the whole pages among them is no longer the process's.
TEST_F(TextFileTest, ReleasedBytesGoBackToTheHostAndTheRestStays) {
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::string bytes(std::size_t{64} << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>('0' + i % 10);
  }
  WriteBytes("t.txt", bytes);
  file_.Bind("t.txt");
  file_.ReopenForReading();
  FileBytes read = file_.ReadToEnd();
  file_.Close();
  const std::string_view view = read.View();
  ASSERT_EQ(view, bytes);
  // Ranges that start and end on either side of page edges, overlapping
  // and not; each byte outside every range given back so far must stay.
  std::vector<bool> givenBack(bytes.size());
  const std::size_t held = ResidentBytes();
  const std::pair<std::size_t, std::size_t> kRanges[] = {
      {0, 0},
      {0, 1},
      {1, pageSize - 1},
      {pageSize - 1, 2 * pageSize + 1},
      {5 * pageSize + 17, 9 * pageSize - 3},
      {std::size_t{1} << 20, (std::size_t{1} << 20) + pageSize},
      {8 * pageSize, 6 * pageSize},
      {std::size_t{2} << 20, bytes.size() - 1},
      {bytes.size() - 1, bytes.size() + pageSize},
  };
  for (const auto& [begin, end] : kRanges) {
    SCOPED_TRACE("given back " + std::to_string(begin) + " to " + std::to_string(end));
    read.Release(begin, end);
    for (std::size_t i = begin; i < std::min(end, bytes.size()); ++i) {
      givenBack[i] = true;
    }
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < bytes.size(); i += i < (std::size_t{3} << 20) ? 1 : 997) {
      wrong += view[i] != bytes[i] && (!givenBack[i] || view[i] != '\0') ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0U);
  }
  read.Release(0, bytes.size());
  // All but a few pages went back (the sanitizers touch some of their own
  // meanwhile), unless valgrind, which keeps its own copy of the process's
  // memory, runs the test.
  const char* preloaded = std::getenv("LD_PRELOAD");
  if (preloaded == nullptr || std::strstr(preloaded, "vgpreload") == nullptr) {
    EXPECT_LT(ResidentBytes() + bytes.size() - 64 * pageSize, held);
  }
}

// Lines joined take less room than the file: the memory past the joined
// bytes, which the read filled, goes back to the host while they stay.
TEST_F(TextFileTest, JoinedLinesGiveBackTheRoomTheyNoLongerNeed) {
  const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Three bytes a line in the file, two joined: the digits 0 to 9 in turn.
  std::string lines;
  std::string expected;
  lines.reserve(std::size_t{48} << 20);
  expected.reserve(std::size_t{32} << 20);
  for (int block = 0; block < (1 << 20) * 16 / 10; ++block) {
    lines += "0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n";
    expected += "0,1,2,3,4,5,6,7,8,9,";
  }
  WriteBytes("t.txt", lines);
  file_.Bind("t.txt");
  file_.ReopenForReading();
  FileBytes joined = file_.ReadAllLines();
  file_.Close();
  const std::size_t held = ResidentBytes();
  joined.ReleaseSpare();
  const std::size_t kept = ResidentBytes();
  EXPECT_TRUE(joined.View() == expected);
  const char* preloaded = std::getenv("LD_PRELOAD");
  if (preloaded == nullptr || std::strstr(preloaded, "vgpreload") == nullptr) {
    // A third of the file, less a few pages the sanitizers may touch.
    EXPECT_LT(kept + lines.size() / 3 - 64 * pageSize, held);
  }
}

// A FIFO reports no size, so the read starts with the room of one buffer
// and must grow it, keeping every byte, until the writer's end is closed.
// The bytes go in through the handle: a pipe gives back no more than that.
TEST_F(TextFileTest, ReadToEndGrowsPastTheSizeItStartedWith) {
  ASSERT_EQ(mkfifo("t.txt", 0644), 0);
  // Opened for reading and writing, so that the handle's opening finds a
  // reader and the pipe keeps its bytes while the handle reopens; the pipe
  // is made large enough to hold them unread.
  const int keeper = open("t.txt", O_RDWR | O_CLOEXEC);
  ASSERT_GE(keeper, 0);
  const std::string bytes = std::string(5 * kBuffer, '5') + "\r\n\x1A" + std::string(kBuffer / 2, '6');
  ASSERT_GE(fcntl(keeper, F_SETPIPE_SZ, static_cast<int>(8 * kBuffer)), static_cast<int>(bytes.size()));
  file_.Bind("t.txt");
  file_.CreateForWriting();
  file_.WriteText(bytes);
  file_.ReopenForReading();
  ASSERT_EQ(close(keeper), 0);
  EXPECT_EQ(file_.ReadToEnd().View(), bytes);
  EXPECT_TRUE(file_.AtEndOfFile());
  file_.Close();
}

TEST_F(TextFileTest, EmptyFileIsAtItsEndAtOnce) {
  file_.Bind("t.txt");
  file_.CreateForWriting();
  file_.ReopenForReading();
  EXPECT_TRUE(file_.AtEndOfFile());
  file_.Close();
}

TEST_F(TextFileTest, RefusesWhatItCannotOpen) {
  file_.Bind("missing.txt");
  EXPECT_EQ(CodeOf([&] { file_.ReopenForReading(); }), io_code::FileNotFound);
  EXPECT_FALSE(file_.IsOpen());

  ASSERT_EQ(mkdir("dir.txt", 0755), 0);
  file_.Bind("dir.txt");
  EXPECT_EQ(CodeOf([&] { file_.CreateForWriting(); }), io_code::AccessDenied);
  EXPECT_FALSE(file_.IsOpen());

  file_.Bind("no-such-directory/t.txt");
  EXPECT_EQ(CodeOf([&] { file_.CreateForWriting(); }), io_code::FileNotFound);

  WriteBytes("plain", "");
  file_.Bind("plain/t.txt");
  EXPECT_EQ(CodeOf([&] { file_.CreateForWriting(); }), io_code::InvalidFilename);
}

TEST_F(TextFileTest, RefusesOperationsInTheWrongMode) {
  file_.Bind("t.txt");
  std::string text;
  EXPECT_EQ(CodeOf([&] { file_.WriteText("x"); }), io_code::FileNotOpen);
  EXPECT_EQ(CodeOf([&] { file_.Close(); }), io_code::FileNotOpen);
  file_.CreateForWriting();
  EXPECT_EQ(CodeOf([&] { file_.ReadText(text); }), io_code::NotOpenForInput);
  file_.ReopenForReading();
  EXPECT_EQ(CodeOf([&] { file_.WriteLine("x"); }), io_code::NotOpenForOutput);
  file_.Close();
}

TEST_F(TextFileTest, AnOpenFileCannotBeCreatedAgainByAnotherHandle) {
  WriteBytes("t.txt", "kept");
  file_.Bind("t.txt");
  file_.ReopenForReading();  // held for reading
  TextFile other;
  other.Bind("t.txt");
  EXPECT_EQ(CodeOf([&] { other.CreateForWriting(); }), io_code::SharingViolation);
  EXPECT_EQ(ReadBytes("t.txt"), "kept") << "a file in use is not emptied";
  EXPECT_FALSE(other.IsOpen());

  other.ReopenForReading();  // readers share
  other.Close();

  file_.CreateForWriting();  // held for writing
  file_.WriteText("new");
  EXPECT_EQ(CodeOf([&] { other.CreateForWriting(); }), io_code::SharingViolation);
  EXPECT_EQ(CodeOf([&] { other.ReopenForReading(); }), io_code::SharingViolation);
  EXPECT_EQ(ReadBytes("t.txt"), "") << "a plain reader is never blocked";
  file_.Close();
  EXPECT_EQ(ReadBytes("t.txt"), "new");
}

TEST_F(TextFileTest, FailedFlushIsReportedAndTheHandleIsClosed) {
  ASSERT_EQ(symlink("/dev/full", "full.txt"), 0);
  file_.Bind("full.txt");
  file_.CreateForWriting();
  file_.WriteLine("1");
  EXPECT_EQ(CodeOf([&] { file_.Close(); }), io_code::DiskFull);
  EXPECT_FALSE(file_.IsOpen());
}

// The three ways of reading a file back to its end: the bulk read of the
// input file, the bulk read of the numbers file and the line loop.
enum class ReadPath { ToEnd, AllLines, LineByLine };

constexpr ReadPath kReadPaths[] = {ReadPath::ToEnd, ReadPath::AllLines, ReadPath::LineByLine};

const char* NameOf(ReadPath path) {
  switch (path) {
    case ReadPath::ToEnd:
      return "ReadToEnd";
    case ReadPath::AllLines:
      return "ReadAllLines";
    case ReadPath::LineByLine:
      return "ReadText, SkipLineEnd and AtEndOfFile";
  }
  return "";
}

// What a read-back gives, or the code of the failure that ends it.
struct ReadBack {
  std::string bytes;  // ReadToEnd's bytes; the others' lines, each followed by a comma
  int code = 0;
  std::string message;
  bool atEnd = false;  // AtEndOfFile afterwards
};

ReadBack ReadBackBy(ReadPath path, TextFile& file) {
  ReadBack back;
  try {
    switch (path) {
      case ReadPath::ToEnd:
        back.bytes = std::string(file.ReadToEnd().View());
        break;
      case ReadPath::AllLines:
        back.bytes = std::string(file.ReadAllLines().View());
        break;
      case ReadPath::LineByLine:
        for (const std::string& line : ReadAllLines(file)) {
          back.bytes += line + ",";
        }
        break;
    }
    back.atEnd = file.AtEndOfFile();
  } catch (const EInOutError& error) {
    back.code = error.Code();
    back.message = error.Message();
  }
  return back;
}

// A pipe or device gives back at most what the handle wrote into it; a byte
// more fails the read, whichever path reads it, and the handle still closes.
struct SourceRow {
  const char* name;
  const char* device;  // "t.txt" links to it; a FIFO when null
  std::string fed;     // for a FIFO: what another program puts in first
  std::string written;
  std::optional<std::string> bytes;  // what ReadToEnd gives; nothing when it fails
  std::string lines;                 // what the line reads give
};

void PrintTo(const SourceRow& row, std::ostream* out) { *out << row.name; }

const std::string kMoreThanTheBuffer(2 * kBuffer + 5, '8');

// Numbered lines, 3.5 buffers of them (within the smallest pipe the rows
// accept): each differs from its neighbours, so that a byte lost, doubled or
// moved where the memory grows shows.
struct ManyLines {
  std::string bytes;
  std::string joined;  // as the line reads give them
};

ManyLines MakeManyLines() {
  ManyLines lines;
  for (int number = 0; lines.bytes.size() < 7 * kBuffer / 2; ++number) {
    lines.bytes += std::to_string(number) + "\r\n";
    lines.joined += std::to_string(number) + ",";
  }
  return lines;
}

const ManyLines kManyLines = MakeManyLines();

const SourceRow kSourceRows[] = {
    {"DevZero", "/dev/zero", "", "3\r\n7\r\n", std::nullopt, ""},
    {"DevZeroWithNothingWritten", "/dev/zero", "", "", std::nullopt, ""},
    {"DevZeroAfterMoreThanTheBuffer", "/dev/zero", "", kMoreThanTheBuffer, std::nullopt, ""},
    {"DevUrandom", "/dev/urandom", "", "3 -1 7 ", std::nullopt, ""},
    // Less than was written is no failure: the device took the bytes.
    {"DevNullGivesNothing", "/dev/null", "", "3\r\n", "", ""},
    // The edge: a FIFO that gives exactly what was written, and one byte more.
    {"FifoGivesWhatWasWritten", nullptr, "", "3\r\n7\r\n", "3\r\n7\r\n", "3,7,"},
    {"FifoGivesOneByteMore", nullptr, "5", "3\r\n7\r\n", std::nullopt, ""},
    // Enough to grow the bulk reads' memory twice, every byte kept across
    // each growth, and a 0x1A as the last byte, left to be the next.
    {"FifoGrowsTheReadAndEndsWithControlZ", nullptr, "", kManyLines.bytes + "\x1A", kManyLines.bytes + "\x1A",
     kManyLines.joined},
    {"FifoFedWithNothingWritten", nullptr, "5\r\n", "", std::nullopt, ""},
    {"FifoFedMoreThanTheBuffer", nullptr, kMoreThanTheBuffer, "3\r\n", std::nullopt, ""},
};

class ReadingBackSources : public ::testing::TestWithParam<SourceRow> {
 protected:
  FreshDirectory directory_;
};

TEST_P(ReadingBackSources, StopAtWhatWasWrittenIntoThem) {
  const SourceRow& row = GetParam();
  for (const ReadPath path : kReadPaths) {
    SCOPED_TRACE(NameOf(path));
    const int descriptors = CountOpenDescriptors();
    // A FIFO is held open for reading and writing until the handle reads:
    // so that the handle's opening finds a reader, and the pipe keeps what
    // it was fed and what the handle wrote while the handle reopens.
    int keeper = -1;
    if (row.device != nullptr) {
      fs::create_symlink(row.device, "t.txt");
    } else {
      ASSERT_EQ(mkfifo("t.txt", 0644), 0);
      keeper = open("t.txt", O_RDWR | O_CLOEXEC);
      ASSERT_GE(keeper, 0);
      ASSERT_GE(fcntl(keeper, F_SETPIPE_SZ, static_cast<int>(8 * kBuffer)), static_cast<int>(4 * kBuffer));
      ASSERT_EQ(write(keeper, row.fed.data(), row.fed.size()), static_cast<ssize_t>(row.fed.size()));
    }
    TextFile file;
    file.Bind("t.txt");
    file.CreateForWriting();
    file.WriteText(row.written);
    file.ReopenForReading();
    if (keeper >= 0) {
      ASSERT_EQ(close(keeper), 0);
    }
    const ReadBack back = ReadBackBy(path, file);
    if (row.bytes) {
      EXPECT_EQ(back.code, 0) << back.message;
      EXPECT_EQ(back.bytes, path == ReadPath::ToEnd ? *row.bytes : row.lines);
      EXPECT_TRUE(back.atEnd);
    } else {
      EXPECT_EQ(back.code, io_code::ReadBeyondEnd);
      EXPECT_EQ(back.message, "Read beyond end of file");
    }
    EXPECT_TRUE(file.IsOpen());
    file.Close();
    EXPECT_EQ(CountOpenDescriptors(), descriptors);
    fs::remove("t.txt");
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, ReadingBackSources, ::testing::ValuesIn(kSourceRows),
                         [](const auto& info) { return std::string(info.param.name); });

// What the handle wrote bounds only a pipe or device. A regular file is read
// as it stands, even after another program rewrote it (the same file: one
// put in its place is another matter, see below).
TEST_F(TextFileTest, RegularFileIsReadAsItStandsWhateverWasWritten) {
  const std::string other = "5\r\n" + std::string(3 * kBuffer, '6') + "\r\n";
  for (const ReadPath path : kReadPaths) {
    SCOPED_TRACE(NameOf(path));
    file_.Bind("t.txt");
    file_.CreateForWriting();
    file_.WriteLine("3");
    file_.Close();
    WriteBytes("t.txt", other);
    file_.ReopenForReading();
    const ReadBack back = ReadBackBy(path, file_);
    EXPECT_EQ(back.code, 0) << back.message;
    EXPECT_EQ(back.bytes, path == ReadPath::ToEnd ? other : "5," + std::string(3 * kBuffer, '6') + ",");
    EXPECT_TRUE(back.atEnd);
    file_.Close();
  }
}

// A handle reads back the file it created, not another file put under the
// name since, whether the handle was closed in between or not: it fails with
// "File not found", closed, with no descriptor left. A handle only bound has
// written no file, and reads whichever the name leads to.
TEST_F(TextFileTest, AnotherFileUnderTheNameIsNotReadBack) {
  const int descriptors = CountOpenDescriptors();
  for (const bool closedBetween : {false, true}) {
    SCOPED_TRACE(closedBetween ? "closed between" : "reopened at once");
    WriteBytes("other.txt", "5\r\n");
    file_.Bind("t.txt");
    file_.CreateForWriting();
    file_.WriteLine("3");
    if (closedBetween) {
      file_.Close();
    }
    fs::rename("other.txt", "t.txt");
    EXPECT_EQ(CodeOf([&] { file_.ReopenForReading(); }), io_code::FileNotFound);
    EXPECT_FALSE(file_.IsOpen());
    EXPECT_EQ(CountOpenDescriptors(), descriptors);
    EXPECT_EQ(ReadBytes("t.txt"), "5\r\n");
  }
  file_.Bind("t.txt");
  file_.ReopenForReading();
  EXPECT_EQ(ReadAllLines(file_), std::vector<std::string>{"5"});
  file_.Close();
}

// "As it stands" is as the file stood when it was opened for reading, under
// its lock: what another program appends afterwards is not read, so that a
// file that never stops growing cannot make the read endless, and a file cut
// short ends where it now ends.
TEST_F(TextFileTest, RegularFileIsReadAsItStoodWhenOpened) {
  const std::string grown = std::string(kBuffer + 3, '1') + "\r\n2\r\n";
  for (const ReadPath path : kReadPaths) {
    SCOPED_TRACE(NameOf(path));
    WriteBytes("t.txt", "12\r\n");
    file_.Bind("t.txt");
    file_.ReopenForReading();
    WriteBytes("t.txt", "12\r\n" + grown);  // the same file, rewritten longer
    ASSERT_EQ(ReadBytes("t.txt").size(), 4 + grown.size());
    ReadBack back = ReadBackBy(path, file_);
    EXPECT_EQ(back.bytes, path == ReadPath::ToEnd ? "12\r\n" : "12,");
    EXPECT_TRUE(back.atEnd) << "bytes added after the opening are not read";
    file_.Close();

    file_.ReopenForReading();
    ASSERT_EQ(truncate("t.txt", 2), 0);
    back = ReadBackBy(path, file_);
    EXPECT_EQ(back.bytes, path == ReadPath::ToEnd ? "12" : "12,");
    EXPECT_TRUE(back.atEnd);
    file_.Close();
  }
}

// Code 100 is the file layer's own: the host reported no error, the file
// gave more than was written. The box reads «Read beyond end of file.».
TEST_F(TextFileTest, ReadingBeyondWhatWasWrittenHasItsOwnCodeAndMessage) {
  fs::create_symlink("/dev/zero", "t.txt");
  file_.Bind("t.txt");
  file_.CreateForWriting();
  file_.WriteText("3 -1 7 ");
  file_.ReopenForReading();
  try {
    static_cast<void>(file_.ReadToEnd());
    ADD_FAILURE() << "no failure";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Code(), 100);
    EXPECT_EQ(error.Code(), io_code::ReadBeyondEnd);
    EXPECT_EQ(error.Message(), "Read beyond end of file");
    EXPECT_STREQ(error.what(), "Read beyond end of file");
  }
  file_.Close();
}

}  // namespace
}  // namespace posfilter
