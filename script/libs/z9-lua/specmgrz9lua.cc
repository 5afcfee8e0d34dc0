/*
 * Keeps form definitions by type and converts between form text, the server's variables and Lua
 * tables. The cache starts from the built-in definitions, and callers replace entries as the
 * server sends newer ones. Form conversions hand a line-by-line adapter to Spec, whose Parse
 * writes the Lua table and whose Format reads it. The adapter holds back Lua errors while Spec
 * runs, so Rethrow has to follow each Parse or Format. Variables without a definition go through
 * InsertItem, which turns numbered names into nested arrays.
 */
#include "script/libs/z9-lua/specmgrz9lua.h"

#include "support/error.h"
#include "support/spec.h"
#include "support/specdefs.h"
#include "support/strdict.h"
#include "support/strops.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace Z9Lua {

const defaultspec* const speclist = luaSpecDefs;

namespace {

const ErrorId NoSpecDefToHash = { ErrorOf(0, 0, E_FAILED, 0, 0),
    "No specdef available. Cannot convert Tarnwick form to a hash" };
const ErrorId NoSpecDefToForm = { ErrorOf(0, 0, E_FAILED, 0, 0),
    "No specdef available. Cannot convert hash to a Tarnwick form" };
const ErrorId FieldNotList = { ErrorOf(0, 0, E_FAILED, 0, 1),
    "Form field %field% holds a value that is not a list" };
const ErrorId NotATable = { ErrorOf(0, 0, E_FAILED, 0, 0), "A form must be a table" };

// Carries the length along, so zero bytes inside a value survive the way into Lua.
std::string_view View(const StrPtr& s) { return std::string_view(s.Text(), s.Length()); }

// t[key] onto the stack, raw: a string key may hold any byte.
void GetKey(lua_State* L, int t, std::string_view key)
{
    // The key is pushed before t is used, so t must be an absolute index here and in the two
    // setters below.
    lbind::push_string(L, key);
    lua_rawget(L, t);
}

// t[key] = top value (popped), raw.
void SetKey(lua_State* L, int t, std::string_view key)
{
    // The raw set wants the key below the value, so the key is pushed last and then moved under
    // it.
    lbind::push_string(L, key);
    lua_insert(L, -2);
    lbind::raw_set(L, t);
}

// t[n] = top value (popped), raw.
void SetIndex(lua_State* L, int t, lua_Integer n)
{
    lbind::need_stack(L, 1);
    lua_pushinteger(L, n);
    lua_insert(L, -2);
    lbind::raw_set(L, t);
}

// One number of an index; saturates, so a huge number stays one key.
lua_Integer IndexNumber(const char* p, const char* end)
{
    // With n at most 2^53, about 9.0e15, one more digit gives about 9.0e16, which still fits in 64
    // bits. The test therefore comes before any overflow, and the callers' + 1 fits too.
    constexpr lua_Integer limit = lua_Integer(1) << 53;
    lua_Integer n = 0;
    for (; p < end; ++p)
        if (*p >= '0' && *p <= '9' && (n = n * 10 + (*p - '0')) > limit)
            return limit;
    return n;
}

bool IsIndexChar(char c) { return (c >= '0' && c <= '9') || c == ','; }

// The value of one variable as the traces show it.
const char* Shown(const StrPtr& name, const StrPtr& value)
{
    return StrOps::IsSecretName(name) ? "<masked>" : value.Text();
}

// A new empty table under a reference; the stack is left as it was.
lbind::reference NewTable(lua_State* L)
{
    lbind::new_table(L);
    lbind::reference r(L, -1);
    lua_pop(L, 1);
    return r;
}

// Keeps the stack top of a conversion, restored however it ends.
class StackMark {
public:
    explicit StackMark(lua_State* L) : L(L), top(lua_gettop(L)) { }
    ~StackMark() { lua_settop(L, top); }

private:
    lua_State* L;
    int top;
};

} // namespace

SpecMgrZ9Lua::SpecMgrZ9Lua() { Reset(); }

// Definitions added since the last reset are lost, and the built-in ones come back.
void SpecMgrZ9Lua::Reset()
{
    specs.Clear();
    // The row with a null type ends the table.
    for (const defaultspec* row = speclist; row->type; ++row)
        AddSpecDef(row->type, row->spec);
}

bool SpecMgrZ9Lua::HaveSpecDef(const char* type) { return GetSpecDef(type) != nullptr; }

void SpecMgrZ9Lua::AddSpecDef(const char* type, const char* specdef)
{
    // The old entry goes first, so a definition from the server takes the place of a built-in one
    // of the same type.
    specs.RemoveVar(type);
    specs.SetVar(type, specdef);
}

// Null for an unknown type. The pointer leads into the cache, so do not hold it across AddSpecDef
// or Reset.
const StrPtr* SpecMgrZ9Lua::GetSpecDef(const char* type) { return specs.GetVar(type); }

