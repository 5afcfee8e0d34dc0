/*
 * Joins four owned objects behind one Lua class: the client that talks to the server, the ui that
 * collects results as Lua values, the form definitions and the environment settings. A script's
 * run call passes through Run, RunCommand and RunCmd to the client; Run then hands back the
 * output, while errors, warnings and messages are read from the same results afterwards. The flags
 * word carries the shared state: a command needs S_CONNECTED, and the first one after connecting
 * records what the server said about itself and sets S_CMDRUN. With exceptionLevel at 1, failed
 * commands and conversions raise; above 1, warnings and redundant connects or disconnects raise
 * too.
 */
#include "script/libs/z9-lua/z9lua.h"

#include "client/clientapi.h"
#include "i18n/charset.h"
#include "msgs/z9tag.h"
#include "script/bind/usertype.h"
#include "script/libs/z9-lua/clientuserz9lua.h"
#include "script/libs/z9-lua/specmgrz9lua.h"
#include "support/error.h"
#include "support/ignore.h"
#include "support/z9debug.h"
#include "sys/enviro.h"
#include "sys/hostenv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Z9Lua {

namespace {

// The texts raised reach the script as they are: never a format.
[[noreturn]] void Raise(const std::string& text) { throw lbind::error(text); }

std::string Formatted(const Error& e)
{
    // The text is copied out by length, so the result does not depend on the local buffer.
    StrBuf buf;
    e.Fmt(buf, EF_PLAIN);
    return std::string(buf.Text(), buf.Length());
}

lbind::pushed PushFalse(lua_State* L)
{
    // The returned count tells the binding that one value was left on the stack.
    lbind::push(L, false);
    return { 1 };
}

// Lets a getter pass on a missing text as null instead of dereferencing it.
const char* TextOf(const StrPtr* s) { return s ? s->Text() : nullptr; }

} // namespace

Z9Lua::Z9Lua()
{
    // The destructor does not run for a constructor that throws, so each object stays in a
    // unique_ptr until all four exist. The raw members take over only after the last allocation
    // has succeeded.
    std::unique_ptr<SpecMgrZ9Lua> specs(new SpecMgrZ9Lua);
    std::unique_ptr<ClientUserZ9Lua> user(new ClientUserZ9Lua(this, specs.get()));
    std::unique_ptr<ClientApi> api(new ClientApi);
    std::unique_ptr<Enviro> env(new Enviro);
    // atoi reads the leading digits of the tag and gives 0 if there are none. The level later
    // decides which variables RunCmd sends.
    apiLevel = atoi(Z9Tag::l_client);
    specMgr = specs.release();
    ui = user.release();
    client = api.release();
    enviro = env.release();
    prog.Set("unnamed z9lua script");
    // The server then sends a form's definition along with the form.
    client->SetProtocol("specstring", "");
    StrBuf cwd;
    // Settings are looked up from the working directory, so this step is skipped when the
    // directory is unknown or empty.
    if (HostEnv::GetCwd(cwd, enviro) && cwd.Length())
        enviro->Config(cwd);
    HostEnv::GetTicketFile(ticketFile, enviro);
    HostEnv::GetTrustFile(trustFile, enviro);
    // An unknown name from the settings leaves the client as it was.
    if (client->GetCharset().Length()) {
        // A copy, because SetCharset ends by handing the name back to the client, and the argument
        // should not point into the text being replaced.
        StrBuf name(client->GetCharset());
        SetCharset(name.Text());
    }
}

Z9Lua::~Z9Lua()
{
    // The connection has to be closed while the client still exists. A destructor has nobody to
    // report to, so the error is dropped.
    if (flags & S_CONNECTED) {
        Error e;
        client->Final(&e);
    }
    delete enviro;
    delete ui;
    delete client;
    // Deleted after ui, which was built with a pointer to it.
    delete specMgr;
}

// ---- connection

