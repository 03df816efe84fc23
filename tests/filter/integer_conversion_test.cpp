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
};

class IntegerConversion : public ::testing::TestWithParam<ConversionRow> {};

TEST_P(IntegerConversion, GivesTheValueOrRefuses) {
  const ConversionRow& row = GetParam();
  EXPECT_EQ(ParseInteger(row.token), row.value) << "token '" << row.token << "'";
  // The fuzzers hold the conversion against this reference; it must know
  // the rows too.
  EXPECT_EQ(testing::ReferenceParseInteger(row.token), row.value) << "reference, token '" << row.token << "'";
}

INSTANTIATE_TEST_SUITE_P(Tokens, IntegerConversion, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace posfilter
