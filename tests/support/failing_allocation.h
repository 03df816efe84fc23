// Makes memory run out on purpose, to check what an operation leaves behind
// when an allocation fails: while an AllocationLimit lives, the allocations
// past the ones it allows fail, on its thread only; while an
// OtherThreadsLimit lives, large ones fail on every other thread.
//
// It counts what goes through malloc, calloc, realloc and operator new,
// which failing_allocation.cpp replaces for the whole test binary: the gap
// buffer's and the history's memory, and Qt's own (QString, the boundary
// finder), which then throws std::bad_alloc as a failed operator new does.
// Under the sanitizers, which own malloc, only operator new is counted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace posfilter::test {

// How many more allocations may succeed; negative: no limit.
inline thread_local long allocationsLeft = -1;

// Allocations of at least this many bytes fail on every thread but the one
// whose OtherThreadsLimit set it: for work handed to worker threads, which
// a test cannot reach.
inline std::atomic<std::size_t> otherThreadsFailFrom{SIZE_MAX};
inline thread_local bool settingOtherThreadsLimit = false;

// Whether an allocation of `size` bytes may go ahead now; an allowed one is
// counted.
inline bool AdmitAllocation(std::size_t size) noexcept {
  if (!settingOtherThreadsLimit && size >= otherThreadsFailFrom.load(std::memory_order_relaxed)) return false;
  if (allocationsLeft < 0) return true;
  if (allocationsLeft == 0) return false;
  --allocationsLeft;
  return true;
}

class AllocationLimit {
 public:
  explicit AllocationLimit(long allowed) noexcept : saved_(allocationsLeft) { allocationsLeft = allowed; }
  ~AllocationLimit() { allocationsLeft = saved_; }
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;

 private:
  long saved_;
};

class OtherThreadsLimit {
 public:
  explicit OtherThreadsLimit(std::size_t failFrom) noexcept {
    settingOtherThreadsLimit = true;
    otherThreadsFailFrom = failFrom;
  }
  ~OtherThreadsLimit() {
    otherThreadsFailFrom = SIZE_MAX;
    settingOtherThreadsLimit = false;
  }
  OtherThreadsLimit(const OtherThreadsLimit&) = delete;
  OtherThreadsLimit& operator=(const OtherThreadsLimit&) = delete;
};

// No limit while it lives: for what a test itself allocates in the middle
// of a limited operation, such as a listener's record.
class AllocationFreedom {
 public:
  AllocationFreedom() noexcept : saved_(allocationsLeft) { allocationsLeft = -1; }
  ~AllocationFreedom() { allocationsLeft = saved_; }
  AllocationFreedom(const AllocationFreedom&) = delete;
  AllocationFreedom& operator=(const AllocationFreedom&) = delete;

 private:
  long saved_;
};

}  // namespace posfilter::test
