/*
 * Parses a path pattern holding %%n, * and ... wildcards into tokens, and matches, orders and
 * expands with them. Assignment builds the token list and the parallel arrays that the other
 * methods read. To map a path, Match1 checks the fixed head, Match2 matches the rest and notes
 * each wildcard's span in params, and Expand on the opposite half copies those spans out of the
 * path. Both wildcard matchers try the longest span first and then shrink it, within a step
 * budget. The backward byte searches used by Match2 are chosen by CPU support.
 */
#include "map/maphalf.h"

#include <immintrin.h>

#include <cstring>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"

namespace {

inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }
inline bool IsAlpha(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// %%0 to %%9 use slots 0 to 9, so the stars start at 10 and the dots at 20: the second * of a
// pattern gets slot 11.
constexpr int StarSlot = 10;
constexpr int DotsSlot = 20;

// The ordering grids: rows by this pattern's token class, columns by the
// other's, both in class order. -2 compares the bytes, 2 continues, 3
// compares the wildcards' effective numbers.
const signed char CmpGrid[6][6] = {
    { 0, -1, -1, 0, 0, 0 },
    { 1, -2, -2, 1, 1, 1 },
    { 1, -2, 2, 1, 1, 1 },
    { 0, -1, -1, 0, 0, 0 },
    { 0, -1, -1, 0, 0, 0 },
    { 0, -1, -1, 0, 0, 0 },
};

// Here the end sorts first, then ..., then * and %%n, then literal bytes. CmpGrid instead returns
// 0 as soon as both sides are at a wildcard or the end.
const signed char StrictCmpGrid[6][6] = {
    { 0, -1, -1, -1, -1, -1 },
    { 1, -2, -2, 1, 1, 1 },
    { 1, -2, 2, 1, 1, 1 },
    { 1, -1, -1, 3, 3, 1 },
    { 1, -1, -1, 3, 3, 1 },
    { 1, -1, -1, -1, -1, 2 },
};

int FindPrevOneBytes(const char* buf, int first, int last, char c)
{
    for (int i = last; i >= first; --i)
        if (buf[i] == c)
            return i;
    return -1;
}

int FindPrevTwoBytes(const char* buf, int first, int last, char c1, char c2)
{
    for (int i = last; i >= first; --i)
        if (buf[i] == c1 || buf[i] == c2)
            return i;
    return -1;
}

// Bit k of a mask stands for byte k of its block, so the top set bit is the last match: binary
// 0101 gives 2. The result for 0 is undefined, hence the test before each call.
inline int HighBit(unsigned m) { return 31 - __builtin_clz(m); }

// The block versions need last - first + 1 >= 16 and read only [first, last];
// the final block overlaps bytes already searched, which hold no match.
int FindPrevOneSse2(const char* buf, int first, int last, char c)
{
    __m128i want = _mm_set1_epi8(c);
    int i = last - 15;
    for (; i >= first; i -= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)));
        if (m)
            return i + HighBit(m);
    }
    // With first 0 and last 19 the loop reads bytes 4-19 and leaves i at -12; -12 + 16 = 4 is
    // above 0, so bytes 0-3 are still unread. With 32 bytes i ends at -16 and nothing is left.
    if (i + 16 > first) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + first));
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)));
        if (m)
            return first + HighBit(m);
    }
    return -1;
}

int FindPrevTwoSse2(const char* buf, int first, int last, char c1, char c2)
{
    __m128i w1 = _mm_set1_epi8(c1), w2 = _mm_set1_epi8(c2);
    auto mask = [&](int at) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + at));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, w1), _mm_cmpeq_epi8(v, w2))));
    };
    int i = last - 15;
    for (; i >= first; i -= 16)
        if (unsigned m = mask(i))
            return i + HighBit(m);
    if (i + 16 > first)
        if (unsigned m = mask(first))
            return first + HighBit(m);
    return -1;
}

