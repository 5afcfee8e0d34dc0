/*
 * Gives Lua scripts the class Z9.Map over one heap MapApi per object. Lines come in as texts,
 * which MapText parses into the map, and go back out as strings or as arrays of strings.
 * Translation, joining and reversing work on the MapApi itself. The methods that return
 * lbind::pushed leave their result on the Lua stack and give the number of values pushed, so they
 * make sense only when called from a bound function.
 */
#include "script/libs/z9-lua/z9mapmaker.h"

#include "map/maptext.h"
#include "script/bind/usertype.h"
#include "support/strbuf.h"

#include <stdexcept>

namespace Z9Lua {

namespace {

// The library's texts carry a 32-bit length.
StrRef TextOf(const std::string& s)
{
    // Checked before the cast below, which would silently shorten a huge size: 4294967297 bytes
    // would become a length of 1.
    if (s.size() > 0x7fffffff)
        throw std::length_error("text too long for a map");
    return StrRef(s.data(), static_cast<unsigned>(s.size()));
}

} // namespace

Z9MapMaker::Z9MapMaker() : map(new MapApi) { }

Z9MapMaker::Z9MapMaker(const Z9MapMaker& other)
{
    // Held by a unique_ptr while the lines are copied: the destructor does not run for an object
    // whose constructor throws, so a plain pointer would leak.
    std::unique_ptr<MapApi> copy(new MapApi);
    MapText::CopyLines(other.map, copy.get(), false);
    map = copy.release();
}

Z9MapMaker::~Z9MapMaker() { delete map; }

void Z9MapMaker::SplitMapping(const StrPtr& in, StrBuf& lhs, StrBuf& rhs)
{
    MapText::SplitLine(in, lhs, rhs);
    // A text with a single path leaves rhs empty, so "//a/b" ends up as both lhs and rhs.
    if (!rhs.Length())
        rhs.Set(lhs);
}

void Z9MapMaker::Insert(std::string line) { MapText::InsertLine(map, TextOf(line)); }

void Z9MapMaker::Insert(std::string lhs, std::string rhs)
{
    MapText::InsertSides(map, TextOf(lhs), TextOf(rhs));
}

std::shared_ptr<Z9MapMaker> Z9MapMaker::Join(const Z9MapMaker& a, const Z9MapMaker& b)
{
    Z9MapMaker left(a), right(b);
    // Both maps are read left to right, so the right side of a meets the left side of b. If a maps
    // //d/... to //c/... and b maps //c/... to //w/..., the result maps //d/... to //w/....
    std::unique_ptr<MapApi> joined(MapApi::Join(left.map, MapLeftRight, right.map, MapLeftRight));
    auto maker = std::shared_ptr<Z9MapMaker>(new Z9MapMaker(joined.get()));
    joined.release();
    return maker;
}

int Z9MapMaker::Count() { return map->Count(); }

void Z9MapMaker::Clear() { map->Clear(); }

void Z9MapMaker::Reverse()
{
    // The reversed map is complete before the old one is deleted, so an exception during the copy
    // leaves this object as it was.
    std::unique_ptr<MapApi> reversed(new MapApi);
    MapText::CopyLines(map, reversed.get(), true);
    delete map;
    map = reversed.release();
}

bool Z9MapMaker::Includes(std::string path)
{
    StrRef p = TextOf(path);
    StrBuf out;
    // A path counts as included when it matches on either side; right to left is tried only after
    // left to right has failed. The translated text in out is thrown away.
    return map->Translate(p, out, MapLeftRight) || map->Translate(p, out, MapRightLeft);
}

lbind::pushed Z9MapMaker::Translate(std::string path, int forward, lua_State* L)
{
    StrBuf out;
    // Any nonzero forward means left to right, zero means right to left.
    if (map->Translate(TextOf(path), out, forward ? MapLeftRight : MapRightLeft))
        lbind::push(L, std::string_view(out.Text(), out.Length()));
    else
        lbind::push(L, lbind::nil);
    return { 1 };
}

// A new sequence of one text per line, made by line(out, i).
template <class Line> lbind::pushed Z9MapMaker::List(lua_State* L, Line line)
{
    int n = map->Count();
    lbind::new_table(L, n, 0);
    StrBuf out;
    for (int i = 0; i < n; ++i) {
        // The line callbacks append, so without this each text would also hold those before it.
        out.Clear();
        line(out, i);
        lbind::push(L, static_cast<lua_Integer>(i + 1));
        lbind::push(L, std::string_view(out.Text(), out.Length()));
        lbind::raw_set(L, -3);
    }
    return { 1 };
}

lbind::pushed Z9MapMaker::Lhs(lua_State* L)
{
    return List(L, [this](StrBuf& out, int i) {
        // The type marker is printed with the left side, and Rhs leaves it out. A script that
        // inserts a pair taken from both arrays therefore keeps the line's type.
        MapText::AppendSide(out, MapText::Marker(map->GetType(i)), map->GetLeft(i));
    });
}

lbind::pushed Z9MapMaker::Rhs(lua_State* L)
{
    return List(L, [this](StrBuf& out, int i) { MapText::AppendSide(out, "", map->GetRight(i)); });
}

lbind::pushed Z9MapMaker::ToArray(lua_State* L)
{
    return List(L, [this](StrBuf& out, int i) {
        MapText::AppendLine(out, map->GetType(i), map->GetLeft(i), map->GetRight(i));
    });
}

void Z9MapMaker::doBindings(lua_State* L, int table)
{
    // Made absolute because a relative index would point elsewhere once more values are pushed.
    table = lua_absindex(L, table);
    using M = Z9MapMaker;
    using S = std::string;
    auto pushJoin = [](lua_State* St, M* a, M* b) -> lbind::pushed {
        lbind::push_shared(St, Join(*a, *b));
        return { 1 };
    };
    lbind::usertype<M> u(L, "Z9.Map");
    // Both a:join(b) and m:join(a, b) work; in the second form m merely selects the method and its
    // lines take no part.
    u.method_callable("join",
        lbind::overload([pushJoin](lua_State* St, M* a, M* b) { return pushJoin(St, a, b); },
            [pushJoin](lua_State* St, M*, M* a, M* b) { return pushJoin(St, a, b); }));
    u.method_callable("insert",
        lbind::overload([](M* m, S line) { m->Insert(std::move(line)); },
            [](M* m, S lhs, S rhs) { m->Insert(std::move(lhs), std::move(rhs)); }));
    u.method("clear", [](M* m) { m->Clear(); });
    u.method("count", [](M* m) { return m->Count(); });
    u.method("isempty", [](M* m) { return m->IsEmpty(); });
    // Without a direction the path is translated left to right; a boolean false as second argument
    // turns it round.
    u.method_callable("translate",
        lbind::overload(
            [](lua_State* St, M* m, S path) { return m->Translate(std::move(path), 1, St); },
            [](lua_State* St, M* m, S path, bool forward) {
                return m->Translate(std::move(path), forward, St);
            }));
    u.method("reverse", [](M* m) { m->Reverse(); });
    u.method("includes", [](M* m, S path) { return m->Includes(std::move(path)); });
    u.method("lhs", [](lua_State* St, M* m) { return m->Lhs(St); });
    u.method("rhs", [](lua_State* St, M* m) { return m->Rhs(St); });
    u.method("to_a", [](lua_State* St, M* m) { return m->ToArray(St); });
    // No argument gives an empty map, another map gives an independent copy. Lua owns the new
    // object in both cases.
    u.method_callable("new",
        lbind::overload(
            [](lua_State* St) -> lbind::pushed {
                lbind::push_owned(St, new M);
                return { 1 };
            },
            [](lua_State* St, M* other) -> lbind::pushed {
                lbind::push_owned(St, new M(*other));
                return { 1 };
            }));
    u.publish(table, "Map");
}

} // namespace Z9Lua
