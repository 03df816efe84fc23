// The writer's fast path, compiled once per vector target (see token_filter.h).
//
// A line is read 64 bytes at a time into a mask of its spaces. A token starts
// where a space is followed by another byte and ends at the next space, so
// the edges of all tokens are the bits where the mask differs from itself
// shifted by one; empty tokens have no edges at all and cost nothing.
//
// Most tokens are plain decimals of fewer than 10 bytes, whose value always
// fits: masks of the whole block (digits, non-zero digits, signs) judge them
// with a few bit operations. Any other token of up to 16 bytes is judged from
// masks of its own 16 bytes: the sign, the prefix, the number of significant
// digits and one comparison tell whether it is an integer of the grammar and
// whether it is greater than zero, without a branch on its bytes. Either way
// its bytes and a CR LF are stored in the output whatever the verdict, and
// the output only moves on past an accepted token. Longer tokens (leading
// zeros) are cut down to their significant digits and judged the same way.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "token_filter.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// clang-format off: foreach_target.h must come before highway.h.
#include <hwy/highway.h>
// clang-format on

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "byte_masks-inl.h"
#include "text_file.h"
#include "token_filter.h"

HWY_BEFORE_NAMESPACE();
namespace posfilter::HWY_NAMESPACE {
namespace {

// The most output one block can produce: 32 tokens of at most 16 bytes and
// the one pending from the block before, each stored as 16 bytes and CR LF.
constexpr std::size_t kRoomPerBlock = 33 * (kWindowSize + 2) + kWindowSize;
// Asked of the buffer at a time, so that most blocks need no check with it.
constexpr std::size_t kRoomPerStretch = 16 * kRoomPerBlock;

constexpr std::size_t kNoToken = SIZE_MAX;

struct Verdict {
  std::uint32_t integer;   // 1 when the token is an integer of the grammar
  std::uint32_t positive;  // 1 when it is one and greater than zero
};

// Masks of a 16-byte window: bit i for byte i.
struct WindowMasks {
  std::uint32_t decimal;      // 0 to 9
  std::uint32_t hexadecimal;  // 0 to 9, A to F, a to f
  std::uint32_t zero;         // 0
};

HWY_INLINE WindowMasks MasksOf(const std::uint8_t* window) {
  const WindowTag d;
  const std::size_t lanes = hn::Lanes(d);
  WindowMasks masks{0, 0, 0};
  for (std::size_t i = 0; i < kWindowSize; i += lanes) {
    const auto bytes = hn::LoadU(d, window + i);
    // Unsigned wrap-around puts every byte below '0' (or 'a') far above 9.
    const auto fromZero = hn::Sub(bytes, hn::Set(d, '0'));
    const auto decimal = hn::Eq(hn::Min(fromZero, hn::Set(d, 9)), fromZero);
    const auto fromA = hn::Sub(hn::Or(bytes, hn::Set(d, 0x20)), hn::Set(d, 'a'));
    const auto letter = hn::Eq(hn::Min(fromA, hn::Set(d, 5)), fromA);
    masks.decimal |= static_cast<std::uint32_t>(MaskBits(d, decimal) << i);
    masks.hexadecimal |= static_cast<std::uint32_t>(MaskBits(d, hn::Or(decimal, letter)) << i);
    masks.zero |= static_cast<std::uint32_t>(MaskBits(d, hn::Eq(bytes, hn::Set(d, '0'))) << i);
  }
  return masks;
}

struct DecimalMasks {
  std::uint32_t digits;  // 0 to 9
  std::uint32_t zero;    // 0
};

HWY_INLINE DecimalMasks DecimalMasksOf(const std::uint8_t* window) {
  const WindowTag d;
  const std::size_t lanes = hn::Lanes(d);
  DecimalMasks masks{0, 0};
  for (std::size_t i = 0; i < kWindowSize; i += lanes) {
    const auto bytes = hn::LoadU(d, window + i);
    const auto fromZero = hn::Sub(bytes, hn::Set(d, '0'));
    masks.digits |= static_cast<std::uint32_t>(MaskBits(d, hn::Eq(hn::Min(fromZero, hn::Set(d, 9)), fromZero)) << i);
    masks.zero |= static_cast<std::uint32_t>(MaskBits(d, hn::Eq(bytes, hn::Set(d, '0'))) << i);
  }
  return masks;
}

// The bytes at `p` as a big-endian number, so that digit strings of the same
// length compare as their values.
HWY_INLINE std::uint64_t BigEndian64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  std::memcpy(&value, p, sizeof value);
  return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
}

HWY_INLINE std::uint32_t BigEndian16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

constexpr std::uint64_t kTopEightDigits = 0x3231343734383336;  // "21474836"
constexpr std::uint32_t kLastTwoPositive = 0x3437;             // "47": 2147483647
constexpr std::uint32_t kLastTwoNegative = 0x3438;             // "48": -2147483648

// The verdict on the token in window[0, length), 1 <= length <= 16; all 16
// bytes of the window must be readable. The bytes after the token only feed
// bits that the token's own mask clears.
HWY_INLINE Verdict Judge(const std::uint8_t* window, std::uint32_t length) {
  const std::uint32_t token = (1U << length) - 1;

  // Sign and prefix. A byte read past the token is its ending space or
  // padding, never "x", so a one-byte "0" is no prefix.
  const std::uint32_t first = window[0];
  const std::uint32_t sign = static_cast<std::uint32_t>(first == '+') | static_cast<std::uint32_t>(first == '-');
  const std::uint32_t negative = static_cast<std::uint32_t>(first == '-');
  const std::uint32_t p0 = window[sign];
  const std::uint32_t p1 = window[sign + 1];
  const std::uint32_t shortPrefix =
      static_cast<std::uint32_t>(p0 == '$') | static_cast<std::uint32_t>((p0 | 0x20) == 'x');
  const std::uint32_t longPrefix =
      static_cast<std::uint32_t>(p0 == '0') & static_cast<std::uint32_t>((p1 | 0x20) == 'x');
  const std::uint32_t hex = shortPrefix | longPrefix;
  const std::uint32_t body = token & ~((1U << (sign + shortPrefix + 2 * longPrefix)) - 1);

  // Most tokens are short decimals, whose value always fits: they need only
  // their digits.
  if (HWY_LIKELY((hex == 0) & (length < 10))) {
    const DecimalMasks decimal = DecimalMasksOf(window);
    const std::uint32_t integer =
        static_cast<std::uint32_t>(body != 0) & static_cast<std::uint32_t>((decimal.digits & body) == body);
    return {integer, integer & (negative ^ 1U) & static_cast<std::uint32_t>((body & ~decimal.zero) != 0)};
  }
  const WindowMasks masks = MasksOf(window);

  // One or more digits of the base, and nothing else.
  const std::uint32_t digits = hex != 0 ? masks.hexadecimal : masks.decimal;
  const std::uint32_t wellFormed =
      static_cast<std::uint32_t>(body != 0) & static_cast<std::uint32_t>((digits & body) == body);

  // Significant digits: from the first one that is not 0 to the end.
  const std::uint32_t significant = body & ~masks.zero;
  const std::uint32_t lead = static_cast<std::uint32_t>(std::countr_zero(significant | (1U << length)));
  const std::uint32_t count = length - lead;
  const std::uint32_t nonZero = static_cast<std::uint32_t>(significant != 0);

  // Decimal: up to 9 significant digits always fit; 10 fit when they do not
  // exceed 2147483647, or 2147483648 after a "-". Ten significant digits are
  // the token's last ten bytes, so what they are compared on is known from
  // the length alone, before the masks are.
  const std::uint8_t* ten = window + (length > 10 ? length - 10 : 0);
  const std::uint64_t high = BigEndian64(ten);
  const std::uint32_t low = BigEndian16(ten + 8);
  const std::uint32_t lowLimit = negative != 0 ? kLastTwoNegative : kLastTwoPositive;
  const std::uint32_t tenFit =
      static_cast<std::uint32_t>(high < kTopEightDigits) |
      (static_cast<std::uint32_t>(high == kTopEightDigits) & static_cast<std::uint32_t>(low <= lowLimit));
  const std::uint32_t decimalFits =
      static_cast<std::uint32_t>(count < 10) | (static_cast<std::uint32_t>(count == 10) & tenFit);
  const std::uint32_t decimalPositive = (negative ^ 1U) & nonZero;

  // Hexadecimal: up to 8 significant digits fill the 32 bits, read as
  // signed. Without "-" the value is positive unless 8 digits set the top
  // bit; with "-" it is positive only when the bits exceed 0x80000000. The
  // top digit of eight is the eighth byte from the end.
  const std::uint32_t topByte = window[length > 8 ? length - 8 : 0];
  const std::uint32_t top = (topByte & 0xF) + 9 * (topByte >> 6);
  const std::uint32_t eight = static_cast<std::uint32_t>(count == 8);
  const std::uint32_t moreThanTop = static_cast<std::uint32_t>((significant & (significant - 1)) != 0);
  const std::uint32_t hexFits = static_cast<std::uint32_t>(count <= 8);
  const std::uint32_t hexPositive =
      negative != 0
          ? eight & (static_cast<std::uint32_t>(top > 8) | (static_cast<std::uint32_t>(top == 8) & moreThanTop))
          : nonZero & ((eight ^ 1U) | static_cast<std::uint32_t>(top < 8));

  const std::uint32_t integer = wellFormed & (hex != 0 ? hexFits : decimalFits);
  return {integer, integer & (hex != 0 ? hexPositive : decimalPositive)};
}

// The verdict on a token longer than 16 bytes: every byte of its body must
// be a digit of its base; past its leading zeros it must be short, and then
// it is judged as the short token of the same sign, prefix and digits.
Verdict JudgeLong(const std::uint8_t* token, std::size_t length) {
  const std::size_t sign = (token[0] == '+' || token[0] == '-') ? 1 : 0;
  std::size_t prefix = 0;
  if (token[sign] == '$' || (token[sign] | 0x20) == 'x') {
    prefix = 1;
  } else if (token[sign] == '0' && (token[sign + 1] | 0x20) == 'x') {
    prefix = 2;
  }
  const bool hex = prefix > 0;
  std::size_t lead = kNoToken;
  for (std::size_t i = sign + prefix; i < length; ++i) {
    const std::uint8_t c = token[i];
    const bool decimal = static_cast<std::uint8_t>(c - '0') <= 9;
    const bool letter = static_cast<std::uint8_t>((c | 0x20) - 'a') <= 5;
    if (!(decimal || (hex && letter))) {
      return {0, 0};
    }
    if (c != '0' && lead == kNoToken) {
      lead = i;
    }
  }
  // All zeros: the token stands for 0, which the short form "0" keeps.
  const std::size_t kept = lead == kNoToken ? 1 : length - lead;
  if (kept > 10) {
    return {0, 0};
  }
  alignas(16) std::uint8_t window[2 * kWindowSize] = {};
  std::memcpy(window, token, sign + prefix);
  std::memcpy(window + sign + prefix, lead == kNoToken ? token + length - 1 : token + lead, kept);
  return Judge(window, static_cast<std::uint32_t>(sign + prefix + kept));
}

// Masks of one 64-byte block, for the quick verdict on plain decimals.
struct BlockClasses {
  std::uint64_t spaces;
  std::uint64_t digits;   // 0 to 9
  std::uint64_t nonZero;  // 1 to 9
  std::uint64_t signs;    // + or -
  std::uint64_t minus;
};

HWY_INLINE BlockClasses ClassesOf(const std::uint8_t* block) {
  const BlockTag d;
  const std::size_t lanes = hn::Lanes(d);
  BlockClasses classes{0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < kBlockSize; i += lanes) {
    const auto bytes = hn::LoadU(d, block + i);
    const auto fromZero = hn::Sub(bytes, hn::Set(d, '0'));
    const auto digit = hn::Eq(hn::Min(fromZero, hn::Set(d, 9)), fromZero);
    const auto minus = hn::Eq(bytes, hn::Set(d, '-'));
    classes.spaces |= MaskBits(d, hn::Eq(bytes, hn::Set(d, ' '))) << i;
    classes.digits |= MaskBits(d, digit) << i;
    classes.nonZero |= MaskBits(d, hn::AndNot(hn::Eq(bytes, hn::Set(d, '0')), digit)) << i;
    classes.signs |= MaskBits(d, hn::Or(minus, hn::Eq(bytes, hn::Set(d, '+')))) << i;
    classes.minus |= MaskBits(d, minus) << i;
  }
  return classes;
}

class Filter {
 public:
  Filter(std::string_view line, TextFile& numbers)
      : line_(reinterpret_cast<const std::uint8_t*>(line.data())), size_(line.size()), numbers_(numbers) {
    TakeRoom();
  }

