#include "error_text.h"

namespace posfilter {

std::string DisplayedErrorText(std::string message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    message += '.';
  }
  return message;
}

}  // namespace posfilter
