#include "pasted_text.h"

#include <random>

namespace posfilter::bench {

std::string PastedNumbers(std::size_t size) {
  // The engine's raw output is fixed by the standard; the distributions are
  // not, so the digits are taken from it directly.
  std::mt19937 random(20261222);
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    if (!text.empty()) {
      text += ' ';
    }
    const std::size_t digits = 1 + random() % 6;
    text += static_cast<char>('1' + random() % 9);
    for (std::size_t digit = 1; digit < digits; ++digit) {
      text += static_cast<char>('0' + random() % 10);
    }
  }
  text.resize(size);
  if (text.back() == ' ') {
    text.back() = '7';
  }
  return text;
}

}  // namespace posfilter::bench
