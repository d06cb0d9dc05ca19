// Replaces the global operator new and delete of the tables test program so that a test can
// see whether code it calls allocates, or make its next allocation fail. Every non-aligned form is replaced, so that memory is
// always released by the form that took it (the sanitizers check that they pair); the aligned
// forms keep the runtime's own pair.

#include "tests/tables/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> allocations{0};
std::atomic<bool> failNext{false};

void* take(std::size_t size) noexcept {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}

void* takeOrThrow(std::size_t size) {
  if (failNext.exchange(false, std::memory_order_relaxed)) throw std::bad_alloc();
  void* p = take(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

namespace tabletest {

std::size_t allocationsSoFar() { return allocations.load(std::memory_order_relaxed); }

void failNextAllocation() { failNext.store(true, std::memory_order_relaxed); }

}  // namespace tabletest

void* operator new(std::size_t size) { return takeOrThrow(size); }
void* operator new[](std::size_t size) { return takeOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
