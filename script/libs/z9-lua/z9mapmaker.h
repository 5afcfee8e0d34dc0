// Z9.Map: view mappings for Lua scripts, one MapApi per object, with the
// mapping lines parsed from and printed to the texts scripts use.
#pragma once

#include "script/bind/function.h"
#include "support/mapapi.h"

#include <memory>
#include <string>

class StrBuf;
class StrPtr;

namespace Z9Lua {

class Z9MapMaker {
public:
    Z9MapMaker();
    // Every line of the other map, in order, with its type.
    Z9MapMaker(const Z9MapMaker& other);
    Z9MapMaker& operator=(const Z9MapMaker&) = delete;
    ~Z9MapMaker();

    // One text: left and right split at the first blank outside double
    // quotes; a one-path text maps the path to itself.
    void Insert(std::string line);
    // Two texts; a type marker in front of either side sets the type.
    void Insert(std::string lhs, std::string rhs);
    static void SplitMapping(const StrPtr& in, StrBuf& lhs, StrBuf& rhs);

    // The two maps, read left to right, composed; both are copied first,
    // since reading a map may remove its shadowed lines.
    static std::shared_ptr<Z9MapMaker> Join(const Z9MapMaker& a, const Z9MapMaker& b);

    int Count();
    bool IsEmpty() { return Count() == 0; }
    void Clear();
    // Swaps the sides of every line, keeping order and types.
    void Reverse();
    bool Includes(std::string path);

    // The translated path, or nil.
    lbind::pushed Translate(std::string path, int forward, lua_State* L);
    lbind::pushed Lhs(lua_State* L);
    lbind::pushed Rhs(lua_State* L);
    lbind::pushed ToArray(lua_State* L);

    static void doBindings(lua_State* L, int table);

private:
    explicit Z9MapMaker(MapApi* joined) : map(joined) { }
    template <class Line> lbind::pushed List(lua_State* L, Line line);

    MapApi* map;
};

} // namespace Z9Lua
