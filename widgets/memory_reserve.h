// Address space held back for the failure box. A failure that comes from
// running out of memory must still be shown, and the box needs memory of
// its own to be built, laid out and drawn; without some held back, building
// it fails in turn and the program ends. The reserve is released just
// before such a box and taken back after it, as DescriptorReserve does for
// descriptors.
#pragma once

#include <cstddef>

namespace posfilter {

class MemoryReserve {
 public:
  // Maps `bytes` of private, writable memory that is never touched: it
  // counts against the address-space limit and the system's commit charge,
  // but takes no physical memory. Raises std::system_error when the mapping
  // fails.
  explicit MemoryReserve(std::size_t bytes);
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // Unmaps the memory held, if any. Raises std::system_error when the host
  // refuses; the memory then counts as held still.
  void Release();

  // Maps the memory again when it is not held. Raises std::system_error
  // when the mapping fails; the next Retake tries again.
  void Retake();

  [[nodiscard]] bool Held() const noexcept { return memory_ != nullptr; }
  [[nodiscard]] std::size_t Bytes() const noexcept { return bytes_; }

 private:
  std::size_t bytes_;
  void* memory_ = nullptr;
};

}  // namespace posfilter
