// How a failure's message reads in its message box.
#pragma once

#include <string>

namespace posfilter {

// The message with a "." added when it is not empty and its last byte has a
// higher code than "." (so "I/O error 32" reads "I/O error 32.", and a
// message ending in a non-ASCII character gets one too).
std::string DisplayedErrorText(std::string message);

}  // namespace posfilter
