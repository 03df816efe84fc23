// The writer's fast path, compiled once per vector target (see token_filter.h).
//
// The line is read in blocks of 64 bytes, each turned into bit masks of its
// byte classes (spaces, digits, zeros, signs, prefix characters), bit i for
// byte i. A block starts right after a space, so every token in it up to its
// last space is whole; the next block starts after that last space, and the
// token cut off there is read again whole. Inside a block, all its tokens are
// judged at once with 64-bit integer operations on the masks: a subtraction
// of one mask from another fills each token from a marker up to its ending
// space, an addition carries through a run of leading zeros, and shifted
// ANDs measure runs of significant digits. No verdict needs a branch on a
// token's bytes, except one compare for each decimal of exactly ten
// significant digits that starts "21".
//
// Each accepted token is then copied with a CR LF into the output: the
// verdict marks its ending space, and it starts at the last start before.
// A block is judged 64 bytes at a time rather than token by token because a
// token-by-token judge branches on each token's form and length, which
// change from one token to the next, and so mispredicts often.
//
// A line that holds no hexadecimal token for a while is judged as decimals
// only, with half the classes and half the verdicts; the first block with
// a token that this cannot vouch for is judged again in full.
//
// Rare cases leave the masks to ParseInteger, the grammar's plain statement:
// a block in which any token may not be an integer (the run stops there, so
// this happens once), and tokens of 64 bytes or more (leading zeros).
//
// The scalar fallback (HWY_SCALAR, or HWY_EMU128 where Highway builds that
// one) has no vector to make the masks with, and there the plain loop runs
// instead: find the next space, judge the token with ParseInteger, write
// it. It is as fast there as the masks built for one byte at a time, and it
// is the writer as the grammar states it.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "token_filter.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// clang-format off: foreach_target.h must come before highway.h.
#include <hwy/highway.h>
// clang-format on

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "byte_masks-inl.h"
#include "integer_conversion.h"
#include "output_buffer.h"
#include "text_file.h"
#include "token_filter.h"
#include "token_masks.h"

