// The test binary's allocation functions, each asking failing_allocation.h
// whether it may allocate.
#include "failing_allocation.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if !defined(POSFILTER_SANITIZE)
// glibc's own allocator, under the names it exports for replacements like
// this one; free() needs no replacement, since the memory is glibc's.
extern "C" {
// NOLINTBEGIN(bugprone-reserved-identifier): glibc's names, not ours
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
// NOLINTEND(bugprone-reserved-identifier)

void* malloc(std::size_t size) {
  if (!posfilter::test::AdmitAllocation(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  if (!posfilter::test::AdmitAllocation(count * size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* memory, std::size_t size) {
  if (!posfilter::test::AdmitAllocation(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(memory, size);
}
}
#endif

// Every form of operator new and delete, so that the sanitizers' own,
// which replace each form apart, are never paired with these. Without the
// sanitizers malloc() above counts the allocation; with them, this does.
void* operator new(std::size_t size) {
#if defined(POSFILTER_SANITIZE)
  if (!posfilter::test::AdmitAllocation(size)) throw std::bad_alloc();
#endif
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
