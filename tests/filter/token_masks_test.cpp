// The judge's steps on masks written by hand. A mask is drawn as a picture
// of its block, byte 0 first: '#' for a set bit, '.' for a clear one, and
// each row names the text that the masks stand for.
#include "token_masks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace posfilter::token_masks {
namespace {

// Bit i set where picture[i] is '#'.
std::uint64_t Bits(std::string_view picture) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < picture.size(); ++i) {
    if (picture[i] == '#') {
      bits |= std::uint64_t{1} << i;
    }
  }
  return bits;
}

// The picture of `bits` over `width` bytes, for the failure messages.
std::string Picture(std::uint64_t bits, std::size_t width) {
  std::string picture;
  for (std::size_t i = 0; i < width; ++i) {
    picture += ((bits >> i) & 1) != 0 ? '#' : '.';
  }
  return picture;
}

// A failure shows both masks as pictures of the same width.
testing::AssertionResult SameMask(std::uint64_t got, std::string_view wanted) {
  const std::size_t width = std::max<std::size_t>(wanted.size(), 64 - static_cast<std::size_t>(std::countl_zero(got)));
  if (got == Bits(wanted)) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "got    " << Picture(got, width) << "\nwanted " << Picture(Bits(wanted), width);
}

const std::string kTopSpace = std::string(63, '.') + "#";

struct BoundsRow {
  const char* text;
  std::string spaces;
  unsigned last;
  std::string starts;
  std::string ends;
};

TEST(TokenMasks, BoundsOfTheWholeTokens) {
  const BoundsRow rows[] = {
      {"12 -3 ", "..#..#", 5, "#..#..", "..#..#"},
      // Empty tokens: a space first (after the one before the block), and a run.
      {" 7  8 ", "#.##.#", 5, ".#..#.", "..#..#"},
      // Behind the last space, a token that the block cuts off is left out.
      {"5 678", ".#...", 1, "#....", ".#..."},
      {"63 bytes and a space", kTopSpace, 63, "#", kTopSpace},
  };
  for (const BoundsRow& row : rows) {
    SCOPED_TRACE(row.text);
    const Bounds bounds = BoundsOf(Bits(row.spaces), row.last);
    EXPECT_TRUE(SameMask(bounds.starts, row.starts));
    EXPECT_TRUE(SameMask(bounds.ends, row.ends));
  }
}

struct FillRow {
  const char* text;
  std::string markers;
  std::string ends;
  std::string spaces;
  std::string filled;
};

TEST(TokenMasks, FillFromEachMarkerToItsEnd) {
  const FillRow rows[] = {
      {"-12 5 -7 ", "#.....#..", "...#.#..#", "...#.#..#", "###...##."},
      {"12$45 ", "..#...", ".....#", ".....#", "..###."},
      {"12 45 ", "", "..#..#", "..#..#", ""},
      // A marker on the ending space (a body that is empty) fills nothing.
      {"-$ 7 ", "..#..", "..#.#", "..#.#", ""},
      // Spaces before the marked token stay clear.
      {"   -9 ", "...#..", ".....#", "###..#", "...##."},
  };
  for (const FillRow& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_TRUE(SameMask(FillToEnd(Bits(row.markers), Bits(row.ends), Bits(row.spaces)), row.filled));
  }
}

struct CarryRow {
  const char* text;
  std::string from;
  std::string zeros;
  std::string carried;
};

TEST(TokenMasks, CarryThroughLeadingZeros) {
  const CarryRow rows[] = {
      {"0007 ", "#....", "###..", "...#."},
      {"7 ", "#.", "..", "#."},
      // All zeros: the carry lands on the ending space.
      {"000 ", "#...", "###.", "...#"},
      {"00 05 ", "#..#..", "##.#..", "..#.#."},
      // Zeros behind the first other digit are not leading ones.
      {"0500 ", "#....", "#.##.", ".#..."},
      // Up to the top bit, and no further.
      {"63 zeros and a 1", "#", std::string(63, '#'), kTopSpace},
  };
  for (const CarryRow& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_TRUE(SameMask(CarryThroughZeros(Bits(row.from), Bits(row.zeros)), row.carried));
  }
}

struct BodiesRow {
  const char* text;
  std::string starts;
  std::string signs;
  std::string dollar;
  std::string x;
  std::string zero;
  std::string bodyStarts;
  std::string hexStarts;
};

