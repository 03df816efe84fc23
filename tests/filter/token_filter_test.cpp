// The vector fast paths against the reference grammar and the line-by-line
// reader, on every vector target: tokens of every length from 1 to 130 at
// every offset across a 64-byte block, at the very end of the line and with
// more behind them; runs of spaces longer than a block; NUL and bytes of
// 0x80 and above inside tokens. Lines are exact-size heap copies, so that
// AddressSanitizer sees any read past them. The same writer into a worker's
// piece of output, which grows where the file would write its buffer out.
#include "token_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "every_vector_target.h"
#include "fresh_directory.h"
#include "output_buffer.h"
#include "reference_conversion.h"
#include "reference_read_back.h"
#include "reference_writer.h"
#include "text_file.h"
#include "vector_targets.h"

namespace posfilter {
namespace {

using testing::FreshDirectory;
using testing::OnEveryVectorTarget;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr std::size_t kLongest = 130;
constexpr std::size_t kMostSpaces = 80;  // more than a block of them

// A token of `length` bytes: the prefix, then the digits, with as many
// zeros between them as it takes; when the length is shorter than both, the
// prefix is cut, or the digits lose their front.
struct Shape {
  const char* name;
  std::string prefix;
  std::string digits;
  int oddByte = -1;  // replaces the middle byte when set

