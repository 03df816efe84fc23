// A working file read back against a text that the run holds already, a
// window at a time: whatever the windows, the workers and the text held,
// what comes back, what is left to read and the run's outcome must be what
// the plain read gives, and a file that holds the text must come back as
// "unchanged" without a copy.
//
// Every suite here is named Parallel*, for the ThreadSanitizer run.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"
#include "filter_run.h"
#include "forced_settings.h"
#include "fresh_directory.h"
#include "parallel_settings.h"
#include "random_numbers_file.h"
#include "text_file.h"

namespace posfilter {
namespace {

using testing::ForcedSettings;
using testing::FreshDirectory;
using testing::OnOneThread;
using testing::RandomNumbersFile;
using testing::ReadBytes;
using testing::WriteBytes;

// Windows of `window` bytes, read and joined in pieces of a few bytes on
// `workers` threads; with `mixed`, a read shorter than a window stays on
// the calling thread, so that its reads follow the workers'.
ParallelSettings InWindows(std::size_t window, std::size_t workers, bool mixed) {
  ParallelSettings settings;
  settings.workers = workers;
  settings.threshold = mixed ? window : 0;
  settings.tokenPieceSize = 5;
  settings.linePieceSize = 5;
  settings.readPieceSize = 3;
  settings.releaseFrom = 0;
  settings.compareWindow = window;
  return settings;
}

constexpr std::size_t kWorkerCounts[] = {1, 2, 8};
constexpr bool kMixed[] = {false, true};
constexpr std::size_t kWindows[] = {1, 2, 3, 7, 64, 1000};

// A trace's text, put together in one string.
template <class... Parts>
std::string Described(const Parts&... parts) {
  std::string text;
  (text.append(parts), ...);
  return text;
}

std::string Setting(std::size_t workers, bool mixed, std::size_t window) {
  return std::to_string(workers) + (mixed ? " workers and this thread" : " workers") + ", window " +
         std::to_string(window);
}

// What a read-back leaves: the bytes (none when unchanged), whether the
// file then counts as ended, and the lines the loop would still read.
struct ReadBack {
  std::optional<std::string> bytes;
  bool atEnd = false;
  std::string rest;