HWY_BEFORE_NAMESPACE();
namespace posfilter::HWY_NAMESPACE {
namespace {

constexpr std::size_t kNoToken = SIZE_MAX;

#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128

// Without vectors, the plain loop: each space ends a token, and a token that
// is not empty is judged by the grammar and written when it is greater than
// zero. As fast here as the masks' build for one byte at a time, and it
// reads as what every other target must do.
template <class Output>
std::size_t FilterTokens(std::string_view line, Output& numbers, std::size_t& badLength) {
  for (std::size_t at = 0;;) {
    const std::size_t space = line.find(' ', at);
    if (space == std::string_view::npos) {
      return kNoToken;  // text behind the last space is no token
    }
    if (space > at) {
      const std::string_view token = line.substr(at, space - at);
      const std::optional<std::int32_t> value = ParseInteger(token);
      if (!value) {
        badLength = token.size();
        return at;
      }
      if (*value > 0) {
        numbers.WriteLine(token);
      }
    }
    at = space + 1;
  }
}

#else

// A token is copied 16 bytes at a time, so a block read straight from the
// line needs this many bytes behind its start; nearer the end, blocks are
// read from a padded copy.
constexpr std::size_t kCopySize = 16;
constexpr std::size_t kReadable = kBlockSize + kCopySize;
// The most output one block can produce: its 64 bytes as 32 one-byte tokens
// with CR LF each, and the last copy's overshoot.
constexpr std::size_t kRoomPerBlock = kBlockSize + 2 * (kBlockSize / 2) + kCopySize;
// Asked of the buffer at a time, so that most blocks need no check with it.
constexpr std::size_t kRoomPerStretch = 64 * kRoomPerBlock;

constexpr std::size_t kHexFreeBlocksForDecimals = 16;

// The bytes at `p` as a big-endian number, so that digit strings of the same
// length compare as their values.
HWY_INLINE std::uint64_t BigEndian64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  std::memcpy(&value, p, sizeof value);
  return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
}

HWY_INLINE std::uint32_t BigEndian16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

constexpr std::uint64_t kTopEightDigits = 0x3231343734383336;  // "21474836"
constexpr std::uint32_t kLastTwoPositive = 0x3437;             // "47": 2147483647; "48" after "-"

// True when the ten decimal digits at `digits` fit: at most 2147483647, or
// 2147483648 after a "-".
HWY_INLINE bool TenDigitsFit(const std::uint8_t* digits, bool negative) {
  const std::uint64_t high = BigEndian64(digits);
  const std::uint32_t low = BigEndian16(digits + 8);
  return high < kTopEightDigits || (high == kTopEightDigits && low <= kLastTwoPositive + (negative ? 1 : 0));
}

// Masks of one block's byte classes.
struct BlockClasses {
  std::uint64_t spaces;
  std::uint64_t digits;   // 0 to 9
  std::uint64_t zero;     // 0
  std::uint64_t eight;    // 8
  std::uint64_t nine;     // 9
  std::uint64_t letters;  // A to F, a to f
  std::uint64_t x;        // x or X
  std::uint64_t dollar;   // $
  std::uint64_t signs;    // + or -
  std::uint64_t minus;    // -
};

// The classes of `block`; without kHex, only those that decimals need, and
// the rest left empty, so that the judge's hexadecimal half folds away.
template <bool kHex>
HWY_INLINE BlockClasses ClassesOf(const std::uint8_t* block) {
  const BlockTag d;
  const std::size_t lanes = hn::Lanes(d);
  BlockClasses classes{};
  for (std::size_t i = 0; i < kBlockSize; i += lanes) {
    const auto bytes = hn::LoadU(d, block + i);
    // Unsigned wrap-around puts every byte below '0' (or 'a') far above 9.
    const auto fromZero = hn::Sub(bytes, hn::Set(d, '0'));
    const auto minus = hn::Eq(bytes, hn::Set(d, '-'));
    classes.spaces |= MaskBits(d, hn::Eq(bytes, hn::Set(d, ' '))) << i;
    classes.digits |= MaskBits(d, hn::Eq(hn::Min(fromZero, hn::Set(d, 9)), fromZero)) << i;
    classes.zero |= MaskBits(d, hn::Eq(bytes, hn::Set(d, '0'))) << i;
    classes.signs |= MaskBits(d, hn::Or(minus, hn::Eq(bytes, hn::Set(d, '+')))) << i;
    classes.minus |= MaskBits(d, minus) << i;
    if constexpr (kHex) {
      const auto lower = hn::Or(bytes, hn::Set(d, 0x20));
      const auto fromA = hn::Sub(lower, hn::Set(d, 'a'));
      classes.eight |= MaskBits(d, hn::Eq(bytes, hn::Set(d, '8'))) << i;
      classes.nine |= MaskBits(d, hn::Eq(bytes, hn::Set(d, '9'))) << i;
      classes.letters |= MaskBits(d, hn::Eq(hn::Min(fromA, hn::Set(d, 5)), fromA)) << i;
      classes.x |= MaskBits(d, hn::Eq(lower, hn::Set(d, 'x'))) << i;
      classes.dollar |= MaskBits(d, hn::Eq(bytes, hn::Set(d, '$'))) << i;
    }
  }
  return classes;
}

// The verdicts on the whole tokens of one block, as masks over the block.
struct BlockVerdicts {
  std::uint64_t starts;    // each token's first byte
  std::uint64_t ends;      // the space that ends each token
  std::uint64_t accepted;  // the ending space of each token to write
  std::uint64_t doubtful;  // non-zero when some token may not be an integer
};

// Judges every token of `block` that ends at or before byte `last`, a space;
// the byte before the block is a space too. `block` must have kReadable
// readable bytes. The steps are those of token_masks.h.
HWY_INLINE BlockVerdicts Judge(const std::uint8_t* block, const BlockClasses& c, std::uint32_t last) {
  using namespace token_masks;
  const std::uint64_t spaces = c.spaces;
  const Bounds bounds = BoundsOf(spaces, last);
  const std::uint64_t starts = bounds.starts;
  const std::uint64_t ends = bounds.ends;
  const auto fill = [&](std::uint64_t markers) { return FillToEnd(markers, ends, spaces); };

  // The body is the digits behind sign and prefix; a token whose body
  // starts on its ending space has none.
  const Bodies bodies = BodiesOf(starts, c.signs, c.dollar, c.x, c.zero);
  const std::uint64_t body = ends - bodies.starts;
  const std::uint64_t hexBody = fill(bodies.hexStarts);
  const std::uint64_t decimalBody = body & ~hexBody;
  const std::uint64_t negative = fill(starts & c.minus);

  // Well formed: one digit of the base or more, and nothing else.
  std::uint64_t doubtful = (decimalBody & ~c.digits) | (hexBody & ~(c.digits | c.letters)) | (bodies.starts & spaces);

  // The significant digits run from the first that is not a leading zero
  // (all zeros carry it to the ending space) to the end.
  const std::uint64_t first = CarryThroughZeros(bodies.starts, body & c.zero);
  const std::uint64_t significant = ends - first;
  const DigitRuns runs = RunsOf(significant);
  const std::uint64_t firstDecimal = first & decimalBody;
  const std::uint64_t firstHex = first & hexBody;

  // Decimal: up to 9 significant digits always fit, 11 never, and 10 when
  // they compare no higher than the bound of their sign.
  doubtful |= (firstDecimal & runs.atLeast11) | (firstHex & runs.atLeast9);
  if (const std::uint64_t ten = firstDecimal & runs.atLeast10 & ~runs.atLeast11; ten != 0) {
    const TenDigits sorted = SortTenDigits(ten, BlockMask(block, '1'), BlockMask(block, '2'), c.zero);
    doubtful |= sorted.refused;
    for (std::uint64_t close = sorted.close; close != 0; close &= close - 1) {
      const int at = std::countr_zero(close);
      if (!TenDigitsFit(block + at, ((negative >> at) & 1) != 0)) {
        doubtful |= std::uint64_t{1} << at;
      }
    }
  }
  const std::uint64_t decimalAccepted = significant & decimalBody & ~negative;

  // Hexadecimal: up to 8 significant digits fill the 32 bits, read as
  // signed. Without "-" the value is positive unless 8 digits set the top
  // bit; with "-" only when the bits exceed 0x80000000: a top digit above 8,
  // or 8 and another digit that is not 0, which carrying past the top digit
  // through the zeros behind it finds.
  const std::uint64_t eight = firstHex & runs.atLeast8 & ~runs.atLeast9;
  const std::uint64_t topAbove8 = eight & (c.letters | c.nine);
  const std::uint64_t topIs8 = eight & c.eight & negative;
  const std::uint64_t restNonZero = CarryThroughZeros(topIs8 << 1, significant & ~first & c.zero) & ~spaces;
  const std::uint64_t hexAccepted = (significant & hexBody & ~negative & ~fill(topAbove8 | (eight & c.eight))) |
                                    fill((topAbove8 & negative) | restNonZero);

  // Every accepted token has significant digits, so its last byte is set.
  const std::uint64_t accepted = ((decimalAccepted | hexAccepted) << 1) & ends;
  return {starts, ends, accepted, doubtful};
}

// `Output` is a TextFile or an OutputBuffer, each called directly: no call
// goes through an interface per block or token.
template <class Output>
class Filter {
 public:
  Filter(std::string_view line, Output& numbers)
      : line_(reinterpret_cast<const std::uint8_t*>(line.data())), size_(line.size()), numbers_(numbers) {
    TakeRoom();
  }