  [[nodiscard]] std::string Make(std::size_t length) const {
    std::string token;
    if (length <= prefix.size()) {
      token = prefix.substr(0, length);
    } else {
      const std::size_t body = length - prefix.size();
      token = body >= digits.size() ? prefix + std::string(body - digits.size(), '0') + digits
                                    : prefix + digits.substr(digits.size() - body);
    }
    if (oddByte >= 0) {
      token[token.size() / 2] = static_cast<char>(oddByte);
    }
    return token;
  }
};

const Shape kShapes[] = {
    {"Max", "", "2147483647"},
    {"MaxPlusOne", "", "2147483648"},
    {"Min", "-", "2147483648"},
    {"MinMinusOne", "-", "2147483649"},
    {"Plus", "+", "1999999999"},
    {"Zeros", "", "0"},
    {"MinusZeros", "-", "0"},
    {"HexMax", "$", "7FFFFFFF"},
    {"HexTopBit", "0x", "80000000"},
    {"NegatedHex", "-x", "80000001"},
    {"NegatedHexMin", "-0X", "80000000"},
    {"NegatedAllBits", "-$", "FFFFFFFF"},
    {"HexOver", "X", "100000000"},
    {"LowerHex", "+0x", "abcdef"},
    {"Nul", "", "123456789", 0},
    {"HighByte", "", "123456789", 0xB5},
    {"TopByte", "$", "1F", 0xFF},
};

// The expected outcome of a line holding one token: the bytes written and
// the token reported, from the reference grammar.
struct Expected {
  std::string written;
  std::optional<std::string> bad;
};

Expected ExpectedFor(const std::string& token, const std::string& after) {
  const std::optional<std::int32_t> value = testing::ReferenceParseInteger(token);
  if (!value) {
    return {"", token};
  }
  return {(*value > 0 ? token + "\r\n" : "") + (after.empty() ? "" : "1\r\n"), std::nullopt};
}

class TokenFilterTest : public ::testing::Test {
 protected:
  FreshDirectory directory_;
};

TEST_F(TokenFilterTest, ForcingATargetRunsIt) {
  for (const std::int64_t target : AvailableVectorTargets()) {
    ForceVectorTarget(target);
    EXPECT_EQ(TokenFilterTarget(), target) << VectorTargetName(target);
  }
  ForceVectorTarget(0);
  EXPECT_GE(AvailableVectorTargets().size(), 1U);
}

TEST_F(TokenFilterTest, EveryLengthAtEveryOffsetOnEveryTarget) {
  OnEveryVectorTarget([] {
    for (const Shape& shape : kShapes) {
      for (std::size_t length = 1; length <= kLongest; ++length) {
        const std::string token = shape.Make(length);
        SCOPED_TRACE(std::string(shape.name) + ", length " + std::to_string(length));
        TextFile file;
        file.Bind("t2.txt");
        file.CreateForWriting();
        std::string expectedFile;
        // Last in the line, then with another token behind it.
        for (const std::string after : {"", "1 "}) {
          const Expected expected = ExpectedFor(token, after);
          for (std::size_t spaces = 0; spaces <= kMostSpaces; ++spaces) {
            std::string text(spaces, ' ');
            text.append(token).append(" ").append(after);
            const auto exact = std::make_unique_for_overwrite<char[]>(text.size());
            std::copy(text.begin(), text.end(), exact.get());
            const std::optional<std::string_view> bad = WriteAcceptedTokens({exact.get(), text.size()}, file);
            ASSERT_EQ(bad ? std::optional<std::string>(*bad) : std::nullopt, expected.bad)
                << "after " << spaces << " spaces, " << (after.empty() ? "at the end" : "with more behind");
            expectedFile += expected.written;
          }
        }
        file.Close();
        ASSERT_EQ(ReadBytes("t2.txt"), expectedFile);
      }
    }
  });
}

// Whole lines of the characters that matter to the cutting and the grammar,
// of up to a few blocks, against the reference writer.
TEST_F(TokenFilterTest, MatchesTheReferenceWriterOnGeneratedLines) {
  std::mt19937 random(20261222);
  const std::string alphabet = std::string("    0000123456789-+$xXaF\t\x80\xFF") + '\0';
  std::uniform_int_distribution<std::size_t> length(0, 200);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::vector<std::string> lines;
  for (int round = 0; round < 1500; ++round) {
    std::string line;
    for (std::size_t i = length(random); i > 0; --i) {
      line += alphabet[pick(random)];
    }
    lines.push_back(line);
  }
  OnEveryVectorTarget([&] {
    for (const std::string& line : lines) {
      ASSERT_EQ(testing::RealWriter(line), testing::ReferenceWriter(line)) << "line '" << line << "'";
    }
  });
}

// A token of the grammar, picked among the forms whose verdicts differ:
// signs, leading zeros, every hexadecimal prefix, 8 digits with each top
// digit, ten digits up to the bounds with each start that fits ("1", "20",
// "21"). Or decimals only, in their forms.
std::string IntegerToken(std::mt19937& random, bool decimalsOnly = false) {
  static const char* const kEdges[] = {"0",           "-0",         "000",        "2147483647", "+2147483647",
                                       "-2147483648", "1999999999", "-$80000000", "-$80000001", "-X7FFFFFFF",
                                       "$FFFFFFFF",   "-$FFFFFFFF", "0x80000000", "$0",         "-0x00000001"};
  static const char* const kPrefixes[] = {"$", "x", "X", "0x", "0X"};
  static const char kHexDigits[] = "0123456789ABCDEFabcdef";
  std::uniform_int_distribution<int> kind(decimalsOnly ? 1 : 0, decimalsOnly ? 2 : 4);
  std::uniform_int_distribution<int> coin(0, 1);
  std::uniform_int_distribution<std::size_t> zeros(0, 3);
  std::string token;
  switch (kind(random)) {
    case 0:
      return kEdges[std::uniform_int_distribution<std::size_t>(0, std::size(kEdges) - 1)(random)];
    case 1:  // decimal of up to 9 digits
      token = coin(random) != 0 ? "" : (coin(random) != 0 ? "-" : "+");
      token.append(zeros(random), '0');
      token += std::to_string(std::uniform_int_distribution<int>(0, 999999999)(random));
      return token;
    case 2: {  // ten digits that fit
      token = coin(random) != 0 ? "" : (coin(random) != 0 ? "-" : "+");
      token.append(zeros(random), '0');
      const std::int64_t bound = token.find('-') == std::string::npos ? 2147483647 : 2147483648;
      const std::int64_t starts[] = {1000000000, 2000000000, 2100000000, bound - 99};
      const std::int64_t from = starts[std::uniform_int_distribution<std::size_t>(0, std::size(starts) - 1)(random)];
      token +=
          std::to_string(std::uniform_int_distribution<std::int64_t>(from, std::min(from + 99999999, bound))(random));
      return token;
    }
    default:  // hexadecimal of up to 8 significant digits
      token = coin(random) != 0 ? "" : (coin(random) != 0 ? "-" : "+");
      token += kPrefixes[std::uniform_int_distribution<std::size_t>(0, std::size(kPrefixes) - 1)(random)];
      token.append(zeros(random), '0');
      for (std::size_t digits = std::uniform_int_distribution<std::size_t>(1, 8)(random); digits > 0; --digits) {
        token += kHexDigits[std::uniform_int_distribution<std::size_t>(0, std::size(kHexDigits) - 2)(random)];
      }
      return token;
  }
}

// Lines of integers only, many to a block, so that every verdict is made
// from the masks beside neighbours of other forms; some end on a token that
// is not one. Most of every fourth line is long stretches of decimals,
// which the filter judges as decimals only until the next token of another
// form.
TEST_F(TokenFilterTest, MatchesTheReferenceWriterOnLinesOfIntegers) {
  std::mt19937 random(20261224);
  static const char* const kNotIntegers[] = {"2147483648", "-2147483649", "2147483650", "-0002150000000",
                                             "2200000000", "3000000000",  "9999999999", "$100000000",
                                             "+",          "0x",          "5-3",        "-$"};
  std::uniform_int_distribution<std::size_t> tokens(1, 40);
  std::uniform_int_distribution<std::size_t> gap(1, 3);
  std::uniform_int_distribution<int> percent(0, 99);
  std::vector<std::string> lines;
  for (int round = 0; round < 600; ++round) {
    std::string line;
    for (std::size_t i = tokens(random); i > 0; --i) {
      line += IntegerToken(random);
      line.append(gap(random), ' ');
      if (round % 4 == 0 && percent(random) < 10) {
        for (std::size_t decimals = 200 + tokens(random); decimals > 0; --decimals) {
          line += IntegerToken(random, true);
          line.append(gap(random), ' ');
        }
      }
    }
    if (percent(random) < 20) {
      line += kNotIntegers[std::uniform_int_distribution<std::size_t>(0, std::size(kNotIntegers) - 1)(random)];
      line += " 7 ";
    }
    lines.push_back(line);
  }
  OnEveryVectorTarget([&] {
    for (const std::string& line : lines) {
      ASSERT_EQ(testing::RealWriter(line), testing::ReferenceWriter(line)) << "line '" << line << "'";
    }
  });
}

// A line of the writer's and what it must give: the lines of its accepted
// tokens and the token it stops on.
struct PieceRow {
  const char* name;
  std::string line;
  std::string written;
  std::optional<std::string> bad;
};

std::vector<PieceRow> PieceRows() {
  std::vector<PieceRow> rows;
  // Short tokens, positive, negative and zero: many stretches of bulk
  // copies, far past the room the output started with.
  PieceRow many{"ManyShortTokens", "", "", std::nullopt};
  for (int i = 0; i < 100000; ++i) {
    const std::string token = i % 3 == 0 ? "-" + std::to_string(i) : std::to_string(i);
    many.line += token + " ";
    if (i % 3 != 0) {
      many.written += token + "\r\n";
    }
  }
  rows.push_back(many);
  // Tokens of 64 bytes and more, each written as a line of its own and each
  // larger than all that the output held before it.
  PieceRow lengthy{"TokensLongerThanTheOutput", "", "", std::nullopt};
  for (std::size_t zeros = 70; zeros < 300000; zeros *= 3) {
    const std::string token = std::string(zeros, '0') + "7";
    lengthy.line += "5 " + token + " ";
    lengthy.written += "5\r\n" + token + "\r\n";
  }
  rows.push_back(lengthy);
  // The output before a token that is not an integer stays; nothing after.
  PieceRow stopped = many;
  stopped.name = "StopsOnTheBadToken";
  stopped.line += "oops 9 ";
  stopped.bad = "oops";
  rows.push_back(stopped);
  return rows;
}

// Starting with room for one byte, the output grows through every way of
// writing: bulk copies, lines that fit and lines that do not.
TEST_F(TokenFilterTest, IntoAPieceOutputKeepsEveryByteAsItGrowsOnEveryTarget) {
  const std::vector<PieceRow> rows = PieceRows();
  OnEveryVectorTarget([&] {
    for (const PieceRow& row : rows) {
      OutputBuffer output(1);
      const std::optional<std::string_view> bad = WriteAcceptedTokens(row.line, output);
      EXPECT_EQ(bad ? std::optional<std::string>(*bad) : std::nullopt, row.bad) << row.name;
      ASSERT_EQ(output.View().size(), row.written.size()) << row.name;
      EXPECT_TRUE(output.View() == row.written) << row.name;
    }
  });
}

// A cleared output is empty, and holds only what is written after.
TEST_F(TokenFilterTest, ClearedPieceOutputHoldsOnlyTheNextPiece) {
  const PieceRow row = PieceRows().front();
  OutputBuffer output(16);
  WriteAcceptedTokens(row.line, output);
  output.Clear();
  EXPECT_TRUE(output.View().empty());
  WriteAcceptedTokens("12 -3 4 ", output);
  EXPECT_EQ(output.View(), "12\r\n4\r\n");
}

std::string JoinedInBulk(TextFile& file) { return std::string(file.ReadAllLines().View()); }

// Any bytes, as another program may leave in the file: lines of every
// length, across the read buffer's 64 KB, with CR, LF, 0x1A and NUL
// anywhere.
TEST_F(TokenFilterTest, BulkReadBackMatchesReadingLineByLine) {
  std::mt19937 random(20261223);
  const std::string alphabet = std::string("7\r\n\x1A", 4) + std::string(1, '\0') + "ab\r\n\n";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> sizes(0, 3);
  std::vector<std::string> contents;
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = std::vector<std::size_t>{0, 5, 200, 140000}[static_cast<std::size_t>(sizes(random))];
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
      // Mostly text, so that lines grow long and 0x1A is not always first.
      bytes += random() % 4 == 0 ? alphabet[pick(random)] : 'z';
    }
    contents.push_back(bytes);
  }
  OnEveryVectorTarget([&] {
    for (const std::string& bytes : contents) {
      WriteBytes("t2.txt", bytes);
      TextFile file;
      file.Bind("t2.txt");
      file.ReopenForReading();
      const std::string expected = testing::ReferenceReadBack(file);
      file.ReopenForReading();
      ASSERT_EQ(JoinedInBulk(file), expected) << bytes.size() << " bytes";
      EXPECT_TRUE(file.AtEndOfFile());
      file.Close();
    }
  });
}

}  // namespace
}  // namespace posfilter
