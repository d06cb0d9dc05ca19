#pragma once
// Heap allocations made by this test program so far: its operator new counts each one.

#include <cstddef>

namespace tabletest {

std::size_t allocationsSoFar();

}  // namespace tabletest
