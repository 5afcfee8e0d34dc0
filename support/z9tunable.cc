/*
 * Builds the integer and string tunable tables and the per-thread debug overrides from one .def
 * list, included three times under different macros, and reads and changes them by name or index.
 * Set and SetTLocal split a comma-separated list, look up each name, bound a number to its row and
 * store it in the shared table or the thread's override. One index space covers both tables:
 * integers first, then one unused index, then strings.
 */
#include "support/z9tunable.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "msgs/msgconfig.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/z9debug.h"

Z9Tunable z9tunable;

#define D(name) &MsgConfig::name

// The rows of support/z9tunable.def as table rows (fields: name, isSet,
// value, minVal, maxVal, modVal, k, original, sensitive, description,
// recVal, svr, restart, support, cat).
#define Z9DEBUG(e, name, value, min, max, desc)                                                    \
    { name, 0, value, min, max, 1, 1, value, 0, D(desc), nullptr, 0, 0, 0, 0 },
#define Z9TUNE(e, name, value, min, max, mod, k, desc)                                             \
    { name, 0, value, min, max, mod, k, value, 0, D(desc), nullptr, 0, 0, 0, 0 },
#define Z9TUNE_OPEN(e, name, desc)                                                                 \
    { name, 0, 0, INT_MIN, INT_MAX, 1, 1, 0, 0, D(desc), nullptr, 0, 0, 0, 0 },
#define Z9TUNE_STR(e, ...)
// Rows follow the order of the .def, which the indexes used below depend on. The end row has a
// null name and is not reachable by index.
Z9Tunable::tunable Z9Tunable::list[] = {
#include "support/z9tunable.def"
    { nullptr, 0, 0, 0, 0, 1, 1, 0, 0, nullptr, nullptr, 0, 0, 0, 0 },
};
#undef Z9DEBUG
#undef Z9TUNE
#undef Z9TUNE_OPEN
#undef Z9TUNE_STR

// String rows (fields: name, isSet, def, value, sensitive, description,
// recVal, svr, restart, support, cat, accepted).
#define Z9DEBUG(e, ...)
#define Z9TUNE(e, ...)
#define Z9TUNE_OPEN(e, ...)
#define Z9TUNE_STR(e, name, def, desc, accepted)                                                   \
    { name, 0, def, nullptr, 0, D(desc), nullptr, 0, 0, 0, 0, accepted },
Z9Tunable::stunable Z9Tunable::slist[] = {
#include "support/z9tunable.def"
    { nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0, nullptr },
};
#undef Z9DEBUG
#undef Z9TUNE
#undef Z9TUNE_OPEN
#undef Z9TUNE_STR

#undef D

// No thread starts with an override of any debug area.
#define Z9DEBUG(e, ...) -1,
#define Z9TUNE(e, ...)
#define Z9TUNE_OPEN(e, ...)
#define Z9TUNE_STR(e, ...)
constinit thread_local int z9debugOverride[DT_LAST] = {
#include "support/z9tunable.def"
};
#undef Z9DEBUG
#undef Z9TUNE
#undef Z9TUNE_OPEN
#undef Z9TUNE_STR

// Each table has one end row. With 10 integer and 3 string rows, Z9TUNE_LAST is 10, strings take
// 11 to 13 and Z9TUNE_LAST_STR is 14, so the string table has 14 - 10 = 4 rows.
static_assert(sizeof(Z9Tunable::list) / sizeof(Z9Tunable::list[0]) == Z9TUNE_LAST + 1);
static_assert(
    sizeof(Z9Tunable::slist) / sizeof(Z9Tunable::slist[0]) == Z9TUNE_LAST_STR - Z9TUNE_LAST);

namespace {

constexpr int kStringCount = Z9TUNE_LAST_STR - Z9TUNE_LAST - 1;

// Magnitudes are kept in 64 bits and capped here while they are built, so
// that no suffix or long digit run can wrap; the row's limits then apply.
constexpr long long kCap = 1LL << 40;

long long Cap(long long v) { return v > kCap ? kCap : v < -kCap ? -kCap : v; }

// Sign, digits, then "k" and/or "m" (any case) scaled by the row's k.
long long ParseValue(const char* p, const char* end, int k)
{
    // Reading stops at the first character that does not fit and the rest is ignored; without
    // digits the result is 0. With k 1024, "2m" gives 2097152 and "-5k" gives -5120.
    bool neg = false;
    if (p < end && *p == '-') {
        neg = true;
        ++p;
    }
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        v = Cap(v * 10 + (*p - '0'));
        ++p;
    }
    if (neg)
        v = -v;
    if (p < end && (*p == 'k' || *p == 'K')) {
        v = Cap(v * k);
        ++p;
    }
    if (p < end && (*p == 'm' || *p == 'M')) {
        v = Cap(Cap(v * k) * k);
        ++p;
    }
    return v;
}

