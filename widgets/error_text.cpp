#include "error_text.h"

#include "errors.h"

namespace posfilter {

std::string MessageOf(const std::exception& error) {
  if (const auto* convert = dynamic_cast<const EConvertError*>(&error); convert != nullptr) {
    return convert->Message();
  }
  if (const auto* io = dynamic_cast<const EInOutError*>(&error); io != nullptr) {
    return io->Message();
  }
  return error.what();
}

std::string DisplayedErrorText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message += '.';
  }
  return message;
}

}  // namespace posfilter
