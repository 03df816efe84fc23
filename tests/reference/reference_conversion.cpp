/*
 * Converts one token in 128-bit arithmetic, so the range is judged only once the whole magnitude
 * is known. Spaces, one sign and one prefix come off in that order, then each byte is looked up as
 * a digit of the base.
 */
#include "reference_conversion.h"

#include <string>

namespace posfilter::testing {

namespace {

__extension__ typedef __int128 Wide;  // NOLINT(modernize-use-using): __extension__ keeps -Wpedantic quiet

// A magnitude this large is out of every range, however many digits follow.
constexpr Wide kTooLarge = Wide{1} << 40;

// Gives -1 for a byte that is no digit of the base: 'A' is found at index 10, which base 16 takes
// and base 10 refuses.
int DigitValue(char c, int base) {
  const std::string digits = "0123456789abcdef";
  const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  const std::size_t found = digits.find(lower);
  return found != std::string::npos && static_cast<int>(found) < base ? static_cast<int>(found) : -1;
}

}  // namespace

std::optional<std::int32_t> ReferenceParseInteger(std::string_view token) {
  while (token.starts_with(' ')) {
    token.remove_prefix(1);
  }
  bool negative = false;
  if (token.starts_with('+') || token.starts_with('-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  int base = 10;
  for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
    if (token.starts_with(prefix)) {
      base = 16;
      token.remove_prefix(prefix.size());
      break;
    }
  }
  if (token.empty()) {
    return std::nullopt;
  }
  Wide magnitude = 0;
  for (const char c : token) {
    const int digit = DigitValue(c, base);
    if (digit < 0) {
      return std::nullopt;
    }
    // Once at the cap it stays there, beyond both ranges, so a token of any length cannot
    // overflow.
    magnitude = magnitude >= kTooLarge ? kTooLarge : magnitude * base + digit;
  }
  if (base == 16) {
    if (magnitude > 0xFFFFFFFF) {
      return std::nullopt;
    }
    // Negation wraps at 32 bits: -$80000001 becomes 0x7FFFFFFF, or 2147483647, and -$0 becomes
    // 2^32, which the mask turns back into 0.
    const Wide bits = negative ? (Wide{1} << 32) - magnitude : magnitude;
    const auto low = static_cast<std::uint32_t>(bits & 0xFFFFFFFF);
    return low < 0x80000000U ? static_cast<std::int32_t>(low) : static_cast<std::int32_t>(Wide{low} - (Wide{1} << 32));
  }
  const Wide value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace posfilter::testing
