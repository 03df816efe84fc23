// Differential fuzzing of the integer grammar: the real conversion, and the
// writer's fast path on every vector target, against the reference written
// straight from the grammar with wide arithmetic. Any disagreement, in value,
// in accepting at all or in being written, is a finding.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "integer_conversion.h"
#include "reference_conversion.h"
#include "reference_writer.h"
#include "scratch_directory.h"
#include "vector_targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const posfilter::testing::ScratchDirectory scratch("posfilter-fuzz");  // the fast path writes "t2.txt" in it
  return 0;
}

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
  // The fast path judges a token without its value: it must write it when,
  // and only when, the value is greater than zero, and refuse it when the
  // reference does. A space would make it two tokens.
  if (token.find(' ') == std::string_view::npos && !token.empty()) {
    const posfilter::testing::WriterOutcome expected{reference && *reference > 0 ? std::string(token) + "\r\n" : "",
                                                     reference ? std::nullopt : std::optional<std::string>(token)};
    for (const std::int64_t target : posfilter::AvailableVectorTargets()) {
      posfilter::ForceVectorTarget(target);
      if (posfilter::testing::RealWriter(std::string(token) + " ") != expected) {
        std::fprintf(stderr, "token '%s': the fast path on %s disagrees\n", std::string(token).c_str(),
                     posfilter::VectorTargetName(target).c_str());
        __builtin_trap();
      }
    }
    posfilter::ForceVectorTarget(0);
  }
  return 0;
}
