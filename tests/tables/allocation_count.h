#pragma once
// Heap allocations made by this test program so far: its operator new counts each one, and
// fails one when a test asks.

#include <cstddef>

namespace tabletest {

std::size_t allocationsSoFar();
// The next operator new that may throw throws std::bad_alloc.
void failNextAllocation();

}  // namespace tabletest