// Clamps to the row's limits and rounds up to its modulus; a rounding that
// would leave 32 bits stops at the limit instead of wrapping.
int Bound(const Z9Tunable::tunable& row, long long v)
{
    if (v < row.minVal)
        v = row.minVal;
    if (v > row.maxVal)
        v = row.maxVal;
    long long mod = row.modVal > 0 ? row.modVal : 1;
    if (mod > 1) {
        // The mask works only for a modulus that is a power of two: 5000 with 4096 becomes 9095 &
        // -4096 = 8192.
        long long r = (v + mod - 1) & -mod;
        v = r > INT_MAX ? row.maxVal : r;
    }
    return static_cast<int>(v);
}

int FindInt(const char* name, size_t len)
{
    // name need not end at len, as it may point into a list. The test of name[len] rejects a
    // longer row name, and runs only after the first len characters matched.
    for (int i = 0; i < Z9TUNE_LAST; ++i)
        if (!strncmp(Z9Tunable::list[i].name, name, len) && !Z9Tunable::list[i].name[len])
            return i;
    return -1;
}

int FindStr(const char* name, size_t len)
{
    for (int i = 0; i < kStringCount; ++i)
        if (!strncmp(Z9Tunable::slist[i].name, name, len) && !Z9Tunable::slist[i].name[len])
            return i;
    return -1;
}

void SetString(Z9Tunable::stunable& row, const char* value, size_t len)
{
    char* copy = static_cast<char*>(malloc(len + 1));
    // Copied before the old value is freed, so value may point into the old one.
    memcpy(copy, value, len);
    copy[len] = 0;
    free(row.value);
    row.value = copy;
    row.isSet = 1;
}

// Splits a list at commas and hands each named item to apply(name, nameLen,
// value, valueEnd); value is null for a bare name.
template <typename F> void ForEachItem(const char* list, F apply)
{
    if (!list)
        return;
    const char* p = list;
    for (;;) {
        const char* end = strchr(p, ',');
        if (!end)
            end = p + strlen(p);
        // The search stops at the item's end: in "a,b=2" the name a gets a null value instead of
        // b's.
        const char* eq = static_cast<const char*>(memchr(p, '=', end - p));
        const char* nameEnd = eq ? eq : end;
        if (nameEnd > p)
            apply(p, static_cast<size_t>(nameEnd - p), eq ? eq + 1 : nullptr, end);
        if (!*end)
            break;
        p = end + 1;
    }
}

} // namespace

int Z9Tunable::IsKnown(const char* name)
{
    if (!name)
        return 0;
    size_t len = strlen(name);
    if (FindInt(name, len) >= 0)
        return 1;
    if (FindStr(name, len) >= 0)
        return 2;
    return 0;
}

int Z9Tunable::GetIndex(const char* name)
{
    if (!name)
        return -1;
    size_t len = strlen(name);
    int i = FindInt(name, len);
    if (i >= 0)
        return i;
    i = FindStr(name, len);
    // Strings are shifted past Z9TUNE_LAST, so a result equal to that never occurs and a caller
    // can tell the tables apart.
    return i >= 0 ? Z9TUNE_LAST + 1 + i : -1;
}

const char* Z9Tunable::GetName(int t)
{
    if (t >= 0 && t < Z9TUNE_LAST)
        return list[t].name;
    if (t > Z9TUNE_LAST && t < Z9TUNE_LAST_STR)
        return slist[t - Z9TUNE_LAST - 1].name;
    return nullptr;
}

bool Z9Tunable::IsStringTunable(const char* name)
{
    return name && FindStr(name, strlen(name)) >= 0;
}

Z9Tunable::tunable* Z9Tunable::GetTunable(int t)
{
    return t >= 0 && t < Z9TUNE_LAST ? &list[t] : nullptr;
}

Z9Tunable::stunable* Z9Tunable::GetStringTunable(int i)
{
    return i >= 0 && i < kStringCount ? &slist[i] : nullptr;
}

int Z9Tunable::IsSet(int t)
{
    if (t >= 0 && t < Z9TUNE_LAST)
        return list[t].isSet;
    if (t > Z9TUNE_LAST && t < Z9TUNE_LAST_STR)
        return slist[t - Z9TUNE_LAST - 1].isSet;
    return 0;
}

int Z9Tunable::IsSet(const char* name)
{
    int t = GetIndex(name);
    if (t < 0)
        return 0;
    if (t < DT_LAST && z9debugOverride[t] != -1)
        return 1;
    return IsSet(t);
}

int Z9Tunable::IsSensitive(int t)
{
    if (t >= 0 && t < Z9TUNE_LAST)
        return list[t].sensitive;
    if (t > Z9TUNE_LAST && t < Z9TUNE_LAST_STR)
        return slist[t - Z9TUNE_LAST - 1].sensitive;
    return 0;
}

int Z9Tunable::GetLevel(const char* name)
{
    int t = GetIndex(name);
    if (t < 0 || t >= Z9TUNE_LAST)
        return 0;
    // The override wins here even when it is lower, whereas Z9Debug::Level takes the higher: table
    // 3 and override 1 give 1 here and 3 there.
    if (t < DT_LAST && z9debugOverride[t] != -1)
        return z9debugOverride[t];
    return list[t].value;
}

