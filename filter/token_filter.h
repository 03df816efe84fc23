// The writer's fast path: cuts a line into tokens with a vector scan for its
// spaces, judges each token from its sign, prefix and significant digits
// without computing its value, and copies the accepted ones into the numbers
// file's buffer in bulk. Built for every vector target Highway knows and
// chosen at run time; ParseInteger states the same grammar the slow way.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace posfilter {

class OutputBuffer;
class TextFile;

// Writes to `numbers`, which must be open for writing, every token of `line`
// that a space ends and whose value is greater than zero, as it stands and
// followed by CR LF, from left to right. Returns the first token that is not
// an integer, once the lines of the tokens before it are written, or nothing
// when every token is one. Raises EInOutError when a write fails.
std::optional<std::string_view> WriteAcceptedTokens(std::string_view line, TextFile& numbers);

// The same into a worker's piece of output, which grows as it needs; raises
// only when memory runs out. Each is compiled for its own output, so that
// neither pays a call through an interface per token.
std::optional<std::string_view> WriteAcceptedTokens(std::string_view line, OutputBuffer& output);

// The Highway target (HWY_AVX2, HWY_SCALAR, ...) that WriteAcceptedTokens
// runs on now: for the tests that force each target in turn.
std::int64_t TokenFilterTarget();

}  // namespace posfilter
