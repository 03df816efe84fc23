#include "integer_conversion.h"

#include <array>
#include <cstddef>

namespace posfilter {

namespace {

constexpr std::uint32_t kMaxMagnitudePositive = 2147483647U;
constexpr std::uint32_t kMaxMagnitudeNegative = 2147483648U;

// The value of each byte as a hexadecimal digit, or -1.
constexpr std::array<int, 256> kHexDigitValues = [] {
  std::array<int, 256> values{};
  values.fill(-1);
  for (int digit = 0; digit < 10; ++digit) {
    values['0' + digit] = digit;
  }
  for (int digit = 0; digit < 6; ++digit) {
    values['a' + digit] = 10 + digit;
    values['A' + digit] = 10 + digit;
  }
  return values;
}();

// Length of the hexadecimal prefix at the start of `rest`, or 0 for none.
std::size_t HexPrefixLength(std::string_view rest) noexcept {
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    return 1;
  }
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    return 2;
  }
  return 0;
}

// Both gatherers below keep the value within 32 bits after every digit and
// work in 64 bits, so the next step (at most 2^32 * 16 + 15) cannot overflow
// and the check after it is exact.

// Gathers hexadecimal digits into 32 bits; fails on an empty run, a
// non-digit, or a digit that would push a set bit out of the top.
std::optional<std::uint32_t> ParseHexDigits(std::string_view digits) noexcept {
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint64_t bits = 0;
  for (const char c : digits) {
    const int digit = kHexDigitValues[static_cast<unsigned char>(c)];
    if (digit < 0) {
      return std::nullopt;
    }
    bits = bits * 16 + static_cast<std::uint64_t>(digit);
    if (bits > UINT32_MAX) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(bits);
}

// Gathers decimal digits into a magnitude no larger than `limit`.
std::optional<std::uint32_t> ParseDecimalDigits(std::string_view digits, std::uint32_t limit) noexcept {
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  for (const char c : digits) {
    const unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
    if (digit > 9) {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + digit;
    if (magnitude > limit) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(magnitude);
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view token) noexcept {
  // 1. Leading spaces.
  std::string_view rest = token;
  while (!rest.empty() && rest.front() == ' ') {
    rest.remove_prefix(1);
  }

  // 2. One optional sign.
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }

  // 3. A hexadecimal number: its 32 bits, negated modulo 2^32 for a "-".
  if (const std::size_t prefix = HexPrefixLength(rest); prefix > 0) {
    const std::optional<std::uint32_t> bits = ParseHexDigits(rest.substr(prefix));
    if (!bits) {
      return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? 0U - *bits : *bits);
  }

  // 4. A decimal number within the signed range.
  const std::optional<std::uint32_t> magnitude =
      ParseDecimalDigits(rest, negative ? kMaxMagnitudeNegative : kMaxMagnitudePositive);
  if (!magnitude) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? 0U - *magnitude : *magnitude);
}

}  // namespace posfilter
