// The whole filter run behind the window's button: the input text goes
// through "t1.txt", the writer and "t2.txt", and comes back as the accepted
// numbers joined by commas.
#pragma once

#include <functional>
#include <string_view>

namespace posfilter {

// Receives the result text of a run that succeeded. The view is valid
// during the call only: a receiver that keeps the text copies it.
using ResultReceiver = std::function<void(std::string_view)>;

// Writes `inputText` and one space to "t1.txt", reads it back, writes the
// accepted tokens to "t2.txt", reads them back and hands them, joined by
// commas, to `resultField`. Both files are left on disk and closed.
//
// Raises EInOutError or EConvertError unchanged from where the run stopped;
// the files opened by then are closed first, with pending output written,
// and `resultField` is called only if the failure came after it.
void RunFilter(std::string_view inputText, const ResultReceiver& resultField);

}  // namespace posfilter
