#include "descriptor_reserve.h"

#include <fcntl.h>

#include <exception>

#include "host_file.h"

namespace posfilter {

DescriptorReserve::DescriptorReserve(int count) : count_(count) {
  held_.reserve(static_cast<std::size_t>(count));
  try {
    Retake();
  } catch (...) {
    for (const int fd : held_) {
      host::CloseAfterFailure(fd);
    }
    throw;
  }
}

// At the end of the program nothing is left to report a failed close to,
// and the host releases the descriptor either way.
DescriptorReserve::~DescriptorReserve() {
  for (const int fd : held_) {
    host::CloseAfterFailure(fd);
  }
}

void DescriptorReserve::Release() {
  std::exception_ptr first;
  while (!held_.empty()) {
    const int fd = held_.back();
    held_.pop_back();
    try {
      host::Close(fd);
    } catch (...) {
      if (!first) {
        first = std::current_exception();
      }
    }
  }
  if (first) {
    std::rethrow_exception(first);
  }
}

void DescriptorReserve::Retake() {
  while (Held() < count_) {
    held_.push_back(host::Open("/dev/null", O_RDONLY, 0));
  }
}

}  // namespace posfilter