bool Z9Lua::Connect(lua_State* L)
{
    if (debug > 0)
        fprintf(stderr, "[Z9] Connecting to Tarnwick\n");
    // Connecting twice is harmless below level 2 and answers true; at the default level of 2 it
    // raises. The existing connection is left alone either way.
    if (flags & S_CONNECTED) {
        if (exceptionLevel > 1)
            Raise("Z9#connect - Tarnwick client already connected!");
        return true;
    }
    return ConnectOrReconnect(L);
}

bool Z9Lua::ConnectOrReconnect(lua_State* L)
{
    // Tracking is a protocol setting, so it must reach the client before Init. This is why
    // SetTrack refuses changes on a live connection.
    if (flags & S_TRACK)
        client->SetProtocol("track", "");
    // Clears the connected, command-run, unicode and case-folding bits, so facts about an earlier
    // server are learned again by the first command on the new connection.
    ResetConnection();
    Error e;
    client->Init(&e);
    // Informational messages do not count as failure. Anything more severe is stored in the
    // results before raising, so a script that catches the error can still read it there.
    if (e.GetSeverity() > E_INFO) {
        ui->Results().AddMessage(&e, L);
        if (exceptionLevel)
            Raise("Z9#connect - " + Formatted(e));
        return false;
    }
    flags |= S_CONNECTED;
    return true;
}

bool Z9Lua::Disconnect(lua_State*)
{
    if (debug > 0)
        fprintf(stderr, "[Z9] Disconnect\n");
    // Remembered first, because ResetConnection clears the bit that the check at the end needs.
    bool was = flags & S_CONNECTED;
    if (was) {
        Error e;
        client->Final(&e);
    }
    ResetConnection();
    specMgr->Reset();
    // Raised only after the state is cleared, so even a script that gets this error is left with a
    // disconnected object and only the built-in form definitions.
    if (!was && exceptionLevel > 1)
        Raise("Z9#disconnect - not connected");
    return true;
}

bool Z9Lua::Connected(lua_State*)
{
    if (!(flags & S_CONNECTED))
        return false;
    // More than a query: when the link has dropped, this is where the client is finished and the
    // connection state and learned form definitions are discarded. A later connect then starts
    // fresh instead of reporting that it is already connected.
    if (!client->Dropped())
        return true;
    Error e;
    client->Final(&e);
    ResetConnection();
    specMgr->Reset();
    return false;
}

// ---- commands

lbind::pushed Z9Lua::Run(const char* cmd, int first, lua_State* L)
{
    std::vector<std::string> args;
    // Positions 1 and 2 hold the object and the command name. For z9:run("sync", "-n", "x") the
    // top is 4 and first is 3, so args becomes "-n" and "x".
    for (int i = first; i <= lua_gettop(L); ++i)
        args.push_back(lbind::check<std::string>(L, i));
    if (!RunCommand(cmd, args, L))
        return PushFalse(L);
    ui->Results().GetOutput(L);
    return { 1 };
}

