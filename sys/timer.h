// Elapsed wall-clock time in milliseconds, and milliseconds shown as
// seconds.
#pragma once

#include "support/strbuf.h"

struct timer {
    long long seconds = 0;
    long long usecs = 0;
};

class Timer {
public:
    void Start();
    // Milliseconds from the start until now; now becomes the stop time.
    int Time();
    // The next interval starts where the last one stopped.
    void Restart() { start = stop; }

    // Pauses the calling thread for ms milliseconds; a signal that
    // interrupts the pause does not shorten it.
    static void Nap(unsigned long ms);

    // The start time as one decimal number of microseconds, and back.
    void Fmt(StrBuf& out) const;
    void Parse(const StrPtr& text);
    void Parse(const char* text);

    timer start;
    timer stop;
};

// `ms` milliseconds as seconds, truncated to three significant digits
// below 100 seconds: .005, 1.23, 12.3, 123.
class StrMs : public StrPtr {
public:
    explicit StrMs(int ms);
    StrMs(const StrMs& other);
    StrMs& operator=(const StrMs& other);

private:
    char buf[24];
};
