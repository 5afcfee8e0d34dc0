/*
 * Wraps a MapTable that holds the lines, turning the interface's types and directions into the
 * table's flags and sides. Insert only marks the table as ambiguous; the next read has it
 * disambiguated once, and later reads use that result until another Insert. Line numbers seen by
 * callers run opposite to the table's own indexes.
 */
#include "support/mapapi.h"

#include "map/maphalf.h"
#include "map/maptable.h"
#include "support/strarray.h"

namespace {

MapFlag FlagOf(MapType t)
{
    switch (t) {
    case MapExclude:
        return MfUnmap;
    case MapOverlay:
        return MfRemap;
    case MapOneToMany:
        return MfAndmap;
    default:
        return MfMap;
    }
}

MapType TypeOf(MapFlag f)
{
    switch (f) {
    case MfUnmap:
        return MapExclude;
    case MfRemap:
        return MapOverlay;
    case MfAndmap:
        return MapOneToMany;
    default:
        return MapInclude;
    }
}

MapTableT Side(MapDir d) { return d == MapRightLeft ? RHS : LHS; }

} // namespace

MapApi::MapApi() : table(new MapTable) { }

// Ownership of t passes to this object, whose destructor deletes it; null gives an empty table.
MapApi::MapApi(MapTable* t) : table(t ? t : new MapTable) { }

MapApi::~MapApi() { delete table; }

void MapApi::Clear()
{
    table->Clear();
    ambiguous = 0;
}

void MapApi::Insert(const StrPtr& l, const StrPtr& r, MapType t)
{
    table->Insert(l, r, FlagOf(t));
    ambiguous = 1;
}

void MapApi::Insert(const StrPtr& l, MapType t) { Insert(l, l, t); }

void MapApi::SetCaseSensitivity(MapCase c) { table->SetCaseSensitivity(c); }

void MapApi::Validate(const StrPtr& pattern, Error* e)
{
    MapHalf h(pattern);
    h.Validate(nullptr, e);
}

void MapApi::Disambiguate()
{
    if (!ambiguous)
        return;
    table->Disambiguate(8);
    ambiguous = 0;
}

int MapApi::Count()
{
    Disambiguate();
    return table->Count();
}

const StrPtr* MapApi::GetLeft(int i)
{
    Disambiguate();
    MapItem* m = table->Get(table->Count() - 1 - i);
    return m ? m->Lhs() : nullptr;
}

const StrPtr* MapApi::GetRight(int i)
{
    Disambiguate();
    MapItem* m = table->Get(table->Count() - 1 - i);
    return m ? m->Rhs() : nullptr;
}

MapType MapApi::GetType(int i)
{
    Disambiguate();
    MapItem* m = table->Get(table->Count() - 1 - i);
    return m ? TypeOf(m->Flag()) : MapInclude;
}

int MapApi::Translate(const StrPtr& from, StrBuf& to, MapDir dir)
{
    Disambiguate();
    // Collected apart from to, so a failed translation leaves the caller's buffer as it was.
    StrBuf out;
    if (!table->Translate(Side(dir), from, out))
        return 0;
    to = out;
    return 1;
}

int MapApi::Translate(const StrPtr& from, StrArray& to, MapDir dir)
{
    to.Clear();
    Disambiguate();
    MapItemArray* all = table->Explode(Side(dir), from);
    for (int i = 0; i < all->Count(); ++i)
        *to.Put() = *all->GetTranslation(i);
    delete all;
    return to.Count() > 0;
}

MapApi* MapApi::Join(MapApi* m1, MapDir d1, MapApi* m2, MapDir d2)
{
    m1->Disambiguate();
    m2->Disambiguate();
    // The join matches the side m1's translation ends on with the side m2's begins on: with both
    // directions left to right, m1's right against m2's left.
    MapTableT s1 = d1 == MapLeftRight ? RHS : LHS;
    MapTableT s2 = d2 == MapLeftRight ? LHS : RHS;
    return new MapApi(m1->table->Join2(s1, m2->table, s2));
}
