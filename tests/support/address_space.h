// Test helper: the address space a process holds, and a limit on it under which allocations of
// a picture's size fail, for tests of what a failed allocation does (run in a child process).
#pragma once

#include <sys/resource.h>

// The address space the process holds now.
rlim_t AddressSpaceInUse();

// Limits the address space to what is in use now plus extra bytes, and makes every allocation
// of 64 KiB or more a mapping of its own, which the limit governs, rather than reused space of
// the heap. Returns the limit, or 0 when it could not be set.
rlim_t LimitAddressSpace(rlim_t extra);
