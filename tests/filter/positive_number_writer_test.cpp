// The writer on whole lines: which tokens reach the numbers file, where it
// stops, and that its single pass matches the original front-cutting loop.
#include "positive_number_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "errors.h"
#include "every_vector_target.h"
#include "fresh_directory.h"
#include "reference_writer.h"
#include "working_files.h"

namespace posfilter {
namespace {

using testing::FreshDirectory;
using testing::RealWriter;
using testing::ReferenceWriter;
using testing::WriterOutcome;

// Checks the line writer in two ways: a table of hand-written lines with their expected results,
// and thousands of generated lines compared with a reference implementation. Both look at the
// bytes of the numbers file together with the token that stopped the writer, because tokens
// accepted before a bad one must still be in the file. A separate test drives the shared numbers
// file directly to see the exception text.
struct WriterRow {
  const char* name;
  std::string line;
  std::string numbersFile;
  // Empty when the whole line is accepted; otherwise the offending token, after which nothing more
  // is written.
  std::optional<std::string> failedToken;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name.
void PrintTo(const WriterRow& row, std::ostream* out) { *out << row.name; }

// Hexadecimals wrap to signed 32 bits: $80000000 counts as -2147483648 and is dropped, while
// -$FFFFFFFF negates -1 to 1 and is written.
const WriterRow kRows[] = {
    {"Mixed", "12 -3 0 5 ", "12\r\n5\r\n", std::nullopt},
    {"RunsOfSpaces", "  4   2 ", "4\r\n2\r\n", std::nullopt},
    {"OnlyTheSeparator", " ", "", std::nullopt},
    {"Empty", "", "", std::nullopt},
    {"TokensKeepTheirSpelling", "007 +8 $1F x1f 0X1F ", "007\r\n+8\r\n$1F\r\nx1f\r\n0X1F\r\n", std::nullopt},
    {"NothingPositive", "-1 0 -0 000 $80000000 $FFFFFFFF ", "", std::nullopt},
    {"Boundaries", "2147483647 -2147483648 $7FFFFFFF -$FFFFFFFF ", "2147483647\r\n$7FFFFFFF\r\n-$FFFFFFFF\r\n",
     std::nullopt},
    {"StopsAtTheFirstBadToken", "3 5-3 4 ", "3\r\n", "5-3"},
    {"StopsOnALetter", "1 x 2 ", "1\r\n", "x"},
    {"StopsOutOfRange", "1 2147483648 2 ", "1\r\n", "2147483648"},
    {"TextAfterTheLastSpaceIsNoToken", "7 8", "7\r\n", std::nullopt},
    {"BadTextAfterTheLastSpaceIsNoToken", "7 abc", "7\r\n", std::nullopt},
    {"TabIsPartOfAToken", "1 2\t3 4 ", "1\r\n", "2\t3"},
    {"LineFeedIsPartOfAToken", "5\n6 ", "", "5\n6"},
    {"ControlZIsPartOfAToken", "5 6\x1A ", "5\r\n", "6\x1A"},
    // Found by fuzzing: the failure keeps a token with a NUL byte whole.
    {"NulIsPartOfAToken", std::string("?x\0 \0\0", 6), "", std::string("?x\0", 3)},
};

class WriterLines : public ::testing::TestWithParam<WriterRow> {
 protected:
  FreshDirectory directory_;
};

TEST_P(WriterLines, WritesTheAcceptedTokensAndStopsAtTheFirstBadOne) {
  const WriterRow& row = GetParam();
  testing::OnEveryVectorTarget([&] {
    const WriterOutcome outcome = RealWriter(row.line);
    EXPECT_EQ(outcome.numbersFile, row.numbersFile);
    EXPECT_EQ(outcome.failedToken, row.failedToken);
  });
}

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Lines, WriterLines, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

class WriterTest : public ::testing::Test {
 protected:
  FreshDirectory directory_;
};

TEST_F(WriterTest, FailureCarriesTheTokenInItsMessage) {
  // The writer puts its output into this shared handle, so it must be open before the call.
  NumbersFile.Bind(kNumbersFileName);
  NumbersFile.CreateForWriting();
  try {
    WritePositiveNumbers("3 5-3 4 ");
    // Not fatal, so the shared handle is still closed below.
    ADD_FAILURE() << "no failure raised";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'5-3' is not a valid integer value");
  }
  NumbersFile.Close();
}

// The single pass must give what cutting tokens off the front gives, on
// lines made of the characters that matter to the cutting and the grammar.
TEST_F(WriterTest, MatchesTheFrontCuttingLoopOnGeneratedLines) {
  // The fixed seed repeats the same lines on each run with a given standard library.
  std::mt19937 random(20261222);
  // Three of the twenty characters are spaces, which keeps tokens short enough for many to be
  // valid.
  const std::string alphabet = "   0123456789-+$xX\tA";
  std::uniform_int_distribution<std::size_t> length(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string line;
    // The length is drawn once, in the initializer; zero gives an empty line.
    for (std::size_t i = length(random); i > 0; --i) {
      line += alphabet[pick(random)];
    }
    const WriterOutcome expected = ReferenceWriter(line);
    failures += expected.failedToken.has_value() ? 1 : 0;
    ASSERT_EQ(RealWriter(line), expected) << "line '" << line << "'";
  }
  EXPECT_GT(failures, 100) << "the generated lines should exercise failures too";
}

}  // namespace
}  // namespace posfilter
