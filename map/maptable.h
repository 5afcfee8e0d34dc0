// An ordered list of mapping lines (pairs of patterns with a kind) that
// translates paths from one side to the other. The line inserted last has
// the highest precedence; lookups go through search trees built lazily per
// side from the lines sorted by pattern.
#pragma once

#include <vector>

#include "map/maphalf.h"
#include "support/vararray.h"

struct ErrorId;
class Error;
class MapItem;
class MapJoiner;

// The values index MapItem::halves and MapTable::trees, so they have to stay 0 and 1.
enum MapTableT { LHS = 0, RHS = 1 };

enum MapFlag {
    MfNull = -1,
    MfMap = 0,
    MfUnmap = 1,
    MfRemap = 2,
    MfHavemap = 3,
    MfChangemap = 4,
    MfAndmap = 5,
    // Stream-view kinds, named by value - 9 (there is no 13).
    MfStream1 = 10,
    MfStream2 = 11,
    MfStream3 = 12,
    MfStream5 = 14,
    MfStream6 = 15,
    MfStream7 = 16,
    MfStream8 = 17,
};

// The character of a kind in dumps.
char MapFlagChar(int flag);

// MfAndmap and MfChangemap give false here, so code that cares about them needs its own test, such
// as MapItem::IsAnd.
inline bool IsOverlayFlag(MapFlag f) { return f == MfRemap || f == MfHavemap; }

// One side of a line together with its node in that side's search tree. The links point to whole
// items, so a walk has to call Whole() with the same side at every step; changing sides midway
// would land in the other tree.
struct MapWhole {
    MapHalf half;
    MapItem* left = nullptr;
    MapItem* center = nullptr;
    MapItem* right = nullptr;
    int maxSlot = 0;
    int overlap = 0;
    int hasands = 0;
    // Starts below slot 0, so a node that has not been given a value cannot be mistaken for one
    // that holds the line in slot 0.
    int maxSlotNoAnds = -1;
};

// A single line that is linked into the table's chain and into both search trees at once. The
// links are stored in the item itself, so no separate nodes are allocated, but an item can belong
// to only one table at a time.
class MapItem {
public:
    MapItem(MapItem* c, const StrPtr& l, const StrPtr& r, MapFlag f, int s, int caseMode);

    // The result points into the item, so it is valid only as long as the item is.
    MapHalf* Half(MapTableT d) { return &halves[d].half; }
    const MapHalf* Half(MapTableT d) const { return &halves[d].half; }
    MapWhole* Whole(MapTableT d) { return &halves[d]; }
    const StrPtr* Lhs() const { return &halves[LHS].half; }
    const StrPtr* Rhs() const { return &halves[RHS].half; }
    MapFlag Flag() const { return mapFlag; }
    int Slot() const { return slot; }
    MapItem* Next() const { return chain; }
    bool IsAnd() const { return mapFlag == MfAndmap; }

    // Through this line alone: 1 with `to` set when side d matches.
    int Translate(MapTableT d, const StrPtr& from, StrBuf& to) const;

    MapItem* chain;
    MapFlag mapFlag;
    int slot;
    MapWhole halves[2];
};

// Lines with an optional translation each, kept by descending slot.
class MapItemArray {
public:
    MapItemArray() = default;
    ~MapItemArray();
    MapItemArray(const MapItemArray&) = delete;
    MapItemArray& operator=(const MapItemArray&) = delete;

    void Put(MapItem* m, const StrPtr* trans = nullptr);
    MapItem* Get(int i) const;
    const StrPtr* GetTranslation(int i) const;
    int Count() const { return array.Count(); }
    int PutTree(MapItem* root, MapTableT d);
    void Dump(const char* name) const;

private:
    // The translated text is held here, while the line is only pointed to; the item must stay
    // alive for as long as the array is read.
    struct MapWrap {
        MapItem* map;
        StrBuf to;
    };
    void Insert(MapWrap* w);
    VarArray array;
};

class MapStrings {
public:
    int Count() const { return static_cast<int>(entries.size()); }
    void Get(int n, StrRef& prefix, int& hasSubDirs) const;
    void Dump() const;

    // Refers to a half stored elsewhere, so an entry must not be used once the line that contains
    // the half is gone.
    struct MapString {
        int hasSubDirs;
        const MapHalf* mapHalf;
    };
    std::vector<MapString> entries;
};

// Cached lookup data for one side. The array and the tree hold plain pointers to items, so both
// have to be rebuilt before use once a line is added or removed.
struct MapTree {
    std::vector<MapItem*> sort;
    // Kept apart from the array because an empty array may also be the finished result for a table
    // without lines.
    bool sorted = false;
    MapItem* tree = nullptr;
    int depth = 0;
};

class MapTable {
public:
    MapTable();
    ~MapTable();
    MapTable(const MapTable&) = delete;

    void Clear();
    void Insert(const StrPtr& lhs, const StrPtr& rhs, MapFlag f);
    void Insert(const StrPtr& lhs, int slot, const StrPtr& rhs, MapFlag f);
    void Insert(MapTable* other, int fwd, int rev);
    void InsertNoDups(const StrPtr& lhs, const StrPtr& rhs, MapFlag f);
    void InsertByPattern(const StrPtr& lhs, const StrPtr& rhs, MapFlag f);
    void Remove(int n);