bool Z9Lua::RunCommand(const char* cmd, const std::vector<std::string>& args, lua_State* L)
{
    // This string serves only the trace and the error texts; the command itself runs from args.
    // For "sync" with "-n" it reads "z9 sync -n", quotes included.
    std::string cmdline = "\"z9 ";
    cmdline += cmd;
    for (auto& a : args)
        cmdline += " " + a;
    cmdline += "\"";
    if (debug > 0)
        fprintf(stderr, "[Z9] Executing %s\n", cmdline.c_str());
    // A callback may call run on the same object while a command is in progress. It is refused
    // before ui->Reset, so the results of the outer command survive, and it answers false at every
    // exception level.
    if (depth)
        return false;
    ui->Reset();
    if (!(flags & S_CONNECTED)) {
        if (exceptionLevel)
            Raise("Z9#run - not connected.");
        return false;
    }
    ui->SetCommand(cmd);
    // argv needs writable, null-terminated strings, so each argument gets its own buffer. The
    // pointers are collected in a second loop, after copies has stopped growing.
    std::vector<std::vector<char>> copies;
    std::vector<char*> argv;
    for (auto& a : args) {
        copies.emplace_back(a.begin(), a.end());
        copies.back().push_back('\0');
    }
    for (auto& c : copies)
        argv.push_back(c.data());
    // The closing null is not counted in the argc passed below.
    argv.push_back(nullptr);

    // The callbacks make their values in L, and only while this run lasts.
    struct Running {
        // The destructor also runs when an exception leaves this function, so depth returns to its
        // old value and the ui does not keep a Lua state past the run. Without it, one raised
        // error would make each later run look nested.
        Z9Lua* z;
        Running(Z9Lua* z, lua_State* L) : z(z)
        {
            ++z->depth;
            z->ui->SetState(L);
        }
        ~Running()
        {
            z->ui->SetState(nullptr);
            --z->depth;
        }
    } running(this, L);
    RunCmd(cmd, static_cast<int>(args.size()), argv.data());

    Z9Result& r = ui->Results();
    // True means the command was run, not that it succeeded. With one warning and no errors, level
    // 1 returns true and level 2 raises; at level 0 even errors return true and are left for the
    // script to read.
    if (r.ErrorCount() && exceptionLevel)
        Raise("Z9#run - Errors during command execution: " + cmdline);
    if (r.WarningCount() && exceptionLevel > 1)
        Raise("Z9#run - Warnings during command execution: " + cmdline);
    return true;
}

void Z9Lua::RunCmd(const char* cmd, int argc, char* const* argv)
{
    client->SetProg(prog.Text());
    if (version.Length())
        client->SetVersion(version.Text());
    if (flags & S_TAGGED)
        client->SetVar("tag", "");
    // Each feature needs both its flag and a high enough level: 70 is the first to send
    // enableStreams and 82 the first to send enableGraph, so level 75 sends only the former.
    if ((flags & S_STREAMS) && apiLevel > 69)
        client->SetVar("enableStreams", "");
    if ((flags & S_GRAPH) && apiLevel > 81)
        client->SetVar("enableGraph", "");
    // Zero means no limit was set, and the variable is then not sent at all.
    const std::pair<const char*, int64_t> limits[] = {
        { "maxResults", maxResults },
        { "maxScanRows", maxScanRows },
        { "maxLockTime", maxLockTime },
    };
    for (const auto& [name, v] : limits)
        if (v)
            client->SetVar(name, static_cast<long long>(v));
    std::vector<const char*> av(argv, argv + argc);
    client->SetArgv(argc, av.data());
    client->Run(cmd, ui);

    // Done once per connection, after a command, when the server's protocol values can be read.
    // For unicode the value must be a nonzero number, while for nocase its mere presence counts.
    if (!(flags & S_CMDRUN)) {
        if (StrPtr* level = client->GetProtocol("server2"))
            server2 = atoi(level->Text());
        if (StrPtr* unicode = client->GetProtocol("unicode"); unicode && atoi(unicode->Text()))
            flags |= S_UNICODE;
        if (client->GetProtocol("nocase"))
            flags |= S_CASEFOLDING;
    }
    // Set even if the command reported errors, so ServerFacts does not run its own command again
    // on this connection.
    flags |= S_CMDRUN;
    // A fatal client error ends the connection only now that its dispatch
    // has returned.
    if (ui->EndFatal(client))
        flags &= ~S_CONNECTED;
}

// ---- server facts

void Z9Lua::ServerFacts(const char* member, lua_State* L)
{
    // Raises whatever the exception level, since the callers have no value that could stand for an
    // unknown fact.
    if (!(flags & S_CONNECTED))
        Raise(std::string("Z9.") + member + " - Not connected to a Tarnwick Server.");
    // Any earlier command has already gathered the facts. Otherwise "info" is run just for its
    // side effect in RunCmd; it passes through ui->Reset and the exception level like a script's
    // own command.
    if (!(flags & S_CMDRUN))
        RunCommand("info", {}, L);
}