  // The offset of the first token that is not an integer, or kNoToken;
  // `badLength` receives its length.
  std::size_t Run(std::size_t& badLength) {
    // The line's start acts as a space before it.
    std::uint64_t carry = 1;
    bool pending = false;
    std::size_t pendingStart = 0;
    alignas(64) std::uint8_t tail[kBlockSize];
    for (std::size_t base = 0; base < size_; base += kBlockSize) {
      const std::uint8_t* block = line_ + base;
      if (size_ - base < kBlockSize) {
        // The last, partial block is read from a copy: not a byte is read
        // past the line. NUL padding is no space, so it ends no token.
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, block, size_ - base);
        block = tail;
      }
      const BlockClasses classes = ClassesOf(block);
      const std::uint64_t spaces = classes.spaces;
      const std::uint64_t before = (spaces << 1) | carry;
      std::uint64_t edges = spaces ^ before;
      carry = spaces >> 63;
      // A token within the block is a plain decimal when every byte is a
      // digit but a sign at its start; below 10 bytes its value always fits,
      // and the masks alone judge it.
      const std::uint64_t notPlain = ~(spaces | classes.digits | (classes.signs & ~spaces & before));
      if (static_cast<std::size_t>(limit_ - out_) < kRoomPerBlock) {
        Commit();
        TakeRoom();
      }
      // Edges alternate: a token's start, then the space that ends it. A
      // start with no end after it, at the very end, is no token.
      if (pending && edges != 0) {
        pending = false;
        const std::size_t end = base + static_cast<std::size_t>(std::countr_zero(edges));
        edges &= edges - 1;
        if (!Take(pendingStart, end)) {
          badLength = end - pendingStart;
          return pendingStart;
        }
      }
      while (edges != 0) {
        const std::size_t start = base + static_cast<std::size_t>(std::countr_zero(edges));
        edges &= edges - 1;
        if (edges == 0) {
          pending = true;
          pendingStart = start;
          break;
        }
        const std::size_t end = base + static_cast<std::size_t>(std::countr_zero(edges));
        edges &= edges - 1;
        const std::size_t at = start - base;
        const std::size_t length = end - start;
        const std::uint64_t bits = ((std::uint64_t{1} << length) - 1) << at;
        const bool taken = HWY_LIKELY(((notPlain & bits) == 0) & (length < 10))
                               ? TakePlain(start, length, (classes.signs >> at) & 1,
                                           static_cast<std::uint32_t>(((classes.minus >> at) & 1) ^ 1) &
                                               static_cast<std::uint32_t>((classes.nonZero & bits) != 0))
                               : Take(start, end);
        if (!taken) {
          badLength = length;
          return start;
        }
      }
    }
    Commit();
    return kNoToken;
  }

