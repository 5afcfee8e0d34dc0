// The "lsqlite3" module: SQLite databases and statements for scripts.
// Written as plain C over the Lua API (no C++ object lives where Lua may
// raise); callbacks from inside SQLite are protected calls, their errors
// raised once SQLite has returned.
#include "script/luamodules.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// These registry names double as type tags: luaL_checkudata compares a userdata's metatable with
// the one stored under the name.
const char dbMeta[] = "lsqlite3.db";
const char stmtMeta[] = "lsqlite3.stmt";

// A null handle marks a closed database; the userdata itself lives on until Lua collects it.
struct Db {
    sqlite3* db;
};

// st is owned and becomes null once finalized. db is borrowed, for reading error messages.
struct Stmt {
    sqlite3_stmt* st;
    sqlite3* db;
};

// luaL_argerror does not return, so a caller that gets a pointer back has an open database.
Db* CheckDb(lua_State* L, int i)
{
    auto* d = static_cast<Db*>(luaL_checkudata(L, i, dbMeta));
    if (!d->db)
        luaL_argerror(L, i, "attempt to use closed sqlite database");
    return d;
}

Stmt* CheckStmt(lua_State* L, int i)
{
    auto* s = static_cast<Stmt*>(luaL_checkudata(L, i, stmtMeta));
    if (!s->st)
        luaL_argerror(L, i, "attempt to use closed sqlite statement");
    return s;
}

// The handle is stored before the metatable is attached, because from then on __gc may read the
// field.
int PushDb(lua_State* L, sqlite3* db)
{
    auto* d = static_cast<Db*>(lua_newuserdata(L, sizeof(Db)));
    d->db = db;
    luaL_setmetatable(L, dbMeta);
    return 1;
}

// Returns the database, or nil, the result code and the message.
int Open(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        lua_pushnil(L);
        lua_pushinteger(L, rc);
        // SQLite usually hands back a handle even when opening fails. The message belongs to that
        // handle, so it is copied into Lua before the close; without a handle the text comes from
        // the code alone.
        lua_pushstring(L, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return 3;
    }
    return PushDb(L, db);
}

int OpenMemory(lua_State* L)
{
    // Open reads its name at index 1, so arguments from the script are cleared first.
    lua_settop(L, 0);
    lua_pushliteral(L, ":memory:");
    return Open(L);
}

int Version(lua_State* L)
{
    lua_pushstring(L, sqlite3_libversion());
    return 1;
}

// Serves both close and __gc, so it accepts a database that is already closed and returns
// SQLITE_OK for it. CheckDb would raise there.
int DbClose(lua_State* L)
{
    auto* d = static_cast<Db*>(luaL_checkudata(L, 1, dbMeta));
    int rc = SQLITE_OK;
    if (d->db) {
        // The v2 form lets SQLite defer the real close until the remaining statements are
        // finalized, so a Stmt that outlives this call can still be finalized.
        rc = sqlite3_close_v2(d->db);
        d->db = nullptr;
    }
    lua_pushinteger(L, rc);
    return 1;
}

// The one-number methods: an integer result of SQLite on the handle.
template <int (*F)(sqlite3*)> int DbInt(lua_State* L)
{
    lua_pushinteger(L, F(CheckDb(L, 1)->db));
    return 1;
}

int DbErrmsg(lua_State* L)
{
    lua_pushstring(L, sqlite3_errmsg(CheckDb(L, 1)->db));
    return 1;
}

int DbLastRowid(lua_State* L)
{
    lua_pushinteger(L, static_cast<lua_Integer>(sqlite3_last_insert_rowid(CheckDb(L, 1)->db)));
    return 1;
}

