// One side of a mapping line: a path pattern of literal bytes and the
// wildcards "...", "*" and "%%" + digit, parsed once into a flat token form
// for matching, ordering, expansion and joining.
#pragma once

#include <vector>

#include "support/strbuf.h"

class Error;
class Joiner;

enum MapCharClass { cEOS = 0, cCHAR = 1, cSLASH = 2, cPERC = 3, cSTAR = 4, cDOTS = 5 };

struct MapChar {
    char c;
    signed char paramNumber;
    MapCharClass cc;

    bool IsLiteral() const { return cc == cCHAR || cc == cSLASH; }
    bool IsWild() const { return cc >= cPERC; }
};

struct MapParam {
    int start = 0;
    int end = 0;
};

// Spans by slot: "%%"d uses slot d, the k-th "*" 10 + k, the k-th "..." 20 + k.
struct MapParams {
    static constexpr int Slots = 30;
    MapParam vector[Slots];

    MapParam& operator[](int i) { return vector[i]; }
    const MapParam& operator[](int i) const { return vector[i]; }
};

class MapHalf : public StrBuf {
public:
    // Retry records of the matcher; a pattern needing more is refused.
    static constexpr int MaxRetries = 20;
    // Retries of one match (or pattern join) before it gives up: unvalidated
    // lines with many wildcards could otherwise backtrack for hours.
    static constexpr long MaxSteps = 262144;
    // The same for the covering test, which answers "not covered" beyond it.
    static constexpr long MaxCoverSteps = 1024;

    MapHalf() { *this = StrRef::Null(); }
    MapHalf(const StrPtr& text) { *this = text; }
    MapHalf(const MapHalf& other) : StrBuf()
    {
        caseMode = other.caseMode;
        *this = static_cast<const StrPtr&>(other);
    }
    MapHalf& operator=(const MapHalf& other)
    {
        if (this != &other) {
            caseMode = other.caseMode;
            *this = static_cast<const StrPtr&>(other);
        }
        return *this;
    }
    MapHalf& operator=(const StrPtr& text);

    void Validate(MapHalf* other, Error* e) const;
    int TooWild(Error* e) const;

    int Compare(const MapHalf& other, bool strict = false) const;
    int Match1(const StrPtr& from, int& coff) const;
    int Match2(const StrPtr& from, MapParams& params) const;
    void Expand(const StrPtr& from, StrBuf& output, const MapParams& params) const;
    int Match(const MapHalf& from) const;

    int MatchHead(const MapHalf& other) const;
    int MatchTail(const MapHalf& other) const;
    int GetCommonLen(const MapHalf* prev) const;

    int HasSubDirs(int i) const;
    int HasEndSlashEllipses() const;
    void SanitizeStars(Error* e);
    void SetCaseMode(int mode) { caseMode = mode; }
    int GetCaseMode() const { return caseMode; }

    void Join(MapHalf* other, Joiner& j);

    static int HasPosWild(const StrPtr& text);
    static int HasEmbWild(const StrPtr& text, int ignore);

    int FixedLen() const { return fixedLen; }
    int IsWild() const { return isWild; }
    int WildCount() const { return nWilds; }
    int TokenCount() const { return mapEndIdx; }
    int TailLen() const { return mapEndIdx - mapTailIdx; }
    const MapChar& Token(int i) const { return mapChar[i]; }
    // More wildcards than the slots or the retry records hold: such a
    // pattern never matches and never joins.
    bool Overflows() const { return overflow; }

private:
    template <bool Fold> int MatchFrom(const StrPtr& from, MapParams& params) const;
    bool ValidWalk(bool flags[MapParams::Slots], Error* e) const;
    int CmpByte(unsigned char a, unsigned char b) const;
    bool JoinEqual(unsigned char a, unsigned char b) const;

    std::vector<MapChar> mapChar;
    const MapChar* mapTail = nullptr;
    const MapChar* mapEnd = nullptr;
    std::vector<char> tokenBytes;
    std::vector<unsigned char> tokenClasses;
    std::vector<unsigned char> wildcardSlots;
    std::vector<int> literalRunEnds;
    int mapTailIdx = 0;
    int mapEndIdx = 0;
    int fixedLen = 0;
    int isWild = 0;
    int nWilds = 0;
    int caseMode = -1;
    bool overflow = false;
};

// Highest index i in [first, last] with buf[i] == c (or c2), else -1.
typedef int (*FindPrevOneFn)(const char* buf, int first, int last, char c);
typedef int (*FindPrevTwoFn)(const char* buf, int first, int last, char c1, char c2);
extern FindPrevOneFn findPrevOne;
extern FindPrevTwoFn findPrevTwo;
// Chooses the implementations again with the vector level capped at
// maxLevel (0 bytes, 1 SSE2, 2 AVX2); answers the level in effect.
int FindPrevSetLevel(int maxLevel);
