// The read-back's fast path, compiled once per vector target (see
// line_join.h): 64 bytes at a time into a mask of LF and 0x1A, then from one
// of them to the next with count-trailing-zeros, copying the text between.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "line_join.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// clang-format off: foreach_target.h must come before highway.h.
#include <hwy/highway.h>
// clang-format on

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "byte_masks-inl.h"
#include "line_join.h"

HWY_BEFORE_NAMESPACE();
namespace posfilter::HWY_NAMESPACE {
namespace {

constexpr std::uint8_t kEndOfFileMark = 0x1A;

// Copies `size` bytes; lines are short, so most take one 16-byte move that
// may read and write past them, within the room both sides guarantee.
HWY_INLINE void CopyText(char* out, const char* text, std::size_t size) {
  if (HWY_LIKELY(size <= 16)) {
    std::memcpy(out, text, 16);
  } else {
    std::memcpy(out, text, size);
  }
}

}  // namespace

std::size_t JoinChunk(const char* data, std::size_t size, char* out, LineJoinState& state, std::size_t& consumed) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  char* o = out;
  std::size_t position = 0;
  consumed = size;
  for (std::size_t base = 0; base < size; base += kBlockSize) {
    std::uint64_t stops = BlockMask(bytes + base, '\n', kEndOfFileMark);
    if (size - base < kBlockSize) {
      stops &= (std::uint64_t{1} << (size - base)) - 1;
    }
    while (stops != 0) {
      const std::size_t stop = base + static_cast<std::size_t>(std::countr_zero(stops));
      stops &= stops - 1;
      // The byte before the stop, if the line has one: from the chunk when it
      // is there, which keeps the output's own bytes off the critical path.
      const bool crBefore = stop > position ? bytes[stop - 1] == '\r' : state.inText && o[-1] == '\r';
      if (!state.skipping) {
        CopyText(o, data + position, stop - position);
        o += stop - position;
        state.inText = state.inText || stop > position;
      }
      position = stop + 1;
      if (bytes[stop] == '\n') {
        if (!state.skipping) {
          // A CR right before the LF belongs to the line end.
          o -= static_cast<int>(crBefore);
          *o++ = ',';
        }
        state.skipping = false;
        state.inText = false;
      } else if (!state.skipping) {
        if (!state.inText) {
          state.ended = true;
          consumed = stop;
          return static_cast<std::size_t>(o - out);
        }
        *o++ = ',';
        state.skipping = true;
      }
    }
  }
  if (!state.skipping && position < size) {
    CopyText(o, data + position, size - position);
    o += size - position;
    state.inText = true;
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace posfilter::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace posfilter {

HWY_EXPORT(JoinChunk);

std::size_t JoinLines(const char* data, std::size_t size, char* out, LineJoinState& state, std::size_t& consumed) {
  return HWY_DYNAMIC_DISPATCH(JoinChunk)(data, size, out, state, consumed);
}

}  // namespace posfilter
#endif  // HWY_ONCE