lbind::pushed Z9Lua::GetServerLevel(lua_State* L)
{
    ServerFacts("server_level", L);
    lbind::push(L, server2);
    return { 1 };
}

bool Z9Lua::ServerCaseSensitive(lua_State* L)
{
    ServerFacts("server_case_sensitive", L);
    // The server announces the opposite, case folding, so the bit is inverted.
    return !(flags & S_CASEFOLDING);
}

bool Z9Lua::ServerUnicode(lua_State* L)
{
    ServerFacts("server_unicode", L);
    return flags & S_UNICODE;
}

// ---- forms

lbind::pushed Z9Lua::ParseSpec(const char* type, const char* form, lua_State* L)
{
    if (!specMgr->HaveSpecDef(type)) {
        if (exceptionLevel)
            Raise(std::string("Z9#parse_spec - No spec definition for ") + type + " objects.");
        return PushFalse(L);
    }
    Error e;
    lbind::reference table = specMgr->StringToSpec(type, form, &e, L);
    // Both checks matter: the error may be set, or the conversion may have given nil, and only a
    // real table may be pushed.
    if (e.Test() || table.get_type() != LUA_TTABLE) {
        if (exceptionLevel)
            Raise("Z9#parse_spec - " + Formatted(e));
        return PushFalse(L);
    }
    table.push(L);
    return { 1 };
}

lbind::pushed Z9Lua::FormatSpec(const char* type, int idx, lua_State* L)
{
    if (!specMgr->HaveSpecDef(type)) {
        if (exceptionLevel)
            Raise(std::string("Z9#format_spec - No spec definition for ") + type + " objects.");
        return PushFalse(L);
    }
    Error e;
    StrBuf text;
    specMgr->SpecToString(type, L, idx, text, &e);
    if (e.Test()) {
        if (exceptionLevel)
            Raise("Z9#format_spec - " + Formatted(e));
        return PushFalse(L);
    }
    // Pushed with its length rather than as a C string, so the text is not cut at an embedded null
    // byte.
    lbind::push(L, std::string_view(text.Text(), text.Length()));
    return { 1 };
}

// ---- settings

bool Z9Lua::SetInput(lua_State* L, int idx)
{
    if (debug > 0)
        fprintf(stderr, "[Z9] Received input for next command\n");
    return ui->SetInput(L, idx);
}

void Z9Lua::Reset() { ui->Reset(); }

bool Z9Lua::IsIgnored(const char* path)
{
    Ignore* ignore = client->GetIgnore();
    // Without an ignore object nothing counts as ignored.
    return ignore && ignore->Reject(StrRef(path), client->GetIgnoreFile(), nullptr);
}

const char* Z9Lua::GetEnv(const char* name) { return enviro->Get(name); }

void Z9Lua::SetProtocol(const char* name) { client->SetProtocol(name, ""); }

void Z9Lua::SetProtocol(const char* name, const char* value) { client->SetProtocol(name, value); }

int Z9Lua::SetCharset(const char* name)
{
    if (debug > 0)
        fprintf(stderr, "[Z9] Setting charset: %s\n", name);
    // Handled before the lookup, because it is a request for no translation and not the name of a
    // set.
    if (!strcmp(name, "none")) {
        client->SetTrans(0, -2, -2, -2);
        return 0;
    }
    CharSetApi::CharSet content = CharSetApi::Lookup(name);
    if (content == CharSetApi::CSLOOKUP_ERROR)
        return -1;
    int utf8 = CharSetApi::Lookup("utf8");
    // Output, file names and dialogue in UTF-8; workspace files in the set.
    client->SetTrans(utf8, content, utf8, utf8);
    client->SetCharset(name);
    return 0;
}

