// Descriptors held back for the window system. A run that fails because the
// process has no descriptor left must still be able to show its box, and
// the toolkit needs descriptors of its own to open a new window; without
// them the box is drawn blank or the connection to the display breaks.
// The reserve is released just before such a box and taken back after it.
#pragma once

#include <vector>

namespace posfilter {

class DescriptorReserve {
 public:
  // Takes `count` descriptors, each open on /dev/null. Raises EInOutError
  // when one cannot be opened; those opened by then are closed again.
  explicit DescriptorReserve(int count);
  ~DescriptorReserve();
  DescriptorReserve(const DescriptorReserve&) = delete;
  DescriptorReserve& operator=(const DescriptorReserve&) = delete;

  // Closes every descriptor held. Each is released even when its close
  // reports an error; the first such error is raised once all are closed.
  void Release();

  // Opens descriptors until `count` are held again. Raises EInOutError at
  // the first that cannot be opened; those opened before it stay held, and
  // the next Retake tries for the rest.
  void Retake();

  [[nodiscard]] int Held() const noexcept { return static_cast<int>(held_.size()); }

 private:
  int count_;
  std::vector<int> held_;
};

}  // namespace posfilter