// An unknown type or a form that does not parse sets e and answers an empty reference; a
// half-filled table is not returned.
lbind::reference SpecMgrZ9Lua::StringToSpec(
    const char* type, const char* form, Error* e, lua_State* L)
{
    const StrPtr* def = GetSpecDef(type);
    if (!def) {
        e->Set(NoSpecDefToHash);
        return {};
    }
    StackMark mark(L);
    lbind::reference table = NewTable(L);
    Spec spec(def->Text(), "", e);
    if (!e->Test()) {
        // The reference keeps the table alive after the stack is restored, while this pushed copy
        // gives the adapter a fixed slot to write through.
        table.push(L);
        SpecDataZ9Lua data(L, lua_gettop(L));
        spec.Parse(form, &data, e, 0);
        // A Lua failure during Parse is thrown here, once the engine's code has returned.
        data.Rethrow();
    }
    return e->Test() ? lbind::reference() : table;
}

// The table is read through GetLine, where just strings count: a field set to the number 5 reads
// as absent, the string "5" does not. If a Lua error is thrown, buf may hold an incomplete form.
void SpecMgrZ9Lua::SpecToString(const char* type, lua_State* L, int idx, StrBuf& buf, Error* e)
{
    const StrPtr* def = GetSpecDef(type);
    if (!def) {
        e->Set(NoSpecDefToForm);
        return;
    }
    if (!lua_istable(L, idx)) {
        e->Set(NotATable);
        return;
    }
    Spec spec(def->Text(), "", e);
    if (e->Test())
        return;
    SpecDataZ9Lua data(L, lua_absindex(L, idx));
    spec.Format(&data, &buf);
    data.Rethrow();
}

lbind::reference SpecMgrZ9Lua::StrDictToHash(StrDict* dict, lua_State* L)
{
    StackMark mark(L);
    lbind::new_table(L);
    int t = lua_gettop(L);
    StrRef name, value;
    for (int i = 0; dict->GetVar(i, name, value); ++i) {
        if (name == "specdef" || name == "func" || name == "specFormatted")
            continue;
        InsertItem(L, t, name, value);
    }
    // The returned reference is built before mark restores the stack, so the table is still in its
    // slot.
    return lbind::reference(L, t);
}

// A null definition, or one that fails to parse, answers an empty reference, which the caller has
// to test.
lbind::reference SpecMgrZ9Lua::StrDictToSpec(StrDict* dict, const StrPtr* specdef, lua_State* L)
{
    if (!specdef)
        return {};
    Error e;
    Spec spec(specdef->Text(), "", &e);
    if (e.Test())
        return {};
    // The fields go through form text: Format writes them by the definition and Parse reads them
    // back, so the definition decides which ones become Lua lists.
    SpecDataTable table(dict);
    StrBuf text;
    spec.Format(&table, &text);

    StackMark mark(L);
    lbind::new_table(L);
    int t = lua_gettop(L);
    {
        SpecDataZ9Lua data(L, t);
        spec.Parse(text.Text(), &data, &e, 0);
        data.Rethrow();
    }
    if (e.Test())
        return {};

    // Ends at the first number without an extraTag. These variables are added after the parse, so
    // one whose name is already a field gets the "s" of InsertItem.
    for (int n = 0;; ++n) {
        StrPtr* tag = dict->GetVar(StrRef("extraTag"), n);
        if (!tag)
            break;
        if (StrPtr* value = dict->GetVar(*tag))
            InsertItem(L, t, *tag, *value);
    }
    return lbind::reference(L, t);
}

// Cuts off the trailing run of digits and commas: "how1,0" gives "how" and "1,0", "a1b2" gives
// "a1b" and "2", and "user" gives an empty index.
void SpecMgrZ9Lua::SplitKey(const StrPtr& name, StrBuf& base, StrBuf& index)
{
    const char* text = name.Text();
    const char* end = text + name.Length();
    const char* split = end;
    while (split > text && IsIndexChar(split[-1]))
        --split;
    // A name such as "12" is all index characters and is kept whole, so that it does not end up
    // with an empty base.
    if (split == text)
        split = end;
    base.Set(text, static_cast<unsigned>(split - text));
    index.Set(split, static_cast<unsigned>(end - split));
}

