#include "integer_conversion.h"

#include <algorithm>
#include <cstddef>

namespace posfilter {

namespace {

constexpr std::uint32_t kMaxMagnitudePositive = 2147483647U;
constexpr std::uint32_t kMaxMagnitudeNegative = 2147483648U;

int HexDigitValue(char c) noexcept {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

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

// Gathers hexadecimal digits into 32 bits; fails on an empty run, a
// non-digit, or a digit that would push a set bit out of the top.
std::optional<std::uint32_t> ParseHexDigits(std::string_view digits) noexcept {
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint32_t bits = 0;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || bits > (UINT32_MAX >> 4)) {
      return std::nullopt;
    }
    bits = (bits << 4) | static_cast<std::uint32_t>(digit);
  }
  return bits;
}

// Gathers decimal digits into a magnitude no larger than `limit`, checking
// before each step so that the check itself cannot overflow.
std::optional<std::uint32_t> ParseDecimalDigits(std::string_view digits, std::uint32_t limit) noexcept {
  if (digits.empty()) {
    return std::nullopt;
  }
  std::uint32_t magnitude = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint32_t>(c - '0');
    if (magnitude > (limit - digit) / 10) {
      return std::nullopt;
    }
    magnitude = magnitude * 10 + digit;
  }
  return magnitude;
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view token) noexcept {
  // 1. Leading spaces.
  std::string_view rest = token.substr(std::min(token.find_first_not_of(' '), token.size()));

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