__attribute__((target("avx2"))) int FindPrevOneAvx2(const char* buf, int first, int last, char c)
{
    if (last - first + 1 < 32)
        return FindPrevOneSse2(buf, first, last, c);
    __m256i want = _mm256_set1_epi8(c);
    auto mask = [&](int at) __attribute__((target("avx2")))
    {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + at));
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, want)));
    };
    int i = last - 31;
    for (; i >= first; i -= 32)
        if (unsigned m = mask(i))
            return i + HighBit(m);
    if (i + 32 > first)
        if (unsigned m = mask(first))
            return first + HighBit(m);
    return -1;
}

__attribute__((target("avx2"))) int FindPrevTwoAvx2(
    const char* buf, int first, int last, char c1, char c2)
{
    if (last - first + 1 < 32)
        return FindPrevTwoSse2(buf, first, last, c1, c2);
    __m256i w1 = _mm256_set1_epi8(c1), w2 = _mm256_set1_epi8(c2);
    auto mask = [&](int at) __attribute__((target("avx2")))
    {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + at));
        return static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, w1), _mm256_cmpeq_epi8(v, w2))));
    };
    int i = last - 31;
    for (; i >= first; i -= 32)
        if (unsigned m = mask(i))
            return i + HighBit(m);
    if (i + 32 > first)
        if (unsigned m = mask(first))
            return first + HighBit(m);
    return -1;
}

// The places already tried after each wildcard of one match, when the
// table fits in Bytes; otherwise nothing is remembered.
template <int Bytes> class TriedPlaces {
public:
    // One bit per wildcard and place. 2048 bytes hold 16384 bits, enough for four wildcards with
    // 4096 places each; beyond that bits stays uninitialised and Seen answers false.
    TriedPlaces(int wilds, int places)
        : stride(places), on(wilds > 0 && static_cast<long>(wilds) * places <= 8L * Bytes)
    {
        if (on)
            memset(bits, 0, (static_cast<size_t>(wilds) * places + 7) / 8);
    }

    // Whether place `at` after wildcard k was tried before; marks it.
    bool Seen(int k, int at)
    {
        if (!on)
            return false;
        const long bit = static_cast<long>(k) * stride + at;
        const unsigned char mask = static_cast<unsigned char>(1u << (bit & 7));
        if (bits[bit >> 3] & mask)
            return true;
        bits[bit >> 3] |= mask;
        return false;
    }

private:
    unsigned char bits[Bytes];
    int stride;
    bool on;
};

int SupportedLevel()
{
    // Choose also runs during static initialisation, possibly before the CPU data has been filled
    // in, so it is initialised explicitly.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return 2;
    if (__builtin_cpu_supports("sse2"))
        return 1;
    return 0;
}

int ResolveOne(const char* buf, int first, int last, char c);
int ResolveTwo(const char* buf, int first, int last, char c1, char c2);

// Points both searches at the same level, the lower of what the CPU has and maxLevel, and returns
// it. With AVX2 present, 1 gives SSE2; a negative maxLevel gives the byte loops.
int Choose(int maxLevel)
{
    int level = SupportedLevel();
    if (level > maxLevel)
        level = maxLevel < 0 ? 0 : maxLevel;
    switch (level) {
    case 2:
        findPrevOne = FindPrevOneAvx2;
        findPrevTwo = FindPrevTwoAvx2;
        break;
    case 1:
        findPrevOne = FindPrevOneSse2;
        findPrevTwo = FindPrevTwoSse2;
        break;
    default:
        findPrevOne = FindPrevOneBytes;
        findPrevTwo = FindPrevTwoBytes;
        break;
    }
    return level;
}

int ResolveOne(const char* buf, int first, int last, char c)
{
    Choose(2);
    return findPrevOne(buf, first, last, c);
}

int ResolveTwo(const char* buf, int first, int last, char c1, char c2)
{
    Choose(2);
    return findPrevTwo(buf, first, last, c1, c2);
}

} // namespace

// Initialised with constant addresses, so a search made during static initialisation ahead of
// chosenLevel still works.
FindPrevOneFn findPrevOne = ResolveOne;
FindPrevTwoFn findPrevTwo = ResolveTwo;

namespace {
// Chosen before main, while one thread runs: a first use from several
// threads at once would otherwise race on the two pointers.
[[maybe_unused]] const int chosenLevel = Choose(2);
} // namespace

