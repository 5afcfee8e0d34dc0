/*
 * Turns what the server sends during a command into messages, output and tracking lines in the
 * results, and answers its prompts from queued input. The owner sets the command name and Lua
 * state and calls Reset, the run dispatches the callbacks, and EndFatal follows. Output callbacks
 * do their Lua work through Guarded, which makes a Lua failure an error of the command. InputData
 * and Prompt take from one queue, which Finished empties unless a child command is ending. The
 * command name ties form output and form input to the same cached definition.
 */
#include "script/libs/z9-lua/clientuserz9lua.h"

#include "client/clientapi.h"
#include "client/clientmerge.h"
#include "diff/diff.h"
#include "diff/diffflags.h"
#include "msgs/msgclient.h"
#include "msgs/msgscript.h"
#include "script/libs/z9-lua/specmgrz9lua.h"
#include "script/libs/z9api/clientuser.h"
#include "script/libs/z9api/selfref.h"
#include "support/spec.h"
#include "support/specdata.h"
#include "support/strdict.h"
#include "sys/filesys.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace Z9Lua {

namespace {

const ErrorId NoInput = { ErrorOf(0, 0, E_FAILED, 0, 0), "No user-input supplied." };

const char* const implName = "Lua";

bool IsTextKind(const FileSys* f)
{
    // The mask drops the other bits of the type, so a text file with extra modifiers still counts
    // as text.
    int kind = f->type & FST_MASK;
    return kind == FST_TEXT || kind == FST_UNICODE || kind == FST_UTF16 || kind == FST_UTF8;
}

const std::string_view trackPrefix = "--- ";

// A text longer than the prefix that begins with it is read as tracking.
bool LooksLikeTracking(const char* data, int length)
{
    std::string_view text(data, static_cast<size_t>(length));
    return text.size() > trackPrefix.size() && text.substr(0, trackPrefix.size()) == trackPrefix;
}

// The tracking lines of a text that looks like tracking: each line "--- "
// followed by its content. False when the text is not made only of such
// lines.
bool TrackLines(const char* data, int length, std::vector<std::string_view>& lines)
{
    const size_t n = static_cast<size_t>(length);
    std::string_view text(data, n);
    // LooksLikeTracking has already checked the first prefix, so the scan starts behind it.
    size_t start = trackPrefix.size();
    for (size_t i = start; i < n; ++i) {
        if (data[i] != '\n')
            continue;
        // Empty content refuses the whole text: in "--- \n" both start and i are 4.
        if (start >= i)
            return false;
        lines.push_back(text.substr(start, i - start));
        size_t next = i + 1;
        if (next == n)
            break;
        if (text.substr(next, trackPrefix.size()) != trackPrefix)
            return false;
        start = next + trackPrefix.size();
        // The loop's ++i brings i back to start. In "--- a\n--- b\n" the newline at 5 gives next
        // 6, start 10 and i 9 before the increment.
        i = start - 1;
    }
    return true;
}

} // namespace

// alive is still 0 here, so IsAlive answers 0 until the first Reset.
ClientUserZ9Lua::ClientUserZ9Lua(Z9Lua* parent, SpecMgrZ9Lua* specMgr)
    : ClientUser(0, -1), specMgr(specMgr), results(std::make_unique<Z9Result>()), parent(parent)
{
    SetTransfer(new ClientTransferZ9Lua);
}

ClientUserZ9Lua::~ClientUserZ9Lua() = default;

void ClientUserZ9Lua::SetState(lua_State* L) { luaState = L ? MainThread(L) : nullptr; }

// Queued input, the track setting and a pending fatal error are left alone, so input queued ahead
// of the command survives this call.
void ClientUserZ9Lua::Reset()
{
    results->Reset();
    alive = 1;
}

