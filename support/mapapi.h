// The mapping interface: a view of include, exclude, overlay and
// one-to-many lines that translates paths either way and joins with another
// view. Every read first removes shadowed lines, so what is read back is the
// effective mapping.
#pragma once

#include "support/strbuf.h"

class Error;
class MapTable;
class StrArray;

enum MapType { MapInclude = 0, MapExclude = 1, MapOverlay = 2, MapOneToMany = 3 };
enum MapDir { MapLeftRight = 0, MapRightLeft = 1 };
enum MapCase { Sensitive = 0, Insensitive = 1 };

class MapApi {
public:
    MapApi();
    explicit MapApi(MapTable* t);
    ~MapApi();
    MapApi(const MapApi&) = delete;
    MapApi& operator=(const MapApi&) = delete;

    void Clear();
    void Insert(const StrPtr& l, const StrPtr& r, MapType t = MapInclude);
    void Insert(const StrPtr& l, MapType t = MapInclude);
    void SetCaseSensitivity(MapCase c);
    static void Validate(const StrPtr& pattern, Error* e);
    void Disambiguate();

    int Count();
    // Line i counts from the lowest-precedence line, the first of a view;
    // null (MapInclude) outside 0 .. Count() - 1.
    const StrPtr* GetLeft(int i);
    const StrPtr* GetRight(int i);
    MapType GetType(int i);

    int Translate(const StrPtr& from, StrBuf& to, MapDir dir = MapLeftRight);
    int Translate(const StrPtr& from, StrArray& to, MapDir dir = MapLeftRight);

    // The caller owns the result: m1's other side mapped to m2's other side.
    static MapApi* Join(MapApi* m1, MapDir d1, MapApi* m2, MapDir d2);

    MapTable* Table() { return table; }

private:
    MapTable* table;
    int ambiguous = 0;
};
