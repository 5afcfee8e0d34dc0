// The "lcurl" and "lcurl.safe" modules: libcurl easy handles for scripts.
// "lcurl" raises its errors; "lcurl.safe" returns nil and the error. Plain
// C over the Lua API; the write callback, called from inside libcurl, is a
// protected call whose error is raised once libcurl has returned. Peer and
// host verification stay on unless a script turns them off.
#include "script/luamodules.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>

namespace {

const char easyMeta[] = "lcurl.easy";
const char errorMeta[] = "lcurl.error";

// Lives inside a Lua userdata, whose address does not change, so libcurl can hold a pointer to it
// for the write callback. The handle owns the curl object, the header list and the registry
// reference; EasyClose releases all three.
struct Easy {
    CURL* curl;
    curl_slist* headers;
    lua_State* L; // while perform runs
    int writeRef; // the write function
    int failed;   // the write function raised; its error is on the stack
    int safe;
};

Easy* CheckEasy(lua_State* L, int i)
{
    auto* e = static_cast<Easy*>(luaL_checkudata(L, i, easyMeta));
    // A closed handle still passes the type check, so the null pointer is what marks it as
    // unusable.
    if (!e->curl)
        luaL_argerror(L, i, "attempt to use closed curl easy handle");
    return e;
}

// Error objects: no(), name(), msg(), category(), and a text form.
void PushError(lua_State* L, int code, const char* msg)
{
    lua_createtable(L, 0, 4);
    lua_pushinteger(L, code);
    lua_setfield(L, -2, "_no");
    lua_pushstring(L, curl_easy_strerror(static_cast<CURLcode>(code)));
    lua_setfield(L, -2, "_msg");
    lua_pushstring(L, msg ? msg : "");
    lua_setfield(L, -2, "_detail");
    luaL_setmetatable(L, errorMeta);
}

int ErrorNo(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getfield(L, 1, "_no");
    return 1;
}

int ErrorMsg(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getfield(L, 1, "_msg");
    return 1;
}

int ErrorCategory(lua_State* L)
{
    lua_pushliteral(L, "CURL-EASY");
    return 1;
}

// With code 2 and the detail "curl_easy_init" the text reads "[CURL-EASY] Failed initialization
// (2): curl_easy_init"; an empty detail drops the colon part. The three fields are at -3, -2 and
// -1 in the order they were fetched.
int ErrorToString(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_getfield(L, 1, "_no");
    lua_getfield(L, 1, "_msg");
    lua_getfield(L, 1, "_detail");
    const char* detail = lua_tostring(L, -1);
    if (detail && *detail)
        lua_pushfstring(L, "[CURL-EASY] %s (%d): %s", lua_tostring(L, -2),
            static_cast<int>(lua_tointeger(L, -3)), detail);
    else
        lua_pushfstring(
            L, "[CURL-EASY] %s (%d)", lua_tostring(L, -2), static_cast<int>(lua_tointeger(L, -3)));
    return 1;
}

// A failure of a curl call: raised, or nil and the error for the safe
// module.
int Fail(lua_State* L, Easy* e, int code, const char* detail)
{
    PushError(L, code, detail);
    // Without a handle there is no safe flag to consult, so the error is raised.
    if (!e || !e->safe)
        return lua_error(L);
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int Ok(lua_State* L, int rc, Easy* e)
{
    if (rc != CURLE_OK)
        return Fail(L, e, rc, nullptr);
    // Leaves just the handle in slot 1 as the result, so successful calls can be chained.
    lua_settop(L, 1);
    return 1;
}

// Passes one block of received data to the script's function. Any result other than the block's
// length makes libcurl abort the transfer with a write error. A raised Lua error must not jump
// across libcurl's frames, so it stays on the stack with failed set, and EasyPerform raises it
// afterwards.
size_t WriteCb(char* data, size_t size, size_t n, void* ud)
{
    auto* e = static_cast<Easy*>(ud);
    lua_State* L = e->L;
    size_t len = size * n;
    if (e->failed || !lua_checkstack(L, 4))
        return 0;
    // pushlstring may raise on memory: it runs inside the protected call.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        auto* d = static_cast<const char*>(lua_touserdata(S, 2));
        size_t l = static_cast<size_t>(lua_tointeger(S, 3));
        // Only the script's function is kept; the data pointer and length were read first, as this
        // drops them. The function is then called with the block as one string.
        lua_settop(S, 1);
        lua_pushlstring(S, d, l);
        lua_call(S, 1, 1);
        return 1;
    });
    lua_rawgeti(L, LUA_REGISTRYINDEX, e->writeRef);
    lua_pushlightuserdata(L, data);
    lua_pushinteger(L, static_cast<lua_Integer>(len));
    if (lua_pcall(L, 3, 1, 0) != LUA_OK) {
        e->failed = 1;
        return 0;
    }
    size_t r = len;
    // False refuses the block and an integer is taken as the number of bytes handled. Other
    // results, such as nil or true, mean that all of it was accepted.
    if (lua_type(L, -1) == LUA_TBOOLEAN && !lua_toboolean(L, -1))
        r = 0;
    else if (lua_isinteger(L, -1))
        r = static_cast<size_t>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return r;
}

