// Differential fuzzing of the integer grammar: the real conversion against
// the reference written straight from the grammar with wide arithmetic.
// Any disagreement, in value or in accepting at all, is a finding.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "integer_conversion.h"
#include "reference_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  const auto real = posfilter::ParseInteger(token);
  const auto reference = posfilter::testing::ReferenceParseInteger(token);
  if (real != reference) {
    std::fprintf(stderr, "token '%s': real %s %d, reference %s %d\n", std::string(token).c_str(),
                 real ? "accepts" : "refuses", real.value_or(0), reference ? "accepts" : "refuses",
                 reference.value_or(0));
    __builtin_trap();
  }
  return 0;
}
