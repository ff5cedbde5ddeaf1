#pragma once
// The address space this process holds now, for the tests that cap it just
// above what is in use.
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace zyntest {

inline uint64_t AddressSpace() {
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    statm >> pages;
    return pages * uint64_t(::sysconf(_SC_PAGESIZE));
}

} // namespace zyntest
