/*
 * Forwards calls to a Client engine that the constructors either create or borrow; the ourClient
 * flag they set decides whether the destructor deletes it. The variable overrides all go to the
 * engine's translated dictionary, so they share one view. The StrPtr setters reduce to their char
 * pointer twins, which hand the engine an empty string for null, though SetCwd and SetEnviroFile
 * treat null in their own ways.
 */
#include "client/clientapi.h"

#include "client/clientuser.h"

ClientApi::ClientApi() : client(new Client), ourClient(1) { }

ClientApi::ClientApi(Enviro* env) : client(new Client(env)), ourClient(1) { }

ClientApi::ClientApi(ClientUser* u) : client(new Client), ui(u), ourClient(1) { }

// The engine is borrowed: the caller keeps ownership and must keep it alive for as long as this
// object is used.
ClientApi::ClientApi(Client* c) : client(c), ourClient(0) { }

ClientApi::~ClientApi()
{
    if (ourClient)
        delete client;
}

StrPtr* ClientApi::VGetVar(const StrPtr& var) { return client->Translated()->GetVar(var); }

void ClientApi::VSetVar(const StrPtr& var, const StrPtr& val)
{
    client->Translated()->SetVar(var, val);
}

int ClientApi::VGetCount() { return client->Translated()->GetCount(); }

// The stored ui is passed as it is, so it is null unless a constructor or SetUi supplied one.
void ClientApi::Run(const char* func) { client->Run(func, ui); }

void ClientApi::SetCharset(const char* v) { client->SetCharset(v ? v : ""); }
void ClientApi::SetCharset(const StrPtr* v) { SetCharset(v ? v->Text() : ""); }
void ClientApi::SetClient(const char* v) { client->SetClient(v ? v : ""); }
void ClientApi::SetClient(const StrPtr* v) { SetClient(v ? v->Text() : ""); }
void ClientApi::SetCwdNoReload(const char* v) { client->SetCwdNoReload(v ? v : ""); }
void ClientApi::SetCwdNoReload(const StrPtr* v) { SetCwdNoReload(v ? v->Text() : ""); }
void ClientApi::SetHost(const char* v) { client->SetHost(v ? v : ""); }
void ClientApi::SetHost(const StrPtr* v) { SetHost(v ? v->Text() : ""); }
void ClientApi::SetIgnoreFile(const char* v) { client->SetIgnoreFile(v ? v : ""); }
void ClientApi::SetIgnoreFile(const StrPtr* v) { SetIgnoreFile(v ? v->Text() : ""); }
void ClientApi::SetLanguage(const char* v) { client->SetLanguage(v ? v : ""); }
void ClientApi::SetLanguage(const StrPtr* v) { SetLanguage(v ? v->Text() : ""); }
void ClientApi::SetPort(const char* v) { client->SetPort(v ? v : ""); }
void ClientApi::SetPort(const StrPtr* v) { SetPort(v ? v->Text() : ""); }
void ClientApi::SetTicketFile(const char* v) { client->SetTicketFile(v ? v : ""); }
void ClientApi::SetTicketFile(const StrPtr* v) { SetTicketFile(v ? v->Text() : ""); }
void ClientApi::SetTrustFile(const char* v) { client->SetTrustFile(v ? v : ""); }
void ClientApi::SetTrustFile(const StrPtr* v) { SetTrustFile(v ? v->Text() : ""); }
// A null StrPtr becomes an empty string here, but the char pointer overload passes a null on
// unchanged.
void ClientApi::SetCwd(const StrPtr* v) { SetCwd(v ? v->Text() : ""); }

void ClientApi::SetEnviroFile(const StrPtr* v)
{
    // Null leaves the engine's setting alone instead of setting it to an empty string.
    if (v)
        client->SetEnviroFile(v->Text());
}
