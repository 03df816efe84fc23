#include "errors.h"

#include <array>
#include <utility>

namespace posfilter {

namespace {

struct CodeMessage {
  int code;
  const char* message;
};

// Every code with a message of its own; any other code reads "I/O error N".
constexpr std::array kMessages{
    CodeMessage{io_code::FileNotFound, "File not found"},
    CodeMessage{io_code::InvalidFilename, "Invalid filename"},
    CodeMessage{io_code::TooManyOpenFiles, "Too many open files"},
    CodeMessage{io_code::AccessDenied, "File access denied"},
    CodeMessage{io_code::ReadBeyondEnd, "Read beyond end of file"},
    CodeMessage{io_code::DiskFull, "Disk full"},
};

}  // namespace

std::string EInOutError::MessageFor(int code) {
  for (const CodeMessage& entry : kMessages) {
    if (entry.code == code) {
      return entry.message;
    }
  }
  return "I/O error " + std::to_string(code);
}

EInOutError::EInOutError(int code) : std::runtime_error(MessageFor(code)), code_(code) {}

namespace {

std::string ConvertMessage(std::string_view token) {
  std::string message;
  message.reserve(token.size() + 32);
  message += '\'';
  message += token;
  message += "' is not a valid integer value";
  return message;
}

}  // namespace

// The message is built once and kept whole beside what(), which stops at a
// NUL byte.
EConvertError::EConvertError(std::string_view token) : EConvertError(token, ConvertMessage(token)) {}

EConvertError::EConvertError(std::string_view token, std::string message)
    : std::runtime_error(message), token_(token), message_(std::move(message)) {}

}  // namespace posfilter