void SpecMgrZ9Lua::InsertItem(lua_State* L, int idx, const StrPtr& name, const StrPtr& value)
{
    StackMark mark(L);
    int t = lua_absindex(L, idx);
    lbind::need_stack(L, 4);
    StrBuf base, index;
    SplitKey(name, base, index);

    if (!index.Length()) {
        // A plain name may meet an array already built from numbered ones: after "open0" and
        // "open1", the value of "open" is stored as "opens" and the array stays.
        GetKey(L, t, View(base));
        bool taken = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (taken)
            base << "s";
        lbind::push_string(L, View(value));
        SetKey(L, t, View(base));
        Trace("... %s -> %s\n", base, value, name);
        return;
    }

    // A level that is not a table keeps the value under its full name,
    // as at the top: the names are the server's and never fail the record.
    auto fullName = [&] {
        lbind::push_string(L, View(value));
        SetKey(L, t, View(name));
        Trace("... %s -> %s\n", name, value, name);
    };

    // From here on the name has an index. "how1,0" ends as t.how[2][1], each level being created
    // when first needed.
    GetKey(L, t, View(base));
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lbind::new_table(L);
        lua_pushvalue(L, -1);
        SetKey(L, t, View(base));
    } else if (!lua_istable(L, -1))
        return fullName();
    // This slot holds the table of the level reached. Each deeper table replaces it, so the stack
    // does not grow with the number of levels.
    int current = lua_gettop(L);

    StrBuf trace;
    trace << "... " << base << " -> [";
    const char* p = index.Text();
    const char* end = p + index.Length();
    for (;;) {
        const char* comma = static_cast<const char*>(memchr(p, ',', static_cast<size_t>(end - p)));
        const char* stop = comma ? comma : end;
        // The server counts from 0 and Lua arrays from 1.
        lua_Integer n = IndexNumber(p, stop) + 1;
        trace.Append(p, static_cast<unsigned>(stop - p));
        if (!comma)
            break;
        trace << "][";
        lua_rawgeti(L, current, n);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            lbind::new_table(L);
            lua_pushvalue(L, -1);
            SetIndex(L, current, n);
        } else if (!lua_istable(L, -1))
            return fullName();
        lua_replace(L, current);
        p = comma + 1;
    }
    lbind::push_string(L, View(value));
    // No comma is left, so p to end is the last number: for "1,0" the loop went into [2] and the
    // value lands at [1].
    SetIndex(L, current, IndexNumber(p, end) + 1);
    if (debug > 2) {
        trace << "] = " << Shown(name, value) << "\n";
        fputs(trace.Text(), stderr);
    }
}

// fmt must take two strings, the key and the value. The full name is passed separately because it
// decides about masking, and key may be cut or have an "s" added.
void SpecMgrZ9Lua::Trace(
    const char* fmt, const StrPtr& key, const StrPtr& value, const StrPtr& name) const
{
    if (debug > 2)
        fprintf(stderr, fmt, key.Text(), Shown(name, value));
}

// The index is made absolute because the callbacks push values; the table must stay in that slot
// while this object is in use.
SpecDataZ9Lua::SpecDataZ9Lua(lua_State* L, int idx) : luaState(L), hash(lua_absindex(L, idx)) { }

void SpecDataZ9Lua::Rethrow()
{
    if (failed)
        throw lbind::error(why);
}

// Answers a pointer to last, which the next successful call overwrites. After a Lua failure each
// further field reads as absent, until Rethrow reports it.
StrPtr* SpecDataZ9Lua::GetLine(SpecElem* elem, int x, const char** cmt)
{
    *cmt = nullptr;
    if (failed)
        return nullptr;
    lua_State* L = luaState;
    int top = lua_gettop(L);
    bool found = false;
    try {
        lbind::need_stack(L, 2);
        GetKey(L, hash, View(elem->tag));
        if (elem->IsList()) {
            if (lua_istable(L, -1))
                lua_rawgeti(L, -1, x + 1);
            else
                lua_pushnil(L);
        }
        // Only strings count: numbers and the rest read as absent.
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t n = 0;
            const char* s = lua_tolstring(L, -1, &n);
            last.Set(s, static_cast<unsigned>(n));
            found = true;
        }
    } catch (const lbind::error& x) {
        // Kept instead of thrown, because the caller is Spec's own code.
        failed = true;
        why = x.what();
    }
    lua_settop(L, top);
    return found ? &last : nullptr;
}

// Called for each line of a parsed form: a list field collects its lines in an array, any other
// field is a single string that a later line would overwrite.
void SpecDataZ9Lua::SetLine(SpecElem* elem, int x, const StrPtr* value, Error* e)
{
    if (failed)
        return;
    lua_State* L = luaState;
    int top = lua_gettop(L);
    try {
        lbind::need_stack(L, 3);
        if (elem->IsList()) {
            GetKey(L, hash, View(elem->tag));
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                lbind::new_table(L);
                lua_pushvalue(L, -1);
                SetKey(L, hash, View(elem->tag));
            } else if (!lua_istable(L, -1)) {
                // A definition that names one field twice, say.
                e->Set(FieldNotList) << elem->tag;
                lua_settop(L, top);
                return;
            }
            lbind::push_string(L, View(*value));
            // The value is on top and the list right below it, hence top - 1; line x = 0 goes to
            // element 1.
            SetIndex(L, lua_gettop(L) - 1, x + 1);
        } else {
            lbind::push_string(L, View(*value));
            SetKey(L, hash, View(elem->tag));
        }
    } catch (const lbind::error& err) {
        failed = true;
        why = err.what();
    }
    lua_settop(L, top);
}

} // namespace Z9Lua