// Pushes exactly one value whatever the column type; the row readers rely on this when they count
// results or store at fixed indices.
void PushColumn(lua_State* L, sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
        lua_pushinteger(L, static_cast<lua_Integer>(sqlite3_column_int64(st, i)));
        break;
    case SQLITE_FLOAT:
        lua_pushnumber(L, sqlite3_column_double(st, i));
        break;
    case SQLITE_NULL:
        lua_pushnil(L);
        break;
    // Text and blobs both become Lua strings, copied by byte count so that embedded zero bytes
    // survive.
    default:
        lua_pushlstring(L, static_cast<const char*>(sqlite3_column_blob(st, i)),
            static_cast<size_t>(sqlite3_column_bytes(st, i)));
    }
}

// db:exec(sql [, callback [, udata]]): the callback gets udata, the
// column count, the values and the names (both arrays); a non-zero
// result stops the statement. It runs inside SQLite, so all of its Lua
// work (tables included) is one protected call, and its error is raised
// once SQLite has returned.
struct ExecRowArgs {
    // Lives on ExecRow's C stack and points at SQLite's arrays, so it is valid only during the one
    // protected call.
    int n;
    char** values;
    char** names;
};

struct ExecCtx {
    lua_State* L;
    int failed; // the Lua error value waits on the stack
};

// Expects the row arguments, the callback and udata at indices 1 to 3.
int ExecCall(lua_State* L)
{
    auto* a = static_cast<ExecRowArgs*>(lua_touserdata(L, 1));
    lua_pushvalue(L, 2);
    lua_pushvalue(L, 3);
    lua_pushinteger(L, a->n);
    lua_createtable(L, a->n, 0);
    lua_createtable(L, a->n, 0);
    for (int i = 0; i < a->n; ++i) {
        if (a->values[i])
            lua_pushstring(L, a->values[i]);
        else
            lua_pushnil(L);
        // The value is on top, with the names table below it and the values table third. Once the
        // value is popped, the names table is at -2 under the pushed name. A NULL leaves a hole in
        // the values, which is why the callback is also given the column count.
        lua_rawseti(L, -3, i + 1);
        lua_pushstring(L, a->names[i]);
        lua_rawseti(L, -2, i + 1);
    }
    // An error raised here, or by the allocations above, unwinds only to the lua_pcall in ExecRow
    // and so never crosses SQLite's frames.
    lua_call(L, 4, 1);
    return 1;
}

int ExecRow(void* ud, int n, char** values, char** names)
{
    auto* c = static_cast<ExecCtx*>(ud);
    lua_State* L = c->L;
    // Stops the statement without a Lua error: failed stays 0, and DbExec returns SQLite's abort
    // code.
    if (!lua_checkstack(L, 8))
        return 1;
    ExecRowArgs a { n, values, names };
    lua_pushcfunction(L, ExecCall);
    lua_pushlightuserdata(L, &a);
    // Indices 3 and 4 are the callback and udata in DbExec's frame, which is still the current one
    // while SQLite calls back.
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 4);
    if (lua_pcall(L, 3, 1, 0) != LUA_OK) {
        // The error value is deliberately not popped: DbExec raises it from the top of the stack.
        c->failed = 1;
        return 1;
    }
    // Only an integer other than 0 stops: 1 does, while 0, nil, true and 1.0 let the statement go
    // on.
    int stop = lua_isinteger(L, -1) ? lua_tointeger(L, -1) != 0 : 0;
    lua_pop(L, 1);
    return stop;
}

int DbExec(lua_State* L)
{
    Db* d = CheckDb(L, 1);
    luaL_checkstring(L, 2);
    // Fixes the frame at four slots, filling absent arguments with nil and dropping extras, so
    // that ExecRow can use absolute indices.
    lua_settop(L, 4);
    ExecCtx c { L, 0 };
    // When the third argument is not a function, rows are produced but discarded.
    int rc = sqlite3_exec(
        d->db, lua_tostring(L, 2), lua_isfunction(L, 3) ? ExecRow : nullptr, &c, nullptr);
    if (c.failed)
        return lua_error(L);
    lua_pushinteger(L, rc);
    return 1;
}