// The setters return libcurl's code; a wrong argument raises.
int SetString(lua_State* L, Easy* e, CURLoption opt, int idx)
{
    return curl_easy_setopt(e->curl, opt, luaL_checkstring(L, idx));
}

int SetLong(lua_State* L, Easy* e, CURLoption opt, int idx)
{
    // curl_easy_setopt is variadic and reads a long for these options, so the value must have
    // exactly that type. True becomes 1 and false 0.
    long v = lua_isboolean(L, idx) ? lua_toboolean(L, idx)
                                   : static_cast<long>(luaL_checkinteger(L, idx));
    return curl_easy_setopt(e->curl, opt, v);
}

int SetHeaders(lua_State* L, Easy* e, int idx)
{
    luaL_checktype(L, idx, LUA_TTABLE);
    curl_slist* list = nullptr;
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, idx, i);
        const char* h = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        curl_slist* next = h ? curl_slist_append(list, h) : list;
        lua_pop(L, 1);
        if (!next) {
            curl_slist_free_all(list);
            return CURLE_OUT_OF_MEMORY;
        }
        list = next;
    }
    // libcurl keeps the pointer to the list and does not copy it. The new list is therefore
    // installed before the old one is freed, and it stays in the handle for as long as transfers
    // may use it.
    int rc = curl_easy_setopt(e->curl, CURLOPT_HTTPHEADER, list);
    curl_slist_free_all(e->headers);
    e->headers = list;
    return rc;
}

int SetPostFields(lua_State* L, Easy* e, int idx)
{
    size_t n;
    const char* s = luaL_checklstring(L, idx, &n);
    // The size has to be set before COPYPOSTFIELDS, which uses it to decide how much to copy.
    // Bodies containing zero bytes are thus sent whole, and the Lua string may be collected
    // afterwards.
    int rc = curl_easy_setopt(e->curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(n));
    if (rc == CURLE_OK)
        rc = curl_easy_setopt(e->curl, CURLOPT_COPYPOSTFIELDS, s);
    return rc;
}

int SetWrite(lua_State* L, Easy* e, int idx)
{
    luaL_checktype(L, idx, LUA_TFUNCTION);
    lua_pushvalue(L, idx);
    // The registry reference keeps the function alive while the handle uses it. The new one is
    // taken before the old one is released; LUA_NOREF, the initial value, is ignored by
    // luaL_unref.
    int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    luaL_unref(L, LUA_REGISTRYINDEX, e->writeRef);
    e->writeRef = ref;
    curl_easy_setopt(e->curl, CURLOPT_WRITEFUNCTION, WriteCb);
    return curl_easy_setopt(e->curl, CURLOPT_WRITEDATA, e);
}

enum Kind { K_STRING, K_LONG, K_HEADERS, K_POST, K_WRITE };

struct Option {
    const char* name; // as in setopt_<name> and the table form
    CURLoption opt;
    Kind kind;
};

// Drives the table form, the setopt_ methods and the OPT_ constants alike, so a new option needs
// just one row here. The kind must fit the argument type libcurl expects, because Apply picks the
// setter by it.
const Option options[] = {
    { "url", CURLOPT_URL, K_STRING },
    { "writefunction", CURLOPT_WRITEFUNCTION, K_WRITE },
    { "httpheader", CURLOPT_HTTPHEADER, K_HEADERS },
    { "postfields", CURLOPT_POSTFIELDS, K_POST },
    { "post", CURLOPT_POST, K_LONG },
    { "timeout", CURLOPT_TIMEOUT, K_LONG },
    { "timeout_ms", CURLOPT_TIMEOUT_MS, K_LONG },
    { "connecttimeout", CURLOPT_CONNECTTIMEOUT, K_LONG },
    { "cainfo", CURLOPT_CAINFO, K_STRING },
    { "capath", CURLOPT_CAPATH, K_STRING },
    { "ssl_verifypeer", CURLOPT_SSL_VERIFYPEER, K_LONG },
    { "ssl_verifyhost", CURLOPT_SSL_VERIFYHOST, K_LONG },
    { "followlocation", CURLOPT_FOLLOWLOCATION, K_LONG },
    { "customrequest", CURLOPT_CUSTOMREQUEST, K_STRING },
    { "useragent", CURLOPT_USERAGENT, K_STRING },
    { "verbose", CURLOPT_VERBOSE, K_LONG },
};

