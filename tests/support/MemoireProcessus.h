#pragma once
// This process's memory as the kernel counts it (/proc/self/statm), for the
// tests that bound what an operation may take.
#include <cstdint>

namespace sm::test {

// The address space in use, in bytes.
std::uint64_t EspaceAdresses();

// The resident memory, in bytes.
long MemoireResidente();

}  // namespace sm::test
