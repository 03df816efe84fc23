// A working file read back against what the reader holds already: "t1.txt"
// against the text it was just written from, whose bytes the filter can
// then judge where they lie; "t2.txt" against the result field's text,
// which a second click on the same numbers gives again. A long text need
// then not be held twice, nor compared again once it is whole.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "line_join.h"
#include "parallel_join.h"
#include "parallel_settings.h"
#include "text_file.h"

namespace posfilter {

namespace {

constexpr char kEndOfFileMark = '\x1A';

// Whether `read` are the bytes of `expected` and `then` from `from` on.
bool Agrees(std::string_view expected, char then, std::size_t from, std::string_view read) noexcept {
  if (from + read.size() > expected.size() + 1) {
    return false;
  }
  const std::size_t inText = std::min(read.size(), expected.size() - std::min(from, expected.size()));
  if (inText > 0 && std::memcmp(read.data(), expected.data() + from, inText) != 0) {
    return false;
  }
  return inText == read.size() || read[inText] == then;
}

// memcpy, which must not be given an empty view's null data.
void CopyTo(char* to, std::string_view from) noexcept {
  if (!from.empty()) {
    std::memcpy(to, from.data(), from.size());
  }
}

// The first `agreed` bytes of `expected` and `then`, copied to `to`.
void CopyAgreed(char* to, std::string_view expected, char then, std::size_t agreed) noexcept {
  const std::string_view fromText = expected.substr(0, agreed);
  CopyTo(to, fromText);
  if (agreed > fromText.size()) {
    to[fromText.size()] = then;
  }
}

// The window for comparing a file with `expected`, as
// ParallelSettings::compareWindow says; none (0) for a text shorter than
// two windows, which is read the plain way: its one read spreads over
// every worker, where a window's would not, and what it saves is small.
std::size_t WindowFor(std::string_view expected) noexcept {
  const std::size_t window = std::max<std::size_t>(CurrentParallelSettings().compareWindow, 1);
  return expected.size() / 2 < window ? 0 : window;
}

}  // namespace

std::optional<FileBytes> TextFile::ReadToEndUnless(std::string_view expected, char then) {
  RequireMode(Mode::Reading);
  const std::size_t window = WindowFor(expected);
  std::size_t held = end_ - begin_;
  if (!sized_ || window == 0 || held >= window) {
    return ReadToEnd();
  }
  const std::unique_ptr<char[]> memory = std::make_unique_for_overwrite<char[]>(window);
  char* const data = memory.get();
  CopyTo(data, std::string_view(buffer_.data() + begin_, held));
  begin_ = 0;
  end_ = 0;
  std::size_t agreed = 0;
  for (;;) {
    const std::size_t size = held + ReadOfRegularFile(data + held, window - held);
    const std::string_view read(data, size);
    if (!Agrees(expected, then, agreed, read)) {
      return WholeAfter(expected, then, agreed, read);
    }
    agreed += size;
    held = 0;
    if (MostLeft() == 0) {
      if (agreed == expected.size() + 1) {
        return std::nullopt;
      }
      return WholeAfter(expected, then, agreed, {});
    }
  }
}

// Every byte once they depart from what was expected: the `agreed` bytes
// of `expected` and `then`, the window's, and the rest of the file.
FileBytes TextFile::WholeAfter(std::string_view expected, char then, std::size_t agreed, std::string_view read) {
  const std::size_t front = agreed + read.size();
  FileBytes bytes;
  bytes.capacity_ = front + MostLeft();
  bytes.data_ = std::make_unique_for_overwrite<char[]>(bytes.capacity_);
  CopyAgreed(bytes.data_.get(), expected, then, agreed);
  CopyTo(bytes.data_.get() + agreed, read);
  bytes.size_ = front + ReadOfRegularFile(bytes.data_.get() + front, SIZE_MAX);
  return bytes;
}

std::optional<FileBytes> TextFile::ReadAllLinesUnless(std::string_view expected) {
  RequireMode(Mode::Reading);
  const std::size_t window = WindowFor(expected);
  std::size_t held = end_ - begin_;
  if (!sized_ || window == 0 || held >= window) {
    return ReadAllLines();
  }
  const std::unique_ptr<char[]> memory = std::make_unique_for_overwrite<char[]>(window + kJoinPadding);
  char* const data = memory.get();
  CopyTo(data, std::string_view(buffer_.data() + begin_, held));
  begin_ = 0;
  end_ = 0;
  // The joined lines so far, all of them the start of `expected` and a
  // comma; then each window, from the start of a line on.
  std::size_t agreed = 0;
  std::string unjoined;
  for (;;) {
    const std::size_t size = held + ReadOfRegularFile(data + held, window - held);
    const bool last = MostLeft() == 0;
    const std::string_view read(data, size);
    // A window is joined here up to its last LF, or to the file's end: the
    // line after it waits for the next window. A 0x1A, which may end the
    // file and keep bytes after it as they are, and a line longer than the
    // window, go the long way.
    const std::size_t cut = last ? size : read.rfind('\n') + 1;
    if ((!last && cut == 0) || read.find(kEndOfFileMark) != std::string_view::npos) {
      return JoinedAfter(expected, agreed, {}, read);
    }
    // Only the last window's join may write past its end, into the padding.
    unjoined.assign(read.substr(cut));
    std::size_t consumed = 0;
    const std::size_t workers = WorkersFor(cut);
    const std::size_t length = workers > 0 ? JoinLinesInPieces(data, cut, consumed, kBufferSize, workers)
                                           : JoinLinesInPlace(data, cut, consumed);
    const std::string_view joined(data, length);
    if (!Agrees(expected, ',', agreed, joined)) {
      return JoinedAfter(expected, agreed, joined, unjoined);
    }
    agreed += length;
    if (last) {
      if (agreed == expected.size() + 1) {
        return std::nullopt;
      }
      return JoinedAfter(expected, agreed, {}, {});
    }
    held = unjoined.size();
    std::memcpy(data, unjoined.data(), held);
  }
}

// The whole result once it departs from what was expected: the `agreed`
// bytes of `expected` and a comma, the window's joined lines, and the rest
// of the file from the window's unjoined bytes on, read and joined as
// ReadAllLines does.
FileBytes TextFile::JoinedAfter(std::string_view expected, std::size_t agreed, std::string_view joined,
                                std::string_view unjoined) {
  const std::size_t front = agreed + joined.size();
  const std::size_t capacity = front + unjoined.size() + MostLeft();
  FileBytes bytes;
  bytes.data_ = std::make_unique_for_overwrite<char[]>(capacity + kJoinPadding);
  bytes.capacity_ = capacity + kJoinPadding;
  char* const data = bytes.data_.get();
  CopyAgreed(data, expected, ',', agreed);
  CopyTo(data + agreed, joined);
  CopyTo(data + front, unjoined);
  const std::size_t raw = unjoined.size() + ReadOfRegularFile(data + front + unjoined.size(), SIZE_MAX);
  bytes.size_ = front + JoinReadLines(data + front, raw);
  return bytes;
}

}  // namespace posfilter