// Acts on the whole process and writes the pointers without a lock, so no other thread may be
// matching meanwhile.
int FindPrevSetLevel(int maxLevel) { return Choose(maxLevel); }

MapHalf& MapHalf::operator=(const StrPtr& text)
{
    if (text.Text() != Text())
        Set(text);

    const unsigned char* p = UText();
    const unsigned n = Length();
    mapChar.clear();
    mapChar.reserve(n + 1);
    int stars = 0, dots = 0;
    nWilds = 0;
    overflow = false;

    auto slot = [this](int s) {
        // Beyond the slots a pattern can only be refused; keep the index
        // inside the array and mark it.
        if (s >= MapParams::Slots) {
            overflow = true;
            s = MapParams::Slots - 1;
        }
        return static_cast<signed char>(s);
    };

    for (unsigned i = 0; i < n;) {
        MapChar mc { static_cast<char>(p[i]), 0, cCHAR };
        if (p[i] == '%' && i + 2 < n && p[i + 1] == '%' && p[i + 2] >= '0' && p[i + 2] <= '9') {
            mc.cc = cPERC;
            mc.paramNumber = static_cast<signed char>(p[i + 2] - '0');
            i += 3;
        } else if (p[i] == '*') {
            mc.cc = cSTAR;
            mc.paramNumber = slot(StarSlot + stars++);
            // An eleventh star would get slot 20, which belongs to the first "...".
            if (stars > DotsSlot - StarSlot)
                overflow = true;
            ++i;
        } else if (p[i] == '.' && i + 2 < n && p[i + 1] == '.' && p[i + 2] == '.') {
            mc.cc = cDOTS;
            mc.paramNumber = slot(DotsSlot + dots++);
            if (dots > 3)
                overflow = true;
            i += 3;
        } else {
            if (p[i] == '/')
                mc.cc = cSLASH;
            ++i;
        }
        if (mc.IsWild())
            ++nWilds;
        mapChar.push_back(mc);
    }
    // The matchers keep one retry entry per wildcard in an array of MaxRetries, so they refuse a
    // pattern with more.
    if (nWilds > MaxRetries)
        overflow = true;
    mapChar.push_back(MapChar { 0, 0, cEOS });

    const int count = static_cast<int>(mapChar.size());
    mapEndIdx = count - 1;
    isWild = nWilds > 0;

    fixedLen = 0;
    while (mapChar[fixedLen].IsLiteral())
        ++fixedLen;

    if (!isWild) {
        mapTailIdx = 0;
    } else {
        mapTailIdx = mapEndIdx;
        while (mapTailIdx > 0 && mapChar[mapTailIdx - 1].IsLiteral())
            --mapTailIdx;
    }
    // Pointers into the vector, so they are taken only after the last push_back; later growth
    // could leave them dangling.
    mapTail = &mapChar[mapTailIdx];
    mapEnd = &mapChar[mapEndIdx];

    tokenBytes.resize(count);
    tokenClasses.resize(count);
    wildcardSlots.resize(count);
    literalRunEnds.resize(count);
    int runEnd = mapEndIdx;
    for (int i = count - 1; i >= 0; --i) {
        const MapChar& mc = mapChar[i];
        tokenBytes[i] = mc.c;
        tokenClasses[i] = static_cast<unsigned char>(mc.cc);
        // 0 is also the slot of %%0, so the class has to be checked before this value is used.
        wildcardSlots[i] = mc.IsWild() ? static_cast<unsigned char>(mc.paramNumber) : 0;
        if (!mc.IsLiteral())
            runEnd = i;
        literalRunEnds[i] = runEnd;
    }
    return *this;
}

// Modes 0 and 1 compare as signed char, so bytes from 0x80 up sort before ASCII: 0xE9 counts as
// -23 and precedes "a" at 97.
int MapHalf::CmpByte(unsigned char a, unsigned char b) const
{
    if (caseMode == 0)
        return static_cast<signed char>(a) - static_cast<signed char>(b);
    if (caseMode == 1)
        return static_cast<signed char>(Lower(a)) - static_cast<signed char>(Lower(b));
    return StrPtr::SCompareF(a, b);
}

