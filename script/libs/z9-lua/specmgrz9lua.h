// Forms as Lua tables: the form definitions one client object knows, by
// form type, and the conversions between form text, tagged records and
// tables. A form is a table keyed by field name, a string per single-valued
// field and an array of strings per list field.
#pragma once

#include "script/bind/reference.h"
#include "support/specdata.h"
#include "support/specdefs.h"
#include "support/strbuf.h"
#include "support/strbufdict.h"

#include <string>

class Error;
class SpecElem;
class StrDict;

namespace Z9Lua {

// One built-in definition; the table ends with a row whose type is null.
typedef SpecDefRow defaultspec;
extern const defaultspec* const speclist;

// Lua values are made in the state given to each call. A failure of Lua
// itself (memory) comes back as lbind::error; names and values chosen by
// the server never raise.
class SpecMgrZ9Lua {
public:
    SpecMgrZ9Lua();
    SpecMgrZ9Lua(const SpecMgrZ9Lua&) = delete;
    SpecMgrZ9Lua& operator=(const SpecMgrZ9Lua&) = delete;

    // Back to the built-in definitions alone.
    void Reset();
    bool HaveSpecDef(const char* type);
    // The latest definition of a type wins.
    void AddSpecDef(const char* type, const char* specdef);
    const StrPtr* GetSpecDef(const char* type);

    // The form as a table; empty (nil) after a failure, which is in e.
    lbind::reference StringToSpec(const char* type, const char* form, Error* e, lua_State* L);
    // The form text of the table at idx into buf.
    void SpecToString(const char* type, lua_State* L, int idx, StrBuf& buf, Error* e);

    // A tagged record as a table, numbered variables gathered into arrays.
    lbind::reference StrDictToHash(StrDict* dict, lua_State* L);
    // A tagged form as a table shaped by the definition; nil when the
    // definition or the record does not parse.
    lbind::reference StrDictToSpec(StrDict* dict, const StrPtr* specdef, lua_State* L);

    // Places one variable into the table at idx.
    void InsertItem(lua_State* L, int idx, const StrPtr& name, const StrPtr& value);
    static void SplitKey(const StrPtr& name, StrBuf& base, StrBuf& index);

    void SetDebug(int level) { debug = level; }
    int GetDebug() const { return debug; }

private:
    // With debug above 2; the value of a secret-named variable is masked.
    void Trace(const char* fmt, const StrPtr& key, const StrPtr& value, const StrPtr& name) const;

    int debug = 0;
    StrBufDict specs;
};

// The fields of one Lua table as form parsing and formatting see them;
// lives for one conversion, with the table on the stack throughout.
class SpecDataZ9Lua : public SpecData {
public:
    SpecDataZ9Lua(lua_State* L, int idx);

    StrPtr* GetLine(SpecElem* elem, int x, const char** cmt) override;
    void SetLine(SpecElem* elem, int x, const StrPtr* value, Error* e) override;

    // A failure of Lua itself met during the conversion, raised again as
    // lbind::error once the form layer has returned.
    void Rethrow();

private:
    lua_State* luaState;
    int hash;
    StrBuf last;
    bool failed = false;
    std::string why;
};

} // namespace Z9Lua
