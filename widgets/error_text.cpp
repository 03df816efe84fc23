#include "error_text.h"

#include <new>

#include "errors.h"

namespace posfilter {

namespace {

bool ContinuesSequence(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// The line breaks that Qt's plain-text label starts a new line at, and the
// control characters that it may: \n \v \f \r, U+0085, U+2028 and U+2029.
// Counting one too many only keeps less of the token.
bool IsLineBreak(std::string_view character) {
  return character == "\n" || character == "\v" || character == "\f" || character == "\r" || character == "\xC2\x85" ||
         character == "\xE2\x80\xA8" || character == "\xE2\x80\xA9";
}

// The length in bytes of the character that starts at `at`.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && ContinuesSequence(text[end])) {
    ++end;
  }
  return end - at;
}

std::size_t Cost(std::string_view character) { return IsLineBreak(character) ? kLineBreakCost : 1; }

// "9999952" as "9,999,952".
std::string WithThousandsSeparators(std::size_t count) {
  std::string digits = std::to_string(count);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  return digits;
}

}  // namespace

std::string MessageOf(const std::exception& error) {
  if (const auto* convert = dynamic_cast<const EConvertError*>(&error); convert != nullptr) {
    return convert->Message();
  }
  if (const auto* io = dynamic_cast<const EInOutError*>(&error); io != nullptr) {
    return io->Message();
  }
  // what() of std::bad_alloc names the type, which tells a user nothing.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "Out of memory";
  }
  return error.what();
}

std::string ShownMessageOf(const std::exception& error) {
  const auto* convert = dynamic_cast<const EConvertError*>(&error);
  if (convert == nullptr) {
    return MessageOf(error);
  }
  // The message quotes the token, so it is found at its start; only that
  // stretch is elided, and the words around it are kept as they stand.
  const std::string_view message = convert->Message();
  const std::string_view token = convert->Token();
  const std::size_t at = message.find(token);
  if (at == std::string_view::npos) {
    return std::string(message);
  }
  std::string shown(message.substr(0, at));
  shown += ElidedToken(token);
  shown += message.substr(at + token.size());
  return shown;
}

std::string ElidedToken(std::string_view token) {
  // The head: whole characters from the start while they fit its budget.
  // Past kTokenShownWhole nothing more is weighed, only counted.
  std::size_t headEnd = 0;
  std::size_t headCharacters = 0;
  std::size_t cost = 0;
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < token.size() && cost <= kTokenShownWhole) {
    const std::size_t length = CharacterLength(token, at);
    cost += Cost(token.substr(at, length));
    ++characters;
    at += length;
    if (cost <= kTokenKeptAtEachEnd) {
      headEnd = at;
      headCharacters = characters;
    }
  }
  if (cost <= kTokenShownWhole) {
    return std::string(token);
  }
  for (; at < token.size(); ++at) {
    characters += ContinuesSequence(token[at]) ? 0 : 1;
  }
  // The tail: whole characters back from the end while they fit.
  std::size_t tailStart = token.size();
  std::size_t tailCost = 0;
  std::size_t tailCharacters = 0;
  for (std::size_t end = token.size(); end > headEnd;) {
    std::size_t start = end - 1;
    while (start > headEnd && ContinuesSequence(token[start])) {
      --start;
    }
    tailCost += Cost(token.substr(start, end - start));
    if (tailCost > kTokenKeptAtEachEnd) {
      break;
    }
    tailStart = start;
    ++tailCharacters;
    end = start;
  }
  std::string shown(token.substr(0, headEnd));
  shown += "\xE2\x80\xA6[";  // …
  shown += WithThousandsSeparators(characters - headCharacters - tailCharacters);
  shown += " characters left out]\xE2\x80\xA6";
  shown += token.substr(tailStart);
  return shown;
}

std::string DisplayedErrorText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message += '.';
  }
  return message;
}

}  // namespace posfilter
