// The read-back's fast path, compiled once per vector target (see
// line_join.h). The text is joined in place: what a block gives is never
// longer than the block, so the output never overtakes the input, and each
// block is read before anything is written over it.
//
// A block with no 0x1A, outside a skipped line's rest, gives its bytes with
// every LF turned into a comma and every CR right before an LF left out,
// whatever its lines are: the comma then stands where the line end stood. The
// CRs to leave out are compacted away 8 bytes at a time with a byte shuffle
// from a table of the 256 masks. Any other block, and the last, partial one,
// is cut from one LF or 0x1A to the next with count-trailing-zeros.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "line_join.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// clang-format off: foreach_target.h must come before highway.h.
#include <hwy/highway.h>
// clang-format on

#include <array>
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

// What the next block must know of the ones before.
struct LineJoinState {
  bool inText = false;    // the current line has text already
  bool skipping = false;  // a 0x1A ended the current line's text; skip to its LF
  bool ended = false;     // a 0x1A at a line's start ended the file
};

// Cuts block[0, size), size <= 64, into lines and writes their text and
// commas at `out`. `block` is a copy of the text, with 16 readable bytes
// past 64; out[-1] is read when the state has text. Returns the end of the
// output; `stop` receives the offset of a 0x1A that ends the file.
char* JoinBlockByLines(const std::uint8_t* block, std::size_t size, char* out, LineJoinState& state,
                       std::size_t& stop) {
  const char* data = reinterpret_cast<const char*>(block);
  char* o = out;
  std::size_t position = 0;
  std::uint64_t stops = BlockMask(block, '\n', kEndOfFileMark);
  if (size < kBlockSize) {
    stops &= (std::uint64_t{1} << size) - 1;
  }
  while (stops != 0) {
    const std::size_t at = static_cast<std::size_t>(std::countr_zero(stops));
    stops &= stops - 1;
    // The byte before the stop: from the block when it is there, else the
    // last byte written, which is the line's last byte when it has text.
    const bool crBefore = at > position ? block[at - 1] == '\r' : state.inText && o[-1] == '\r';
    if (!state.skipping) {
      // Exact: the output must not run past the input still to be read.
      std::memcpy(o, data + position, at - position);
      o += at - position;
      state.inText = state.inText || at > position;
    }
    position = at + 1;
    if (block[at] == '\n') {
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
        stop = at;
        return o;
      }
      *o++ = ',';
      state.skipping = true;
    }
  }
  if (!state.skipping && position < size) {
    std::memcpy(o, data + position, size - position);
    o += size - position;
    state.inText = true;
  }
  return o;
}

#if HWY_TARGET != HWY_SCALAR

// For each mask of 8 bytes to leave out, the offsets of the bytes kept, in
// order; the lanes past them are filled with the last byte's offset.
using CompactTable = std::array<std::array<std::uint8_t, 8>, 256>;

constexpr CompactTable MakeCompactTable() {
  CompactTable table{};
  for (std::size_t mask = 0; mask < table.size(); ++mask) {
    std::size_t kept = 0;
    for (std::uint8_t i = 0; i < 8; ++i) {
      if (((mask >> i) & 1) == 0) {
        table[mask][kept++] = i;
      }
    }
    for (; kept < 8; ++kept) {
      table[mask][kept] = 7;
    }
  }
  return table;
}

alignas(64) constexpr CompactTable kCompactTable = MakeCompactTable();

#endif  // HWY_TARGET != HWY_SCALAR

}  // namespace

std::size_t JoinInPlace(char* text, std::size_t size, std::size_t& consumed) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(text);
  char* o = text;
  LineJoinState state;
  consumed = size;
  alignas(64) std::uint8_t block[kBlockSize + 16] = {};
  std::size_t base = 0;
  // The block at `base` cut line by line from a copy; true when a 0x1A
  // ended the file, with `consumed` set to its offset.
  const auto joinByLines = [&](std::size_t count) {
    std::memcpy(block, bytes + base, count);
    std::size_t stop = 0;
    o = JoinBlockByLines(block, count, o, state, stop);
    if (state.ended) {
      consumed = base + stop;
    }
    return state.ended;
  };
#if HWY_TARGET != HWY_SCALAR
  const BlockTag d;
  const std::size_t lanes = hn::Lanes(d);
  const hn::FixedTag<std::uint8_t, 8> d8;
  for (; size - base >= kBlockSize; base += kBlockSize) {
    std::uint64_t lineFeeds = 0;
    std::uint64_t returns = 0;
    std::uint64_t marks = 0;
    for (std::size_t i = 0; i < kBlockSize; i += lanes) {
      const auto v = hn::LoadU(d, bytes + base + i);
      const auto lineFeed = hn::Eq(v, hn::Set(d, '\n'));
      lineFeeds |= MaskBits(d, lineFeed) << i;
      returns |= MaskBits(d, hn::Eq(v, hn::Set(d, '\r'))) << i;
      marks |= MaskBits(d, hn::Eq(v, hn::Set(d, kEndOfFileMark))) << i;
      hn::Store(hn::IfThenElse(lineFeed, hn::Set(d, ','), v), d, block + i);
    }
    if (HWY_UNLIKELY(marks != 0 || state.skipping)) {
      if (joinByLines(kBlockSize)) {
        return static_cast<std::size_t>(o - text);
      }
      continue;
    }
    // A CR at the end of the block before, kept there, and this block's
    // first byte its LF.
    if ((lineFeeds & 1) != 0 && state.inText && o[-1] == '\r') {
      --o;
    }
    // A CR is left out when an LF follows it in the same block; the last
    // byte's CR waits for the next block, as above.
    const std::uint64_t dropped = returns & (lineFeeds >> 1);
    for (std::size_t k = 0; k < kBlockSize; k += 8) {
      const std::size_t mask = static_cast<std::size_t>((dropped >> k) & 0xFF);
      const auto kept = hn::TableLookupBytes(hn::LoadU(d8, block + k), hn::LoadU(d8, kCompactTable[mask].data()));
      // 8 bytes written at most where these 8 were read: no later input is
      // touched.
      hn::StoreU(kept, d8, bytes + (o - text));
      o += 8 - std::popcount(mask);
    }
    state.inText = lineFeeds == 0 || (lineFeeds >> 63) == 0;
  }
#endif  // HWY_TARGET != HWY_SCALAR
  for (; base < size; base += kBlockSize) {
    if (joinByLines(size - base < kBlockSize ? size - base : kBlockSize)) {
      return static_cast<std::size_t>(o - text);
    }
  }
  // A last line without a line end is still a line.
  if (state.inText && !state.skipping) {
    *o++ = ',';
  }
  return static_cast<std::size_t>(o - text);
}

}  // namespace posfilter::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace posfilter {

HWY_EXPORT(JoinInPlace);

std::size_t JoinLinesInPlace(char* text, std::size_t size, std::size_t& consumed) {
  return HWY_DYNAMIC_DISPATCH(JoinInPlace)(text, size, consumed);
}

// The join reads blocks of 64 bytes only where 64 are left, copies the rest
// of the text exactly, and writes its output over what it has read; past
// `size` it only ever writes the comma after a last line without a line end.
std::size_t JoinLinePieceInPlace(char* text, std::size_t size, std::size_t& consumed) {
  return HWY_DYNAMIC_DISPATCH(JoinInPlace)(text, size, consumed);
}

}  // namespace posfilter
#endif  // HWY_ONCE