  // The offset of the first token that is not an integer, or kNoToken;
  // `badLength` receives its length.
  std::size_t Run(std::size_t& badLength) {
    // The line's start acts as a space before it.
    std::size_t at = 0;
    while (at < size_ && size_ - at >= kReadable) {
      if (!Step(line_ + at, at)) {
        break;
      }
    }
    // The rest is read from a copy padded with NUL bytes: not a byte is read
    // past the line, and NUL is no space, so the padding ends no token.
    alignas(64) std::uint8_t tail[2 * kReadable] = {};
    if (bad_ == kNoToken && at < size_) {
      const std::size_t origin = at;
      std::memcpy(tail, line_ + origin, size_ - origin);
      while (at < size_ && Step(tail + (at - origin), at)) {
      }
    }
    Commit();
    badLength = badLength_;
    return bad_;
  }

 private:
  // Judges and writes the tokens of the block read from `block`, which holds
  // the line's bytes from `at`, and moves `at` past its last space. False
  // when the run is over: a token that is not an integer, or no space
  // left.
  HWY_INLINE bool Step(const std::uint8_t* block, std::size_t& at) {
    return hexFreeBlocks_ >= kHexFreeBlocksForDecimals ? StepOn<false>(block, at) : StepOn<true>(block, at);
  }