TEST(TokenMasks, BodiesStartBehindSignAndPrefix) {
  const BodiesRow rows[] = {
      {"-12 ", "#...", "#...", "", "", "", ".#..", ""},
      {"$1F ", "#...", "", "#...", "", "", ".#..", ".#.."},
      {"-0x1 ", "#....", "#....", "", "..#..", ".#...", "...#.", "...#."},
      {"+X7 x5 ", "#...#..", "#......", "", ".#..#..", "", "..#..#.", "..#..#."},
      {"0X ", "#..", "", "", ".#.", "#..", "..#", "..#"},
      // A lone zero, and a zero before a digit, are decimal.
      {"0 05 ", "#.#..", "", "", "", "#.#..", "#.#..", ""},
      // The "x" of "0x" must follow the zero at once.
      {"05x1 ", "#....", "", "", "..#..", "#....", "#....", ""},
      // One sign only: the second is the body's first byte.
      {"+-5 ", "#...", "##..", "", "", "", ".#..", ""},
      {"x$1 ", "#...", "", ".#..", "#...", "", ".#..", ".#.."},
  };
  for (const BodiesRow& row : rows) {
    SCOPED_TRACE(row.text);
    const Bodies bodies = BodiesOf(Bits(row.starts), Bits(row.signs), Bits(row.dollar), Bits(row.x), Bits(row.zero));
    EXPECT_TRUE(SameMask(bodies.starts, row.bodyStarts));
    EXPECT_TRUE(SameMask(bodies.hexStarts, row.hexStarts));
  }
}

struct RunsRow {
  const char* name;
  std::string digits;
  std::string atLeast8;
  std::string atLeast9;
  std::string atLeast10;
  std::string atLeast11;
};

TEST(TokenMasks, RunsOfDigits) {
  const RunsRow rows[] = {
      {"seven", "#######", "", "", "", ""},
      {"eight", "########", "#", "", "", ""},
      {"nine", "#########", "##", "#", "", ""},
      {"ten", "##########", "###", "##", "#", ""},
      {"eleven", "###########", "####", "###", "##", "#"},
      {"eight, a gap, nine", "########.#########", "#........##", ".........#", "", ""},
      {"ten at the top", std::string(54, '.') + std::string(10, '#'), std::string(54, '.') + "###",
       std::string(54, '.') + "##", std::string(54, '.') + "#", ""},
  };
  for (const RunsRow& row : rows) {
    SCOPED_TRACE(row.name);
    const DigitRuns runs = RunsOf(Bits(row.digits));
    EXPECT_TRUE(SameMask(runs.atLeast8, row.atLeast8));
    EXPECT_TRUE(SameMask(runs.atLeast9, row.atLeast9));
    EXPECT_TRUE(SameMask(runs.atLeast10, row.atLeast10));
    EXPECT_TRUE(SameMask(runs.atLeast11, row.atLeast11));
  }
}

struct TenRow {
  const char* text;
  std::string ten;
  std::string ones;
  std::string twos;
  std::string zero;
  std::string refused;
  std::string close;
};

TEST(TokenMasks, TenDigitsSortedByTheirFirstTwo) {
  const TenRow rows[] = {
      {"1999999999", "#", "#", "", "", "", ""},
      {"2012345678", "#", "..#", "#..#", ".#", "", ""},
      {"2147483647", "#", ".#", "#", "", "", "#"},
      {"2247483647", "#", "", "##.....", "", "#", ""},
      {"2347483647", "#", "", "#", "", "#", ""},
      {"3000000000", "#", "", "", ".#########", "#", ""},
      // Two in one block: one to compare, one refused.
      {"2100000000 2900000000", "#..........#", ".#", "#..........#", "..########...########", "...........#", "#"},
  };
  for (const TenRow& row : rows) {
    SCOPED_TRACE(row.text);
    const TenDigits sorted = SortTenDigits(Bits(row.ten), Bits(row.ones), Bits(row.twos), Bits(row.zero));
    EXPECT_TRUE(SameMask(sorted.refused, row.refused));
    EXPECT_TRUE(SameMask(sorted.close, row.close));
  }
}

}  // namespace
}  // namespace posfilter::token_masks
