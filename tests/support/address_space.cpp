// Test helper: the process's address space from /proc, and a limit on it.
#include "tests/support/address_space.h"

#include <fstream>
#include <malloc.h>
#include <string>

rlim_t AddressSpaceInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // VmSize is given in kB, so "VmSize:   123456 kB" gives 123456 × 1024 bytes; stoull skips
        // the leading spaces and stops at " kB".
        if (line.rfind("VmSize:", 0) == 0)
            return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    }
    return 0;
}

rlim_t LimitAddressSpace(rlim_t extra)
{
    ::mallopt(M_MMAP_THRESHOLD, 64 << 10);
    struct rlimit bound {};
    if (::getrlimit(RLIMIT_AS, &bound) != 0)
        return 0;
    // Only the soft limit changes, and the hard limit read by getrlimit is kept, so setrlimit
    // fails when in-use plus extra exceeds it.
    bound.rlim_cur = AddressSpaceInUse() + extra;
    return ::setrlimit(RLIMIT_AS, &bound) == 0 ? bound.rlim_cur : 0;
}
