// Runs one Lua test file in a script host. The host's state gets, besides
// its own contents, the table `testbind`: a small usertype family and the
// views and references of the binding layer, for the layer's own tests.
// Exit status 0 when the file ran to its end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/clientapi.h"
#include "script/bind/container.h"
#include "script/bind/reference.h"
#include "script/bind/usertype.h"
#include "script/impl53.h"
#include "script/libs/z9-lua/specmgrz9lua.h"
#include "script/libs/z9-lua/z9result.h"
#include "script/libs/z9api/clientuser.h"
#include "script/libs/z9api/filesys.h"
#include "script/z9script.h"
#include "support/strarray.h"
#include "support/strbufdict.h"
#include "sys/filesys.h"

namespace {

// Hosts one Lua test file and gives it native objects and functions to test against. main()
// creates the script host, Bind() fills the global table testbind in its Lua state, and then the
// file runs and drives everything from the Lua side. The functions in the table call into the
// binding layer, native file and user-interface objects, and the Lua client's form and result
// code, returning what happened as plain values. Globals hold what must survive between those
// calls, and those that can refer to Lua values are released before the host goes away.
struct Shape {
    virtual ~Shape() = default;
    virtual std::string kind() const { return "shape"; }
};

// data and onFire hold on to Lua values, so a Sample has to be destroyed while its Lua state still
// exists.
struct Sample : Shape {
    lbind::reference data;
    lbind::protected_function onFire;
    std::string name = "unnamed";
    std::string secret;
    int id = 7;
    std::string kind() const override { return "sample"; }
};

// The list and the map are handed to Lua as views of these globals, so a change made by the script
// is visible to dump() afterwards.
lbind::string_list theList { "one", "two" };
lbind::string_map theMap { { "b", "2" }, { "a", "1" }, { "c", "3" } };
lbind::reference kept;
// A plain Sample and not a Counted one, so it does not appear in the number alive() returns.
std::shared_ptr<Sample> shared = std::make_shared<Sample>();
int samplesAlive;

// Objects made by Lua are of this type, so a test can see whether they were destroyed. They are
// handed over as Sample; the virtual destructor makes sure the count still goes down.
struct Counted : Sample {
    Counted() { ++samplesAlive; }
    ~Counted() override { --samplesAlive; }
};

// The array {name, value, name, value, ...} at idx as variables.
void PairsToDict(lua_State* L, int idx, StrBufDict& dict)
{
    // The loop ends at the first nil in a name position. idx must be an absolute stack index,
    // because the pushes here would shift a relative one.
    for (int i = 1; lua_rawgeti(L, idx, i) != LUA_TNIL; i += 2) {
        lua_rawgeti(L, idx, i + 1);
        dict.SetVar(lua_tostring(L, -2), lua_tostring(L, -1));
        lua_pop(L, 2);
    }
    // Removes the nil that ended the loop, leaving the stack as it was found.
    lua_pop(L, 1);
}

// The error's text, for the forms helpers.
void PushText(lua_State* L, const Error& e)
{
    StrBuf msg;
    e.Fmt(msg);
    lbind::push(L, std::string(msg.Text(), msg.Length()));
}

void Bind(lua_State* L)
{
    lbind::new_table(L);
    // An absolute index, which stays valid while functions are pushed on top of the table.
    int t = lua_gettop(L);
    {
        lbind::usertype<Shape> shape(L, "Shape");
        shape.method("kind", [](Shape* s) { return s->kind(); });
        shape.publish(t, "Shape");
    }
    {
        lbind::usertype<Sample> u(L, "Sample");
        // Ties Sample to Shape, whose pointer take_shape() below asks for. kind() is virtual, so a
        // Sample reached through a Shape* still answers "sample".
        u.base<Shape>();
        // Two constructors: without arguments the name stays "unnamed", with a string it is set.
        // The returned { 1 } is the number of results left on the stack.
        u.method_callable("new",
            lbind::overload(
                [](lua_State* S) -> lbind::pushed {
                    lbind::push_owned<Sample>(S, new Counted);
                    return { 1 };
                },
                [](lua_State* S, std::string name) -> lbind::pushed {
                    auto* s = new Counted;
                    s->name = name;
                    lbind::push_owned<Sample>(S, s);
                    return { 1 };
                }));
        u.method("greet", [](Sample* s, std::string who) { return s->name + " greets " + who; });
        // The overload is chosen by the number and type of arguments: size(3) gives 9, size(3, 4)
        // gives 12 and size("abc") gives 3.
        u.method_callable("size",
            lbind::overload([](Sample*, lua_Integer w) { return w * w; },
                [](Sample*, lua_Integer w, lua_Integer h) { return w * h; },
                [](Sample*, std::string w) { return static_cast<lua_Integer>(w.size()); }));
        u.method("kind", [](Sample* s) { return s->kind(); });
        u.property(
            "name", [](Sample* s) { return s->name; },
            [](Sample* s, std::string v) { s->name = v; });
        u.readonly("id", [](Sample* s) { return s->id; });
        u.writeonly("secret", [](Sample* s, std::string v) { s->secret = v; });
        // secret can be written but not read from Lua, so this is how a script learns that an
        // assignment arrived.
        u.method("revealed", [](Sample* s) { return !s->secret.empty(); });
        // A table property and a function slot set by assignment.
        u.property(
            "data", [](Sample* s) { return s->data; },
            [](Sample* s, lbind::reference v) { s->data = std::move(v); });
        u.writeonly(
            "OnFire", [](Sample* s, lbind::protected_function f) { s->onFire = std::move(f); });
        // Reports each outcome of calling the stored function as text: not set, failed, a string
        // result, or anything else. The object's name is passed as the argument.
        u.method("fire", [](lua_State* S, Sample* s) -> std::string {
            if (!s->onFire.valid())
                return "unset";
            auto r = s->onFire(S, s->name);
            std::string msg;
            // Just the first line of the error is kept. If there is no newline, find() gives npos
            // and substr() returns the whole text.
            if (r.error_text(msg))
                return "failed: " + msg.substr(0, msg.find('\n'));
            // The type is tested first because lua_tostring() would also convert a number; a
            // handler returning 5 must give "no text".
            return r.return_count() && lua_type(S, r.stack_index()) == LUA_TSTRING
                ? std::string(lua_tostring(S, r.stack_index()))
                : "no text";
        });
        u.publish(t, "Sample");
    }
    lbind::push_function(L, [](Shape* s) { return "took " + s->kind(); });
    lbind::raw_set_field(L, t, "take_shape");
    lbind::push_enum(L, { { "RED", 1 }, { "GREEN", 2 }, { "BLUE", 3 } });
    lbind::raw_set_field(L, t, "Color");
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        lbind::push_view(S, &theList);
        return { 1 };
    });
    lbind::raw_set_field(L, t, "list");
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        lbind::push_view(S, &theMap);
        return { 1 };
    });
    lbind::raw_set_field(L, t, "map");
    // Shows the C++ side of both containers: list items such as "one,two," followed by the map's
    // name=value pairs, each closed by a comma.
    lbind::push_function(L, []() {
        std::string all;
        for (auto& s : theList)
            all += s + ",";
        for (auto& [k, v] : theMap)
            all += k + "=" + v + ",";
        return all;
    });
    lbind::raw_set_field(L, t, "dump");
    lbind::push_function(L, []() { return samplesAlive; });
    lbind::raw_set_field(L, t, "alive");
    // One object shared between C++ and Lua.
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        lbind::push_shared(S, shared);
        return { 1 };
    });
    lbind::raw_set_field(L, t, "shared");
    // Gives the number of owners and the current name, "1 unnamed" before Lua has touched the
    // object. A test can thus follow both the sharing and a rename made from Lua.
    lbind::push_function(
        L, []() { return std::to_string(shared.use_count()) + " " + shared->name; });
    lbind::raw_set_field(L, t, "shared_state");
    // A registry reference kept by C++ across calls.
    lbind::push_function(L, [](lua_State* S) { kept = lbind::reference(S, 1); });
    lbind::raw_set_field(L, t, "keep");
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        kept.push(S);
        return { 1 };
    });
    lbind::raw_set_field(L, t, "fetch");
    lbind::push_function(L, []() { kept.reset(); });
    lbind::raw_set_field(L, t, "drop");
    // Whether the kept reference holds the state's main thread.
    lbind::push_function(L, [](lua_State* S) {
        // The registry keeps the main thread in this fixed slot. The question matters when keep()
        // was called from a coroutine, which can be collected while the reference lives on.
        lua_rawgeti(S, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
        bool onMain = kept.lua_state() == lua_tothread(S, -1);
        lua_pop(S, 1);
        return onMain;
    });
    lbind::raw_set_field(L, t, "kept_on_main");
    // Calls fn(arg) in protected mode: its first result, or the failure as
    // this function's own error.
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        // Argument 1 is the function to call; the protected call returns a failure as a result
        // object instead of unwinding through this code.
        lbind::protected_function fn(S, 1);
        auto r = fn(S, std::string("arg"));
        std::string msg;
        if (!r.valid()) {
            // An error with text is passed on by its first line. Otherwise the failure value is
            // not text, and the message describes the mismatch with "string".
            if (r.error_text(msg))
                throw lbind::error("callback failed: " + msg.substr(0, msg.find('\n')));
            throw lbind::error(lbind::mismatch_text(S, r.stack_index(), "string"));
        }
        // Room on the stack is ensured before the push, since the callback may have left many
        // results there.
        lbind::need_stack(S, 1);
        if (r.return_count() > 0)
            lua_pushvalue(S, r.stack_index());
        else
            lua_pushnil(S);
        // Moves the result into slot 1 and cuts the stack to that slot, so exactly one value is
        // returned however many the callback produced.
        lua_replace(S, 1);
        lua_settop(S, 1);
        return { 1 };
    });
    lbind::raw_set_field(L, t, "pcall_back");
    // fileop(fs, op, ...): a native FileSys operation, as the engine makes
    // it; returns the result, the text read and the error's text.
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        FileSys* f = lbind::check<FileSys*>(S, 1);
        std::string op = lbind::check<std::string>(S, 2);
        Error e;
        // Stays 0 for operations that return nothing, so the script gets three results in every
        // case.
        long long res = 0;
        std::string out;
        auto num = [S](int i) { return static_cast<int>(luaL_optinteger(S, i, 0)); };
        // The chain maps a name to one native call. Truncate1 is the overload taking a size, and
        // Rename passes the file itself as the target, or null when argument 3 is missing.
        if (op == "Open")
            f->Open(static_cast<FileOpenMode>(num(3)), &e);
        else if (op == "Write") {
            // A view with its length, so zero bytes within the data are written as well.
            std::string_view d = lbind::check<std::string_view>(S, 3);
            f->Write(d.data(), static_cast<int>(d.size()), &e);
        } else if (op == "Read") {
            // The extra byte keeps the buffer non-empty even for a read of length 0.
            std::string buf(static_cast<size_t>(num(3)) + 1, '\0');
            res = f->Read(buf.data(), num(3), &e);
            // At the end of the file or after a failure res is not positive, and the text returned
            // is empty.
            out.assign(buf.data(), res > 0 ? static_cast<size_t>(res) : 0);
        } else if (op == "ReadLine") {
            StrBuf line;
            // A marker: if the script gets "untouched" back, ReadLine() did not write to the
            // buffer.
            line.Set("untouched");
            res = f->ReadLine(&line, &e);
            out.assign(line.Text(), line.Length());
        } else if (op == "Close")
            f->Close(&e);
        else if (op == "Truncate")
            f->Truncate(&e);
        else if (op == "Truncate1")
            f->Truncate(static_cast<offL_t>(num(3)), &e);
        else if (op == "Unlink")
            f->Unlink(&e);
        else if (op == "Rename")
            f->Rename(lua_isnoneornil(S, 3) ? nullptr : f, &e);
        else if (op == "Chmod")
            f->Chmod(static_cast<FilePerm>(num(3)), &e);
        else if (op == "ChmodTime")
            f->ChmodTime(&e);
        else if (op == "Stat")
            res = f->Stat();
        else if (op == "StatModTime")
            res = f->StatModTime();
        else if (op == "StatAccessTime")
            res = f->StatAccessTime();
        else if (op == "Type")
            res = f->type;
        else if (op == "SetPath")
            f->Set(StrRef(lbind::check<std::string>(S, 3).c_str()));
        else
            throw lbind::error("no operation " + op);
        // Formatted whether or not an error occurred, so the third result is a string in either
        // case.
        StrBuf msg;
        e.Fmt(msg);
        lbind::push(S, static_cast<lua_Integer>(res));
        lbind::push(S, out);
        lbind::push(S, std::string(msg.Text(), msg.Length()));
        return { 3 };
    });
    lbind::raw_set_field(L, t, "fileop");
    // uicall(ui, op, ...): a native ClientUser callback, as the engine makes
    // it; returns a result text and the error's text.
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        auto* ui = lbind::check<ClientUserLua*>(S, 1);
        std::string op = lbind::check<std::string>(S, 2);
        // A missing or nil argument becomes a null pointer, which lets a script test how a
        // callback handles null.
        auto text = [S](int i) { return lua_isnoneornil(S, i) ? nullptr : lua_tostring(S, i); };
        // Copies the bytes with their length, so embedded zeros survive; a missing argument gives
        // an empty string.
        auto data = [S](int i) {
            size_t n = 0;
            const char* p = lua_tolstring(S, i, &n);
            return std::string(p ? p : "", n);
        };
        Error e;
        std::string out;
        if (op == "OutputError")
            ui->OutputError(text(3));
        else if (op == "OutputInfo")
            ui->OutputInfo(text(3)[0], text(4));
        else if (op == "OutputText" || op == "OutputBinary") {
            std::string d = data(3);
            // nil is passed as a null pointer with length 0, which a callback can tell apart from
            // an empty string.
            const char* p = lua_isnil(S, 3) ? nullptr : d.data();
            if (op == "OutputText")
                ui->OutputText(p, static_cast<int>(d.size()));
            else
                ui->OutputBinary(p, static_cast<int>(d.size()));
        } else if (op == "OutputStat") {
            StrBufDict dict;
            PairsToDict(S, 3, dict);
            ui->OutputStat(&dict);
        } else if (op == "HandleError" || op == "Message") {
            Error msg;
            msg.Set(ErrorId { 3 << 28, text(3) });
            if (op == "HandleError")
                ui->HandleError(&msg);
            else
                ui->Message(&msg);
            msg.Clear();
        } else if (op == "InputData") {
            StrBuf buf;
            // A marker again: "before" comes back if the callback did not fill the buffer.
            buf.Set("before");
            ui->InputData(&buf, &e);
            out.assign(buf.Text(), buf.Length());
        } else if (op == "Prompt") {
            Error msg;
            msg.Set(ErrorId { 1 << 28, text(3) });
            StrBuf rsp;
            // The response starts with argument 4, so the result shows whether the callback
            // replaced it or left it.
            rsp.Set(text(4));
            ui->Prompt(&msg, rsp, static_cast<int>(luaL_optinteger(S, 5, 0)), &e);
            msg.Clear();
            out.assign(rsp.Text(), rsp.Length());
        } else if (op == "Edit") {
            auto f = FileSys::CreateUPtr(FST_TEXT);
            f->Set(StrRef(text(3)));
            ui->Edit(f.get(), &e);
        } else if (op == "ErrorPause") {
            // ErrorPause() is given a pointer to writable characters, which this non-const copy
            // supplies.
            std::string t3 = data(3);
            ui->ErrorPause(t3.data(), &e);
        } else if (op == "File") {
            // The engine's use of a download target: write, close, delete.
            std::unique_ptr<FileSys> f(ui->File(static_cast<FileSysType>(luaL_checkinteger(S, 3))));
            // The directory does not exist, so a native target fails to open and is neither
            // written nor closed. A target implemented in Lua can accept the path and go through
            // all steps.
            f->Set(StrRef("/nonexistent-dir/target"));
            f->Open(FOM_WRITE, &e);
            if (!e.Test())
                f->Write("payload", 7, &e);
            if (!e.Test())
                f->Close(&e);
            // Tells the script which implementation File() chose, followed by its numeric type.
            out = dynamic_cast<FileSysLua*>(f.get()) ? "lua" : "native";
            out += " " + std::to_string(f->type);
        } else if (op == "IsAlive")
            out = std::to_string(ui->IsAlive());
        else if (op == "TransferIsSerial")
            out = dynamic_cast<ClientTransferLua*>(ui->GetTransfer()) ? "yes" : "no";
        else if (op == "Transfer") {
            // The serial transfer against a port nobody listens on.
            ClientApi client;
            client.SetPort(text(3));
            StrArray args;
            StrBufDict vars;
            vars.SetVar("client", "ws");
            // The transfer's return value becomes the first result, and a connection failure
            // recorded in e becomes the second.
            out = std::to_string(
                ui->GetTransfer()->Transfer(&client, ui, "transmit", args, vars, 4, &e));
        } else
            throw lbind::error("no operation " + op);
        StrBuf msg;
        e.Fmt(msg);
        lbind::push(S, out);
        lbind::push(S, std::string(msg.Text(), msg.Length()));
        return { 2 };
    });
    lbind::raw_set_field(L, t, "uicall");
    // The Lua client object's forms and results, without a connection:
    // z9lua_parse(type, text) and z9lua_format(type, table) give the value
    // or nil and the error's text; z9lua_hash{name, value, ...} places a
    // tagged record; z9lua_results{severity, text, ...} hands each message
    // to a result list and gives output, warnings, errors and messages.
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        Z9Lua::SpecMgrZ9Lua specs;
        Error e;
        lbind::reference form = specs.StringToSpec(
            lbind::check<const char*>(S, 1), lbind::check<const char*>(S, 2), &e, S);
        // The form is pushed before the error text, and the script receives them in that order.
        form.push(S);
        PushText(S, e);
        return { 2 };
    });
    lbind::raw_set_field(L, t, "z9lua_parse");
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        Z9Lua::SpecMgrZ9Lua specs;
        Error e;
        StrBuf text;
        specs.SpecToString(lbind::check<const char*>(S, 1), S, 2, text, &e);
        // Checked before the text is used, so that output from a failed format is replaced by nil.
        if (e.Test())
            lbind::push(S, lbind::nil);
        else
            lbind::push(S, std::string(text.Text(), text.Length()));
        PushText(S, e);
        return { 2 };
    });
    lbind::raw_set_field(L, t, "z9lua_format");
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        StrBufDict dict;
        PairsToDict(S, 1, dict);
        Z9Lua::SpecMgrZ9Lua specs;
        // The converted table is pushed on top of the argument, and returning 1 hands over just
        // that top value.
        specs.StrDictToHash(&dict, S).push(S);
        return { 1 };
    });
    lbind::raw_set_field(L, t, "z9lua_hash");
    lbind::push_function(L, [](lua_State* S) -> lbind::pushed {
        Z9Lua::Z9Result results;
        // The list alternates severity and text. After the second read the severity is at -2 and
        // the text at -1.
        for (int i = 1; lua_rawgeti(S, 1, i) != LUA_TNIL; i += 2) {
            lua_rawgeti(S, 1, i + 1);
            Error e;
            e.Set(ErrorId { ErrorOf(5, 42, static_cast<int>(lua_tointeger(S, -2)), 2, 0),
                lua_tostring(S, -1) });
            // Called while the text is still on the Lua stack; after the pop the stack no longer
            // keeps that string alive.
            e.Snap();
            lua_pop(S, 2);
            results.AddMessage(&e, S);
        }
        lua_pop(S, 1);
        // Each of the four calls leaves one value on the stack, so their order is the order of the
        // script's results.
        results.GetOutput(S);
        results.GetWarnings(S);
        results.GetErrors(S);
        results.GetMessages(S);
        return { 4 };
    });
    lbind::raw_set_field(L, t, "z9lua_results");
    // The number lies above the table, hence index -2 below. That holds only if every block above
    // has left the stack balanced.
    lua_pushinteger(L, static_cast<z9script*>(z9scriptOf(L))->getAPIVersion());
    lua_setfield(L, -2, "api");
    lua_setglobal(L, "testbind");
}

