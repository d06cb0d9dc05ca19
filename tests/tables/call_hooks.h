#pragma once
// What the tables test program's interposed C library calls (replace_tests.cpp) run first, where
// a test sets it: another run at work at that very moment.

#include <sys/types.h>

#include <functional>

namespace tabletest {

inline std::function<void(const char* name)> beforeUnlink;
inline std::function<void(int fd)> beforeFchmod;

}  // namespace tabletest
