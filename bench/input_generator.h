// Benchmark inputs: a typed line of a given size, the same for every run.
#pragma once

#include <cstddef>
#include <string>

namespace posfilter::bench {

// Exactly `size` bytes of tokens from a fixed seed: positive, negative, zero,
// leading-zero and hexadecimal numbers separated by runs of spaces, about
// 45% of them greater than zero. Never a token that fails conversion.
std::string GenerateInput(std::size_t size);

}  // namespace posfilter::bench