bool ClientUserZ9Lua::SetInput(lua_State* L, int idx)
{
    if (debug > 1)
        fputs("[Z9] SetInput()\n", stderr);
    // Made absolute because the loop below pushes values, which would shift a relative index.
    idx = lua_absindex(L, idx);
    size_t n = 0;
    // The type is tested first because lua_tolstring would change a number into a string in place.
    // A number is queued as it is, and InputData later passes over it.
    const char* s = lua_type(L, idx) == LUA_TSTRING ? lua_tolstring(L, idx, &n) : nullptr;
    if (!s) {
        input.emplace_back(L, idx);
        return true;
    }
    std::string_view text(s, n);
    // "a\n\nb\n" queues "a", "" and "b": an empty line is an entry, a final newline adds none, and
    // an empty string queues nothing.
    while (!text.empty()) {
        size_t nl = text.find('\n');
        lbind::push_string(L, text.substr(0, nl));
        input.emplace_back(L, -1);
        lua_pop(L, 1);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return true;
}

bool ClientUserZ9Lua::EndFatal(ClientApi* client)
{
    if (!fatalPending)
        return false;
    // Cleared first, so a second call answers false and does not end the connection again.
    fatalPending = false;
    Error dropped;
    client->Final(&dropped);
    return true;
}

void ClientUserZ9Lua::Lost(const char* where, const char* why)
{
    // Lua could not take what the server sent (its memory limit, say): the
    // command counts an error instead of losing the output silently.
    try {
        Error e;
        e.Set(MsgScript::ScriptRuntimeError)
            << implName << (std::string(where) + ": " + why).c_str();
        // No state is passed, since Lua has just failed or is absent. If memory runs out here as
        // well, the report is given up rather than thrown into the engine.
        results->AddMessage(&e, nullptr);
    } catch (const std::bad_alloc&) {
    }
}

// With needState true, a missing state is reported through Lost and body does not run. With false,
// body must cope with a null state.
template <class F> void ClientUserZ9Lua::Guarded(const char* where, F body, bool needState)
{
    if (!luaState && needState)
        return Lost(where, "no Lua state");
    int top = luaState ? lua_gettop(luaState) : 0;
    try {
        body(luaState);
    } catch (const lbind::error& x) {
        Lost(where, x.what());
    } catch (const std::bad_alloc&) {
        Lost(where, "not enough memory");
    }
    // Restored after success and after a caught failure alike, so body may leave values behind or
    // stop halfway.
    if (luaState)
        lua_settop(luaState, top);
}

// Each call uses up one usable entry, even when converting it fails, so input has to be queued in
// the order the command asks for it.
void ClientUserZ9Lua::InputData(StrBuf* buf, Error* e)
{
    if (debug > 1)
        fputs("[Z9] InputData(). Using supplied input\n", stderr);
    buf->Clear();
    for (;;) {
        if (input.empty()) {
            e->Set(NoInput);
            return;
        }
        lbind::reference entry = std::move(input.front());
        input.pop_front();
        // Without a run state, the state held by the entry itself is used.
        lua_State* L = luaState ? luaState : entry.lua_state();
        int type = entry.get_type();
        // Other types are dropped and the next entry is tried, so a queue holding just numbers
        // ends in the NoInput error.
        if (!L || (type != LUA_TSTRING && type != LUA_TTABLE))
            continue;
        int top = lua_gettop(L);
        try {
            entry.push(L);
            if (type == LUA_TSTRING) {
                size_t n = 0;
                const char* s = lua_tolstring(L, -1, &n);
                buf->Set(s, static_cast<unsigned>(n));
            } else {
                // A definition sent along with the request replaces the cached one first, so that
                // SpecToString formats the table by the server's current fields.
                StrDict* vars = GetVarList();
                if (StrPtr* def = vars ? vars->GetVar("specdef") : nullptr)
                    specMgr->AddSpecDef(cmd.Text(), StrBuf(*def).Text());
                specMgr->SpecToString(cmd.Text(), L, -1, *buf, e);
            }
        } catch (const lbind::error& x) {
            solExcpESet(x, implName, "ClientUserZ9Lua::InputData", e);
        } catch (const std::bad_alloc&) {
            solExcpESet(
                lbind::error("not enough memory"), implName, "ClientUserZ9Lua::InputData", e);
        }
        lua_settop(L, top);
        return;
    }
}

// The prompt's text goes to the debug trace alone; the answer is the next queue entry, so a table
// would be answered as form text.
void ClientUserZ9Lua::Prompt(const StrPtr& msg, StrBuf& rsp, int, Error* e)
{
    if (debug > 1)
        fprintf(stderr, "[Z9] Prompt(): %.*s\n", static_cast<int>(msg.Length()), msg.Text());
    InputData(&rsp, e);
}

void ClientUserZ9Lua::Message(Error* e)
{
    // Without a state the texts and the message object are still kept.
    Guarded(
        "ClientUserZ9Lua::Message", [&](lua_State* L) { results->AddMessage(e, L); }, false);
}

void ClientUserZ9Lua::HandleError(Error* e)
{
    Guarded(
        "ClientUserZ9Lua::HandleError", [&](lua_State* L) { results->AddMessage(e, L); }, false);
    // Ended once Run has returned: the dispatch loop still uses the
    // connection.
    if (e->CheckIds(MsgClient::Fatal))
        fatalPending = true;
}

void ClientUserZ9Lua::OutputBinary(const char* data, int length)
{
    Guarded("ClientUserZ9Lua::OutputBinary", [&](lua_State* L) {
        // Null data, or a length of zero or less, becomes an empty view.
        results->AddOutput(L, std::string_view(data, data && length > 0 ? length : 0));
    });
}

void ClientUserZ9Lua::OutputText(const char* data, int length)
{
    if (!data || length < 0)
        length = 0;
    if (track && LooksLikeTracking(data, length)) {
        // These are views into data. The results get them after the whole text has passed, so a
        // text refused halfway adds none of its own lines.
        std::vector<std::string_view> lines;
        if (TrackLines(data, length, lines)) {
            for (std::string_view line : lines)
                results->AddTrack(line);
            return;
        }
        // Not tracking after all: the whole track list goes, the lines of
        // earlier texts with it, and the text is output.
        results->DeleteTrack();
    }
    Guarded("ClientUserZ9Lua::OutputText", [&](lua_State* L) {
        results->AddOutput(L, std::string_view(data, static_cast<size_t>(length)));
    });
}

// The variables present choose the conversion: a definition with data means form text to parse, a
// definition with specFormatted means the fields are in vars already, and the rest becomes a plain
// table by StrDictToHash.
void ClientUserZ9Lua::OutputStat(StrDict* vars)
{
    // Declared outside the body so that a parse error can go to HandleError afterwards, which has
    // a Guarded call of its own.
    Error failed;
    Guarded("ClientUserZ9Lua::OutputStat", [&](lua_State* L) {
        StrPtr* def = vars->GetVar("specdef");
        StrPtr* data = vars->GetVar("data");
        StrPtr* formatted = vars->GetVar("specFormatted");
        lbind::reference item;
        if (!def)
            item = specMgr->StrDictToHash(vars, L);
        else {
            StrBuf specdef(*def);
            // Cached under the command name, so a table queued later for the same command can be
            // formatted by it.
            specMgr->AddSpecDef(cmd.Text(), specdef.Text());
            if (data) {
                Spec spec(specdef.Text(), "", &failed);
                SpecDataTable parsed;
                if (!failed.Test())
                    spec.Parse(data->Text(), &parsed, &failed, 0);
                if (!failed.Test())
                    item = specMgr->StrDictToSpec(parsed.Dict(), &specdef, L);
            } else if (formatted)
                item = specMgr->StrDictToSpec(vars, &specdef, L);
            else
                item = specMgr->StrDictToHash(vars, L);
        }
        // A failed parse or conversion leaves the reference invalid, and then no item is added.
        if (item.valid())
            results->AddOutput(std::move(item));
    });
    if (failed.Test())
        HandleError(&failed);
}

void ClientUserZ9Lua::Diff(FileSys* f1, FileSys* f2, int, char* diffFlags, Error* e)
{
    // If either side is not text, the files are just compared: a difference gives one fixed line,
    // equal files give nothing.
    if (!IsTextKind(f1) || !IsTextKind(f2)) {
        if (f1->Compare(f2, e))
            Guarded("ClientUserZ9Lua::Diff",
                [&](lua_State* L) { results->AddOutput(L, "(... files differ ...)"); });
        if (e->Test())
            HandleError(e);
        return;
    }

    // Binary objects on the same paths let the diff work on the bytes as stored, while f1 and f2
    // keep their own state.
    FileSysUPtr t1 = FileSys::CreateUPtr(FST_BINARY);
    FileSysUPtr t2 = FileSys::CreateUPtr(FST_BINARY);
    FileSysUPtr out = FileSys::CreateGlobalTempUPtr(f1->type);
    t1->Set(*f1->Path());
    t2->Set(*f2->Path());

    {
        // The diff reads the two objects until it ends: it goes first.
        DiffFlags flags(diffFlags ? diffFlags : "");
        ::Diff diff;
        diff.SetInput(t1.get(), t2.get(), flags, e);
        if (!e->Test())
            diff.SetOutput(out->Path()->Text(), e);
        if (!e->Test())
            diff.DiffWithFlags(flags);
        // Closed even after an error, and before the temporary file is opened for reading below.
        diff.CloseOutput(e);
    }

    if (!e->Test()) {
        out->Open(FOM_READ, e);
        // A line without its newline (the last one, or one longer than the
        // read buffer) comes in pieces answered -1: joined until the end.
        StrBuf line, pending;
        int got;
        // Pieces "ab" with -1 and "c\n" with a positive answer become the single output "abc\n"; 0
        // ends the file.
        while (!e->Test() && (got = out->ReadLine(&line, e)) != 0) {
            pending.Append(&line);
            if (got > 0) {
                Guarded("ClientUserZ9Lua::Diff", [&](lua_State* L) {
                    results->AddOutput(L, std::string_view(pending.Text(), pending.Length()));
                });
                pending.Clear();
            }
        }
        // The last line had no newline, so the loop never put it out.
        if (pending.Length())
            Guarded("ClientUserZ9Lua::Diff", [&](lua_State* L) {
                results->AddOutput(L, std::string_view(pending.Text(), pending.Length()));
            });
        // A separate error keeps a failed close from turning a finished diff into a failed
        // command.
        Error closing;
        out->Close(&closing);
    }
    t1.reset();
    t2.reset();
    out.reset();
    if (e->Test())
        HandleError(e);
}

// The merge is not looked at; quitting means that a script is not drawn into interactive
// resolving.
int ClientUserZ9Lua::Resolve(ClientMerge*, Error*)
{
    if (debug > 1)
        fputs("[Z9] Resolve()\n", stderr);
    return CMS_QUIT;
}

int ClientUserZ9Lua::Resolve(ClientResolveA*, int, Error*)
{
    if (debug > 1)
        fputs("[Z9] Resolve(Action)\n", stderr);
    return CMS_QUIT;
}

ClientProgress* ClientUserZ9Lua::CreateProgress(int)
{
    if (debug > 1)
        fputs("[Z9] CreateProgress()\n", stderr);
    return nullptr;
}

int ClientUserZ9Lua::ProgressIndicator()
{
    if (debug > 1)
        fputs("[Z9] ProgressIndicator()\n", stderr);
    return 0;
}

void ClientUserZ9Lua::Finished()
{
    // Leftover entries must not answer the prompts of a later command. When a child ends they
    // stay, because the parent command may still ask for them.
    if (!children)
        input.clear();
}

int ClientTransferZ9Lua::Transfer(ClientApi* client, ClientUser* ui, const char* cmd,
    StrArray& args, StrDict& pVars, int, Error* e)
{
    // Null if ui is of another class; Child then counts nothing.
    auto* user = dynamic_cast<ClientUserZ9Lua*>(ui);
    struct Child {
        ClientUserZ9Lua* u;
        explicit Child(ClientUserZ9Lua* u) : u(u)
        {
            if (u)
                ++u->children;
        }
        // Also runs when an exception passes, since a count stuck above zero would keep Finished
        // from ever clearing the input.
        ~Child()
        {
            if (u)
                --u->children;
        }
    } child(user);
    // child lives until this call has returned, so a Finished that arrives during it finds
    // children above zero.
    return RunSerialTransfer(client, ui, user, cmd, args, pVars, e);
}

} // namespace Z9Lua
