// The one way a line goes into an output buffer that has room for it: the
// line's bytes, then CR LF, in one copy. The numbers file's buffer and a
// worker's piece output both write their lines so.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace posfilter {

// Writes `text` and CR LF at the start of `room` and returns how many bytes
// that took, or 0, writing nothing, when `room` is too small for them: the
// common case of a short line that fits costs one copy and no second call.
inline std::size_t PutLineIfRoom(std::span<char> room, std::string_view text) noexcept {
  if (text.size() + 2 > room.size()) {
    return 0;
  }
  std::memcpy(room.data(), text.data(), text.size());
  room[text.size()] = '\r';
  room[text.size() + 1] = '\n';
  return text.size() + 2;
}

}  // namespace posfilter
