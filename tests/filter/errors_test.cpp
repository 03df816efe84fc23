// The messages of both failure kinds, whole: a token may hold a NUL byte,
// at which what() stops, so Message() is what a box must show.
#include "errors.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

namespace posfilter {
namespace {

using namespace std::literals;

struct MessageRow {
  const char* name;
  std::exception_ptr failure;
  std::string message;
};

void PrintTo(const MessageRow& row, std::ostream* out) { *out << row.name; }

template <typename Failure, typename Argument>
std::exception_ptr Raised(Argument argument) {
  return std::make_exception_ptr(Failure(argument));
}

std::string MessageOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const EConvertError& error) {
    return error.Message();
  } catch (const EInOutError& error) {
    return error.Message();
  }
}

const MessageRow kRows[] = {
    {"Token", Raised<EConvertError>("5-3"sv), "'5-3' is not a valid integer value"},
    {"NulInsideToken", Raised<EConvertError>("a\0b"sv), "'a\0b' is not a valid integer value"s},
    {"NulAloneAsToken", Raised<EConvertError>("\0"sv), "'\0' is not a valid integer value"s},
    {"CodeWithMessage", Raised<EInOutError>(io_code::TooManyOpenFiles), "Too many open files"},
    {"OtherCode", Raised<EInOutError>(io_code::SharingViolation), "I/O error 32"},
};

class ErrorMessages : public ::testing::TestWithParam<MessageRow> {};

TEST_P(ErrorMessages, MessageIsWhole) {
  const MessageRow& row = GetParam();
  const std::string message = MessageOf(row.failure);
  EXPECT_EQ(message.size(), row.message.size());
  EXPECT_EQ(message, row.message);
}

// what() agrees with Message() up to the first NUL byte.
TEST_P(ErrorMessages, WhatIsTheMessageUpToItsFirstNul) {
  const MessageRow& row = GetParam();
  try {
    std::rethrow_exception(row.failure);
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), row.message.substr(0, row.message.find('\0')));
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorMessages, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace posfilter