// Sets flags[s] for each slot met and stops at the first error, so flags is complete only when
// this returns true.
bool MapHalf::ValidWalk(bool flags[MapParams::Slots], Error* e) const
{
    for (int i = 0; i < mapEndIdx; ++i) {
        const MapChar& mc = mapChar[i];
        if (!mc.IsWild())
            continue;
        int s = mc.paramNumber;
        if (mc.cc == cSTAR && s >= DotsSlot) {
            e->Set(MsgDb::ExtraStars) << *this;
            return false;
        }
        if (mc.cc == cDOTS && s > DotsSlot + 2) {
            e->Set(MsgDb::ExtraDots) << *this;
            return false;
        }
        if (flags[s]) {
            e->Set(MsgDb::Duplicate) << *this;
            return false;
        }
        flags[s] = true;
        if (i > 0 && mapChar[i - 1].IsWild()) {
            e->Set(MsgDb::Juxtaposed) << *this;
            return false;
        }
    }
    if (nWilds > Z9Tunable::Get(Z9TUNE_MAP_MAXWILD)) {
        e->Set(MsgDb::TooWild2);
        return false;
    }
    return true;
}

void MapHalf::Validate(MapHalf* other, Error* e) const
{
    bool mine[MapParams::Slots] = {};
    if (!ValidWalk(mine, e) || !other)
        return;
    bool theirs[MapParams::Slots] = {};
    if (!other->ValidWalk(theirs, e))
        return;
    if (memcmp(mine, theirs, sizeof mine) != 0)
        e->Set(MsgDb::WildMismatch) << *this << *other;
}

int MapHalf::TooWild(Error* e) const
{
    if (nWilds <= Z9Tunable::Get(Z9TUNE_MAP_MAXWILD))
        return 0;
    e->Set(MsgDb::TooWild2);
    return 1;
}

int MapHalf::Compare(const MapHalf& other, bool strict) const
{
    int i = 0;
    while (i < fixedLen && i < other.fixedLen) {
        if (int d = CmpByte(tokenBytes[i], other.tokenBytes[i]))
            return d;
        ++i;
    }
    const signed char(*grid)[6] = strict ? StrictCmpGrid : CmpGrid;
    int pairs = 0;
    // The index needs no bound: the end token's row and column return in both grids, so the walk
    // cannot pass the end of either pattern.
    for (;; ++i) {
        const MapChar& a = mapChar[i];
        const MapChar& b = other.mapChar[i];
        switch (grid[a.cc][b.cc]) {
        case -1:
            return -1;
        case 0:
            return 0;
        case 1:
            return 1;
        case -2:
            if (int d = CmpByte(a.c, b.c))
                return d;
            break;
        case 2:
            break;
        case 3: {
            // %%n counts as n and * as its place among the pairs met here, so in the first pair
            // %%1 equals * and %%2 against * gives 1.
            ++pairs;
            int x = a.cc == cPERC ? a.paramNumber : pairs;
            int y = b.cc == cPERC ? b.paramNumber : pairs;
            if (x != y)
                return x - y;
            break;
        }
        }
    }
}

// Compares the fixed head only. Bytes below coff are taken as matched already, and coff is left at
// the first byte not matched. A path shorter than the head gives -1: a/ against a/b* returns -1
// with coff 2.
int MapHalf::Match1(const StrPtr& from, int& coff) const
{
    const int n = static_cast<int>(from.Length());
    if (coff < fixedLen) {
        const unsigned char* p = from.UText();
        while (coff < fixedLen && coff < n) {
            if (int d = CmpByte(p[coff], tokenBytes[coff]))
                return d;
            ++coff;
        }
    }
    return n < fixedLen ? -1 : 0;
}