bool Z9Lua::SetTrack(bool on, lua_State*)
{
    if (flags & S_CONNECTED) {
        if (exceptionLevel)
            Raise("Z9.track - Can't change performance tracking once you've connected.");
        return false;
    }
    // The flag takes effect in ConnectOrReconnect, which turns it into a protocol setting; the ui
    // is told at once.
    SetFlag(S_TRACK, on);
    ui->SetTrack(on);
    return true;
}

void Z9Lua::SetDebug(int level)
{
    debug = level;
    ui->SetDebug(level);
    // The ui and the form definitions keep their own copy of the level, so it must be passed on at
    // each change.
    specMgr->SetDebug(level);
    // The rpc trace masks secret variables, so a password never shows.
    Z9Debug::SetLevel(level < 9 ? "rpc=0" : "rpc=5");
    // The library traces have their own thresholds: level 9 turns on rpc but not ssl, and ssl
    // follows from 11.
    Z9Debug::SetLevel(level > 10 ? "ssl=3" : "ssl=0");
}

void Z9Lua::SetApiLevel(int level)
{
    // Kept here as well as sent, because RunCmd compares it with the levels that streams and graph
    // need.
    apiLevel = level;
    client->SetProtocol("api", std::to_string(level).c_str());
}

void Z9Lua::SetTicketFile(const char* v)
{
    client->SetTicketFile(v);
    // The getter answers from this copy, which the constructor first fills from the environment.
    ticketFile.Set(v);
}

void Z9Lua::SetTrustFile(const char* v)
{
    client->SetTrustFile(v);
    trustFile.Set(v);
}

void Z9Lua::SetClient(const char* v) { client->SetClient(v); }
void Z9Lua::SetHost(const char* v) { client->SetHost(v); }
void Z9Lua::SetIgnoreFile(const char* v) { client->SetIgnoreFile(v); }
void Z9Lua::SetLanguage(const char* v) { client->SetLanguage(v); }
void Z9Lua::SetPassword(const char* v) { client->SetPassword(v); }
void Z9Lua::SetPort(const char* v) { client->SetPort(v); }
void Z9Lua::SetUser(const char* v) { client->SetUser(v); }
void Z9Lua::SetEnviroFile(const char* v) { enviro->SetEnviroFile(v); }

const char* Z9Lua::GetCharset() { return client->GetCharset().Text(); }
const char* Z9Lua::GetClient() { return client->GetClient().Text(); }
const char* Z9Lua::GetEnviroFile() { return TextOf(enviro->GetEnviroFile()); }
const char* Z9Lua::GetHost() { return client->GetHost().Text(); }
const char* Z9Lua::GetIgnoreFile() { return client->GetIgnoreFile().Text(); }
const char* Z9Lua::GetLanguage() { return client->GetLanguage().Text(); }
const char* Z9Lua::GetConfig() { return TextOf(client->GetConfig()); }
const char* Z9Lua::GetPassword() { return client->GetPassword().Text(); }
const char* Z9Lua::GetPort() { return client->GetPort().Text(); }
const char* Z9Lua::GetUser() { return client->GetUser().Text(); }
const char* Z9Lua::GetCwd() { return client->GetCwd().Text(); }

lbind::pushed Z9Lua::GetErrors(lua_State* L)
{
    // Leaves one value on the stack, which the returned count reports.
    ui->Results().GetErrors(L);
    return { 1 };
}

lbind::pushed Z9Lua::GetMessages(lua_State* L)
{
    ui->Results().GetMessages(L);
    return { 1 };
}

lbind::pushed Z9Lua::GetWarnings(lua_State* L)
{
    ui->Results().GetWarnings(L);
    return { 1 };
}

lbind::pushed Z9Lua::GetTrackOutput(lua_State* L)
{
    ui->Results().GetTrack(L);
    return { 1 };
}

// ---- the Lua class

