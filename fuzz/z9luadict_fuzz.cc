// Random tagged records into a Lua state, as the server would send them:
// placed as plain tables, as forms under a built-in or a random definition,
// and through the command callback that picks between them. None of it may
// crash or raise a Lua error, whatever the names and values hold.
// Input: a selector byte, then lines "name=value" (bytes, NUL included; a
// 0x01 in a value stands for a newline).
// The selector picks the definition: one of the built-in table, or the
// first line's whole text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/libs/z9-lua/clientuserz9lua.h"
#include "script/libs/z9-lua/specmgrz9lua.h"
#include "script/z9script.h"
#include "support/strbufdict.h"

namespace {

lua_State* State()
{
    static Error e;
    static z9script host(Z9SCRIPT_LUA_53, 20191, &e);
    return static_cast<lua_State*>(host.GetImpl()->getState());
}

StrRef Ref(std::string_view s) { return StrRef(s.data(), static_cast<int>(s.size())); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    lua_State* L = State();
    int top = lua_gettop(L);
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);

    int rows = 0;
    while (Z9Lua::speclist[rows].type)
        ++rows;
    StrBuf def;
    if (data[0] % (rows + 1) < rows)
        def.Set(Z9Lua::speclist[data[0] % (rows + 1)].spec);

    StrBufDict dict;
    bool first = true;
    while (!in.empty()) {
        size_t nl = in.find('\n');
        std::string_view line = in.substr(0, nl);
        in.remove_prefix(nl == std::string_view::npos ? in.size() : nl + 1);
        if (first && !def.Length()) {
            def.Set(line.data(), static_cast<unsigned>(line.size()));
            first = false;
            continue;
        }
        first = false;
        size_t eq = line.find('=');
        std::string_view name = line.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? "" : line.substr(eq + 1);
        StrBuf v(Ref(value));
        for (unsigned i = 0; i < v.Length(); ++i)
            if (v.Text()[i] == '\x01')
                v.Text()[i] = '\n';
        dict.SetVar(Ref(name), v);
    }

    try {
        Z9Lua::SpecMgrZ9Lua specs;
        specs.StrDictToHash(&dict, L);
        specs.StrDictToSpec(&dict, &def, L);
        // The callback: with the definition sent as the server sends it.
        dict.SetVar("specdef", def);
        Z9Lua::ClientUserZ9Lua ui(nullptr, &specs);
        ui.SetState(L);
        ui.SetCommand("fuzz");
        ui.Reset();
        ui.OutputStat(&dict);
        if (ui.Results().ErrorCount() && !dict.GetVar("data"))
            abort();
    } catch (const lbind::error&) {
        abort();
    }
    lua_settop(L, top);
    if (lua_gc(L, LUA_GCCOUNT, 0) > 64 * 1024)
        lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