  // Without kHex, the block is judged as if it held decimals only; any
  // other token is doubtful, and the block is judged again in full.
  template <bool kHex>
  HWY_INLINE bool StepOn(const std::uint8_t* block, std::size_t& at) {
    const BlockClasses classes = ClassesOf<kHex>(block);
    if (HWY_UNLIKELY(classes.spaces == 0)) {
      return TakeLong(at);
    }
    const auto last = static_cast<std::uint32_t>(63 - std::countl_zero(classes.spaces));
    const BlockVerdicts verdicts = Judge(block, classes, last);
    if (static_cast<std::size_t>(limit_ - out_) < kRoomPerBlock) {
      Commit();
      TakeRoom();
    }
    if (HWY_UNLIKELY(verdicts.doubtful != 0)) {
      if constexpr (!kHex) {
        hexFreeBlocks_ = 0;
        return StepOn<true>(block, at);
      }
      if (!TakeOneByOne(block, at, verdicts)) {
        return false;
      }
    } else {
      Store(block, verdicts);
    }
    if constexpr (kHex) {
      hexFreeBlocks_ = (classes.dollar | classes.x) != 0 ? 0 : hexFreeBlocks_ + 1;
    }
    at += last + 1;
    return true;
  }

  // Copies each accepted token and a CR LF to the output. A token starts at
  // the last start before its end.
  HWY_INLINE void Store(const std::uint8_t* block, const BlockVerdicts& verdicts) {
    for (std::uint64_t accepted = verdicts.accepted; accepted != 0; accepted &= accepted - 1) {
      const int end = std::countr_zero(accepted);
      // Never empty: the token's own start is among them.
      const std::uint64_t before = verdicts.starts & ((std::uint64_t{1} << end) - 1);
      const auto start = static_cast<int>(63 - hwy::Num0BitsAboveMS1Bit_Nonzero64(before));
      const auto length = static_cast<std::size_t>(end - start);
      std::memcpy(out_, block + start, kCopySize);
      if (HWY_UNLIKELY(length > kCopySize)) {
        std::memcpy(out_ + kCopySize, block + start + kCopySize, length - kCopySize);
      }
      std::memcpy(out_ + length, "\r\n", 2);
      out_ += length + 2;
    }
  }

  // The block's tokens judged one by one by ParseInteger, for a block where
  // the masks could not vouch for every token.
  bool TakeOneByOne(const std::uint8_t* block, std::size_t at, const BlockVerdicts& verdicts) {
    std::uint64_t starts = verdicts.starts;
    std::uint64_t ends = verdicts.ends;
    while (starts != 0) {
      const int start = std::countr_zero(starts);
      const int end = std::countr_zero(ends);
      starts &= starts - 1;
      ends &= ends - 1;
      const auto length = static_cast<std::size_t>(end - start);
      const std::string_view token(reinterpret_cast<const char*>(block + start), length);
      const std::optional<std::int32_t> value = ParseInteger(token);
      if (!value) {
        bad_ = at + static_cast<std::size_t>(start);
        badLength_ = length;
        return false;
      }
      if (*value > 0) {
        std::memcpy(out_, token.data(), length);
        std::memcpy(out_ + length, "\r\n", 2);
        out_ += length + 2;
      }
    }
    return true;
  }

