#include "input_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

namespace posfilter::bench {

namespace {

constexpr std::uint64_t kSeed = 20261222;

std::string Token(std::mt19937_64& random) {
  std::uniform_int_distribution<int> kind(0, 99);
  std::uniform_int_distribution<int> magnitude(1, 999999);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x7FFFFFFF);
  static constexpr std::array<const char*, 5> kPrefixes{"$", "x", "X", "0x", "0X"};
  const int pick = kind(random);
  char hex[16];
  if (pick < 30) {  // accepted: plain decimal
    return std::to_string(magnitude(random));
  }
  if (pick < 38) {  // accepted: leading zeros or a plus sign
    return std::string(pick % 2 == 0 ? "00" : "+").append(std::to_string(magnitude(random)));
  }
  if (pick < 45) {  // accepted: hexadecimal below 2^31
    std::snprintf(hex, sizeof hex, "%X", bits(random) | 1U);
    return std::string(kPrefixes[static_cast<std::size_t>(pick) % kPrefixes.size()]).append(hex);
  }
  if (pick < 75) {  // refused: negative decimal
    return std::string("-").append(std::to_string(magnitude(random)));
  }
  if (pick < 87) {  // refused: zero in its spellings
    static constexpr std::array<const char*, 3> kZeros{"0", "-0", "000"};
    return kZeros[static_cast<std::size_t>(pick) % kZeros.size()];
  }
  // refused: hexadecimal with the top bit set, or negated
  std::snprintf(hex, sizeof hex, "%X", pick % 2 == 0 ? bits(random) | 0x80000000U : bits(random) | 1U);
  return std::string(pick % 2 == 0 ? "$" : "-$").append(hex);
}

// 1 to 3 digits, half of them negative.
std::string TypedListToken(std::mt19937_64& random) {
  std::uniform_int_distribution<int> value(-999, 999);
  return std::to_string(value(random));
}

std::string LongToken(std::mt19937_64& random) {
  std::uniform_int_distribution<int> kind(0, 2);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0xFFFFFFFF);
  std::uniform_int_distribution<int> small(0, 99999);
  std::uniform_int_distribution<int> large(1000000000, 2147483647);
  char text[24];
  switch (kind(random)) {
    case 0:  // eight hexadecimal digits, either sign
      std::snprintf(text, sizeof text, "%s$%08X", bits(random) % 2 == 0 ? "-" : "", bits(random));
      break;
    case 1:  // leading zeros
      std::snprintf(text, sizeof text, "%07d", small(random));
      break;
    default:  // ten digits with a sign
      std::snprintf(text, sizeof text, "%c%d", bits(random) % 2 == 0 ? '+' : '-', large(random));
      break;
  }
  return text;
}

}  // namespace

const char* NameOf(Mix mix) {
  switch (mix) {
    case Mix::Mixed:
      return "mixed";
    case Mix::TypedList:
      return "typed-list";
    case Mix::LongTokens:
      return "long-tokens";
  }
  return "?";
}

std::string GenerateInput(std::size_t size, Mix mix) {
  std::mt19937_64 random(kSeed);
  std::uniform_int_distribution<int> gap(1, 3);
  std::string input;
  input.reserve(size + 32);
  while (input.size() < size) {
    switch (mix) {
      case Mix::Mixed:
        input += Token(random);
        input.append(static_cast<std::size_t>(gap(random)), ' ');
        break;
      case Mix::TypedList:
        input += TypedListToken(random);
        input += ' ';
        break;
      case Mix::LongTokens:
        input += LongToken(random);
        input += ' ';
        break;
    }
  }
  // Cut to size and blank out the token the cut went through, if any.
  input.resize(size);
  const std::size_t lastSpace = input.rfind(' ');
  std::fill(input.begin() + static_cast<std::ptrdiff_t>(lastSpace == std::string::npos ? 0 : lastSpace), input.end(),
            ' ');
  return input;
}

}  // namespace posfilter::bench
