// Base of progress reporters: records what changed and hands it to the
// subclass at most once per 500 milliseconds unless a report is forced.
#pragma once

#include "support/strbuf.h"

enum ProgressUnits {
    PRU_UNSPECIFIED = 0,
    PRU_PERCENT = 1,
    PRU_FILES = 2,
    PRU_KBYTES = 3,
    PRU_MBYTES = 4,
    PRU_DELTAS = 5,
    PRU_ITEMS = 6,
    PRU_DIRS = 7
};

class ProgressReport {
public:
    // Bits of fieldChanged.
    enum { FC_DESCRIPTION = 1, FC_UNITS = 2, FC_TOTAL = 4, FC_POSITION = 8, FC_NEW = 16 };
    enum { ReportIntervalMs = 500 };

    // Milliseconds on a clock that never goes back; tests pass their own.
    typedef long long (*Clock)();

    explicit ProgressReport(Clock clock = nullptr);
    virtual ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    virtual void Description(const StrPtr& d);
    virtual void Units(ProgressUnits u);
    virtual void Total(long t);
    virtual void Position(long p, int flag = 0);
    virtual void Increment(long n = 1, int flag = 0);
    virtual void ConsiderReport(int flag);
    virtual void DoReport(int flag) = 0;

    static long long MonotonicMs();

    int fieldChanged;
    StrBuf description;
    int units;
    long long total;
    long long position;
    long long lastReportedPosition;
    int needfinal;

protected:
    Clock clock;
    long long tm; // when the timer was last started
};
