// The one integer grammar the filter accepts: optional leading spaces, at
// most one sign, then decimal digits, or a hexadecimal prefix ("$", "x", "X",
// "0x", "0X") and hexadecimal digits; nothing else anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace posfilter {

// The value of `token`, or nothing when the token is not an integer.
// Decimal values must lie within the 32-bit signed range. Hexadecimal digits
// fill 32 unsigned bits that are then read as signed ("$FFFFFFFF" is -1), and
// a "-" negates them with wrap-around ("-$80000000" is -2147483648).
std::optional<std::int32_t> ParseInteger(std::string_view token) noexcept;

}  // namespace posfilter
