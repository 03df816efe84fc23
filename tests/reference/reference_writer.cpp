/*
 * Produces the same kind of outcome in two ways, for tests to compare with ==. One cuts tokens off
 * its own copy of the line and builds the bytes in memory; the other runs the writer on the shared
 * NumbersFile, then reads the file back from disk.
 */
#include "reference_writer.h"

#include <fstream>
#include <iterator>

#include "errors.h"
#include "positive_number_writer.h"
#include "reference_conversion.h"
#include "working_files.h"

namespace posfilter::testing {

namespace {

// 1-based position of the first space, 0 when there is none.
std::size_t FirstSpace(const std::string& text) {
  const std::size_t index = text.find(' ');
  return index == std::string::npos ? 0 : index + 1;
}

}  // namespace

void PrintTo(const WriterOutcome& outcome, std::ostream* out) {
  *out << "{file: \"" << outcome.numbersFile
       << "\", failed on: " << (outcome.failedToken ? "'" + *outcome.failedToken + "'" : std::string("nothing")) << "}";
}

WriterOutcome ReferenceWriter(std::string line) {
  WriterOutcome outcome;
  std::size_t position = FirstSpace(line);
  // Taken before the line shrinks; each cut removes at least its space, so this many passes are
  // enough.
  const std::size_t passes = line.size();
  for (std::size_t pass = 0; pass < passes; ++pass) {
    // Without a space the token is empty and nothing is erased, so text behind the last space is
    // never converted: "12 5" yields only 12.
    const std::string token = line.substr(0, position == 0 ? 0 : position - 1);
    line.erase(0, position);
    if (!token.empty()) {
      const std::optional<std::int32_t> value = ReferenceParseInteger(token);
      if (!value) {
        outcome.failedToken = token;
        return outcome;
      }
      if (*value > 0) {
        outcome.numbersFile += token + "\r\n";
      }
    }
    position = FirstSpace(line);
  }
  return outcome;
}

WriterOutcome RealWriter(const std::string& line) {
  WriterOutcome outcome;
  NumbersFile.Bind(kNumbersFileName);
  NumbersFile.CreateForWriting();
  try {
    WritePositiveNumbers(line);
  } catch (const EConvertError& error) {
    outcome.failedToken = error.Token();
  }
  // Reached after a conversion error too, so the outcome keeps what was written before the bad
  // token.
  NumbersFile.Close();
  std::ifstream written(kNumbersFileName, std::ios::binary);
  outcome.numbersFile.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
  return outcome;
}

}  // namespace posfilter::testing
