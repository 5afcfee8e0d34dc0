// Receivers of the joins of two patterns: each joined text arrives with the
// span every wildcard of either pattern covers in it, and becomes a line of
// a result table.
#pragma once

#include "map/maphalf.h"
#include "map/maptable.h"

class Joiner {
public:
    virtual ~Joiner() = default;
    virtual void Insert() = 0;

    StrBuf data; // the joined text J
    int badJoin = 0;
    MapParams params;
    MapParams params2;
};

// The first table's line restricted to the overlap.
class MapJoiner : public Joiner {
public:
    explicit MapJoiner(MapTable* result) : m0(result) { }
    void Insert() override;

    MapTable* m0;
    MapItem* map = nullptr;
    MapItem* map2 = nullptr;
    StrBuf newLhs;
    StrBuf newRhs;
};

// The composition: the first line's other side to the second line's other
// side.
class MapJoiner2 : public MapJoiner {
public:
    MapJoiner2(MapTable* result, MapTableT d1, MapTableT d2) : MapJoiner(result), dir1(d1), dir2(d2)
    {
    }
    void Insert() override;

    MapTableT dir1;
    MapTableT dir2;
};

// An exclusion of the lower line `map` where a higher line claims it.
class MapDisambiguate : public MapJoiner {
public:
    explicit MapDisambiguate(MapTable* result) : MapJoiner(result) { }
    void Insert() override;
};

// The kind of a joined line from the kinds of its two lines (0 to 5).
MapFlag MapJoinFlag(MapFlag first, MapFlag second);
