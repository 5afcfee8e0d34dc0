/*
 * Passes a caller's settings and requests on to a ServerHelper it owns, and keeps only the port
 * and the protocol variables itself. An object stands either for a personal server in a directory
 * or for another server at a port, and the setters for these two refuse each other. A clone is run
 * on the object with the directory, while a second object passed as the remote supplies nothing
 * but its port. Overloads taking plain text wrap it and call their StrPtr twins. GetClient turns
 * the gathered settings into a client ready for commands.
 */
#include "client/serverhelperapi.h"

#include <cstring>

#include "client/clientapi.h"
#include "msgs/msgclient.h"
#include "support/error.h"
#include "sys/enviro.h"

namespace {

// A null pointer stays null; text becomes a view of itself.
struct View {
    // Null and "" stay distinct: null gives a null ptr, "" a pointer to an empty string. Since ptr
    // points into the object itself, it is valid only while this View lives, and a copy would
    // still point at the first one.
    explicit View(const char* s) : ref(s ? s : ""), ptr(s ? &ref : nullptr) { }
    StrRef ref;
    const StrPtr* ptr;
};

// Lets the setters take null as a request to clear the value.
const StrPtr& OrEmpty(const StrPtr* v) { return v ? *v : StrRef::Null(); }

} // namespace

ServerHelperApi::ServerHelperApi(Error* e) : server(std::make_unique<ServerHelper>(e)) { }

ServerHelperApi::~ServerHelperApi() = default;

int ServerHelperApi::Exists(ClientUser* ui, Error* e) { return server->Exists(ui, e); }

int ServerHelperApi::InitLocalServer(ClientUser* ui, Error* e)
{
    return server->InitLocalServer(ui, e);
}

// The results land in this object's helper. A null remote becomes a null port, so the helper deals
// with it.
int ServerHelperApi::CopyConfiguration(ServerHelperApi* remote, ClientUser* ui, Error* e)
{
    return server->Discover(remote ? &remote->port : nullptr, ui, e);
}

int ServerHelperApi::PrepareToCloneRemote(
    ServerHelperApi* remote, const StrPtr* remoteName, ClientUser* ui, Error* e)
{
    return server->LoadRemote(remote ? &remote->port : nullptr, remoteName, ui, e);
}

int ServerHelperApi::PrepareToCloneRemote(
    ServerHelperApi* remote, const char* remoteName, ClientUser* ui, Error* e)
{
    View v(remoteName);
    return PrepareToCloneRemote(remote, v.ptr, ui, e);
}

int ServerHelperApi::PrepareToCloneFilepath(
    ServerHelperApi* remote, const StrPtr* path, ClientUser* ui, Error* e)
{
    return server->MakeRemote(remote ? &remote->port : nullptr, path, ui, e);
}

int ServerHelperApi::PrepareToCloneFilepath(
    ServerHelperApi* remote, const char* path, ClientUser* ui, Error* e)
{
    View v(path);
    return PrepareToCloneFilepath(remote, v.ptr, ui, e);
}

int ServerHelperApi::CloneFromRemote(
    int depth, int noArchives, const StrPtr* debug, ClientUser* ui, Error* e)
{
    return server->FirstFetch(depth, noArchives, debug, ui, e);
}

int ServerHelperApi::CloneFromRemote(
    int depth, int noArchives, const char* debug, ClientUser* ui, Error* e)
{
    View v(debug);
    return CloneFromRemote(depth, noArchives, v.ptr, ui, e);
}

// The caller owns the returned client. Null means that no client was made, but a client is also
// returned when Init fails, so test e as well as the pointer.
ClientApi* ServerHelperApi::GetClient(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    // Without this, an earlier warning in e would make the Test below give up. It comes after e is
    // pointed at the local error, and is destroyed before that error is.
    ServerHelper::WarningAside aside(e);
    const StrPtr& dir = server->GetDir();
    // A port skips the directory check altogether. Otherwise Exists must find a server, and it
    // also moves the process into that directory.
    if (!port.Length() && (!dir.Length() || !server->Exists(nullptr, e)))
        e->Set(MsgClient::NoDvcsServer);
    if (e->Test())
        return nullptr;

    ClientApi* client = new ClientApi;
    if (port.Length())
        client->SetPort(&port);
    else if (dir != StrRef(".")) {
        client->GetEnviro()->Update("Z9CONFIG", server->GetConfig().Text());
        client->SetCwd(&dir);
    }

    // Empty settings are not passed on, which leaves those choices to the client.
    if (server->GetPassword().Length())
        client->SetPassword(&server->GetPassword());
    if (server->GetUser().Length())
        client->SetUser(&server->GetUser());
    if (server->GetClient().Length())
        client->SetClient(&server->GetClient());
    if (server->GetCharset().Length())
        client->SetCharset(&server->GetCharset());
    int o, c, f, d;
    // The four numbers are filled in only when GetTrans returns nonzero, so they must not be read
    // otherwise.
    if (server->GetTrans(o, c, f, d))
        client->SetTrans(o, c, f, d);
    StrRef var, val;
    for (int i = 0; protocol.GetVar(i, var, val); ++i)
        client->SetProtocol(var.Text(), val.Text());
    client->SetProg(&server->GetProg());
    client->SetVersion(&server->GetVersion());
    // Comes last so that every setting above is in place when the client starts.
    client->Init(e);
    return client;
}

// Returns 0 and changes nothing while a port is set; e may be null. An empty directory lifts the
// block on SetPort: after "/a" SetPort returns 0, after a null directory it returns 1.
int ServerHelperApi::SetDvcsDir(const StrPtr* dir, Error* e)
{
    if (port.Length()) {
        if (e)
            e->Set(MsgClient::RemoteLocalMismatch);
        return 0;
    }
    server->SetDir(OrEmpty(dir));
    return 1;
}

