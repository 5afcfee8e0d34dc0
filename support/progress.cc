/*
 * Collects progress state through its setters and passes it to the subclass's DoReport, either at
 * once when a flag is given or when the interval timer allows.
 */
#include "support/progress.h"

#include <ctime>

long long ProgressReport::MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The member clock must be declared before tm, because tm is initialised by calling it.
ProgressReport::ProgressReport(Clock c)
    : fieldChanged(FC_NEW), units(PRU_UNSPECIFIED), total(-1), position(0), lastReportedPosition(0),
      needfinal(0), clock(c ? c : MonotonicMs), tm(clock())
{
}

ProgressReport::~ProgressReport() = default;

void ProgressReport::Description(const StrPtr& d)
{
    description.Set(d);
    fieldChanged |= FC_DESCRIPTION;
}

void ProgressReport::Units(ProgressUnits u)
{
    units = u;
    fieldChanged |= FC_UNITS;
}

void ProgressReport::Total(long t)
{
    total = t;
    fieldChanged |= FC_TOTAL;
}

void ProgressReport::Position(long p, int flag)
{
    if (p != position) {
        position = p;
        fieldChanged |= FC_POSITION;
    }
    ConsiderReport(flag);
}

void ProgressReport::Increment(long n, int flag)
{
    if (n) {
        position += n;
        fieldChanged |= FC_POSITION;
    }
    ConsiderReport(flag);
}

void ProgressReport::ConsiderReport(int flag)
{
    // A forced report leaves the timer alone. Otherwise, with tm at 1000, a call at 1499 is
    // dropped and one at 1500 reports.
    if (flag) {
        DoReport(flag);
        return;
    }
    long long now = clock();
    if (now - tm < ReportIntervalMs)
        return;
    tm = now;
    DoReport(0);
}
