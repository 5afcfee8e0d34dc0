/*
 * Binds Error and ErrorId for Lua, along with a read-only ErrorSeverity table. An ErrorId object
 * either holds an id of its own or is a view of one message in an Error, looked up again at each
 * access through ErrorIdLua::Get. Access to messages by number is checked against messageCount
 * first, so an empty Error never gets asked for one. Errors made here for Lua are snapped when
 * they take text from elsewhere, as they can outlive its source.
 */
#include "script/libs/z9api/error.h"

#include "script/bind/usertype.h"
#include "support/strbuf.h"

#include <string>

namespace {

// std::string cannot be built from a null pointer, so a missing format becomes an empty text.
const char* fmtOf(const ErrorId& id) { return id.fmt ? id.fmt : ""; }

// Leaves just the proxy on the stack. The values table becomes the metatable's __index, so a read
// such as ErrorSeverity.E_WARN misses in the proxy and is answered from there.
void pushSeverities(lua_State* L)
{
    // An empty proxy: reads go to the values, writes are refused, and pairs
    // over it finds nothing.
    lbind::new_table(L);
    int proxy = lua_gettop(L);
    lbind::new_table(L);
    int meta = lua_gettop(L);
    lbind::new_table(L, 0, 5);
    static const std::pair<const char*, int> values[] = {
        { "E_EMPTY", E_EMPTY },
        { "E_INFO", E_INFO },
        { "E_WARN", E_WARN },
        { "E_FAILED", E_FAILED },
        { "E_FATAL", E_FATAL },
    };
    for (auto& [name, v] : values) {
        lbind::push(L, v);
        // The value is on top and the table directly below it, hence -2.
        lbind::raw_set_field(L, -2, name);
    }
    lbind::raw_set_field(L, meta, "__index");
    lbind::push_function(L,
        [](lua_State*) -> void { throw lbind::error("ErrorSeverity values cannot be changed"); });
    lbind::raw_set_field(L, meta, "__newindex");
    lua_setmetatable(L, proxy);
}

// An Error with severity E_EMPTY counts as having no messages, whatever GetErrorCount would say.
int messageCount(const Error& e) { return e.GetSeverity() == E_EMPTY ? 0 : e.GetErrorCount(); }

// Compares unique codes alone, so two ids with different format texts can still be equal.
bool sameCode(const ErrorId& a, const ErrorId& b) { return a.UniqueCode() == b.UniqueCode(); }

} // namespace

ErrorId ErrorIdLua::Get() const
{
    if (!err)
        return own;
    // The Error may have been cleared or set again since the view was made. An index that is now
    // out of range gives an id with code 0 in place of a bad pointer.
    const ErrorId* id = index < messageCount(*err) ? err->GetId(index) : nullptr;
    return id ? *id : ErrorId { 0, "" };
}

