// A command run on several connections at once (the parallel receive
// hands its "transmit" work to one of these).
#pragma once

class ClientApi;
class ClientUser;
class Error;
class StrArray;
class StrDict;

class ClientTransfer {
public:
    virtual ~ClientTransfer() = default;
    // Non-zero when the transfer failed.
    virtual int Transfer(ClientApi* client, ClientUser* ui, const char* cmd, StrArray& args,
        StrDict& vars, int threads, Error* e) = 0;
};
