// Times in whole seconds with the date forms users, logs and headers use,
// and wall-clock times with nanoseconds.
#pragma once

class Error;
class StrBuf;
class StrPtr;

class DateTime {
public:
    // Room every formatter below needs in the caller's buffer. Years of a
    // breakdown take up to 11 characters and spans of two 64-bit times up
    // to 2^64 - 1 seconds, well inside it; only a zone name can fill it.
    enum { DateTimeBufSize = 64 };

    DateTime() = default;
    explicit DateTime(long long t) : tval(t) { }
    DateTime(const char* date, Error* e) { Set(date, e); }

    void Set(long long t)
    {
        tval = t;
        wholeDay = 0;
    }
    void SetNow() { Set(Now()); }
    void Set(const char* date, Error* e);
    void SetISO8601(const char* date, Error* e);
    void SetRFC5322(const char* date, Error* e);
    void SetGit(const StrPtr& s, Error* e);

    long long Value() const { return tval; }
    int IsWholeDay() const { return wholeDay; }
    int Compare(const DateTime& t) const { return tval < t.tval ? -1 : tval > t.tval; }

    void Fmt(char* buf) const;
    void FmtUTC(char* buf) const;
    void FmtDay(char* buf) const;
    void FmtDayUTC(char* buf) const;
    // The zone's name follows only when it is printable and fits whole.
    void FmtTz(char* buf) const;
    void FmtUnifiedDiff(char* buf) const;
    void FmtISO8601(char* buf) const;
    void FmtISO8601Min(char* buf) const;
    void FmtRFC5322(char* buf) const;
    void FmtGit(StrBuf& buf) const;
    void FmtElapsed(char* buf, const DateTime& t2) const;
    void FmtElapsedISO8601(char* buf, const DateTime& t2) const;

    // Seconds east of UTC in the local zone at this time.
    int TzOffset(int* isdst = nullptr) const;

    // Offset in seconds east of UTC of a [-]HHMM field that is followed by
    // a blank; odate is the whole date text, for the error.
    static int ParseOffset(const char* s, const char* odate, Error* e);

    static long long Now();
    static long long Localize(long long central);
    static long long Centralize(long long local);
    static void UptimeDisplay(long long seconds, StrBuf& result, StrBuf& units);

    long long tval = 0;
    int wholeDay = 0;
};

class DateTimeHighPrecision {
public:
    enum { DTHighPrecisionBufSize = 64 };

    DateTimeHighPrecision() = default;
    DateTimeHighPrecision(long long s, int n) : seconds(s), nanos(n) { }

    void Now();
    long long Seconds() const { return seconds; }
    int Nanos() const { return nanos; }
    long long ToNanos() const { return seconds * 1000000000LL + nanos; }
    long long ToMs() const { return ToNanos() / 1000000; }

    DateTimeHighPrecision& operator+=(const DateTimeHighPrecision& t);
    DateTimeHighPrecision& operator-=(const DateTimeHighPrecision& t);

    bool operator==(const DateTimeHighPrecision& t) const
    {
        return seconds == t.seconds && nanos == t.nanos;
    }
    bool operator!=(const DateTimeHighPrecision& t) const { return !(*this == t); }
    bool operator<(const DateTimeHighPrecision& t) const
    {
        return seconds < t.seconds || (seconds == t.seconds && nanos < t.nanos);
    }
    bool operator<=(const DateTimeHighPrecision& t) const { return !(t < *this); }
    bool operator>(const DateTimeHighPrecision& t) const { return t < *this; }
    bool operator>=(const DateTimeHighPrecision& t) const { return !(*this < t); }

    int Compare(const DateTimeHighPrecision& t) const;
    long long ElapsedNanos(const DateTimeHighPrecision& t2) const
    {
        return t2.ToNanos() - ToNanos();
    }
    void FmtElapsed(StrBuf& buf, DateTimeHighPrecision t2) const;

    void Fmt(char* buf) const;
    void FmtISO8601(char* buf) const;

    long long seconds = 0;
    int nanos = 0;
};