void ErrorLua::doBindings(lua_State* L, int ns)
{
    // With ns at -1, the push below would make that index mean the severity table itself.
    ns = lua_absindex(L, ns);
    pushSeverities(L);
    lbind::raw_set_field(L, ns, "ErrorSeverity");

    {
        lbind::usertype<ErrorIdLua> u(L, "ErrorId");
        u.readonly("code", [](ErrorIdLua* i) { return static_cast<lua_Integer>(i->Get().code); });
        u.readonly("fmt", [](ErrorIdLua* i) { return std::string(fmtOf(i->Get())); });
        u.method("SubCode", [](ErrorIdLua* i) { return i->Get().SubCode(); });
        u.method("SubSystem", [](ErrorIdLua* i) { return i->Get().Subsystem(); });
        u.method("Generic", [](ErrorIdLua* i) { return i->Get().Generic(); });
        u.method("ArgCount", [](ErrorIdLua* i) { return i->Get().ArgCount(); });
        u.method("Severity", [](ErrorIdLua* i) { return i->Get().Severity(); });
        u.method("UniqueCode", [](ErrorIdLua* i) { return i->Get().UniqueCode(); });
        u.function("new", [](lua_State* S) -> lbind::pushed {
            lbind::push_owned(S, new ErrorIdLua);
            return { 1 };
        });
        u.publish(ns, "ErrorId");
    }

    lbind::usertype<Error> u(L, "Error");
    u.method("clone", [](lua_State* S, Error* e) -> lbind::pushed {
        auto* copy = new Error;
        *copy = *e;
        // Assignment alone may leave the copy referring to texts of the source; after Snap it can
        // outlive it.
        copy->Snap();
        lbind::push_owned(S, copy);
        return { 1 };
    });
    u.method("Test", [](Error* e) { return e->Test(); });
    auto fmt = [](Error* e) {
        StrBuf buf;
        e->Fmt(buf, EF_NEWLINE);
        return std::string(buf.Text(), buf.Length());
    };
    u.method("Fmt", fmt);
    u.meta_function("__tostring", fmt);
    u.method("Clear", [](Error* e) { e->Clear(); });
    // The result is a number, and in Lua 0 counts as true, so scripts have to compare it with 0.
    // The same goes for the three tests after it and for CheckId and CheckIds.
    u.method("IsInfo", [](Error* e) { return e->IsInfo() ? 1 : 0; });
    u.method("IsWarning", [](Error* e) { return e->IsWarning() ? 1 : 0; });
    u.method("IsError", [](Error* e) { return e->IsError() ? 1 : 0; });
    u.method("IsFatal", [](Error* e) { return e->IsFatal() ? 1 : 0; });
    u.method("GetSeverity", [](Error* e) { return e->GetSeverity(); });
    u.method("FmtSeverity", [](Error* e) {
        int s = e->GetSeverity();
        // The range check guards the array access; a severity outside it gives an empty text.
        return std::string(s >= E_EMPTY && s <= E_FATAL ? Error::severityText[s] : "");
    });
    u.method("GetGeneric", [](Error* e) { return e->GetGeneric(); });
    u.method_callable("Set", lbind::overload([](Error* e, lua_Integer sev, std::string text) {
        // Only the five severities have names and a place in the code's
        // top bits that Error understands.
        if (sev < E_EMPTY || sev > E_FATAL)
            throw lbind::error("Error:Set: severity " + std::to_string(sev) + " is not 0 to 4");
        // The severity goes into the top four bits and the rest stays 0: severity 3 gives
        // 0x30000000.
        ErrorId id { static_cast<int>(static_cast<unsigned>(sev) << 28), text.c_str() };
        e->Set(id);
        // The text is ours only for this call.
        e->Snap();
    }));
    u.method("GetErrorCount", [](Error* e) { return messageCount(*e); });
    u.method("GetId", [](lua_State* S, Error* e, lua_Integer i) -> lbind::pushed {
        // Messages count from 0 here, unlike Lua arrays: with two messages, 0 and 1 give an
        // ErrorId, while 2 and -1 give nil.
        if (i < 0 || i >= messageCount(*e)) {
            lbind::push(S, lbind::nil);
            return { 1 };
        }
        auto* view = new ErrorIdLua;
        view->err = e;
        view->index = static_cast<int>(i);
        // Stack index 1 is the Error the method was called on. The reference stops Lua from
        // collecting it while the view, which holds a bare pointer to it, is still in use.
        view->keep = lbind::reference(S, 1);
        lbind::push_owned(S, view);
        return { 1 };
    });
    u.method("CheckId", [](Error* e, ErrorIdLua* id) {
        // Looks at the first message alone; the count is tested first because GetId(0) is
        // dereferenced.
        return messageCount(*e) && sameCode(*e->GetId(0), id->Get()) ? 1 : 0;
    });
    u.method("CheckIds", [](Error* e, ErrorIdLua* id) {
        // Read once before the loop, since the wanted id stays the same while the messages are
        // searched.
        ErrorId want = id->Get();
        for (int i = 0; i < messageCount(*e); ++i)
            if (sameCode(*e->GetId(i), want))
                return 1;
        return 0;
    });
    u.method("Snap", [](Error* e) { e->Snap(); });
    u.method("Dump", [](Error* e, std::string text) { e->Dump(text.c_str()); });
    u.function("new", [](lua_State* S) -> lbind::pushed {
        lbind::push_owned(S, new Error);
        return { 1 };
    });
    u.publish(ns, "Error");
}