// Fills params with byte ranges of from, end exclusive. They are written while searching, so they
// hold a result only when 1 is returned.
template <bool Fold> int MapHalf::MatchFrom(const StrPtr& from, MapParams& params) const
{
    const char* p = from.Text();
    const int n = static_cast<int>(from.Length());
    const int tailLen = mapEndIdx - mapTailIdx;
    if (n < fixedLen || n < tailLen)
        return 0;

    auto same = [](const char* a, const char* b, int len) {
        if (!Fold)
            return memcmp(a, b, len) == 0;
        for (int k = 0; k < len; ++k)
            if (Lower(a[k]) != Lower(b[k]))
                return false;
        return true;
    };

    // The tail can match only the last bytes of the path, so it is checked before any
    // backtracking; afterwards the search just has to arrive at its position.
    if (isWild && tailLen > 0 && !same(&tokenBytes[mapTailIdx], p + n - tailLen, tailLen))
        return 0;

    // Starts behind the fixed head, so Match1 must have accepted it before. In hybrid mode the
    // head is matched again here.
    int i = fixedLen, pos = fixedLen;
    if (StrPtr::caseUse == StrPtr::ST_HYBRID)
        i = pos = 0;

    struct Retry {
        int index;
        MapParam* param;
    } retries[MaxRetries];
    int depth = 0;
    long steps = 0;
    const bool debug = z9debug.Level(DT_MAP) > 5;

    // What follows a wildcard depends only on where it ends, so a place
    // already tried after the k-th wildcard has failed: remembering them
    // keeps the backtracking polynomial. Paths too long for the table fall
    // back to the retry budget alone.
    TriedPlaces<2048> tried(isWild ? nWilds : 0, n + 1);

    for (;;) {
        if (debug)
            z9debug.printf(
                "matching %c vs %.*s\n", tokenBytes[i] ? tokenBytes[i] : ' ', n - pos, p + pos);
        bool ok;
        if (isWild && i == mapTailIdx) {
            if (pos == n - tailLen)
                return 1;
            ok = false;
        } else {
            const int cls = tokenClasses[i];
            if (cls == cCHAR || cls == cSLASH) {
                const int e = literalRunEnds[i];
                const int len = e - i;
                ok = n - pos >= len && same(&tokenBytes[i], p + pos, len);
                if (ok) {
                    i = e;
                    pos += len;
                    continue;
                }
            } else if (cls == cEOS) {
                if (pos == n)
                    return 1;
                ok = false;
            } else {
                MapParam& span = params[wildcardSlots[i]];
                span.start = pos;
                if (cls == cDOTS) {
                    pos = n;
                } else {
                    const void* slash = memchr(p + pos, '/', n - pos);
                    pos = slash ? static_cast<int>(static_cast<const char*>(slash) - p) : n;
                }
                span.end = pos;
                if (depth == MaxRetries)
                    return 0;
                // Wildcards are pushed in pattern order, so depth - 1 is this one's ordinal and
                // serves as its row in tried.
                retries[depth++] = { i + 1, &span };
                ++i;
                if (!tried.Seen(depth - 1, pos))
                    continue;
                ok = false;
            }
        }
        if (ok)
            continue;

        // Backtrack: shrink the newest wildcard to the next place where the
        // token after it can start.
        if (++steps > MaxSteps)
            return 0;
        for (;;) {
            if (!depth)
                return 0;
            Retry& r = retries[depth - 1];
            // One byte shorter than the last try. Equal to start, the empty span, is still
            // allowed; below that the wildcard is used up and the one before it must shrink.
            int cand = r.param->end - 1;
            if (cand < r.param->start) {
                --depth;
                continue;
            }
            // Before a literal only places holding its first byte can work, so the search jumps to
            // the last of them. Before another wildcard or the end it moves back one byte at a
            // time.
            const int next = tokenClasses[r.index];
            if (next == cCHAR || next == cSLASH) {
                const char c = tokenBytes[r.index];
                const int first = r.param->start;
                // Flipping 0x20 swaps the case of ASCII letters but would turn [ into {, hence the
                // letter test.
                const bool two = Fold && IsAlpha(c);
                const char c2 = two ? static_cast<char>(c ^ 0x20) : c;
                if (cand - first + 1 >= 16)
                    cand =
                        two ? findPrevTwo(p, first, cand, c, c2) : findPrevOne(p, first, cand, c);
                else
                    cand = two ? FindPrevTwoBytes(p, first, cand, c, c2)
                               : FindPrevOneBytes(p, first, cand, c);
                if (cand < 0) {
                    --depth;
                    continue;
                }
            }
            // Stored before the lookup, so that when this place was tried already the next round
            // moves on below it.
            r.param->end = cand;
            if (tried.Seen(depth - 1, cand))
                continue;
            i = r.index;
            pos = cand;
            break;
        }
    }
}