const char* Z9Tunable::GetString(int t)
{
    // The result is never null. A set value's text lasts only until that row is set again or
    // unset.
    if (t <= Z9TUNE_LAST || t >= Z9TUNE_LAST_STR)
        return "";
    const stunable& row = slist[t - Z9TUNE_LAST - 1];
    if (row.isSet && row.value)
        return row.value;
    return row.def ? row.def : "";
}

const char* Z9Tunable::GetString(const char* name) { return GetString(GetIndex(name)); }

void Z9Tunable::Set(const char* items)
{
    bool any = false;
    ForEachItem(items, [&](const char* name, size_t len, const char* value, const char* end) {
        int i = FindInt(name, len);
        if (i >= 0) {
            tunable& row = list[i];
            // A bare name counts as 0, which Bound may still raise to the row's minimum.
            int v = Bound(row, value ? ParseValue(value, end, row.k) : 0);
            // Saved only on the first change: 5 set to 7 and then to 9 goes back to 5 on Unset.
            if (!row.isSet)
                row.original = row.value;
            row.value = v;
            row.isSet = 1;
            any = true;
            return;
        }
        i = FindStr(name, len);
        if (i >= 0) {
            SetString(slist[i], value ? value : "", value ? static_cast<size_t>(end - value) : 0);
            any = true;
        }
    });
    if (any)
        Unbuffer();
}

void Z9Tunable::Set(const char* name, const char* value)
{
    if (!name)
        return;
    // Only string rows are changed here. The value is taken whole, so unlike in a list it may
    // contain commas.
    int i = FindStr(name, strlen(name));
    if (i < 0)
        return;
    if (!value)
        value = "";
    SetString(slist[i], value, strlen(value));
    Unbuffer();
}

void Z9Tunable::SetTLocal(const char* items)
{
    bool any = false;
    ForEachItem(items, [&](const char* name, size_t len, const char* value, const char* end) {
        int i = FindInt(name, len);
        // Overrides exist only for the debug areas, which come first in the table; other names are
        // ignored.
        if (i < 0 || i >= DT_LAST)
            return;
        z9debugOverride[i] = Bound(list[i], value ? ParseValue(value, end, list[i].k) : 0);
        any = true;
    });
    if (any)
        Unbuffer();
}

void Z9Tunable::SetActive(int t, int v)
{
    // Bypasses limits and isSet, so the next Set of a row not yet set saves this value as the one
    // to go back to.
    if (t >= 0 && t < Z9TUNE_LAST)
        list[t].value = v;
}

void Z9Tunable::Unset(const char* name)
{
    int t = GetIndex(name);
    if (t < 0)
        return;
    if (t < Z9TUNE_LAST) {
        tunable& row = list[t];
        if (row.isSet) {
            row.isSet = 0;
            row.value = row.original;
        }
        return;
    }
    stunable& row = slist[t - Z9TUNE_LAST - 1];
    if (row.isSet) {
        row.isSet = 0;
        free(row.value);
        // Back to null, so that GetString falls to the default and the next SetString has nothing
        // to free.
        row.value = nullptr;
    }
}

void Z9Tunable::UnsetAll()
{
    // The thread's overrides stay in force; only the shared tables are reset.
    for (int i = 0; i < Z9TUNE_LAST; ++i)
        Unset(list[i].name);
    for (int i = 0; i < kStringCount; ++i)
        Unset(slist[i].name);
}

bool Z9Tunable::IsValid(const char* name, const char* value, Error* e)
{
    int t = GetIndex(name);
    if (t < 0) {
        e->Set(MsgSupp::UnknownTunable) << name;
        return false;
    }
    if (t > Z9TUNE_LAST)
        return true;
    const tunable& row = list[t];
    // Checked before any clamping, so a value that Set would quietly pull into range is reported
    // here.
    long long v = value ? ParseValue(value, value + strlen(value), row.k) : 0;
    if (v < row.minVal) {
        e->Set(MsgSupp::TunableValueTooLow) << name << row.minVal;
        return false;
    }
    if (v > row.maxVal) {
        e->Set(MsgSupp::TunableValueTooHigh) << name << row.maxVal;
        return false;
    }
    return true;
}

bool Z9Tunable::IsNumeric(const char* text)
{
    if (!text)
        return false;
    const char* p = text;
    if (*p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > INT_MAX)
            return false;
    }
    if (!*p)
        return true;
    if (p[1])
        return false;
    if (*p == 'k' || *p == 'K')
        return v <= 2097150;
    // With a factor of 1024 per k, 2047m is 2146435072 and 2048m would be one more than INT_MAX.
    if (*p == 'm' || *p == 'M')
        return v <= 2047;
    return false;
}

void Z9Tunable::Unbuffer()
{
    // Pending text goes out first; from then on output appears as it is printed and is not lost if
    // the process dies.
    fflush(stdout);
    setvbuf(stdout, nullptr, _IONBF, 0);
}
