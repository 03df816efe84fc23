// A seeded random numbers file for the read-back's tests: numbers of one to
// three digits and every kind of line end (CR LF, LF, a lone CR, CR CR LF),
// with 0x1A marks or without, so that a failure can be replayed.
#pragma once

#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace posfilter::testing {

// At least `size` bytes; with `withMarks` false no 0x1A, so that the file
// is joined to its end.
inline std::string RandomNumbersFile(unsigned seed, std::size_t size, bool withMarks) {
  static const char* const kPieces[] = {"1", "22", "\r\n", "\r\n", "\r\n", "\n", "\r", "333", "\x1A", "\r\r\n"};
  std::mt19937 random(seed);
  std::string bytes;
  while (bytes.size() < size) {
    const char* piece = kPieces[random() % std::size(kPieces)];
    if (*piece != '\x1A' || withMarks) {
      bytes += piece;
    }
  }
  return bytes;
}

}  // namespace posfilter::testing
