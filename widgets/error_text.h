// How a failure's message reads in its message box.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>

namespace posfilter {

// The failure's message whole: EInOutError and EConvertError give theirs
// with any NUL byte a token holds and all that follows it, where what()
// would stop at the NUL; running out of memory gives "Out of memory"; any
// other exception gives what().
std::string MessageOf(const std::exception& error);

// The message as a box shows it: MessageOf, except that the token of an
// EConvertError too long for a box is elided (ElidedToken). The failure
// itself keeps the whole message.
std::string ShownMessageOf(const std::exception& error);

// How much of a token a box shows. Characters are counted as the user sees
// them, one for each UTF-8 sequence (a byte that does not continue a
// sequence starts a character); a line break costs kLineBreakCost of the
// budget, since each one adds a line to the box's height.
inline constexpr std::size_t kTokenShownWhole = 64;     // a token that costs no more is shown whole
inline constexpr std::size_t kTokenKeptAtEachEnd = 24;  // what is kept of each end of a longer one
inline constexpr std::size_t kLineBreakCost = 8;

// The token whole when it costs at most kTokenShownWhole; otherwise its
// first and last characters, up to kTokenKeptAtEachEnd each, around
// "…[N characters left out]…", N written with thousands separators. A UTF-8
// sequence is never cut.
std::string ElidedToken(std::string_view token);

// The message with a "." added when it is not empty and its last byte has a
// higher code than "." (so "I/O error 32" reads "I/O error 32.", and a
// message ending in a non-ASCII character gets one too).
std::string DisplayedErrorText(std::string message);

}  // namespace posfilter
