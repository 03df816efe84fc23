// Makes memory run out on purpose, to check what an operation leaves behind
// when an allocation fails: while an AllocationLimit lives, the allocations
// past the ones it allows fail, on its thread only.
//
// It counts what goes through malloc, calloc, realloc and operator new,
// which failing_allocation.cpp replaces for the whole test binary: the gap
// buffer's and the history's memory, and Qt's own (QString, the boundary
// finder), which then throws std::bad_alloc as a failed operator new does.
// Under the sanitizers, which own malloc, only operator new is counted.
#pragma once

namespace posfilter::test {

// How many more allocations may succeed; negative: no limit.
inline thread_local long allocationsLeft = -1;

// Whether an allocation may go ahead now; an allowed one is counted.
inline bool AdmitAllocation() noexcept {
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
