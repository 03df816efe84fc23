// The integer grammar read straight off its description, with wide
// arithmetic instead of careful bounds: to hold the real one against.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace posfilter::testing {

std::optional<std::int32_t> ReferenceParseInteger(std::string_view token);

}  // namespace posfilter::testing
