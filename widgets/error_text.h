// How a failure's message reads in its message box.
#pragma once

#include <exception>
#include <string>

namespace posfilter {

// The failure's message whole: EInOutError and EConvertError give theirs
// with any NUL byte a token holds and all that follows it, where what()
// would stop at the NUL; any other exception gives what().
std::string MessageOf(const std::exception& error);

// The message with a "." added when it is not empty and its last byte has a
// higher code than "." (so "I/O error 32" reads "I/O error 32.", and a
// message ending in a non-ASCII character gets one too).
std::string DisplayedErrorText(std::string message);

}  // namespace posfilter