const Option* FindByCode(lua_Integer code)
{
    for (const Option& o : options)
        if (o.opt == code)
            return &o;
    return nullptr;
}

const Option* FindByName(const char* name)
{
    for (const Option& o : options)
        if (strcmp(o.name, name) == 0)
            return &o;
    return nullptr;
}

int Apply(lua_State* L, Easy* e, const Option* o, int idx)
{
    switch (o->kind) {
    case K_STRING:
        return SetString(L, e, o->opt, idx);
    case K_LONG:
        return SetLong(L, e, o->opt, idx);
    case K_HEADERS:
        return SetHeaders(L, e, idx);
    case K_POST:
        return SetPostFields(L, e, idx);
    case K_WRITE:
        return SetWrite(L, e, idx);
    }
    return 0;
}

// Every entry of the table at t, by option name or code.
int SetTable(lua_State* L, Easy* e, int t)
{
    // Each turn pops the value and keeps the key, which lua_next needs to go on. The order of
    // entries is unspecified, and those applied before a failing one stay in effect.
    for (lua_pushnil(L); lua_next(L, t); lua_pop(L, 1)) {
        const Option* o = nullptr;
        // lua_tostring is used only on keys that are strings already; converting a numeric key in
        // place would confuse lua_next.
        if (lua_type(L, -2) == LUA_TSTRING)
            o = FindByName(lua_tostring(L, -2));
        else if (lua_isinteger(L, -2))
            o = FindByCode(lua_tointeger(L, -2));
        if (!o)
            return luaL_error(L, "unknown curl option: %s", luaL_tolstring(L, -2, nullptr));
        // The value's absolute index is passed, so it stays right when a setter pushes something
        // of its own.
        int rc = Apply(L, e, o, lua_gettop(L));
        if (rc != CURLE_OK) {
            lua_pop(L, 2);
            return rc;
        }
    }
    return CURLE_OK;
}

// e:setopt(OPT_X, value) or e:setopt{ name = value, ... }
int EasySetopt(lua_State* L)
{
    Easy* e = CheckEasy(L, 1);
    if (lua_istable(L, 2)) {
        // Drops extra arguments, so that SetTable works just above the table at 2.
        lua_settop(L, 2);
        return Ok(L, SetTable(L, e, 2), e);
    }
    const Option* o = FindByCode(luaL_checkinteger(L, 2));
    if (!o)
        return luaL_argerror(L, 2, "unsupported curl option");
    return Ok(L, Apply(L, e, o, 3), e);
}

// e:setopt_<name>(value), through an upvalue naming the option.
int EasySetNamed(lua_State* L)
{
    Easy* e = CheckEasy(L, 1);
    auto* o = static_cast<const Option*>(lua_touserdata(L, lua_upvalueindex(1)));
    return Ok(L, Apply(L, e, o, 2), e);
}

int EasyPerform(lua_State* L)
{
    Easy* e = CheckEasy(L, 1);
    // The stack holds only the handle during the transfer. After a failed callback the error value
    // is therefore on top, where lua_error takes it.
    lua_settop(L, 1);
    e->L = L;
    e->failed = 0;
    int rc = curl_easy_perform(e->curl);
    e->L = nullptr;
    if (e->failed)
        return lua_error(L); // the write function's error, outside libcurl
    return Ok(L, rc, e);
}

int EasyGetinfoCode(lua_State* L, Easy* e, CURLINFO info)
{
    long v = 0;
    int rc = curl_easy_getinfo(e->curl, info, &v);
    if (rc != CURLE_OK)
        return Fail(L, e, rc, nullptr);
    lua_pushinteger(L, v);
    return 1;
}

int EasyGetinfo(lua_State* L)
{
    Easy* e = CheckEasy(L, 1);
    lua_Integer info = luaL_checkinteger(L, 2);
    if (info == CURLINFO_RESPONSE_CODE)
        return EasyGetinfoCode(L, e, CURLINFO_RESPONSE_CODE);
    if (info == CURLINFO_EFFECTIVE_URL) {
        char* url = nullptr;
        int rc = curl_easy_getinfo(e->curl, CURLINFO_EFFECTIVE_URL, &url);
        if (rc != CURLE_OK)
            return Fail(L, e, rc, nullptr);
        lua_pushstring(L, url);
        return 1;
    }
    return luaL_argerror(L, 2, "unsupported curl info");
}

int EasyResponseCode(lua_State* L)
{
    return EasyGetinfoCode(L, CheckEasy(L, 1), CURLINFO_RESPONSE_CODE);
}

