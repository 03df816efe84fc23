// Per-target helpers shared by the vector fast paths: which bytes of a block
// are a given character, as a bit mask with bit i for byte i. Included once
// per target from inside HWY_NAMESPACE by Highway's foreach_target loop.
#if defined(POSFILTER_BYTE_MASKS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef POSFILTER_BYTE_MASKS_INL_H_
#undef POSFILTER_BYTE_MASKS_INL_H_
#else
#define POSFILTER_BYTE_MASKS_INL_H_
#endif

#include <hwy/highway.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace posfilter::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Blocks are 64 bytes whatever the vector width, so that one 64-bit mask
// covers one block on every target; a wider vector (SVE) is capped to it.
inline constexpr std::size_t kBlockSize = 64;
using BlockTag = hn::CappedTag<std::uint8_t, kBlockSize>;

// The lanes of `mask` as the low bits of an integer.
template <class D>
HWY_INLINE std::uint64_t MaskBits(D d, hn::Mask<D> mask) {
  std::uint8_t bytes[8] = {};
  hn::StoreMaskBits(d, mask, bytes);
  std::uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, bytes, sizeof bits);
  } else {
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
      bits |= std::uint64_t{bytes[i]} << (8 * i);
    }
  }
  return bits;
}

// Bit i set where block[i] is `c`; the block's 64 bytes must all be
// readable.
HWY_INLINE std::uint64_t BlockMask(const std::uint8_t* block, std::uint8_t c) {
  const BlockTag d;
  const std::size_t lanes = hn::Lanes(d);
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kBlockSize; i += lanes) {
    bits |= MaskBits(d, hn::Eq(hn::LoadU(d, block + i), hn::Set(d, c))) << i;
  }
  return bits;
}

// The same for bytes that are `a` or `b`.
HWY_INLINE std::uint64_t BlockMask(const std::uint8_t* block, std::uint8_t a, std::uint8_t b) {
  const BlockTag d;
  const std::size_t lanes = hn::Lanes(d);
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < kBlockSize; i += lanes) {
    const auto bytes = hn::LoadU(d, block + i);
    bits |= MaskBits(d, hn::Or(hn::Eq(bytes, hn::Set(d, a)), hn::Eq(bytes, hn::Set(d, b)))) << i;
  }
  return bits;
}

}  // namespace posfilter::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // POSFILTER_BYTE_MASKS_INL_H_