// Compiles only the first statement in sql, since no tail pointer is asked for. The result is also
// null when sql holds nothing but blanks or comments, which SQLite does not count as an error.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

// A statement userdata for sql on the database at index 1, kept alive by
// the statement; its slot exists before SQLite makes the statement, so a
// failed allocation cannot leak one. Null statement: SQLite refused.
Stmt* NewStmt(lua_State* L, Db* d, const char* sql)
{
    auto* s = static_cast<Stmt*>(lua_newuserdata(L, sizeof(Stmt)));
    // Must be null before the metatable is set: if anything later raises, __gc runs on this
    // userdata and skips a null statement.
    s->st = nullptr;
    s->db = d->db;
    luaL_setmetatable(L, stmtMeta);
    // The user value makes the database reachable from the statement, so Lua does not collect it
    // while the statement is in use.
    lua_pushvalue(L, 1);
    lua_setuservalue(L, -2);
    s->st = Prepare(d->db, sql);
    return s;
}

int DbPrepare(lua_State* L)
{
    Db* d = CheckDb(L, 1);
    // On failure the results are nil, the message and then the code, whereas Open gives the code
    // before the message.
    if (!NewStmt(L, d, luaL_checkstring(L, 2))->st) {
        lua_pushnil(L);
        lua_pushstring(L, sqlite3_errmsg(d->db));
        lua_pushinteger(L, sqlite3_errcode(d->db));
        return 3;
    }
    return 1;
}

// pos is the SQL parameter, counted from 1; idx is the Lua argument, which is also what a type
// error names.
int BindValue(lua_State* L, sqlite3_stmt* st, int pos, int idx)
{
    switch (lua_type(L, idx)) {
    case LUA_TNIL:
    case LUA_TNONE:
        return sqlite3_bind_null(st, pos);
    case LUA_TBOOLEAN:
        // SQLite has no boolean type, so true is stored as 1 and false as 0.
        return sqlite3_bind_int(st, pos, lua_toboolean(L, idx));
    case LUA_TNUMBER:
        // Keeps Lua's two number kinds apart: 3 is bound as an integer, 3.0 as a double.
        if (lua_isinteger(L, idx))
            return sqlite3_bind_int64(st, pos, static_cast<sqlite3_int64>(lua_tointeger(L, idx)));
        return sqlite3_bind_double(st, pos, lua_tonumber(L, idx));
    case LUA_TSTRING: {
        size_t n;
        const char* s = lua_tolstring(L, idx, &n);
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since Lua may collect the string before
        // the statement runs.
        return sqlite3_bind_text(st, pos, s, static_cast<int>(n), SQLITE_TRANSIENT);
    }
    default:
        return luaL_argerror(L, idx, "incorrect type to bind");
    }
}

int StmtBindValues(lua_State* L)
{
    Stmt* s = CheckStmt(L, 1);
    // Leaves out the statement itself. A trailing nil still counts, so bind_values(1, nil)
    // supplies two parameters.
    int n = lua_gettop(L) - 1;
    if (n != sqlite3_bind_parameter_count(s->st))
        return luaL_error(L, "incorrect number of parameters to bind (%d given, %d to bind)", n,
            sqlite3_bind_parameter_count(s->st));
    for (int i = 1; i <= n; ++i) {
        // Parameter i sits at stack index i + 1. The first failure returns its code, and the
        // parameters bound before it stay bound.
        int rc = BindValue(L, s->st, i, i + 1);
        if (rc != SQLITE_OK) {
            lua_pushinteger(L, rc);
            return 1;
        }
    }
    lua_pushinteger(L, SQLITE_OK);
    return 1;
}

template <int (*F)(sqlite3_stmt*)> int StmtInt(lua_State* L)
{
    lua_pushinteger(L, F(CheckStmt(L, 1)->st));
    return 1;
}

