#include "support/datetime.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strbuf.h"

namespace {

constexpr long long kEnd = 32535216000LL; // 3001-01-01 00:00:00 UTC

const char* const kDays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
const char* const kMonths[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep",
    "Oct", "Nov", "Dec" };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void Invalid(Error* e, const char* date)
{
    if (e)
        e->Set(MsgSupp::InvalidDate) << (date ? date : "");
}

// The C library rereads the zone settings on every mktime and keeps them in
// shared storage; one lock keeps concurrent transfers from racing on them.
std::mutex& ZoneLock()
{
    static std::mutex lock;
    return lock;
}

long long LocalSeconds(struct tm* tm)
{
    std::lock_guard<std::mutex> hold(ZoneLock());
    return static_cast<long long>(mktime(tm));
}

bool Local(long long t, struct tm* tm)
{
    time_t tt = static_cast<time_t>(t);
    std::lock_guard<std::mutex> hold(ZoneLock());
    return localtime_r(&tt, tm) != nullptr;
}

bool Utc(long long t, struct tm* tm)
{
    time_t tt = static_cast<time_t>(t);
    return gmtime_r(&tt, tm) != nullptr;
}

// Seconds east of UTC as the signed HHMM number the text forms print.
int HHMM(int offset)
{
    int sign = offset < 0 ? -1 : 1;
    int a = offset * sign;
    return sign * ((a / 3600) * 100 + (a / 60) % 60);
}

bool LeapYear(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(long long y, int m)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

// Days from 1970-01-01 to the given proleptic Gregorian date.
long long DaysFromCivil(long long y, int m, int d)
{
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Seconds from the epoch of broken-down fields taken as UTC. Months out of
// range roll into the neighbouring years, as mktime rolls them; days, hours,
// minutes and seconds are linear anyway.
long long CivilSeconds(
    long long year, long long mon0, long long mday, long long hour, long long min, long long sec)
{
    long long carry = mon0 >= 0 ? mon0 / 12 : -((11 - mon0) / 12);
    year += carry;
    mon0 -= carry * 12;
    long long days = DaysFromCivil(year, static_cast<int>(mon0) + 1, 1) + mday - 1;
    return days * 86400 + hour * 3600 + min * 60 + sec;
}

// Exactly n digits.
bool Fixed(const char*& p, int n, int* out)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (!IsDigit(p[i]))
            return false;
        v = v * 10 + (p[i] - '0');
    }
    p += n;
    *out = v;
    return true;
}

// A run of digits, stopping at end when one is given; false when there is
// none or it does not fit 64 bits.
bool Number(const char*& p, long long* out, const char* end = nullptr)
{
    const char* q = p;
    if ((end && q >= end) || !IsDigit(*q))
        return false;
    unsigned long long v = 0;
    while ((!end || q < end) && IsDigit(*q)) {
        unsigned d = static_cast<unsigned>(*q - '0');
        if (v > (static_cast<unsigned long long>(LLONG_MAX) - d) / 10)
            return false;
        v = v * 10 + d;
        ++q;
    }
    p = q;
    *out = static_cast<long long>(v);
    return true;
}

// A field of the user's form. Digits beyond 64 bits are reported with the
// text from the number on, anything else with the whole date.
bool UserField(const char*& p, int* out, const char* date, Error* e)
{
    long long v;
    if (!IsDigit(*p)) {
        Invalid(e, date);
        return false;
    }
    if (!Number(p, &v)) {
        if (e)
            e->Set(MsgSupp::InvalidDate) << p;
        return false;
    }
    if (v > INT_MAX) {
        Invalid(e, date);
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

// tm_year may be as large as INT_MAX, so the year is taken in 64 bits.
long long Year(const struct tm& tm) { return tm.tm_year + 1900LL; }

long long FieldSeconds(const struct tm& tm)
{
    return CivilSeconds(Year(tm), tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Hours, minutes and seconds of the span from a to b. The span of two 64-bit
// times needs 65 bits, so it is taken as a magnitude and a sign; the signs
// of the fields then follow C's truncating division, as d / 3600 etc. would.
void SpanFields(long long a, long long b, long long* h, long long* m, long long* s)
{
    using U = unsigned long long;
    bool neg = b < a;
    U u = neg ? static_cast<U>(a) - static_cast<U>(b) : static_cast<U>(b) - static_cast<U>(a);
    long long sign = neg ? -1 : 1;
    *h = sign * static_cast<long long>(u / 3600);
    *m = sign * static_cast<long long>((u / 60) % 60);
    *s = sign * static_cast<long long>(u % 60);
}

int MatchName(const char* p, const char* const* names, int n)
{
    for (int i = 0; i < n; ++i)
        if (!StrPtr::CCompareN(p, names[i], 3))
            return i;
    return -1;
}

// The gap between the platform's clock and UTC seconds. A clock that counts
// UTC seconds, as every POSIX one does, reads both points alike and the
// offset is 0: file times then travel unchanged, whatever the local zone.
long long ComputeCentralOffset()
{
    struct tm local = {};
    local.tm_year = 70;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_isdst = 0;
    long long a = LocalSeconds(&local);
    struct tm utc;
    if (!Utc(86400, &utc))
        return 0;
    long long b = LocalSeconds(&utc);
    return a - b;
}

long long CentralOffset()
{
    // Racing threads compute the same value.
    static std::atomic<bool> known { false };
    static std::atomic<long long> offset { 0 };
    if (!known.load(std::memory_order_acquire)) {
        offset.store(ComputeCentralOffset(), std::memory_order_relaxed);
        known.store(true, std::memory_order_release);
    }
    return offset.load(std::memory_order_relaxed);
}

} // namespace

long long DateTime::Now() { return static_cast<long long>(time(nullptr)); }

long long DateTime::Localize(long long central) { return central - CentralOffset(); }

long long DateTime::Centralize(long long local) { return local + CentralOffset(); }

int DateTime::ParseOffset(const char* s, const char* odate, Error* e)
{
    const char* p = s;
    if (*p == ' ')
        ++p;
    int sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    }
    int hhmm;
    if (!Fixed(p, 4, &hhmm) || *p != ' ') {
        Invalid(e, odate);
        return 0;
    }
    return sign * ((hhmm / 100) * 3600 + (hhmm % 100) * 60);
}

void DateTime::Set(const char* date, Error* e)
{
    tval = 0;
    wholeDay = 0;
    if (!date)
        return;
    if (!strcmp(date, "now")) {
        tval = Now();
        return;
    }

    const char* p = date;
    long long first;
    if (!IsDigit(*p))
        return Invalid(e, date);
    if (!Number(p, &first)) {
        if (e)
            e->Set(MsgSupp::InvalidDate) << p;
        return;
    }
    if (!*p) {
        tval = first;
        return;
    }
    if (*p == '/' || *p == '-')
        ++p;

    int month, day;
    if (!UserField(p, &month, date, e))
        return;
    if (*p == '/' || *p == '-')
        ++p;
    if (!UserField(p, &day, date, e))
        return;
    if (*p == ' ' || *p == ':')
        ++p;

    long long year = first;
    if (day > 31) {
        year = day;
        day = month;
        month = static_cast<int>(first > INT_MAX ? INT_MAX : first);
    }

    struct tm tm = {};
    long long tmYear = year > 1900 ? year - 1900 : year;
    if (tmYear > INT_MAX)
        return Invalid(e, date);
    tm.tm_year = static_cast<int>(tmYear);
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;

    bool zoned = false;
    int offset = 0;
    if (!*p) {
        wholeDay = 1;
    } else {
        if (!UserField(p, &tm.tm_hour, date, e))
            return;
        if (*p == ':') {
            ++p;
            if (!UserField(p, &tm.tm_min, date, e))
                return;
            if (*p == ':') {
                ++p;
                if (!UserField(p, &tm.tm_sec, date, e))
                    return;
            }
        }
        if (*p) {
            Error oe;
            offset = ParseOffset(p, date, &oe);
            if (oe.Test()) {
                if (e)
                    *e = oe;
                return;
            }
            zoned = true;
        }
    }

    long long t;
    if (zoned) {
        // The fields are in the given zone, so the local one's rules (its
        // daylight-saving gap in particular) must not touch them.
        t = CivilSeconds(
                tm.tm_year + 1900LL, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) -
            offset;
    } else {
        t = LocalSeconds(&tm);
        if (t == -1)
            return Invalid(e, date);
    }
    if (t < 0) {
        wholeDay = 0;
        return Invalid(e, date);
    }
    tval = t;
}

void DateTime::SetISO8601(const char* date, Error* e)
{
    tval = 0;
    wholeDay = 0;
    if (!date)
        return Invalid(e, date);

    const char* p = date;
    int year, month, day;
    if (!Fixed(p, 4, &year))
        return Invalid(e, date);
    bool dashes = *p == '-';
    if (dashes)
        ++p;
    if (!Fixed(p, 2, &month))
        return Invalid(e, date);
    if (dashes && *p++ != '-')
        return Invalid(e, date);
    if (!Fixed(p, 2, &day))
        return Invalid(e, date);
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return Invalid(e, date);

    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;

    bool zone = false;
    int offset = 0;
    bool whole = !*p;
    if (!whole) {
        if (*p != 'T' && *p != 't' && *p != ' ')
            return Invalid(e, date);
        ++p;
        if (!Fixed(p, 2, &tm.tm_hour))
            return Invalid(e, date);
        bool colons = *p == ':';
        if (colons)
            ++p;
        if (!Fixed(p, 2, &tm.tm_min))
            return Invalid(e, date);
        if (colons ? *p == ':' : IsDigit(*p)) {
            if (colons)
                ++p;
            if (!Fixed(p, 2, &tm.tm_sec))
                return Invalid(e, date);
            if (*p == '.' || *p == ',') {
                ++p;
                if (!IsDigit(*p))
                    return Invalid(e, date);
                // Nanoseconds are read past: this value holds whole seconds.
                while (IsDigit(*p))
                    ++p;
            }
        }
        if (tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
            return Invalid(e, date);

        if (*p == 'Z' || *p == 'z') {
            zone = true;
            ++p;
        } else if (*p == '+' || *p == '-') {
            int sign = *p++ == '-' ? -1 : 1;
            int oh, om = 0;
            if (!Fixed(p, 2, &oh) || oh > 23)
                return Invalid(e, date);
            if (*p == ':') {
                ++p;
                if (!Fixed(p, 2, &om))
                    return Invalid(e, date);
            } else if (IsDigit(*p)) {
                if (!Fixed(p, 2, &om))
                    return Invalid(e, date);
            }
            if (om >= 60)
                return Invalid(e, date);
            zone = true;
            offset = sign * (oh * 3600 + om * 60);
        }
        if (*p)
            return Invalid(e, date);
    }

    long long t;
    if (zone) {
        t = DaysFromCivil(year, month, day) * 86400 + tm.tm_hour * 3600LL + tm.tm_min * 60LL +
            tm.tm_sec - offset;
    } else {
        t = LocalSeconds(&tm);
        if (t == -1)
            return Invalid(e, date);
    }
    if (t < 0 || t >= kEnd)
        return Invalid(e, date);
    tval = t;
    wholeDay = whole;
}

void DateTime::SetRFC5322(const char* date, Error* e)
{
    tval = 0;
    wholeDay = 0;
    if (!date || strlen(date) <= 24)
        return Invalid(e, date);

    const char* p = date;
    if (MatchName(p, kDays, 7) < 0)
        return Invalid(e, date);
    p += 3;
    if (p[0] != ',' || p[1] != ' ')
        return Invalid(e, date);
    p += 2;
    int day, year, hh, mm, ss;
    if (!Fixed(p, 2, &day) || *p++ != ' ')
        return Invalid(e, date);
    int month = MatchName(p, kMonths, 12);
    if (month < 0)
        return Invalid(e, date);
    p += 3;
    if (*p++ != ' ' || !Fixed(p, 4, &year) || *p++ != ' ')
        return Invalid(e, date);
    if (!Fixed(p, 2, &hh) || *p++ != ':' || !Fixed(p, 2, &mm) || *p++ != ':' || !Fixed(p, 2, &ss))
        return Invalid(e, date);
    // Fields out of range are refused as the ISO form refuses them, never
    // rolled into another date.
    if (day < 1 || day > DaysInMonth(year, month + 1) || hh > 23 || mm > 59 || ss > 60)
        return Invalid(e, date);

    long long t = DaysFromCivil(year, month + 1, day) * 86400 + hh * 3600LL + mm * 60LL + ss;
    if (t < 0 || t >= kEnd)
        return Invalid(e, date);
    tval = t;
}

void DateTime::SetGit(const StrPtr& s, Error* e)
{
    tval = 0;
    wholeDay = 0;
    const char* p = s.Text();
    const char* end = p + s.Length();
    long long secs;
    int zone;
    // The view need not be terminated: nothing is read past its length.
    bool ok = Number(p, &secs, end) && p < end && *p++ == ' ';
    if (ok && p < end && (*p == '+' || *p == '-'))
        ++p;
    if (!ok || end - p != 4 || !Fixed(p, 4, &zone)) {
        if (e)
            e->Set(MsgSupp::InvalidDate) << s;
        return;
    }
    tval = secs;
}

int DateTime::TzOffset(int* isdst) const
{
    struct tm local, utc;
    if (!Local(tval, &local) || !Utc(tval, &utc)) {
        if (isdst)
            *isdst = 0;
        return 0;
    }
    if (isdst)
        *isdst = local.tm_isdst;
    // Field by field: reading the UTC fields back through mktime fails near
    // the ends of the years a breakdown can hold, and lands in the wrong hour
    // when they fall in a daylight-saving gap.
    return static_cast<int>(FieldSeconds(local) - FieldSeconds(utc));
}

void DateTime::Fmt(char* buf) const
{
    struct tm tm;
    if (!Local(tval, &tm)) {
        snprintf(buf, DateTimeBufSize, "1970/01/01");
        return;
    }
    snprintf(buf, DateTimeBufSize, "%04lld/%02d/%02d %02d:%02d:%02d", Year(tm), tm.tm_mon + 1,
        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void DateTime::FmtUTC(char* buf) const
{
    struct tm tm;
    if (!Utc(tval, &tm)) {
        snprintf(buf, DateTimeBufSize, "1970/01/01");
        return;
    }
    snprintf(buf, DateTimeBufSize, "%04lld/%02d/%02d %02d:%02d:%02d", Year(tm), tm.tm_mon + 1,
        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void DateTime::FmtDay(char* buf) const
{
    struct tm tm;
    if (!Local(tval, &tm)) {
        snprintf(buf, DateTimeBufSize, "1970/01/01");
        return;
    }
    snprintf(buf, DateTimeBufSize, "%04lld/%02d/%02d", Year(tm), tm.tm_mon + 1, tm.tm_mday);
}

void DateTime::FmtDayUTC(char* buf) const
{
    struct tm tm;
    if (!Utc(tval, &tm)) {
        snprintf(buf, DateTimeBufSize, "1970/01/01");
        return;
    }
    snprintf(buf, DateTimeBufSize, "%04lld/%02d/%02d", Year(tm), tm.tm_mon + 1, tm.tm_mday);
}

void DateTime::FmtTz(char* buf) const
{
    struct tm tm;
    if (!Local(tval, &tm)) {
        snprintf(buf, DateTimeBufSize, "%+05d", 0);
        return;
    }
    int n = snprintf(buf, DateTimeBufSize, "%+05d", HHMM(TzOffset()));
    // The breakdown's own name is the one in force at this time.
    const char* name = tm.tm_zone;
    if (n < 0 || !name || !*name)
        return;
    size_t len = 0;
    for (const char* c = name; *c; ++c, ++len)
        if (*c < 0x20 || *c > 0x7e)
            return;
    // A name cut short would name some other zone: one that does not fit
    // whole is left out.
    if (static_cast<size_t>(n) + 1 + len >= DateTimeBufSize)
        return;
    snprintf(buf + n, DateTimeBufSize - n, " %s", name);
}

void DateTime::FmtUnifiedDiff(char* buf) const
{
    struct tm tm;
    int offset = 0;
    if (Local(tval, &tm)) {
        offset = HHMM(TzOffset());
    } else {
        Utc(1, &tm);
    }
    snprintf(buf, DateTimeBufSize, "%04lld-%02d-%02d %02d:%02d:%02d.000000000 %-.4d", Year(tm),
        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, offset);
}

void DateTime::FmtISO8601(char* buf) const
{
    struct tm tm;
    if (!Utc(tval, &tm))
        Utc(1, &tm);
    snprintf(buf, DateTimeBufSize, "%04lld-%02d-%02dT%02d:%02d:%02d+00:00", Year(tm), tm.tm_mon + 1,
        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void DateTime::FmtISO8601Min(char* buf) const
{
    struct tm tm;
    if (!Utc(tval, &tm))
        Utc(1, &tm);
    snprintf(buf, DateTimeBufSize, "%04lld%02d%02dT%02d%02d%02dZ", Year(tm), tm.tm_mon + 1,
        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void DateTime::FmtRFC5322(char* buf) const
{
    struct tm tm;
    if (!Utc(tval, &tm))
        Utc(1, &tm);
    snprintf(buf, DateTimeBufSize, "%s, %02d %s %04lld %02d:%02d:%02d GMT", kDays[tm.tm_wday],
        tm.tm_mday, kMonths[tm.tm_mon], Year(tm), tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void DateTime::FmtGit(StrBuf& buf) const
{
    struct tm tm;
    long long secs = tval;
    int offset = 0;
    if (Local(tval, &tm))
        offset = HHMM(TzOffset());
    else
        secs = 1;
    char text[DateTimeBufSize];
    snprintf(text, sizeof text, "%lld %+05d", secs, offset);
    buf.Append(text);
}

void DateTime::FmtElapsed(char* buf, const DateTime& t2) const
{
    long long h, m, s;
    SpanFields(tval, t2.tval, &h, &m, &s);
    snprintf(buf, DateTimeBufSize, "%02lld:%02lld:%02lld", h, m, s);
}

void DateTime::FmtElapsedISO8601(char* buf, const DateTime& t2) const
{
    long long h, m, s;
    SpanFields(tval, t2.tval, &h, &m, &s);
    snprintf(buf, DateTimeBufSize, "PT%02lldH%02lldM%02lldS", h, m, s);
}

void DateTime::UptimeDisplay(long long seconds, StrBuf& result, StrBuf& units)
{
    if (seconds > 172800) {
        result << static_cast<long long>(seconds / 86400);
        return;
    }
    char text[DateTimeBufSize];
    snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, (seconds / 60) % 60,
        seconds % 60);
    result.Set(text);
    units.Append(" ");
}

void DateTimeHighPrecision::Now()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    seconds = ts.tv_sec;
    nanos = static_cast<int>(ts.tv_nsec);
}

DateTimeHighPrecision& DateTimeHighPrecision::operator+=(const DateTimeHighPrecision& t)
{
    seconds += t.seconds;
    long long n = static_cast<long long>(nanos) + t.nanos;
    seconds += n / 1000000000;
    n %= 1000000000;
    if (n < 0) {
        n += 1000000000;
        --seconds;
    }
    nanos = static_cast<int>(n);
    return *this;
}

DateTimeHighPrecision& DateTimeHighPrecision::operator-=(const DateTimeHighPrecision& t)
{
    seconds -= t.seconds;
    long long n = static_cast<long long>(nanos) - t.nanos;
    seconds += n / 1000000000;
    n %= 1000000000;
    if (n < 0) {
        n += 1000000000;
        --seconds;
    }
    nanos = static_cast<int>(n);
    return *this;
}

int DateTimeHighPrecision::Compare(const DateTimeHighPrecision& t) const
{
    if (seconds != t.seconds)
        return seconds < t.seconds ? -1 : 1;
    return nanos - t.nanos;
}

void DateTimeHighPrecision::FmtElapsed(StrBuf& buf, DateTimeHighPrecision t2) const
{
    // Far-apart times overflow 64 bits of nanoseconds (and their seconds
    // may differ by up to 2^64), so the span is taken in 128 bits.
    __int128 n = (static_cast<__int128>(t2.seconds) - seconds) * 1000000000 +
        (static_cast<__int128>(t2.nanos) - nanos);
    bool whole = n >= 1000000000 || n <= -1000000000;
    __int128 v = whole ? n / 1000000000 : n / 1000000;
    unsigned __int128 mag = v < 0 ? -static_cast<unsigned __int128>(v) : v;
    // Written from the end: at most 21 digits, a sign, a unit and the NUL.
    char text[DTHighPrecisionBufSize];
    char* p = text + sizeof text;
    *--p = '\0';
    if (whole)
        *--p = 's';
    else {
        *--p = 's';
        *--p = 'm';
    }
    do {
        *--p = static_cast<char>('0' + static_cast<int>(mag % 10));
        mag /= 10;
    } while (mag);
    if (v < 0)
        *--p = '-';
    buf.Set(p);
}

void DateTimeHighPrecision::Fmt(char* buf) const
{
    struct tm tm;
    if (!Local(seconds, &tm)) {
        snprintf(buf, DTHighPrecisionBufSize, "1970/01/01");
        return;
    }
    snprintf(buf, DTHighPrecisionBufSize, "%04lld/%02d/%02d %02d:%02d:%02d %09d", Year(tm),
        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, nanos);
}

void DateTimeHighPrecision::FmtISO8601(char* buf) const
{
    struct tm tm;
    if (!Utc(seconds, &tm))
        Utc(1, &tm);
    snprintf(buf, DTHighPrecisionBufSize, "%04lld-%02d-%02dT%02d:%02d:%02d.%09dZ", Year(tm),
        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, nanos);
}
