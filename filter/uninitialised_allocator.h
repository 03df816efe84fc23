// An allocator for byte buffers that are written before they are read.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace posfilter {

// Leaves the chars that a vector grows by as they are: a buffer of the file
// layer is written before it is read, and zero-filling it first would make
// all of its memory the process's at once, however little output it gets.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  template <class U>
  void construct(U* place) noexcept {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};

}  // namespace posfilter
