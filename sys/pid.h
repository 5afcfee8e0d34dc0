// Process and thread ids, cached per thread and reset in forked children.
#pragma once

class Pid {
public:
    static int GetID();
    static int GetProcID() { return GetID(); }
    static long long GetProcID64() { return GetID(); }
    static long long GetThreadID64();

    // True when process `id` exists and may be signalled.
    static bool CheckID(int id);
};