  bool operator==(const ReadBack&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReadBack& readBack) {
  return out << (readBack.bytes ? "'" + *readBack.bytes + "'" : std::string("unchanged")) << " at end "
             << readBack.atEnd << " rest '" << readBack.rest << "'";
}

template <class Read>
ReadBack ReadBackWith(const ParallelSettings& settings, const char* name, const Read& read) {
  const ForcedSettings forced(settings);
  TextFile file;
  file.Bind(name);
  file.ReopenForReading();
  ReadBack readBack;
  if (std::optional<FileBytes> bytes = read(file)) {
    readBack.bytes = std::string(bytes->View());
  }
  readBack.atEnd = file.AtEndOfFile();
  std::string line;
  for (int i = 0; i < 4; ++i) {
    file.ReadText(line);
    file.SkipLineEnd();
    readBack.rest += line + "|";
  }
  file.Close();
  return readBack;
}

// The texts a reader may hold against a file whose plain read gives
// `truth`, which ends in `then`: the same, and ones that differ at the
// start, in the middle, at the end, by being shorter or longer, or in the
// last byte alone; and `truth` less its last byte, which is the same when
// that byte is `then`.
std::vector<std::string> HeldTexts(const std::string& truth, char then) {
  const std::string same = truth.empty() || truth.back() != then ? truth : truth.substr(0, truth.size() - 1);
  std::vector<std::string> held = {same, same + "5", same + then + "5", same.substr(0, same.size() / 2),
                                   truth.substr(0, truth.size() - std::min<std::size_t>(truth.size(), 1))};
  for (const std::size_t at : {std::size_t{0}, same.size() / 2, same.size() - 1}) {
    if (at < same.size()) {
      std::string changed = same;
      changed[at] = changed[at] == '9' ? '8' : '9';
      held.push_back(changed);
    }
  }
  return held;
}

// The longest line of `bytes`, its LF included: a window as long always
// holds a line's end.
std::size_t LongestLine(std::string_view bytes) {
  std::size_t longest = 0;
  std::size_t start = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\n') {
      longest = std::max(longest, at + 1 - start);
      start = at + 1;
    }
  }
  return std::max(longest, bytes.size() - start);
}

// Whether comparing `held` with a numbers file in windows of `window` bytes
// never has to read the file whole: every window holds a line's end and no
// 0x1A, and `held` is two windows long or more.
bool ComparedInWindows(std::string_view file, std::string_view held, std::size_t window) {
  return file.find('\x1A') == std::string_view::npos && window >= LongestLine(file) && window <= held.size() / 2;
}

struct FileRow {
  const char* name;
  std::string bytes;
};

void PrintTo(const FileRow& row, std::ostream* out) { *out << row.name; }

const FileRow kNumbersFiles[] = {
    {"CrLfLines", "3\r\n7\r\n12\r\n45\r\n6\r\n789\r\n1\r\n"},
    {"LoneLfAndCr", "1\n2\r3\r\n\n4\r\r\n55\n6\r\n"},
    {"MarkInsideALine", "12\r\n34\r\n5\x1A\r\n6\r\n7\r\n8\r\n"},
    {"MarkAtALineStart", "1\r\n2\r\n33\r\n\x1Arest\r\n8\r\n9\r\n"},
    {"LastLineWithoutEnd", "1\r\n2\r\n345\r\n67\r\n8901"},
    {"LastLineEndsInCr", "11\r\n22\r\n33\r"},
    {"EmptyLines", "1\r\n\r\n\n\n2\r\n\r\n"},
    {"OneLongLine", "1234567890123456789\r\n"},
    {"Random", RandomNumbersFile(1, 400, false)},
    {"RandomWithMarks", RandomNumbersFile(3, 400, true)},
};

class ParallelComparedLines : public ::testing::TestWithParam<FileRow> {
 protected:
  FreshDirectory directory_;
};

TEST_P(ParallelComparedLines, GiveWhatTheirPlainReadGives) {
  WriteBytes("t2.txt", GetParam().bytes);
  const ReadBack plain = ReadBackWith(OnOneThread(), "t2.txt",
                                      [](TextFile& file) { return std::optional<FileBytes>(file.ReadAllLines()); });
  ASSERT_TRUE(plain.bytes);
  for (const std::string& held : HeldTexts(*plain.bytes, ',')) {
    for (const std::size_t workers : kWorkerCounts) {
      for (const bool mixed : kMixed) {
        for (const std::size_t window : kWindows) {
          SCOPED_TRACE(Described("held '", held, "', ", Setting(workers, mixed, window)));
          const ReadBack got = ReadBackWith(InWindows(window, workers, mixed), "t2.txt",
                                            [&](TextFile& file) { return file.ReadAllLinesUnless(held); });
          if (held + "," == *plain.bytes && ComparedInWindows(GetParam().bytes, held, window)) {
            // The saving itself: nothing read into memory of its own.
            EXPECT_EQ(got, (ReadBack{std::nullopt, plain.atEnd, plain.rest}));
          } else if (!got.bytes) {
            EXPECT_EQ(held + ",", *plain.bytes);
            EXPECT_EQ(got, (ReadBack{std::nullopt, plain.atEnd, plain.rest}));
          } else {
            EXPECT_EQ(got, plain);
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(NumbersFiles, ParallelComparedLines, ::testing::ValuesIn(kNumbersFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// The input file against the text it was written from, and a space.
TEST(ParallelComparedBytes, GiveWhatTheirPlainReadGives) {
  const FreshDirectory directory;
  const std::string files[] = {"12 -3 0 5 7 88 ", "1 2 3 4 5 6 7 8 9x", "  4   2     9 \r\n 5 ", "1 2\x1A 3 44 555 "};
  for (const std::string& bytes : files) {
    WriteBytes("t1.txt", bytes);
    const ReadBack plain = ReadBackWith(OnOneThread(), "t1.txt",
                                        [](TextFile& file) { return std::optional<FileBytes>(file.ReadToEnd()); });
    ASSERT_TRUE(plain.bytes);
    for (const std::string& held : HeldTexts(*plain.bytes, ' ')) {
      for (const std::size_t workers : kWorkerCounts) {
        for (const bool mixed : kMixed) {
          for (const std::size_t window : kWindows) {
            SCOPED_TRACE(Described("file '", bytes, "', held '", held, "', ", Setting(workers, mixed, window)));
            const ReadBack got = ReadBackWith(InWindows(window, workers, mixed), "t1.txt",
                                              [&](TextFile& file) { return file.ReadToEndUnless(held, ' '); });
            if (held + " " == bytes && window <= held.size() / 2) {
              EXPECT_EQ(got, (ReadBack{std::nullopt, plain.atEnd, plain.rest}));
            } else {
              EXPECT_EQ(got, plain);
            }
          }
        }
      }
    }
  }
}

// Everything a run leaves, with whether the result came as unchanged.
struct Outcome {
  std::vector<std::string> delivered;
  int unchanged = 0;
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
  return out << "] unchanged " << outcome.unchanged << " '" << outcome.failure << "' t2.txt '" << outcome.numbersFile
             << "'";
}

Outcome RunUnder(const ParallelSettings& settings, const std::string& input, std::string_view resultNow) {
  const ForcedSettings forced(settings);
  Outcome outcome;
  try {
    RunFilter(
        input,
        [&](RunResult& result) {
          outcome.delivered.emplace_back(result.View());
          outcome.unchanged += static_cast<int>(result.Unchanged());
        },
        resultNow);
  } catch (const std::exception& error) {
    outcome.failure = error.what();
  }
  outcome.inputFile = ReadBytes("t1.txt");
  outcome.numbersFile = ReadBytes("t2.txt");
  return outcome;
}

// The whole run, its input compared in windows with the text it wrote and
// its result with the text the field holds: the outcome is the plain
// run's, and a result that is the field's text comes as unchanged.
TEST(ParallelComparedRun, GivesThePlainRunsOutcome) {
  const FreshDirectory directory;
  const std::string inputs[] = {
      "12 -3 0 5 1234567 $7FFFFFFF +8 007 x1f 0X1F",
      "1 2 3 4 x 5 6 7 8",
      "   4   2     9 ",
      "-1 0 -5 000 -7 -8",
      "1 2\x1A 3 44",
      "3 7 " + std::string(30, '9'),
      std::string(40, '7'),
  };
  for (const std::string& input : inputs) {
    const Outcome plain = RunUnder(OnOneThread(), input, {});
    const std::string result = plain.delivered.empty() ? std::string() : plain.delivered.front();
    for (const std::string& held : {std::string(), result, result + "5", result.substr(0, result.size() / 2)}) {
      for (const std::size_t workers : kWorkerCounts) {
        for (const bool mixed : kMixed) {
          for (const std::size_t window : {1, 3, 7, 12}) {
            SCOPED_TRACE(Described("input '", input, "', held '", held, "', ", Setting(workers, mixed, window)));
            Outcome expected = plain;
            expected.unchanged =
                !plain.delivered.empty() && held == result && ComparedInWindows(plain.numbersFile, held, window) ? 1
                                                                                                                 : 0;
            EXPECT_EQ(RunUnder(InWindows(window, workers, mixed), input, held), expected);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace posfilter
