// The extension of the client library: its Lua state gets the client's
// services (Vantel.Core.Client), the extension switches of the Lua
// ClientApi type, and the bridge to the script's single-sign-on function.
#pragma once

#include "client/clientscript.h"
#include "script/extension.h"

class Client;
class ClientUser;

class ExtensionCallerDataC : public ExtensionCallerData {
public:
    // The command name of the running hook; kept afterwards.
    std::string func;
    // The extension file: it names the extension in every message.
    std::string sourcePath;
    Client* client = nullptr;
    // Set only while a hook of this extension runs.
    ClientUser* ui = nullptr;
    std::function<int(StrBuf& data, StrBuf& output, int count, ClientScript::Words& words,
        ClientScript::Vars& vars, Error* e)>
        loginSSO;
};

class ExtensionClient : public Extension {
public:
    class extImpl53client;

    // The caller data must be an ExtensionCallerDataC.
    ExtensionClient(SCR_VERSION v, int apiVersion,
        std::optional<std::unique_ptr<ExtensionCallerData>> ecd, Error* e);
    ~ExtensionClient() override;

    // Takes the extension switches off the script's ClientApi type.
    void DisableExtensionBinding();

    ExtensionCallerDataC* ClientData() const;
};

class ExtensionClient::extImpl53client : public Extension::extImpl53 {
public:
    explicit extImpl53client(Extension& p) : extImpl53(p) { }
    void doBindings(Error* e) override;
    void DisableExtensionBinding();

    ExtensionCallerDataC* Data() const;
    // The single-sign-on bridge.
    int LoginSSO(StrBuf& data, StrBuf& output, int count, ClientScript::Words& words,
        ClientScript::Vars& vars, Error* e);
};