int ServerHelperApi::SetDvcsDir(const char* dir, Error* e)
{
    View v(dir);
    return SetDvcsDir(v.ptr, e);
}

// The port stays in this object and is not handed to the helper. Even an empty port is refused
// while a directory is set.
int ServerHelperApi::SetPort(const StrPtr* p, Error* e)
{
    if (server->GetDir().Length()) {
        if (e)
            e->Set(MsgClient::LocalRemoteMismatch);
        return 0;
    }
    port.Set(OrEmpty(p));
    return 1;
}

int ServerHelperApi::SetPort(const char* p, Error* e)
{
    View v(p);
    return SetPort(v.ptr, e);
}

void ServerHelperApi::SetUser(const StrPtr* v) { server->SetUser(OrEmpty(v)); }
// The temporary View lasts until the end of the full statement, so its pointer is good for the
// whole call. The one-line setters below rely on this too.
void ServerHelperApi::SetUser(const char* v) { SetUser(View(v).ptr); }
void ServerHelperApi::SetClient(const StrPtr* v) { server->SetClient(OrEmpty(v)); }
void ServerHelperApi::SetClient(const char* v) { SetClient(View(v).ptr); }
void ServerHelperApi::SetPassword(const StrPtr* v) { server->SetPassword(OrEmpty(v)); }
void ServerHelperApi::SetPassword(const char* v) { SetPassword(View(v).ptr); }
void ServerHelperApi::SetCharset(const StrPtr* v) { server->SetCharset(OrEmpty(v)); }
void ServerHelperApi::SetCharset(const char* v) { SetCharset(View(v).ptr); }
void ServerHelperApi::SetProg(const StrPtr* v) { server->SetProg(OrEmpty(v)); }
void ServerHelperApi::SetProg(const char* v) { SetProg(View(v).ptr); }
void ServerHelperApi::SetVersion(const StrPtr* v) { server->SetVersion(OrEmpty(v)); }
void ServerHelperApi::SetVersion(const char* v) { SetVersion(View(v).ptr); }
void ServerHelperApi::SetServerExecutable(const StrPtr* v)
{
    server->SetServerExecutable(OrEmpty(v));
}
void ServerHelperApi::SetServerExecutable(const char* v) { SetServerExecutable(View(v).ptr); }
void ServerHelperApi::SetApplication(const StrPtr* v) { server->SetApplication(OrEmpty(v)); }
void ServerHelperApi::SetDebug(StrPtr* v) { server->SetDebug(OrEmpty(v)); }

void ServerHelperApi::SetQuiet() { server->SetQuiet(); }
int ServerHelperApi::GetQuiet() { return server->GetQuiet(); }

// Unlike the plain setters, this hands a null value on unchanged, as SetDefaultStream does.
void ServerHelperApi::SetCaseFlag(const StrPtr* value, Error* e) { server->SetCaseFlag(value, e); }
void ServerHelperApi::SetCaseFlag(const char* value, Error* e)
{
    View v(value);
    SetCaseFlag(v.ptr, e);
}
const StrPtr& ServerHelperApi::GetCaseFlag() { return server->GetCaseFlag(); }
void ServerHelperApi::SetUnicode(int u) { server->SetUnicode(u); }
int ServerHelperApi::GetUnicode() { return server->GetUnicode(); }

void ServerHelperApi::SetDefaultStream(const StrPtr* name, Error* e)
{
    server->SetDefaultStream(name, e);
}
void ServerHelperApi::SetDefaultStream(const char* name, Error* e)
{
    View v(name);
    SetDefaultStream(v.ptr, e);
}

void ServerHelperApi::SetProtocol(const char* name, const char* value)
{
    StrRef n(name ? name : "");
    // Removing the old entry first leaves a repeated name with its latest value alone.
    protocol.RemoveVar(n);
    protocol.SetVar(n, StrRef(value ? value : ""));
}

// Splits at the first equals sign: "a=b=c" sets a to "b=c", and "a" alone sets an empty value.
void ServerHelperApi::SetProtocolV(const char* text)
{
    if (!text)
        return;
    const char* eq = strchr(text, '=');
    if (!eq) {
        SetProtocol(text, "");
        return;
    }
    StrBuf name;
    // The name is copied because it has no terminator of its own inside text; the value can be
    // used in place, as it runs to the end.
    name.Set(text, static_cast<unsigned>(eq - text));
    SetProtocol(name.Text(), eq + 1);
}

// Affects clients made by later GetClient calls, not those already handed out.
void ServerHelperApi::ClearProtocol() { protocol.Clear(); }

void ServerHelperApi::SetTrans(int output, int content, int fnames, int dialog)
{
    server->SetTrans(output, content, fnames, dialog);
}

// These getters return references into the object, so a later setter changes what the caller sees.
const StrPtr& ServerHelperApi::GetDvcsDir() { return server->GetDir(); }
const StrPtr& ServerHelperApi::GetServerExecutable() { return server->GetServerExecutable(); }
const StrPtr& ServerHelperApi::GetUser() { return server->GetUser(); }
const StrPtr& ServerHelperApi::GetClient() { return server->GetClient(); }
const StrPtr& ServerHelperApi::GetPassword() { return server->GetPassword(); }
const StrPtr& ServerHelperApi::GetProg() { return server->GetProg(); }
const StrPtr& ServerHelperApi::GetVersion() { return server->GetVersion(); }
const StrPtr& ServerHelperApi::GetPort() { return port; }