void Z9Lua::doBindings(lua_State* L, int ns, std::vector<z9script::ClientApiCfg>& ClientApiBindCfgs)
{
    // Building the class pushes values, which would make a relative index point elsewhere. With
    // five values on the stack, -1 becomes 5 and stays correct.
    ns = lua_absindex(L, ns);
    using Z = Z9Lua;
    using S = const std::string&;
    lbind::usertype<Z> u(L, "Z9.Z9");
    // One argument, a table or a userdata, is accepted and not used.
    u.method_callable("new", [&ClientApiBindCfgs](lua_State* St) -> int {
        int n = lua_gettop(St);
        if (n > 1 || (n == 1 && !lua_istable(St, 1) && !lua_isuserdata(St, 1)))
            throw lbind::error(lbind::noMatchText);
        auto z = std::make_unique<Z>();
        // The list is captured by reference, so it must outlive the Lua class; entries added after
        // binding apply to objects made later. If one of these calls throws, the unique_ptr frees
        // the new object.
        for (auto& cfg : ClientApiBindCfgs)
            cfg(*z->client);
        // From here Lua owns the object.
        lbind::push_owned(St, z.release());
        return 1;
    });
    u.property(
        "api_level", [](Z* z) { return z->GetApiLevel(); }, [](Z* z, int v) { z->SetApiLevel(v); });
    u.property(
        "streams", [](Z* z) { return z->GetStreams(); }, [](Z* z, bool v) { z->SetStreams(v); });
    u.property(
        "tagged", [](Z* z) { return z->GetTagged(); }, [](Z* z, bool v) { z->SetTagged(v); });
    // The setter drops SetTrack's answer, so at level 0 an assignment on a live connection changes
    // nothing and gives no sign.
    u.property(
        "track", [](Z* z) { return z->GetTrack(); },
        [](lua_State* St, Z* z, bool v) { z->SetTrack(v, St); });
    u.property(
        "graph", [](Z* z) { return z->GetGraph(); }, [](Z* z, bool v) { z->SetGraph(v); });
    u.property(
        "exception_level", [](Z* z) { return z->GetExceptionLevel(); },
        [](Z* z, int v) { z->SetExceptionLevel(v); });
    u.property(
        "charset", [](Z* z) { return z->GetCharset(); },
        [](Z* z, S v) {
            // SetCharset returns nonzero only for an unknown name. At level 0 the assignment is
            // then ignored and the old set stays in force.
            if (z->SetCharset(v.c_str()) && z->GetExceptionLevel())
                Raise("Z9.charset - Unknown or unsupported charset: " + v);
        });
    u.property(
        "client", [](Z* z) { return z->GetClient(); }, [](Z* z, S v) { z->SetClient(v.c_str()); });
    u.property(
        "enviro_file", [](Z* z) { return z->GetEnviroFile(); },
        [](Z* z, S v) { z->SetEnviroFile(v.c_str()); });
    u.property(
        "host", [](Z* z) { return z->GetHost(); }, [](Z* z, S v) { z->SetHost(v.c_str()); });
    u.property(
        "ignore_file", [](Z* z) { return z->GetIgnoreFile(); },
        [](Z* z, S v) { z->SetIgnoreFile(v.c_str()); });
    u.property(
        "language", [](Z* z) { return z->GetLanguage(); },
        [](Z* z, S v) { z->SetLanguage(v.c_str()); });
    u.readonly("z9config_file", [](Z* z) { return z->GetConfig(); });
    u.property(
        "password", [](Z* z) { return z->GetPassword(); },
        [](Z* z, S v) { z->SetPassword(v.c_str()); });
    u.property(
        "port", [](Z* z) { return z->GetPort(); }, [](Z* z, S v) { z->SetPort(v.c_str()); });
    u.property(
        "prog", [](Z* z) { return z->GetProg(); }, [](Z* z, S v) { z->SetProg(v.c_str()); });
    // The number of arguments picks the overload; with a name alone the value sent is empty.
    u.method_callable("protocol",
        lbind::overload([](Z* z, S name) { z->SetProtocol(name.c_str()); },
            [](Z* z, S name, S value) { z->SetProtocol(name.c_str(), value.c_str()); }));
    u.property(
        "ticket_file", [](Z* z) { return z->GetTicketFile(); },
        [](Z* z, S v) { z->SetTicketFile(v.c_str()); });
    u.property(
        "trust_file", [](Z* z) { return z->GetTrustFile(); },
        [](Z* z, S v) { z->SetTrustFile(v.c_str()); });
    u.property(
        "user", [](Z* z) { return z->GetUser(); }, [](Z* z, S v) { z->SetUser(v.c_str()); });
    u.property(
        "version", [](Z* z) { return z->GetVersion(); },
        [](Z* z, S v) { z->SetVersion(v.c_str()); });
    u.readonly("cwd", [](Z* z) { return z->GetCwd(); });
    u.method("env", [](Z* z, S name) { return z->GetEnv(name.c_str()); });
    u.property(
        "maxresults", [](Z* z) { return z->GetMaxResults(); },
        [](Z* z, lua_Integer v) { z->SetMaxResults(v); });
    u.property(
        "maxscanrows", [](Z* z) { return z->GetMaxScanRows(); },
        [](Z* z, lua_Integer v) { z->SetMaxScanRows(v); });
    u.property(
        "maxlocktime", [](Z* z) { return z->GetMaxLockTime(); },
        [](Z* z, lua_Integer v) { z->SetMaxLockTime(v); });
    u.method("is_ignored", [](Z* z, S path) { return z->IsIgnored(path.c_str()); });
    u.method("connect", [](lua_State* St, Z* z) { return z->Connect(St); });
    u.method("is_connected", [](lua_State* St, Z* z) { return z->Connected(St); });
    u.method("disconnect", [](lua_State* St, Z* z) { return z->Disconnect(St); });
    u.method("reset", [](Z* z) { z->Reset(); });
    u.method("run", [](lua_State* St, Z* z, S cmd) { return z->Run(cmd.c_str(), 3, St); });
    // Read by stack position instead of as a typed argument, so SetInput receives the Lua value
    // itself and decides how to take it.
    u.writeonly("input", [](lua_State* St, Z* z) { z->SetInput(St, 2); });
    u.readonly("errors", [](lua_State* St, Z* z) { return z->GetErrors(St); });
    u.readonly("messages", [](lua_State* St, Z* z) { return z->GetMessages(St); });
    u.readonly("warnings", [](lua_State* St, Z* z) { return z->GetWarnings(St); });
    u.readonly("track_output", [](lua_State* St, Z* z) { return z->GetTrackOutput(St); });
    u.readonly("server_unicode", [](lua_State* St, Z* z) { return z->ServerUnicode(St); });
    u.readonly("server_level", [](lua_State* St, Z* z) { return z->GetServerLevel(St); });
    u.readonly(
        "server_case_sensitive", [](lua_State* St, Z* z) { return z->ServerCaseSensitive(St); });
    u.method("parse_spec", [](lua_State* St, Z* z, S type, S form) {
        return z->ParseSpec(type.c_str(), form.c_str(), St);
    });
    u.method("format_spec", [](lua_State* St, Z* z, S type) {
        // FormatSpec receives only an index, so the type is checked here, where a mismatch can be
        // reported as an argument error. Position 3 follows the object and the form type.
        if (!lua_istable(St, 3))
            throw lbind::error(lbind::mismatch_text(St, 3, "table"));
        return z->FormatSpec(type.c_str(), 3, St);
    });
    u.property(
        "debug", [](Z* z) { return z->GetDebug(); }, [](Z* z, int v) { z->SetDebug(v); });
    // Comes last, so the class is complete when it appears in the namespace.
    u.publish(ns, "Z9");
}

} // namespace Z9Lua
