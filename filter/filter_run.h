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
// memory over rather than copying a long text. A result that is the text
// the receiver said it holds is that text, unchanged, and has no memory
// of its own.
class RunResult {
 public:
  RunResult(FileBytes& joined, std::size_t length) noexcept : joined_(&joined), length_(length) {}
  explicit RunResult(std::string_view unchanged) noexcept : unchanged_(unchanged), length_(unchanged.size()) {}

  [[nodiscard]] bool Unchanged() const noexcept { return joined_ == nullptr; }
  [[nodiscard]] std::string_view View() const noexcept {
    return joined_ == nullptr ? unchanged_.substr(0, length_) : joined_->View().substr(0, length_);
  }
  // NOLINTNEXTLINE(google-explicit-constructor): a receiver that only reads the text takes it as a view
  operator std::string_view() const noexcept { return View(); }

  // The memory, `capacity` bytes with the text at its start; the result
  // is empty afterwards. An unchanged result has none to give: nothing,
  // and a capacity of 0.
  [[nodiscard]] std::unique_ptr<char[]> Take(std::size_t& capacity) noexcept {
    length_ = 0;
    if (joined_ == nullptr) {
      capacity = 0;
      return nullptr;
    }
    capacity = joined_->Capacity();
    return joined_->Take();
  }

 private:
  FileBytes* joined_ = nullptr;
  std::string_view unchanged_;
  std::size_t length_;
};

using ResultReceiver = std::function<void(RunResult&)>;

// Writes `inputText` and one space to "t1.txt", reads it back, writes the
// accepted tokens to "t2.txt", reads them back and hands them, joined by
// commas, to `resultField`. Both files are left on disk and closed.
//
// `resultNow`, when given, is the text that the receiver holds: a long
// result is compared with it as "t2.txt" is read, and one that turns out
// the same is handed over as Unchanged, without being held a second time.
// It must stay as it is until the run ends.
//
// Raises EInOutError or EConvertError unchanged from where the run stopped;
// the files opened by then are closed first, with pending output written,
// and `resultField` is called only if the failure came after it.
void RunFilter(std::string_view inputText, const ResultReceiver& resultField, std::string_view resultNow = {});

}  // namespace posfilter
