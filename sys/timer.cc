/*
 * Takes wall-clock readings and subtracts them to give elapsed milliseconds, sleeps, turns the
 * start reading into one decimal count of microseconds and back, and renders milliseconds as
 * seconds. The rendered text lives in a buffer inside the object itself.
 */
#include "sys/timer.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static void Now(timer& t)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    t.seconds = tv.tv_sec;
    t.usecs = tv.tv_usec;
}

void Timer::Start() { Now(start); }

void Timer::Nap(unsigned long ms)
{
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // nanosleep() writes the unslept time back into ts, so a retry waits only for the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) { }
}

int Timer::Time()
{
    Now(stop);
    // The microsecond part may be negative: 1.9 s to 3.1 s gives 2000 - 800 = 1200.
    return static_cast<int>(
        (stop.seconds - start.seconds) * 1000 + (stop.usecs - start.usecs) / 1000);
}

void Timer::Fmt(StrBuf& out) const
{
    out.Clear();
    out << static_cast<long long>(start.seconds * 1000000 + start.usecs);
}

void Timer::Parse(const StrPtr& text) { Parse(text.Text()); }

void Timer::Parse(const char* text)
{
    long long us = strtoll(text, nullptr, 10);
    // Keep the microseconds in 0..999999 for times before the epoch too.
    long long s = us / 1000000;
    long long r = us % 1000000;
    // For -1, s is 0 and r is -1; they become -1 and 999999.
    if (r < 0) {
        r += 1000000;
        --s;
    }
    start.seconds = s;
    start.usecs = r;
}

StrMs::StrMs(int ms)
{
    buffer = buf;
    // Widened first, because negating the lowest int would overflow.
    long long v = ms;
    const char* sign = "";
    if (v < 0) {
        sign = "-";
        v = -v;
    }
    int n;
    if (v < 1000)
        n = snprintf(buf, sizeof buf, "%s.%03lld", sign, v);
    else if (v < 10000)
        n = snprintf(buf, sizeof buf, "%s%lld.%02lld", sign, v / 1000, v % 1000 / 10);
    else if (v < 100000)
        n = snprintf(buf, sizeof buf, "%s%lld.%lld", sign, v / 1000, v % 1000 / 100);
    else
        n = snprintf(buf, sizeof buf, "%s%lld", sign, v / 1000);
    length = static_cast<unsigned>(n);
}

StrMs::StrMs(const StrMs& other) : StrPtr() { *this = other; }

StrMs& StrMs::operator=(const StrMs& other)
{
    memcpy(buf, other.buf, sizeof buf);
    // Must point at this object's own copy, not at other's.
    buffer = buf;
    length = other.length;
    return *this;
}