  // A token of 64 bytes or more starts at `at`: judged by ParseInteger once
  // its ending space is found. None means the line ends inside it, and a
  // token no space ends is no token.
  bool TakeLong(std::size_t& at) {
    // The block before held no space, so the search goes on behind it.
    const std::size_t from = std::min(at + kBlockSize, size_);
    const void* space = std::memchr(line_ + from, ' ', size_ - from);
    if (space == nullptr) {
      at = size_;
      return false;
    }
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(space) - (line_ + at));
    const std::string_view token(reinterpret_cast<const char*>(line_ + at), length);
    const std::optional<std::int32_t> value = ParseInteger(token);
    if (!value) {
      bad_ = at;
      badLength_ = length;
      return false;
    }
    if (*value > 0) {
      Commit();
      numbers_.WriteLine(token);
      TakeRoom();
    }
    at += length + 1;
    return true;
  }

  void TakeRoom() {
    const std::span<char> room = numbers_.OutputRoom(kRoomPerStretch);
    start_ = room.data();
    out_ = room.data();
    limit_ = room.data() + room.size();
  }

  void Commit() {
    numbers_.CommitOutput(static_cast<std::size_t>(out_ - start_));
    start_ = out_;
  }

  const std::uint8_t* line_;
  std::size_t size_;
  Output& numbers_;
  char* start_ = nullptr;  // the output not yet committed begins here
  char* out_ = nullptr;
  char* limit_ = nullptr;
  std::size_t bad_ = kNoToken;
  std::size_t badLength_ = 0;
  // Blocks in a row with no "$", "x" or "X"; from kHexFreeBlocksForDecimals
  // on, blocks are judged as decimals, with half the classes and half the
  // verdicts. A mode, not a choice per block: blocks of a mixed line change
  // form too often for a branch on each to be predicted.
  std::size_t hexFreeBlocks_ = 0;
};

template <class Output>
std::size_t FilterTokens(std::string_view line, Output& numbers, std::size_t& badLength) {
  return Filter<Output>(line, numbers).Run(badLength);
}

#endif  // HWY_TARGET

}  // namespace

std::size_t FilterLineToFile(std::string_view line, TextFile& numbers, std::size_t& badLength) {
  return FilterTokens(line, numbers, badLength);
}

std::size_t FilterLineToBuffer(std::string_view line, OutputBuffer& output, std::size_t& badLength) {
  return FilterTokens(line, output, badLength);
}

std::int64_t ThisTarget() { return HWY_TARGET; }

}  // namespace posfilter::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace posfilter {

HWY_EXPORT(FilterLineToFile);
HWY_EXPORT(FilterLineToBuffer);

namespace {

// The token that FilterLine* stopped on at `bad`, or nothing.
std::optional<std::string_view> BadToken(std::string_view line, std::size_t bad, std::size_t badLength) {
  if (bad == SIZE_MAX) {
    return std::nullopt;
  }
  return line.substr(bad, badLength);
}

}  // namespace

std::optional<std::string_view> WriteAcceptedTokens(std::string_view line, TextFile& numbers) {
  std::size_t badLength = 0;
  const std::size_t bad = HWY_DYNAMIC_DISPATCH(FilterLineToFile)(line, numbers, badLength);
  return BadToken(line, bad, badLength);
}

std::optional<std::string_view> WriteAcceptedTokens(std::string_view line, OutputBuffer& output) {
  std::size_t badLength = 0;
  const std::size_t bad = HWY_DYNAMIC_DISPATCH(FilterLineToBuffer)(line, output, badLength);
  return BadToken(line, bad, badLength);
}

HWY_EXPORT(ThisTarget);

std::int64_t TokenFilterTarget() { return HWY_DYNAMIC_DISPATCH(ThisTarget)(); }

}  // namespace posfilter
#endif  // HWY_ONCE
