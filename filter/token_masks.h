// The steps of the token filter's judge, on 64-bit masks of one block's
// bytes (bit i for byte i; see token_filter.cpp): where tokens start and
// end, where their bodies start behind sign and prefix, the fill from a
// marker to its token's ending space, the carry through a run of zeros and
// the length of a run of digits. Plain integer operations, the same on
// every vector target, and testable on masks written by hand.
#pragma once

#include <cstdint>

namespace posfilter::token_masks {

// The first byte and the ending space of each token that ends at or before
// byte `last`, a space; the byte before the block counts as a space.
struct Bounds {
  std::uint64_t starts;
  std::uint64_t ends;
};

constexpr Bounds BoundsOf(std::uint64_t spaces, unsigned last) {
  const std::uint64_t whole = ~std::uint64_t{0} >> (63 - last);
  return {~spaces & whole & ((spaces << 1) | 1), spaces & whole & ~(spaces << 1) & ~std::uint64_t{1}};
}

// Every byte from each marker up to its token's ending space, the space
// left out; a token without a marker stays empty. At most one marker may
// stand in a token, and none after its end: `ends - markers` then borrows
// from each marked token's end down to its marker, and nowhere else.
constexpr std::uint64_t FillToEnd(std::uint64_t markers, std::uint64_t ends, std::uint64_t spaces) {
  return (ends - markers) & ~spaces;
}

// Moves each bit of `from` forward through the `zeros` that follow it, to
// the first byte that is not one of them; a bit on no zero stays.
constexpr std::uint64_t CarryThroughZeros(std::uint64_t from, std::uint64_t zeros) { return (zeros + from) & ~zeros; }

// Where each token's digits start: behind one sign, and behind a prefix
// "$", "x", "X", "0x" or "0X", which makes it hexadecimal.
struct Bodies {
  std::uint64_t starts;     // every token's first digit (or its end)
  std::uint64_t hexStarts;  // those of the hexadecimal ones
};

constexpr Bodies BodiesOf(std::uint64_t tokenStarts, std::uint64_t signs, std::uint64_t dollar, std::uint64_t x,
                          std::uint64_t zero) {
  const std::uint64_t afterSign = (tokenStarts & ~signs) | ((tokenStarts & signs) << 1);
  const std::uint64_t shortPrefix = afterSign & (dollar | x);
  const std::uint64_t longPrefix = afterSign & zero & (x >> 1);
  const std::uint64_t hexStarts = (shortPrefix << 1) | (longPrefix << 2);
  return {(afterSign & ~(shortPrefix | longPrefix)) | hexStarts, hexStarts};
}

// Runs of `digits`: bit i of atLeastN is set when N of them, or more, stand
// in a row from byte i on.
struct DigitRuns {
  std::uint64_t atLeast8;
  std::uint64_t atLeast9;
  std::uint64_t atLeast10;
  std::uint64_t atLeast11;
};

constexpr DigitRuns RunsOf(std::uint64_t digits) {
  const std::uint64_t atLeast2 = digits & (digits >> 1);
  const std::uint64_t atLeast4 = atLeast2 & (atLeast2 >> 2);
  const std::uint64_t atLeast8 = atLeast4 & (atLeast4 >> 4);
  const std::uint64_t atLeast10 = atLeast8 & (atLeast2 >> 8);
  return {atLeast8, atLeast8 & (digits >> 8), atLeast10, atLeast10 & (digits >> 10)};
}

// The decimals of exactly ten significant digits, sorted by their first
// two, which mostly settle them: "1" and "20" fit, "22" to "29" and "3" to
// "9" do not. Those that start "21" are close and must be compared whole.
// `ten` marks each one's first significant digit.
struct TenDigits {
  std::uint64_t refused;
  std::uint64_t close;
};

constexpr TenDigits SortTenDigits(std::uint64_t ten, std::uint64_t ones, std::uint64_t twos, std::uint64_t zero) {
  const std::uint64_t secondOfTwo = (ten & twos) << 1;
  return {(ten & ~(ones | twos)) | ((secondOfTwo & ~(ones | zero)) >> 1), (secondOfTwo & ones) >> 1};
}

}  // namespace posfilter::token_masks