// Also runs as __gc, so a second call finds st null and returns SQLITE_OK.
int StmtFinalize(lua_State* L)
{
    auto* s = static_cast<Stmt*>(luaL_checkudata(L, 1, stmtMeta));
    int rc = SQLITE_OK;
    if (s->st) {
        rc = sqlite3_finalize(s->st);
        s->st = nullptr;
    }
    lua_pushinteger(L, rc);
    return 1;
}

int StmtGetValues(lua_State* L)
{
    Stmt* s = CheckStmt(L, 1);
    // The count is 0 when no row is current, before the first step or after the last, and the
    // method then returns nothing.
    int n = sqlite3_data_count(s->st);
    luaL_checkstack(L, n, "too many columns");
    for (int i = 0; i < n; ++i)
        PushColumn(L, s->st, i);
    return n;
}

int StmtGetNamedValues(lua_State* L)
{
    Stmt* s = CheckStmt(L, 1);
    int n = sqlite3_data_count(s->st);
    lua_createtable(L, 0, n);
    for (int i = 0; i < n; ++i) {
        PushColumn(L, s->st, i);
        // Storing nil creates no key, so a NULL column is missing from the table. If two columns
        // share a name the later one wins: "select 1 as a, 2 as a" gives a = 2.
        lua_setfield(L, -2, sqlite3_column_name(s->st, i));
    }
    return 1;
}

// Row iterators: the statement is the upvalue; the kind says how a row
// is returned (1 an array, 2 a table by name, 3 the values themselves).
int RowsNext(lua_State* L)
{
    auto* s = static_cast<Stmt*>(lua_touserdata(L, lua_upvalueindex(1)));
    int kind = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    // The iterator has already ended or failed; returning nothing ends a for loop again.
    if (!s->st)
        return 0;
    int rc = sqlite3_step(s->st);
    if (rc != SQLITE_ROW) {
        // Releases the statement as soon as the rows end instead of waiting for collection, and
        // the null st marks the iterator as finished.
        sqlite3_finalize(s->st);
        s->st = nullptr;
        if (rc != SQLITE_DONE)
            return luaL_error(L, "%s", sqlite3_errmsg(s->db));
        return 0;
    }
    int n = sqlite3_data_count(s->st);
    if (kind == 3) {
        luaL_checkstack(L, n, "too many columns");
        for (int i = 0; i < n; ++i)
            PushColumn(L, s->st, i);
        return n;
    }
    // The sizes only preallocate, in the array part for kind 1 and in the hash part for kind 2.
    lua_createtable(L, kind == 1 ? n : 0, kind == 2 ? n : 0);
    for (int i = 0; i < n; ++i) {
        PushColumn(L, s->st, i);
        if (kind == 1)
            lua_rawseti(L, -2, i + 1);
        else
            lua_setfield(L, -2, sqlite3_column_name(s->st, i));
    }
    return 1;
}

int Rows(lua_State* L, int kind)
{
    Db* d = CheckDb(L, 1);
    // Raises on refused SQL, unlike prepare, since the result goes straight into a for loop.
    if (!NewStmt(L, d, luaL_checkstring(L, 2))->st)
        return luaL_error(L, "%s", sqlite3_errmsg(d->db));
    lua_pushinteger(L, kind);
    // Takes the statement and the kind off the stack as upvalues 1 and 2. The closure thus keeps
    // the statement alive, and the statement keeps the database.
    lua_pushcclosure(L, RowsNext, 2);
    return 1;
}

int DbRows(lua_State* L) { return Rows(L, 1); }
int DbNrows(lua_State* L) { return Rows(L, 2); }
int DbUrows(lua_State* L) { return Rows(L, 3); }

// Works on a closed database too, so it avoids CheckDb.
int DbToString(lua_State* L)
{
    auto* d = static_cast<Db*>(luaL_checkudata(L, 1, dbMeta));
    lua_pushfstring(L, "sqlite database (%s)", d->db ? "open" : "closed");
    return 1;
}

