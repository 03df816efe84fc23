// Benchmark inputs: a typed line of a given size, the same for every run.
#pragma once

#include <cstddef>
#include <string>

namespace posfilter::bench {

// The kinds of typed line the benchmark measures.
enum class Mix {
  // positive, negative, zero, leading-zero and hexadecimal numbers separated
  // by runs of 1 to 3 spaces, about 45% of them greater than zero
  Mixed,
  // short numbers and single spaces, as a typed list: «12 -3 407 …»
  TypedList,
  // long and hexadecimal tokens: «-$1F3A07C2», «0000042», «+1234567890»
  LongTokens,
};

// "mixed", "typed-list", "long-tokens".
const char* NameOf(Mix mix);

// Exactly `size` bytes of tokens of the mix from a fixed seed. Never a token
// that fails conversion.
std::string GenerateInput(std::size_t size, Mix mix = Mix::Mixed);

}  // namespace posfilter::bench
