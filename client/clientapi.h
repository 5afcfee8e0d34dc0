// The public face of the client library: settings, Init, Run and Final,
// forwarded to the Client engine.
#pragma once

#include "client/client.h"
#include "support/strdict.h"

class ClientScript;
class ClientUser;
class Enviro;
class Ignore;
class KeepAlive;

// Being a StrDict, the object itself is the dictionary a caller fills before a command, but it
// stores no variables: the overrides below redirect them to the engine. Its own state is the
// engine pointer, a default user interface and the ownership flag.
class ClientApi : public StrDict {
public:
    ClientApi();
    // Leaves ui null, so call SetUi before the one-argument Run, or pass a ClientUser to Run.
    explicit ClientApi(Enviro* env);
    // The user interface is stored but not owned; the destructor does not delete it, so it must
    // outlive the calls that use it.
    explicit ClientApi(ClientUser* ui);
    // Wraps an engine that someone else owns, which is left alive when this object goes.
    explicit ClientApi(Client* c);
    ~ClientApi() override;

    // Affects later calls of the one-argument Run only. The previous interface is not deleted.
    void SetUi(ClientUser* u) { ui = u; }

    // Variables set here are converted for the server and go out with
    // the next command.
    using StrDict::VSetVar;
    StrPtr* VGetVar(const StrPtr& var) override;
    // Overriding this one form would hide the base class's other VSetVar overloads, which is why
    // the using declaration above brings them back.
    void VSetVar(const StrPtr& var, const StrPtr& val) override;
    int VGetCount() override;
    // "name=value", set on the message as it stands.
    void VSetVarV(const char* text) { client->VSetVarV(text); }
    void SetEVar(const StrPtr& var, const StrPtr& val) { client->SetEVar(var, val); }
    StrPtr* GetEVar(const StrPtr& var) { return client->GetEVar(var); }

    void Init(Error* e) { client->Init(e); }
    void Run(const char* func);
    // Uses u for this call alone; the stored ui is neither consulted nor changed.
    void Run(const char* func, ClientUser* u) { client->Run(func, u); }
    void RunTag(const char* func, ClientUser* u) { client->RunTag(func, u); }
    // A missing u reaches the engine as null; the stored ui is not put in its place.
    void WaitTag(ClientUser* u = nullptr) { client->WaitTag(u); }
    int Final(Error* e) { return client->Final(e); }

    int Dropped() { return client->Dropped(); }
    int GetErrors() { return client->GetErrors(); }
    int GetFatals() { return client->GetFatals(); }
    int GetTrans() { return client->GetTrans(); }
    int IsUnicode() { return client->IsUnicode(); }
    Error* GetTransError() { return client->GetTransError(); }
    Enviro* GetEnviro() { return client->GetEnviro(); }
    Ignore* GetIgnore() { return client->GetIgnore(); }
    // Returns a reference, so a caller can assign through it as well as read.
    int& GetAPI() { return client->GetAPI(); }
    const StrPtr& GetBuild() { return client->GetBuild(); }
    const StrPtr& GetExecutable() { return client->GetExecutable(); }
    // Ownership does not move with the pointer. An engine created by this object is gone once the
    // object is destroyed.
    Client* GetEngine() { return client; }

    void SetArgv(int argc, const char** argv) { client->SetArgv(argc, argv); }
    // Arguments left out reach the engine as -2, so SetTrans(1) becomes SetTrans(1, -2, -2, -2).
    void SetTrans(int output, int content = -2, int fnames = -2, int dialog = -2)
    {
        client->SetTrans(output, content, fnames, dialog);
    }

