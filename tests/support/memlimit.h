// Makes large allocations fail for certain, for the tests of what a
// container does when it cannot grow.
#pragma once

#include <sys/resource.h>

#include <cstdio>

namespace memlimit {

// Lowers the soft address-space limit to what the process uses now plus a
// margin, and puts it back on destruction. active is false when the limit
// could not be lowered (then the caller skips what depends on it).
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(unsigned long long margin)
    {
        if (getrlimit(RLIMIT_AS, &old) != 0)
            return;
        unsigned long long pages = 0;
        if (FILE* f = fopen("/proc/self/statm", "r")) {
            if (fscanf(f, "%llu", &pages) != 1)
                pages = 0;
            fclose(f);
        }
        if (!pages)
            return;
        rlimit lim = old;
        lim.rlim_cur = pages * 4096 + margin;
        if (old.rlim_max != RLIM_INFINITY && lim.rlim_cur > old.rlim_max)
            return;
        active = setrlimit(RLIMIT_AS, &lim) == 0;
    }
    ~AddressSpaceLimit()
    {
        if (active)
            setrlimit(RLIMIT_AS, &old);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    bool active = false;

private:
    rlimit old {};
};

} // namespace memlimit
