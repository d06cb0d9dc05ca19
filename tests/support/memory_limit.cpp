// The global operator new and delete of a test program, replaced so that a test can make memory
// run out at the moment it chooses. Every non-aligned form is replaced, so that memory is always
// released by the form that took it (the sanitizers check that they pair); the aligned forms
// keep the runtime's own pair. The test programs are single-threaded while a limit is set.

#include "tests/support/memory_limit.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

enum class Mode { Free, Ceiling, Count, Once };

std::atomic<Mode> mode{Mode::Free};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> held{0};  // bytes held now, as the C library counts them
std::size_t ceiling = 0;           // Mode::Ceiling: the most that may be held
std::size_t allowed = 0;           // Mode::Count, Mode::Once: allocations still allowed

bool mayTake(std::size_t size) {
  switch (mode.load(std::memory_order_relaxed)) {
    case Mode::Free: return true;
    case Mode::Ceiling: return held.load(std::memory_order_relaxed) + size <= ceiling;
    case Mode::Count:
      if (allowed == 0) return false;
      --allowed;
      return true;
    case Mode::Once:
      if (allowed-- != 0) return true;
      mode.store(Mode::Free, std::memory_order_relaxed);
      return false;
  }
  return true;
}

void* take(std::size_t size) noexcept {
  if (size == 0) size = 1;
  if (!mayTake(size)) return nullptr;
  allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size);
  if (p != nullptr) held.fetch_add(::malloc_usable_size(p), std::memory_order_relaxed);
  return p;
}

void* takeOrThrow(std::size_t size) {
  void* p = take(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void giveBack(void* p) noexcept {
  if (p == nullptr) return;
  held.fetch_sub(::malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

namespace testsupport {

void limitMemory(std::size_t headroom) {
  ceiling = held.load() + headroom;
  mode = Mode::Ceiling;
}

void failAllocations(std::size_t allowedFromNow) {
  allowed = allowedFromNow;
  mode = Mode::Count;
}

void failOneAllocation(std::size_t allowedFromNow) {
  allowed = allowedFromNow;
  mode = Mode::Once;
}

void liftMemoryLimit() { mode = Mode::Free; }

std::size_t allocationsSoFar() { return allocations.load(std::memory_order_relaxed); }

}  // namespace testsupport

void* operator new(std::size_t size) { return takeOrThrow(size); }
void* operator new[](std::size_t size) { return takeOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void operator delete(void* p) noexcept { giveBack(p); }
void operator delete[](void* p) noexcept { giveBack(p); }
void operator delete(void* p, std::size_t) noexcept { giveBack(p); }
void operator delete[](void* p, std::size_t) noexcept { giveBack(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { giveBack(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { giveBack(p); }
