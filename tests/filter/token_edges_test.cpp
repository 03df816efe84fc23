// The writer, on every vector target, at the edges where a verdict turns:
// every byte value in each place of a token (so that a byte just outside a
// class, ':' after '9' or '@' before 'A', is refused), and digit counts
// around every limit of both bases (eleven decimal digits, nine hexadecimal
// ones, the bounds of ten and eight). Each token stands at the start of a
// line, across the end of the first 64-byte block, and behind a long
// stretch of decimals, which the filter judges in a mode of its own; and
// it is the last token of its line, or has another behind it, or a number
// that no space ends and that is no token.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "every_vector_target.h"
#include "fresh_directory.h"
#include "reference_writer.h"
#include "text_file.h"
#include "token_filter.h"

namespace posfilter {
namespace {

using testing::FreshDirectory;
using testing::OnEveryVectorTarget;
using testing::ReadBytes;
using testing::ReferenceWriter;
using testing::WriterOutcome;

// Bytes 0x20 to 0x7E as they are, the others escaped.
std::string Printable(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

// A line and what the writer must do with it.
struct LineCase {
  std::string line;
  WriterOutcome expected;
};

// What stands before the token: nothing, spaces that push it across the end
// of the first block, or 1,200 bytes of decimals, well past the sixteen
// blocks after which the filter judges decimals alone.
struct Lead {
  std::string text;
  std::string written;
};

const std::vector<Lead>& Leads() {
  static const std::vector<Lead> leads = [] {
    std::string decimals;
    std::string written;
    for (int i = 0; i < 300; ++i) {
      decimals += "7 -2 ";
      written += "7\r\n";
    }
    return std::vector<Lead>{{"", ""}, {std::string(60, ' '), ""}, {decimals, written}};
  }();
  return leads;
}

// What follows the token's space: nothing (it is the line's last token), a
// token to write, or a number that no space ends, which is no token.
const char* const kAfters[] = {"", "5 ", "9"};

// The cases for `token` with every lead and every ending.
void AddCases(const std::string& token, std::vector<LineCase>& cases) {
  for (const Lead& lead : Leads()) {
    for (const char* after : kAfters) {
      const std::string rest = token + " " + after;
      WriterOutcome expected = ReferenceWriter(rest);
      expected.numbersFile.insert(0, lead.written);
      cases.push_back({lead.text + rest, expected});
    }
  }
}

// Runs every case on one numbers file, on each target: each line must stop
// on its expected token, and the file must hold what all of them write.
// When the file differs, each line is run alone to name the ones at fault.
void ExpectEachLineAsTheReference(const std::vector<LineCase>& cases) {
  OnEveryVectorTarget([&] {
    TextFile file;
    file.Bind("t2.txt");
    file.CreateForWriting();
    std::string expectedFile;
    for (const LineCase& c : cases) {
      // An exact-size copy, so that AddressSanitizer sees any read past it.
      const auto exact = std::make_unique_for_overwrite<char[]>(c.line.size());
      std::copy(c.line.begin(), c.line.end(), exact.get());
      const std::optional<std::string_view> bad = WriteAcceptedTokens({exact.get(), c.line.size()}, file);
      const std::optional<std::string> got = bad ? std::optional<std::string>(*bad) : std::nullopt;
      ASSERT_EQ(got, c.expected.failedToken) << "line '" << Printable(c.line) << "'";
      expectedFile += c.expected.numbersFile;
    }
    file.Close();
    if (ReadBytes("t2.txt") == expectedFile) {
      return;
    }
    int named = 0;
    for (const LineCase& c : cases) {
      if (const WriterOutcome real = testing::RealWriter(c.line); real != c.expected && ++named <= 5) {
        ADD_FAILURE() << "line '" << Printable(c.line) << "' wrote '" << Printable(real.numbersFile) << "', not '"
                      << Printable(c.expected.numbersFile) << "'";
      }
    }
    ADD_FAILURE() << "the numbers file differs; lines at fault: " << named;
  });
}

// Places in a token for a byte, at '#': where a sign, a prefix, a leading
// zero, a decimal or a hexadecimal digit stands, and the digits that the
// bounds of ten decimal and eight hexadecimal digits compare.
const char* const kPlaces[] = {
    "#",          "#5",        "5#",         "1#3",        "-#",         "+#7",        "0#1",         "0#",
    "$#",         "$A#",       "-0x1#",      "x#F",        "00#1",       "214748364#", "-214748364#", "#147483647",
    "2#47483647", "$#0000000", "-$8000000#", "-$8#000000", "-$#0000000", "#$1",        "0#x1",
};

TEST(TokenEdges, EveryByteValueInEveryPlaceOfAToken) {
  const FreshDirectory directory;
  std::vector<LineCase> cases;
  for (const std::string place : kPlaces) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string token = place;
      token[token.find('#')] = static_cast<char>(byte);
      AddCases(token, cases);
    }
  }
  ExpectEachLineAsTheReference(cases);
}

// Significant digits for decimals: every count from 1 to 12 at both ends
// of its range, the starts that settle ten digits at once, and each digit
// of both bounds one up and one down.
std::vector<std::string> DecimalDigits() {
  std::vector<std::string> digits;
  for (std::size_t count = 1; count <= 12; ++count) {
    digits.push_back("1" + std::string(count - 1, '0'));
    digits.push_back(std::string(count, '9'));
  }
  for (const char* ten : {"1999999999", "2000000000", "2099999999", "2100000000", "2199999999", "2200000000",
                          "2999999999", "3000000000"}) {
    digits.emplace_back(ten);
  }
  for (const std::string bound : {"2147483647", "2147483648"}) {
    digits.push_back(bound);
    for (std::size_t at = 0; at < bound.size(); ++at) {
      for (const int step : {-1, 1}) {
        std::string near = bound;
        near[at] = static_cast<char>(near[at] + step);
        if (near[at] >= '0' && near[at] <= '9' && near[0] != '0') {
          digits.push_back(near);
        }
      }
    }
  }
  return digits;
}

// Significant digits for hexadecimals: every count from 1 to 10, each top
// digit of eight, and the bits just past 0x80000000 that a "-" turns on.
std::vector<std::string> HexDigits() {
  std::vector<std::string> digits;
  for (std::size_t count = 1; count <= 10; ++count) {
    digits.push_back("1" + std::string(count - 1, '0'));
    digits.push_back(std::string(count, 'F'));
    digits.push_back(std::string(count, 'f'));
  }
  for (const char top : std::string("123456789ABCDEFabcdef")) {
    digits.push_back(top + std::string(7, '0'));
    digits.push_back(top + std::string(7, 'F'));
  }
  for (const char* eight :
       {"80000001", "8000000F", "80000010", "80100000", "8000A000", "81000000", "8A000000", "7FFFFFFF"}) {
    digits.emplace_back(eight);
  }
  return digits;
}

TEST(TokenEdges, DigitCountsAroundEveryLimit) {
  const FreshDirectory directory;
  std::vector<LineCase> cases;
  for (const char* sign : {"", "+", "-"}) {
    for (const std::size_t zeros : {0, 1, 7, 50, 60}) {
      for (const std::string& digits : DecimalDigits()) {
        AddCases(sign + std::string(zeros, '0') + digits, cases);
      }
      for (const char* prefix : {"$", "x", "X", "0x", "0X"}) {
        for (const std::string& digits : HexDigits()) {
          AddCases(sign + std::string(prefix) + std::string(zeros, '0') + digits, cases);
        }
      }
    }
  }
  ExpectEachLineAsTheReference(cases);
}

}  // namespace
}  // namespace posfilter