// Serves both the close method and __gc, so it must bear a second call: each resource is reset
// once released. The curl handle goes first because it still points to the header list.
int EasyClose(lua_State* L)
{
    auto* e = static_cast<Easy*>(luaL_checkudata(L, 1, easyMeta));
    if (e->curl) {
        curl_easy_cleanup(e->curl);
        e->curl = nullptr;
    }
    curl_slist_free_all(e->headers);
    e->headers = nullptr;
    luaL_unref(L, LUA_REGISTRYINDEX, e->writeRef);
    e->writeRef = LUA_NOREF;
    return 0;
}

int NewEasy(lua_State* L, int safe)
{
    int opts = lua_istable(L, 1) ? 1 : 0;
    auto* e = static_cast<Easy*>(lua_newuserdata(L, sizeof(Easy)));
    *e = { nullptr, nullptr, nullptr, LUA_NOREF, 0, safe };
    luaL_setmetatable(L, easyMeta);
    e->curl = curl_easy_init();
    if (!e->curl)
        return Fail(L, e, CURLE_FAILED_INIT, "curl_easy_init");
    // Only the web protocols: a URL from elsewhere cannot reach files.
    curl_easy_setopt(e->curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Stops libcurl from using signals for its timeouts, as their handlers would belong to the
    // whole host process.
    curl_easy_setopt(e->curl, CURLOPT_NOSIGNAL, 1L);
    if (opts) {
        int u = lua_gettop(L);
        int rc = SetTable(L, e, opts);
        if (rc != CURLE_OK)
            return Fail(L, e, rc, nullptr);
        // Leaves the new handle on top as the return value, above the options table the caller
        // passed.
        lua_settop(L, u);
    }
    return 1;
}

int Easy1(lua_State* L) { return NewEasy(L, 0); }

int EasySafe(lua_State* L) { return NewEasy(L, 1); }

int Version(lua_State* L)
{
    lua_pushstring(L, curl_version());
    return 1;
}

const luaL_Reg easyMethods[] = {
    { "setopt", EasySetopt },
    { "perform", EasyPerform },
    { "getinfo", EasyGetinfo },
    { "getinfo_response_code", EasyResponseCode },
    { "close", EasyClose },
    { "__gc", EasyClose },
    { nullptr, nullptr },
};

const luaL_Reg errorMethods[] = {
    { "no", ErrorNo },
    { "msg", ErrorMsg },
    { "category", ErrorCategory },
    { "__tostring", ErrorToString },
    { nullptr, nullptr },
};

// Both modules share the two metatables, and luaL_newmetatable fills them only the first time;
// whether errors are raised or returned depends on the flag in each handle. The module tables
// differ just in which constructor "easy" names.
int Open(lua_State* L, int safe)
{
    if (luaL_newmetatable(L, easyMeta)) {
        luaL_setfuncs(L, easyMethods, 0);
        for (const Option& o : options) {
            char name[64];
            snprintf(name, sizeof name, "setopt_%s", o.name);
            // The closure holds a bare pointer to the row, which is valid for good because the
            // table is static.
            lua_pushlightuserdata(L, const_cast<Option*>(&o));
            lua_pushcclosure(L, EasySetNamed, 1);
            lua_setfield(L, -2, name);
        }
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
    }
    lua_pop(L, 1);
    if (luaL_newmetatable(L, errorMeta)) {
        luaL_setfuncs(L, errorMethods, 0);
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
    }
    lua_pop(L, 1);

    lua_createtable(L, 0, 32);
    lua_pushcfunction(L, safe ? EasySafe : Easy1);
    lua_setfield(L, -2, "easy");
    lua_pushcfunction(L, Version);
    lua_setfield(L, -2, "version");
    for (const Option& o : options) {
        lua_pushinteger(L, o.opt);
        char name[64];
        snprintf(name, sizeof name, "OPT_%s", o.name);
        // Starts behind "OPT_" and shifts only the letters a to z, so "timeout_ms" becomes
        // OPT_TIMEOUT_MS with its underscore intact.
        for (char* p = name + 4; *p; ++p)
            *p = static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
        lua_setfield(L, -2, name);
    }
    lua_pushinteger(L, CURLINFO_RESPONSE_CODE);
    lua_setfield(L, -2, "INFO_RESPONSE_CODE");
    lua_pushinteger(L, CURLINFO_EFFECTIVE_URL);
    lua_setfield(L, -2, "INFO_EFFECTIVE_URL");
    return 1;
}

} // namespace

int luaopen_z9_lcurl(lua_State* L)
{
    // libcurl counts repeated initialisations, so opening both modules, or opening them in several
    // states, is allowed.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return Open(L, 0);
}

int luaopen_z9_lcurl_safe(lua_State* L)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return Open(L, 1);
}
