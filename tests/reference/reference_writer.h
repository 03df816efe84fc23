// Test support: the positive-number writer written the slow, obvious way,
// to hold the real one against, and a way to run the real one on a line.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace posfilter::testing {

struct WriterOutcome {
  std::string numbersFile;                 // the bytes written, CR LF lines
  std::optional<std::string> failedToken;  // the token that stopped it, if any

  bool operator==(const WriterOutcome&) const = default;
};

void PrintTo(const WriterOutcome& outcome, std::ostream* out);

// Cuts the first token off the front of the line, once per character of the
// line, exactly as first described, and converts with the reference grammar;
// quadratic, so for short lines only.
WriterOutcome ReferenceWriter(std::string line);

// Runs WritePositiveNumbers on `line` into "t2.txt" in the current
// directory and reports what it wrote and where it stopped.
WriterOutcome RealWriter(const std::string& line);

}  // namespace posfilter::testing
