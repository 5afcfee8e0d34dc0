/*
 * Collects what a command produced and hands it to Lua as fresh arrays. AddMessage is the main way
 * in: it stores a Z9Error copy and files the formatted text by severity, while AddOutput and
 * AddTrack append directly. The getters build a new table on each call, so a script that changes
 * one does not alter the stored results. Reset empties all five lists and has to run between
 * commands, or results would pile up.
 */
#include "script/libs/z9-lua/z9result.h"

#include "script/bind/usertype.h"
#include "support/strbuf.h"

namespace Z9Lua {

namespace {

std::string Text(const Error& e)
{
    StrBuf buf;
    e.Fmt(buf, EF_PLAIN);
    return std::string(buf.Text(), buf.Length());
}

// Pushes one table holding the items in order. The callback must push exactly one value, since
// raw_set then takes that value and the key below it.
template <class T, class Push> void PushArray(lua_State* L, const std::vector<T>& items, Push push)
{
    lbind::new_table(L, static_cast<int>(items.size()), 0);
    // An absolute index, which stays right while key and value lie above the table.
    int t = lua_gettop(L);
    lua_Integer n = 0;
    for (const T& item : items) {
        lbind::need_stack(L, 2);
        lua_pushinteger(L, ++n);
        push(item);
        lbind::raw_set(L, t);
    }
}

} // namespace

// Snap makes the copy independent of texts the source Error refers to, as this object can outlive
// it.
Z9Error::Z9Error(const Error& e) : err(e) { err.Snap(); }

int Z9Error::GetId() const
{
    // An empty Error has no first message to ask for, so its id is 0.
    const ErrorId* id = err.GetSeverity() != E_EMPTY ? err.GetId(0) : nullptr;
    return id ? id->UniqueCode() : 0;
}

std::string Z9Error::GetText() const { return Text(err); }

std::string Z9Error::Inspect() const
{
    // With generic 2 and severity 3 the text starts "[Gen:2/Sev:3]: ".
    return "[Gen:" + std::to_string(GetGeneric()) + "/Sev:" + std::to_string(GetSeverity()) +
        "]: " + GetText();
}

void Z9Error::doBindings(lua_State* L, int ns)
{
    ns = lua_absindex(L, ns);
    lbind::usertype<Z9Error> u(L, "Z9.Message");
    u.method("msgid", [](Z9Error* m) { return m->GetId(); });
    u.method("generic", [](Z9Error* m) { return m->GetGeneric(); });
    u.method("serverity", [](Z9Error* m) { return m->GetSeverity(); });
    u.method("inspect", [](Z9Error* m) { return m->Inspect(); });
    u.method("to_s", [](Z9Error* m) { return m->GetText(); });
    u.publish(ns, "Message");
}

void Z9Result::Reset()
{
    output.clear();
    warnings.clear();
    errors.clear();
    messages.clear();
    track.clear();
}

void Z9Result::AddOutput(lua_State* L, std::string_view text)
{
    lbind::push_string(L, text);
    // The reference keeps the string alive after the pop, which restores the stack to its height
    // before the call.
    output.emplace_back(L, -1);
    lua_pop(L, 1);
}

void Z9Result::AddOutput(lbind::reference value) { output.push_back(std::move(value)); }

void Z9Result::AddMessage(Error* e, lua_State* L)
{
    // The message object first: it is kept even when Lua cannot take the
    // text.
    messages.push_back(std::make_shared<Z9Error>(*e));
    std::string text = Text(*e);
    // E_EMPTY and E_INFO both land here. With no Lua state the text cannot become an output item
    // and survives just in the message object.
    if (e->GetSeverity() < E_WARN) {
        if (L)
            AddOutput(L, text);
    } else if (e->GetSeverity() == E_WARN)
        warnings.push_back(std::move(text));
    else
        errors.push_back(std::move(text));
}

void Z9Result::AddTrack(std::string_view text) { track.emplace_back(text); }

void Z9Result::GetOutput(lua_State* L) const
{
    PushArray(L, output, [L](const lbind::reference& r) { r.push(L); });
}

void Z9Result::GetErrors(lua_State* L) const
{
    PushArray(L, errors, [L](const std::string& s) { lbind::push_string(L, s); });
}

void Z9Result::GetWarnings(lua_State* L) const
{
    PushArray(L, warnings, [L](const std::string& s) { lbind::push_string(L, s); });
}

void Z9Result::GetMessages(lua_State* L) const
{
    PushArray(L, messages, [L](const std::shared_ptr<Z9Error>& m) { lbind::push_shared(L, m); });
}

void Z9Result::GetTrack(lua_State* L) const
{
    PushArray(L, track, [L](const std::string& s) { lbind::push_string(L, s); });
}

} // namespace Z9Lua
