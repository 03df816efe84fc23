// The two kinds of failure a filter run can end with. Both carry their final
// message text, built once where the failure is raised; callers show
// Message() as it stands (what() gives the same text, but stops at a NUL
// byte that a token may hold).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace posfilter {

// Codes of the file layer. 2 to 5 and 32 follow the classic host numbering
// for file errors; 100 and up are the file layer's own.
namespace io_code {
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int SharingViolation = 32;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int FileNotOpen = 103;
inline constexpr int NotOpenForInput = 104;
inline constexpr int NotOpenForOutput = 105;
// A host error with no code of its own is reported as this base plus its
// errno, so that it can never be mistaken for one of the codes above.
inline constexpr int HostErrorBase = 1000;
}  // namespace io_code

// A file operation failed. Code() is the file layer's code; the message is
// chosen by it: "File not found", "Disk full", "I/O error 1005", ...
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int code);

  [[nodiscard]] int Code() const noexcept { return code_; }

  // The message whole, as what() gives it.
  [[nodiscard]] std::string Message() const { return MessageFor(code_); }

  // The message shown for a code.
  static std::string MessageFor(int code);

 private:
  int code_;
};

// A token is not an integer. The message quotes the token byte for byte.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(std::string_view token);

  // The token itself, whole even where it holds a NUL byte, at which what()
  // would stop.
  [[nodiscard]] const std::string& Token() const noexcept { return token_; }

  // The message whole, the token's NUL bytes and what follows them included.
  [[nodiscard]] const std::string& Message() const noexcept { return message_; }

 private:
  EConvertError(std::string_view token, std::string message);

  std::string token_;
  std::string message_;
};

}  // namespace posfilter
