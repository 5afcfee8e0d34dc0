// The client character set of the process, with a per-thread alternate.
#pragma once

class GlobalCharSet {
public:
    // Into the calling thread's alternate while it is in use, else into
    // the process-wide set.
    static void Set(int cs = 0);
    static int Get();
    // Switches the calling thread to (or off) its alternate; either way
    // the alternate starts again from the process-wide set.
    static void UseAlt(bool on);
};