    void SetCharset(const char* v);
    void SetCharset(const StrPtr* v);
    void SetClient(const char* v);
    void SetClient(const StrPtr* v);
    // Unlike the setters defined with a null test, this passes its pointer on unchanged.
    void SetCwd(const char* v) { client->SetCwd(v); }
    void SetCwd(const StrPtr* v);
    void SetCwdNoReload(const char* v);
    void SetCwdNoReload(const StrPtr* v);
    void SetHost(const char* v);
    void SetHost(const StrPtr* v);
    void SetIgnoreFile(const char* v);
    void SetIgnoreFile(const StrPtr* v);
    void SetLanguage(const char* v);
    void SetLanguage(const StrPtr* v);
    void SetPort(const char* v);
    void SetPort(const StrPtr* v);
    void SetTicketFile(const char* v);
    void SetTicketFile(const StrPtr* v);
    void SetTrustFile(const char* v);
    void SetTrustFile(const StrPtr* v);
    // The StrPtr itself goes to the engine, null included, with no empty string put in its place.
    // SetAccessToken does the same.
    void SetExecutable(const StrPtr* v) { client->SetExecutable(v); }
    void SetUser(const char* v) { client->SetUser(v ? v : ""); }
    void SetUser(const StrPtr* v) { SetUser(v ? v->Text() : ""); }
    void SetPassword(const char* v) { client->SetPassword(v ? v : ""); }
    void SetPassword(const StrPtr* v) { SetPassword(v ? v->Text() : ""); }
    void SetAccessToken(const StrPtr* v) { client->SetAccessToken(v); }
    // Passes null through, while the StrPtr overload makes no call at all for null.
    void SetEnviroFile(const char* v) { client->SetEnviroFile(v); }
    void SetEnviroFile(const StrPtr* v);
    void SetProg(const char* v) { client->SetProg(v ? v : ""); }
    void SetProg(const StrPtr* v) { SetProg(v ? v->Text() : ""); }
    void SetVersion(const char* v) { client->SetVersion(v ? v : ""); }
    void SetVersion(const StrPtr* v) { SetVersion(v ? v->Text() : ""); }

    // The Define calls hand their value on unchanged, without the null test of the Set calls, and
    // take an Error for the engine to report through.
    void DefineCharset(const char* v, Error* e) { client->DefineCharset(v, e); }
    void DefineClient(const char* v, Error* e) { client->DefineClient(v, e); }
    void DefineHost(const char* v, Error* e) { client->DefineHost(v, e); }
    void DefineIgnoreFile(const char* v, Error* e) { client->DefineIgnoreFile(v, e); }
    void DefineLanguage(const char* v, Error* e) { client->DefineLanguage(v, e); }
    void DefinePassword(const char* v, Error* e) { client->DefinePassword(v, e); }
    void DefinePort(const char* v, Error* e) { client->DefinePort(v, e); }
    void DefineUser(const char* v, Error* e) { client->DefineUser(v, e); }

    const StrPtr& GetCharset() { return client->GetCharset(); }
    const StrPtr& GetClient() { return client->GetClient(); }
    const StrPtr& GetClientNoHost() { return client->GetClientNoHost(); }
    const StrPtr& GetCwd() { return client->GetCwd(); }
    const StrPtr& GetHost() { return client->GetHost(); }
    const StrPtr& GetIgnoreFile() { return client->GetIgnoreFile(); }
    const StrPtr& GetLanguage() { return client->GetLanguage(); }
    const StrPtr& GetOs() { return client->GetOs(); }
    const StrPtr& GetPassword() { return client->GetPassword(); }
    const StrPtr& GetPassword2() { return client->GetPassword2(); }
    const StrPtr& GetPort() { return client->GetPort(); }
    const StrPtr& GetProg() { return client->GetProg(); }
    const StrPtr& GetUser() { return client->GetUser(); }
    const StrPtr& GetVersion() { return client->GetVersion(); }
    // Returned by pointer, unlike the settings above, so test it for null before use, as
    // clientCheckFile does.
    const StrPtr* GetConfig() { return client->GetConfig(); }
    const StrArray* GetConfigs() { return client->GetConfigs(); }

    void SetBreak(KeepAlive* k) { client->SetBreak(k); }
    KeepAlive* GetBreak() { return client->GetBreak(); }
    void SetRPCRetries(int n) { client->SetRPCRetries(n); }
    void SetIgnorePassword() { client->SetIgnorePassword(); }

    void SetProtocol(const char* name, const char* value) { client->SetProtocol(name, value); }
    void SetProtocol(const char* name) { client->SetProtocol(name); }
    void SetProtocolV(const char* text) { client->SetProtocolV(text); }
    StrPtr* GetProtocol(const char* name) { return client->GetProtocol(name); }

    void EnableExtensions(Error* e) { client->EnableExtensions(e); }
    void DisableExtensions() { client->DisableExtensions(); }
    bool ExtensionsEnabled() { return client->ExtensionsEnabled(); }
    // Leaving out callerOwns tells the engine that the caller does not own cs.
    void SetExtension(ClientScript* cs, Error* e, bool callerOwns = false)
    {
        client->SetExtension(cs, e, callerOwns);
    }
    void EnableDebugHooks() { client->EnableDebugHooks(); }

private:
    // Set by each constructor and not replaced afterwards; the inline forwards use it without a
    // test, so it must not be null.
    Client* client;
    // The default covers the constructors that take no ClientUser.
    ClientUser* ui = nullptr;
    // 1 when a constructor created the engine, 0 when it was passed in. A wrong value would either
    // leak the engine or delete one that belongs to the caller.
    int ourClient;
};
