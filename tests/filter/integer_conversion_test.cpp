// The integer grammar, row by row: every form it takes, every boundary of
// both ranges, and the shapes it must refuse.
#include "integer_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "reference_conversion.h"

namespace posfilter {
namespace {

struct ConversionRow {
  const char* name;
  std::string token;
  std::optional<std::int32_t> value;  // nothing: the token must be refused
};

void PrintTo(const ConversionRow& row, std::ostream* out) { *out << row.name; }

constexpr std::int32_t kMin = INT32_MIN;
constexpr std::int32_t kMax = INT32_MAX;

const ConversionRow kRows[] = {
    // Decimal forms.
    {"Plain", "12", 12},
    {"LeadingZeros", "007", 7},
    {"ManyLeadingZeros", "00000000000000000005", 5},
    {"PlusSign", "+8", 8},
    {"Zero", "0", 0},
    {"MinusZero", "-0", 0},
    {"Zeros", "000", 0},
    {"Negative", "-3", -3},
    {"LeadingSpaces", "  42", 42},
    // Decimal boundaries.
    {"Max", "2147483647", kMax},
    {"MaxPlusOne", "2147483648", std::nullopt},
    {"Min", "-2147483648", kMin},
    {"MinMinusOne", "-2147483649", std::nullopt},
    {"MaxWithLeadingZeros", "0002147483647", kMax},
    {"FarTooLarge", "99999999999999999999", std::nullopt},
    {"PlusMax", "+2147483647", kMax},
    // Hexadecimal forms.
    {"DollarHex", "$1F", 31},
    {"LowerXHex", "x1f", 31},
    {"UpperXHex", "X1F", 31},
    {"ZeroLowerXHex", "0x1F", 31},
    {"ZeroUpperXHex", "0X1F", 31},
    {"MixedCaseDigits", "$aBcD", 0xABCD},
    {"SignedHex", "+$10", 16},
    {"NegatedHex", "-$10", -16},
    // Hexadecimal boundaries: 32 bits read as signed, negation wraps.
    {"HexMax", "$7FFFFFFF", kMax},
    {"HexMinBits", "$80000000", kMin},
    {"HexAllBits", "$FFFFFFFF", -1},
    {"HexThirtyThreeBits", "$100000000", std::nullopt},
    {"HexLeadingZerosDoNotCount", "$000000000FFFFFFFF", -1},
    {"NegatedAllBits", "-$FFFFFFFF", 1},
    {"NegatedMinBits", "-$80000000", kMin},  // wraps onto itself
    {"NegatedHexMax", "-$7FFFFFFF", -kMax},
    // Refused shapes.
    {"Empty", "", std::nullopt},
    {"OnlySpaces", "   ", std::nullopt},
    {"OnlyMinus", "-", std::nullopt},
    {"OnlyPlus", "+", std::nullopt},
    {"OnlyDollar", "$", std::nullopt},
    {"OnlyX", "x", std::nullopt},
    {"OnlyZeroX", "0x", std::nullopt},
    {"SignThenPrefixOnly", "-$", std::nullopt},
    {"InnerMinus", "5-3", std::nullopt},
    {"Fraction", "1.5", std::nullopt},
    {"DoubleMinus", "--5", std::nullopt},
    {"PlusMinus", "+-5", std::nullopt},
    {"Letters", "abc", std::nullopt},
    {"HexDigitsWithoutPrefix", "1F", std::nullopt},
    {"DoublePrefix", "$0x1", std::nullopt},
    {"ZeroZeroX", "00x1", std::nullopt},
    {"PrefixAfterDigit", "1x1", std::nullopt},
    {"BadHexDigit", "$1G", std::nullopt},
    {"SpaceAfterSign", "- 5", std::nullopt},
    {"TrailingSpace", "5 ", std::nullopt},
    {"Tab", "\t5", std::nullopt},
    {"LineFeedInside", "5\n6", std::nullopt},
    {"CarriageReturnAtEnd", "5\r", std::nullopt},
    {"ControlZAtEnd", "5\x1A", std::nullopt},
    {"Nul", std::string("5\0", 2), std::nullopt},
    {"FullWidthDigit", "\xEF\xBC\x95", std::nullopt},
    // A byte just outside a class is no member of it.
    {"SlashBelowZero", "1/", std::nullopt},
    {"ColonAboveNine", "1:", std::nullopt},
    {"AtBelowUpperA", "$1@", std::nullopt},
    {"UpperG", "$1G", std::nullopt},
    {"BacktickBelowLowerA", "x`1", std::nullopt},
    {"LowerG", "0xg", std::nullopt},
    {"HashBelowDollar", "#1", std::nullopt},
    {"PercentAboveDollar", "%1", std::nullopt},
    {"StarBelowPlus", "*1", std::nullopt},
    {"CommaBetweenSigns", ",1", std::nullopt},
    {"DotAboveMinus", ".1", std::nullopt},
    {"UpperW", "W1", std::nullopt},
    {"UpperY", "0Y1", std::nullopt},
    {"LowerW", "0w1", std::nullopt},
    {"LowerY", "y1", std::nullopt},
    // Significant digits past each base's limit, whatever their value.
    {"ElevenDigits", "12345678901", std::nullopt},
    {"ElevenDigitsNegative", "-10000000000", std::nullopt},
    {"TenDigitsBehindZeros", "000000000001000000000", 1000000000},
    {"NineHexDigits", "$100000001", std::nullopt},
    {"EightHexDigitsBehindZeros", "0x0000000012345678", 0x12345678},
};

class IntegerConversion : public ::testing::TestWithParam<ConversionRow> {};

TEST_P(IntegerConversion, GivesTheValueOrRefuses) {
  const ConversionRow& row = GetParam();
  EXPECT_EQ(ParseInteger(row.token), row.value) << "token '" << row.token << "'";
  // The fuzzers hold the conversion against this reference; it must know
  // the rows too.
  EXPECT_EQ(testing::ReferenceParseInteger(row.token), row.value) << "reference, token '" << row.token << "'";
}

// Every byte value in each place of a token where a class begins or ends:
// the conversion gives what the reference gives.
TEST(IntegerConversionBytes, EveryByteInEveryPlaceAsTheReference) {
  for (const std::string place : {"#", "#5", "5#", "1#3", "-#", "+#7", "0#1", "$#", "$A#", "x#F", "00#1", "214748364#",
                                  "-214748364#", "$#0000000", "-$8000000#", "-$8#000000", "#$1"}) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string token = place;
      token[token.find('#')] = static_cast<char>(byte);
      EXPECT_EQ(ParseInteger(token), testing::ReferenceParseInteger(token)) << "byte " << byte << " in " << place;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tokens, IntegerConversion, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace posfilter
