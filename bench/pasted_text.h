// The text the fields' benchmark pastes: what a user copies from a list of
// numbers, digits and single spaces, the same for every run.
#pragma once

#include <cstddef>
#include <string>

namespace posfilter::bench {

// Exactly `size` bytes: numbers of one to six digits (none of them zero or
// with a leading zero, so every one is accepted) separated by single spaces,
// from a fixed seed. It neither starts nor ends with a space.
std::string PastedNumbers(std::size_t size);

}  // namespace posfilter::bench