int MapHalf::Match2(const StrPtr& from, MapParams& params) const
{
    if (overflow)
        return 0;
    // Mode 0 compares exact bytes whatever caseUse says, mode 1 folds ASCII case, and other modes
    // fold only under ST_WINDOWS.
    const bool fold = caseMode == 1 || (caseMode != 0 && StrPtr::caseUse == StrPtr::ST_WINDOWS);
    return fold ? MatchFrom<true>(from, params) : MatchFrom<false>(from, params);
}

void MapHalf::Expand(const StrPtr& from, StrBuf& output, const MapParams& params) const
{
    const bool debug = z9debug.Level(DT_MAP) > 5;
    if (debug)
        z9debug.printf("Expand %s\n", Text());
    output.Clear();
    const int n = static_cast<int>(from.Length());
    for (int i = 0; i < mapEndIdx;) {
        if (mapChar[i].IsLiteral()) {
            const int e = literalRunEnds[i];
            output.Append(&tokenBytes[i], static_cast<unsigned>(e - i));
            i = e;
            continue;
        }
        const int s = wildcardSlots[i];
        const MapParam& span = params[s];
        // Spans come from a match or a join over `from`; clamp them anyway so
        // that a line whose sides carry different wildcards stays in bounds.
        int a = span.start < 0 ? 0 : span.start > n ? n : span.start;
        int b = span.end < a ? a : span.end > n ? n : span.end;
        if (debug)
            z9debug.printf("... %d %p to '%.*s'\n", s, static_cast<const void*>(&span), b - a,
                from.Text() + a);
        output.Append(from.Text() + a, static_cast<unsigned>(b - a));
        ++i;
    }
    output.Terminate();
    if (debug)
        z9debug.printf("Expanded to %s\n", output.Text());
}

int MapHalf::Match(const MapHalf& from) const
{
    if (overflow)
        return 0;
    struct Retry {
        int index;
        int start;
        int end;
    } retries[MaxRetries];
    int depth = 0;
    long steps = 0;
    int i = 0, j = 0;
    // As in Match2: a place in `from` already tried after the k-th wildcard
    // has failed.
    TriedPlaces<1024> tried(isWild ? nWilds : 0, from.mapEndIdx + 1);
    for (;;) {
        const MapChar& mc = mapChar[i];
        const MapChar& fc = from.mapChar[j];
        bool ok = false;
        if (mc.IsLiteral()) {
            ok = fc.cc == mc.cc && fc.c == mc.c;
            if (ok) {
                ++i;
                ++j;
                continue;
            }
        } else if (mc.cc == cEOS) {
            if (fc.cc == cEOS)
                return 1;
        } else {
            int start = j;
            if (mc.cc == cDOTS) {
                j = from.mapEndIdx;
            } else {
                while (from.mapChar[j].cc == cCHAR || from.mapChar[j].cc == cPERC ||
                    from.mapChar[j].cc == cSTAR)
                    ++j;
            }
            if (depth == MaxRetries)
                return 0;
            retries[depth++] = { i + 1, start, j };
            ++i;
            if (!tried.Seen(depth - 1, j))
                continue;
        }
        if (++steps > MaxCoverSteps)
            return 0;
        for (;;) {
            if (!depth)
                return 0;
            Retry& r = retries[depth - 1];
            if (r.end == r.start) {
                --depth;
                continue;
            }
            --r.end;
            if (tried.Seen(depth - 1, r.end))
                continue;
            i = r.index;
            j = r.end;
            break;
        }
    }
}

int MapHalf::GetCommonLen(const MapHalf* prev) const
{
    int i = 0;
    while (i < fixedLen && i < prev->mapEndIdx && CmpByte(tokenBytes[i], prev->tokenBytes[i]) == 0)
        ++i;
    return i;
}

