// Debug levels of the library's areas, with per-thread overrides, and the
// debug output: printf-style lines to standard output or, when the thread
// has installed a Z9DebugConfig, collected and handed on line by line.
#pragma once

#include "support/z9tunable.h"

class StrBuf;
class StrPtr;
class ErrorLog;

// Per-thread overrides of the debug areas; -1 means none.
extern constinit thread_local int z9debugOverride[DT_LAST];

class Z9Debug : public Z9Tunable {
public:
    // The level that debug tests compare against: the higher of the table's
    // value and the calling thread's override, when it has one.
    int Level(int area) const
    {
        int v = list[area].value;
        int o = z9debugOverride[area];
        return o != -1 && o > v ? o : v;
    }

    static void SetLevel(int level);
    static void SetLevel(const char* text);
    static void ShowLevels(int showAll, StrBuf& buf);

    // Keeps errno as it was.
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void Event();
};

extern Z9Debug z9debug;

typedef void (*DebugOutputHook)(void* context, const StrPtr* line);

class Z9DebugConfig {
public:
    Z9DebugConfig();
    virtual ~Z9DebugConfig();

    virtual void Output();
    virtual StrBuf* Buffer();
    virtual int Alloc(int s);
    virtual Z9DebugConfig* Clone();

    void Install();

    static Z9DebugConfig* ThreadClone();
    static Z9DebugConfig* Installed();
    static void TsPid2StrBuf(StrBuf& out);

    StrBuf* buf;
    int msz;
    ErrorLog* elog;
    DebugOutputHook hook;
    void* context;
    int cloned;
};
