#pragma once
// Memory that runs out when a test says so: the test program that links memory_limit.cpp takes
// its operator new from there, which fails as set here. Each setting holds until the next one.
// It also counts the allocations, so a test can see whether code it calls allocates.

#include <cstddef>

namespace testsupport {

// From now on an allocation fails where the bytes held would pass those held now by more than
// `headroom`; memory given back makes room again.
void limitMemory(std::size_t headroom);
// From now on every allocation fails, whatever is given back; after `allowed` more have been
// made, when given.
void failAllocations(std::size_t allowed = 0);
// From now on one allocation fails: the one after `allowed` more; every other succeeds.
void failOneAllocation(std::size_t allowed);
// Allocations succeed again.
void liftMemoryLimit();

// Heap allocations made through operator new so far.
std::size_t allocationsSoFar();

}  // namespace testsupport