// 0 means the heads agree as far as the shorter one goes, or that either is empty. The sign is
// that of other against this: with b/ here and a/ there it is negative.
int MapHalf::MatchHead(const MapHalf& other) const
{
    if (fixedLen < 1 || other.fixedLen < 1)
        return 0;
    const int m = fixedLen < other.fixedLen ? fixedLen : other.fixedLen;
    for (int i = 0; i < m; ++i)
        if (int d = CmpByte(other.tokenBytes[i], tokenBytes[i]))
            return d;
    return 0;
}

// Unlike in Match, 1 means a difference. Only the shorter tail's length is compared: *.c against
// *.h gives 1, *.c against *c gives 0.
int MapHalf::MatchTail(const MapHalf& other) const
{
    int i = mapEndIdx, j = other.mapEndIdx;
    while (i > mapTailIdx && j > other.mapTailIdx) {
        --i;
        --j;
        if (CmpByte(tokenBytes[i], other.tokenBytes[j]) != 0)
            return 1;
    }
    return 0;
}

int MapHalf::HasSubDirs(int i) const
{
    for (; i < mapEndIdx; ++i) {
        if (mapChar[i].cc == cDOTS || mapChar[i].cc == cSLASH)
            return 1;
    }
    return 0;
}

int MapHalf::HasEndSlashEllipses() const
{
    if (!isWild || mapEndIdx < 2)
        return 0;
    const MapChar& last = mapChar[mapEndIdx - 1];
    const MapChar& before = mapChar[mapEndIdx - 2];
    return last.cc == cDOTS && (before.cc == cSLASH || before.c == '\\');
}

void MapHalf::SanitizeStars(Error*)
{
    if (!isWild)
        return;
    StrBuf out;
    int k = 0;
    for (int i = 0; i < mapEndIdx; ++i) {
        const MapChar& mc = mapChar[i];
        if (mc.cc == cSTAR || mc.cc == cPERC)
            out << "%%" << ++k;
        else if (mc.cc == cDOTS)
            out << "...";
        else
            out.Append(&mc.c, 1);
    }
    *this = static_cast<const StrPtr&>(out);
}

int MapHalf::HasPosWild(const StrPtr& text)
{
    const char* p = text.Text();
    const unsigned n = text.Length();
    // Written as i + 1 < n because n is unsigned: n - 1 would wrap for an empty text.
    for (unsigned i = 0; i + 1 < n; ++i) {
        if (p[i] == '%' && p[i + 1] == '%')
            return i + 2 < n && p[i + 2] >= '0' && p[i + 2] <= '9';
    }
    return 0;
}

int MapHalf::HasEmbWild(const StrPtr& text, int ignore)
{
    const char* p = text.Text();
    const unsigned n = text.Length();
    int wilds = 0;
    // Whether from i on no "/", "*" or "..." remains: computed backwards once.
    std::vector<char> structure(n + 1, 0);
    for (unsigned i = n; i-- > 0;) {
        bool here = p[i] == '/' || p[i] == '*' ||
            (p[i] == '.' && i + 2 < n && p[i + 1] == '.' && p[i + 2] == '.');
        // Entry n stays 0 and serves as the successor of the last byte, hence the n + 1 entries.
        structure[i] = here || structure[i + 1];
    }
    for (unsigned i = 0; i < n;) {
        if (p[i] == '.' && i + 2 < n && p[i + 1] == '.' && p[i + 2] == '.') {
            ++wilds;
            i += 3;
            continue;
        }
        if (p[i] == '%' && i + 2 < n && p[i + 1] == '%' && p[i + 2] >= '0' && p[i + 2] <= '9') {
            ++wilds;
            i += 3;
            continue;
        }
        if (p[i] == '*') {
            ++wilds;
            ++i;
            continue;
        }
        if (!structure[i]) {
            if (z9debug.Level(DT_VIEWGEN) >= 1)
                z9debug.printf("Stream Path embedded wild:[%s]\n", text.Text());
            return 0;
        }
        if (ignore ? wilds > 1 : wilds > 0)
            return 1;
        ++i;
    }
    return 0;
}
