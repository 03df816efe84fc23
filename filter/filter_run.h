// The whole filter run behind the window's button: the input text goes
// through "t1.txt", the writer and "t2.txt", and comes back as the accepted
// numbers joined by commas.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "text_file.h"

namespace posfilter {

// The result text of a run that succeeded, in the memory it was read into:
// a receiver reads it as a view, valid during the call only, or takes the
// memory over rather than copying a long text.
class RunResult {
 public:
  RunResult(FileBytes& joined, std::size_t length) noexcept : joined_(joined), length_(length) {}

  [[nodiscard]] std::string_view View() const noexcept { return joined_.View().substr(0, length_); }
  // NOLINTNEXTLINE(google-explicit-constructor): a receiver that only reads the text takes it as a view
  operator std::string_view() const noexcept { return View(); }

  // The memory, `capacity` bytes with the text at its start; the result
  // is empty afterwards.
  [[nodiscard]] std::unique_ptr<char[]> Take(std::size_t& capacity) noexcept {
    capacity = joined_.Capacity();
    length_ = 0;
    return joined_.Take();
  }

 private:
  FileBytes& joined_;
  std::size_t length_;
};

using ResultReceiver = std::function<void(RunResult&)>;

// Writes `inputText` and one space to "t1.txt", reads it back, writes the
// accepted tokens to "t2.txt", reads them back and hands them, joined by
// commas, to `resultField`. Both files are left on disk and closed.
//
// Raises EInOutError or EConvertError unchanged from where the run stopped;
// the files opened by then are closed first, with pending output written,
// and `resultField` is called only if the failure came after it.
void RunFilter(std::string_view inputText, const ResultReceiver& resultField);

}  // namespace posfilter