// close and __gc share one function, so an explicit close followed by collection closes the handle
// once.
const luaL_Reg dbMethods[] = {
    { "close", DbClose },
    { "exec", DbExec },
    { "prepare", DbPrepare },
    { "rows", DbRows },
    { "nrows", DbNrows },
    { "urows", DbUrows },
    { "errcode", DbInt<sqlite3_errcode> },
    { "error_code", DbInt<sqlite3_errcode> },
    { "errmsg", DbErrmsg },
    { "error_message", DbErrmsg },
    { "changes", DbInt<sqlite3_changes> },
    { "last_insert_rowid", DbLastRowid },
    { "__gc", DbClose },
    { "__tostring", DbToString },
    { nullptr, nullptr },
};

const luaL_Reg stmtMethods[] = {
    { "bind_values", StmtBindValues },
    { "step", StmtInt<sqlite3_step> },
    { "reset", StmtInt<sqlite3_reset> },
    { "finalize", StmtFinalize },
    { "get_values", StmtGetValues },
    { "get_named_values", StmtGetNamedValues },
    { "__gc", StmtFinalize },
    { nullptr, nullptr },
};

const luaL_Reg functions[] = {
    { "open", Open },
    { "open_memory", OpenMemory },
    { "version", Version },
    { nullptr, nullptr },
};

struct Code {
    const char* name;
    int value;
};

// Copied into the module table under these names, so a script can compare the result of step with
// ROW or DONE.
const Code codes[] = {
    { "OK", SQLITE_OK },
    { "ERROR", SQLITE_ERROR },
    { "INTERNAL", SQLITE_INTERNAL },
    { "PERM", SQLITE_PERM },
    { "ABORT", SQLITE_ABORT },
    { "BUSY", SQLITE_BUSY },
    { "LOCKED", SQLITE_LOCKED },
    { "NOMEM", SQLITE_NOMEM },
    { "READONLY", SQLITE_READONLY },
    { "INTERRUPT", SQLITE_INTERRUPT },
    { "IOERR", SQLITE_IOERR },
    { "CORRUPT", SQLITE_CORRUPT },
    { "NOTFOUND", SQLITE_NOTFOUND },
    { "FULL", SQLITE_FULL },
    { "CANTOPEN", SQLITE_CANTOPEN },
    { "PROTOCOL", SQLITE_PROTOCOL },
    { "EMPTY", SQLITE_EMPTY },
    { "SCHEMA", SQLITE_SCHEMA },
    { "TOOBIG", SQLITE_TOOBIG },
    { "CONSTRAINT", SQLITE_CONSTRAINT },
    { "MISMATCH", SQLITE_MISMATCH },
    { "MISUSE", SQLITE_MISUSE },
    { "NOLFS", SQLITE_NOLFS },
    { "FORMAT", SQLITE_FORMAT },
    { "RANGE", SQLITE_RANGE },
    { "NOTADB", SQLITE_NOTADB },
    { "ROW", SQLITE_ROW },
    { "DONE", SQLITE_DONE },
};

// The metatable is its own __index, so methods resolve on the userdata directly. If the name is
// already registered, luaL_newmetatable pushes the existing table and its entries are set again.
void NewMeta(lua_State* L, const char* name, const luaL_Reg* methods)
{
    luaL_newmetatable(L, name);
    luaL_setfuncs(L, methods, 0);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

} // namespace

int luaopen_z9_lsqlite3(lua_State* L)
{
    // Both metatables must be registered before a script can call open or prepare, which look them
    // up by name.
    NewMeta(L, dbMeta, dbMethods);
    NewMeta(L, stmtMeta, stmtMethods);
    luaL_newlib(L, functions);
    for (const Code& c : codes) {
        lua_pushinteger(L, c.value);
        lua_setfield(L, -2, c.name);
    }
    return 1;
}