 private:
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

  // Judges the token [start, end) and writes it when accepted; false when it
  // is not an integer, with the lines before it committed.
  HWY_INLINE bool Take(std::size_t start, std::size_t end) {
    const std::size_t length = end - start;
    const std::uint8_t* token = line_ + start;
    if (HWY_UNLIKELY(length > kWindowSize)) {
      return TakeLong(token, length);
    }
    alignas(16) std::uint8_t padded[kWindowSize];
    const std::uint8_t* window = token;
    if (HWY_UNLIKELY(size_ - start < kWindowSize)) {
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, token, size_ - start);
      window = padded;
    }
    const Verdict verdict = Judge(window, static_cast<std::uint32_t>(length));
    if (HWY_UNLIKELY(verdict.integer == 0)) {
      Commit();
      return false;
    }
    std::memcpy(out_, window, kWindowSize);
    std::memcpy(out_ + length, "\r\n", 2);
    out_ += (length + 2) & (std::size_t{0} - verdict.positive);
    return true;
  }

  // A plain decimal of fewer than 10 bytes: an integer unless it is only a
  // sign, positive as the masks say.
  HWY_INLINE bool TakePlain(std::size_t start, std::size_t length, std::uint64_t sign, std::uint32_t positive) {
    if (HWY_UNLIKELY(length == sign)) {
      Commit();
      return false;
    }
    Store(start, length, positive);
    return true;
  }

  // Stores the token, whatever its verdict, and moves past it only when it
  // is accepted.
  HWY_INLINE void Store(std::size_t start, std::size_t length, std::uint32_t positive) {
    const std::uint8_t* token = line_ + start;
    alignas(16) std::uint8_t padded[kWindowSize];
    if (HWY_UNLIKELY(size_ - start < kWindowSize)) {
      std::memset(padded, 0, sizeof padded);
      std::memcpy(padded, token, size_ - start);
      token = padded;
    }
    std::memcpy(out_, token, kWindowSize);
    std::memcpy(out_ + length, "\r\n", 2);
    out_ += (length + 2) & (std::size_t{0} - positive);
  }

  bool TakeLong(const std::uint8_t* token, std::size_t length) {
    const Verdict verdict = JudgeLong(token, length);
    Commit();
    if (verdict.integer == 0) {
      return false;
    }
    if (verdict.positive != 0) {
      numbers_.WriteLine(std::string_view(reinterpret_cast<const char*>(token), length));
      TakeRoom();
    }
    return true;
  }

  const std::uint8_t* line_;
  std::size_t size_;
  TextFile& numbers_;
  char* start_ = nullptr;  // the output not yet committed begins here
  char* out_ = nullptr;
  char* limit_ = nullptr;
};

}  // namespace

std::size_t FilterLine(std::string_view line, TextFile& numbers, std::size_t& badLength) {
  return Filter(line, numbers).Run(badLength);
}

std::int64_t ThisTarget() { return HWY_TARGET; }

}  // namespace posfilter::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace posfilter {

HWY_EXPORT(FilterLine);

std::optional<std::string_view> WriteAcceptedTokens(std::string_view line, TextFile& numbers) {
  std::size_t badLength = 0;
  const std::size_t bad = HWY_DYNAMIC_DISPATCH(FilterLine)(line, numbers, badLength);
  if (bad == SIZE_MAX) {
    return std::nullopt;
  }
  return line.substr(bad, badLength);
}

HWY_EXPORT(ThisTarget);

std::int64_t TokenFilterTarget() { return HWY_DYNAMIC_DISPATCH(ThisTarget)(); }

}  // namespace posfilter
#endif  // HWY_ONCE