    MapTable& operator=(MapTable& f);
    bool operator==(MapTable& other);
    bool operator!=(MapTable& other) { return !(*this == other); }

    void Reverse();
    void SetCaseSensitivity(int mode);
    int GetCaseMode() const { return caseMode; }
    void Validate(const StrPtr& lhs, const StrPtr& rhs, Error* e);
    void ValidHalf(MapTableT d, Error* e);

    MapItem* Check(MapTableT d, const StrPtr& path);
    // Finds the line itself and returns it, whereas the overload taking a MapItem works with a
    // line the caller already has and returns an int.
    MapItem* Translate(MapTableT d, const StrPtr& from, StrBuf& to);
    MapItemArray* Explode(MapTableT d, const StrPtr& from);
    MapItemArray* MatchAll(MapTableT d, const StrPtr& from);
    int Translate(MapItem* m, MapTableT d, const StrPtr& from, StrBuf& to);
    static int Match(MapHalf* l, const StrPtr& path);
    static int Match(const StrPtr& pattern, const StrPtr& path);
    static int ValidDepotMap(const StrPtr& pattern);

    MapItem* Get(int n);
    MapItem* GetNext(MapItem* m) const { return m->chain; }
    // Turns a slot into a position counted from the highest slot down: with 5 lines, slot 4 gives
    // 0 and slot 0 gives 4. The result depends on count, so the same item moves one place further
    // back when another line is added; don't keep it across inserts.
    int GetSlot(MapItem* m) const { return count - m->slot - 1; }
    MapFlag GetFlag(MapItem* m) const { return m->mapFlag; }
    const StrPtr* GetStr(MapItem* m, MapTableT d) const { return m->Half(d); }
    int Count() const { return count; }
    int CountByFlag(MapFlag f) const;
    int HasWild() const;
    int IsSingle() const;
    int GetHash() const;
    // This and the three getters below return stored values without looking at the lines, so they
    // are cheap but depend on the fields being kept up to date when lines change.
    int HasMaps() const { return hasMaps; }
    int HasOverlays() const { return hasOverlays; }
    int HasHavemaps() const { return hasHavemaps; }
    int HasAndmaps() const { return hasAndmaps; }

    MapTable* ConvertMap(MapFlag from, MapFlag to) const;
    // Depends on ConvertMap accepting MfNull, the one value below the real kinds, as a target.
    MapTable* StripMap(MapFlag f) const { return ConvertMap(f, MfNull); }
    MapTable* Swap(MapTable* a) const;

    // Sort(d, 0) keeps the array for the tree; Sort(d, nonzero) returns a
    // new array in stream-view order, which the caller owns.
    std::vector<MapItem*>* Sort(MapTableT d, int streamFlag);
    void MakeTree(MapTableT d);
    int Better(MapTable& other, MapTableT d);
    // Neither this nor TreeRoot builds anything: they read what is stored, which starts as depth 0
    // and a null root. Call MakeTree for the side first.
    int TreeDepth(MapTableT d) const { return trees[d].depth; }
    MapItem* TreeRoot(MapTableT d) const { return trees[d].tree; }
    MapStrings* Strings(MapTableT d);

    void Dump(const char* trace, int fmt = 0) const;
    void DumpTree(MapTableT d, const char* trace);

    // Joins (mapjoin.cc).
    MapTable* Join(MapTableT dir1, MapTable* m2, MapTableT dir2, const ErrorId* reason = nullptr);
    MapTable* Join2(MapTableT dir1, MapTable* m2, MapTableT dir2, const ErrorId* reason = nullptr);
    int JoinCheck(MapTableT dir, const StrPtr& pattern);
    int JoinCheck(MapTableT dir, MapTable* c, MapTableT dir2);
    void Disambiguate(int maxLookBack = 8);
    // Builds the tree for one side ahead of time and does nothing else.
    void JoinOptimizer(MapTableT dir) { MakeTree(dir); }
    int JoinError() const { return joinError; }
    const ErrorId* EmptyReason() const { return emptyReason; }
    void SetEmptyReason(const ErrorId* r) { emptyReason = r; }
    void SetJoin2StreamViews(int v) { join2StreamViews = v; }
    void SetMaxLookBack(int n) { maxLookBack = n; }

private:
    void Changed();
    MapItem* Search(MapTableT d, const StrPtr& path, MapItemArray* ands, MapItemArray* all);
    void JoinTables(
        MapJoiner& j, MapTableT dir1, MapTable* m2, MapTableT dir2, const ErrorId* reason);
    void IndexSlots();

    int count = 0;
    MapItem* entry = nullptr;
    MapTree trees[2];
    const ErrorId* emptyReason = nullptr;
    int joinError = 0;
    int hasMaps = 0;
    int hasOverlays = 0;
    int hasHavemaps = 0;
    int hasAndmaps = 0;
    int caseMode = -1;
    int join2StreamViews = 0;
    // The same number as the default argument of Disambiguate, but written separately, so changing
    // one leaves the other as it was.
    int maxLookBack = 8;
    // Lines by slot, for reading by position without walking the chain.
    std::vector<MapItem*> bySlot;
};
