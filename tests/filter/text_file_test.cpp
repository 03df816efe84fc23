// The working-file handle against real files in a fresh directory: the
// bytes it writes, how it cuts lines when reading back, and how it refuses
// files it cannot have.
#include "text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "errors.h"
#include "every_vector_target.h"
#include "fresh_directory.h"

namespace posfilter {
namespace {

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
    std::string joined = "kept ";
    file.ReadAllLines(joined);
    EXPECT_EQ(joined, "kept " + expected);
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

// A FIFO reports no size, so the read starts with the room of one buffer
// and must grow it, keeping every byte, until the writer's end is closed.
TEST_F(TextFileTest, ReadToEndGrowsPastTheSizeItStartedWith) {
  ASSERT_EQ(mkfifo("t.txt", 0644), 0);
  // Opened for reading and writing, so that opening does not wait for a
  // reader; the pipe is made large enough to hold the bytes unread.
  const int writer = open("t.txt", O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string bytes = std::string(5 * kBuffer, '5') + "\r\n\x1A" + std::string(kBuffer / 2, '6');
  ASSERT_GE(fcntl(writer, F_SETPIPE_SZ, static_cast<int>(8 * kBuffer)), static_cast<int>(bytes.size()));
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  file_.Bind("t.txt");
  file_.ReopenForReading();
  ASSERT_EQ(close(writer), 0);
  EXPECT_EQ(file_.ReadToEnd().View(), bytes);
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

}  // namespace
}  // namespace posfilter