// Has the plain C function signature that the guard template below takes as its argument.
int BindBody(lua_State* L)
{
    Bind(L);
    return 0;
}

// Runs the binding inside lua_pcall(), so an error during setup comes back to main() as a message
// on the stack instead of ending in Lua's panic handler.
int BindProtected(lua_State* L) { return lbind::guard<BindBody>(L); }

} // namespace

// Returns 2 for wrong usage and 1 when setup or the script fails, so a test driver can tell a bad
// call from a failing test.
int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s test.lua [dir-of-helpers]\n", argv[0]);
        return 2;
    }
    Error e;
    // The callbacks' argument shapes depend on the host's API version.
    const char* api = getenv("LUA_RUNNER_API");
    // Without the environment variable the version is 20191. atoi() turns text that is not a
    // number into 0.
    int apiVersion = api ? atoi(api) : 20191;
    z9script host(Z9SCRIPT_LUA_53, apiVersion, &e);
    auto* L = static_cast<lua_State*>(host.GetImpl()->getState());
    lua_pushcfunction(L, BindProtected);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        fprintf(stderr, "binding the test table failed: %s\n", lua_tostring(L, -1));
        return 1;
    }
    if (argc > 2) {
        // The helper directory goes in front of the existing search path, so require() finds a
        // module there before one of the same name elsewhere.
        std::string code = "package.path = '" + std::string(argv[2]) + "/?.lua;' .. package.path";
        if (!host.doStr(code.c_str(), &e))
            return 1;
    }
    if (!host.doFile(argv[1], &e)) {
        StrBuf msg;
        e.Fmt(msg);
        // A failed run with no error recorded still prints a line, so the cause is not silent.
        fprintf(stderr, "%s\n", e.Test() ? msg.Text() : "the script ended early");
        return 1;
    }
    // Both globals outlive host, which is destroyed when main() returns. The Lua values they may
    // hold have to be released while the state still exists.
    kept.reset();
    shared.reset();
    return 0;
}
