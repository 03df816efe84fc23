#include "memory_reserve.h"

#include <sys/mman.h>

#include <cerrno>
#include <system_error>

namespace posfilter {

MemoryReserve::MemoryReserve(std::size_t bytes) : bytes_(bytes) { Retake(); }

// At the end of the program the host takes the mapping back either way.
MemoryReserve::~MemoryReserve() {
  if (memory_ != nullptr) {
    munmap(memory_, bytes_);
  }
}

void MemoryReserve::Release() {
  if (memory_ == nullptr) {
    return;
  }
  if (munmap(memory_, bytes_) != 0) {
    throw std::system_error(errno, std::generic_category(), "munmap");
  }
  memory_ = nullptr;
}

void MemoryReserve::Retake() {
  if (memory_ != nullptr) {
    return;
  }
  // Not MAP_NORESERVE: under strict overcommit the mapping must be charged,
  // so that releasing it gives the charge back to the box.
  void* memory = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    throw std::system_error(errno, std::generic_category(), "mmap");
  }
  memory_ = memory;
}

}  // namespace posfilter
