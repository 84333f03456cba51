#include "tests/support/MemoireProcessus.h"

#include <unistd.h>

#include <fstream>

namespace sm::test {

namespace {

// The first two fields of /proc/self/statm: pages of address space, resident pages.
struct Statm {
    unsigned long pages = 0, residentes = 0;
};

Statm LitStatm() {
    Statm s;
    std::ifstream("/proc/self/statm") >> s.pages >> s.residentes;
    return s;
}

}  // namespace

std::uint64_t EspaceAdresses() {
    return std::uint64_t{LitStatm().pages} * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

long MemoireResidente() { return static_cast<long>(LitStatm().residentes) * sysconf(_SC_PAGESIZE); }

}  // namespace sm::test
