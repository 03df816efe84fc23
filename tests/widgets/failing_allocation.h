// Makes memory run out on purpose, to check what an operation leaves behind
// when an allocation fails: while an AllocationLimit lives, the allocations
// past the ones it allows throw std::bad_alloc, on its thread only.
//
// It counts what goes through operator new, which the test binary replaces
// once, in gap_buffer_test.cpp: everything the gap buffer and the editing
// model allocate for the text and its history. Qt's own containers take
// their memory from malloc and are not counted.
#pragma once

namespace posfilter::test {

// How many more allocations may succeed; negative: no limit.
inline thread_local long allocationsLeft = -1;

// Whether operator new may allocate now; an allowed allocation is counted.
inline bool AdmitAllocation() noexcept {
  if (allocationsLeft < 0) return true;
  if (allocationsLeft == 0) return false;
  --allocationsLeft;
  return true;
}

class AllocationLimit {
 public:
  explicit AllocationLimit(long allowed) noexcept { allocationsLeft = allowed; }
  ~AllocationLimit() { allocationsLeft = -1; }
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace posfilter::test
