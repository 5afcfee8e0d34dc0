// The dialogue handlers of the client's table: input and editing of data,
// prompts, the login challenge, tickets, single sign-on, progress, URLs,
// ping, acknowledgements and variables sent in pieces.
#pragma once

#include "support/handlers.h"
#include "support/strbuf.h"

class ClientProgress;
class Error;
class Rpc;

void clientEditData(Rpc* rpc, Error* e);
void clientInputData(Rpc* rpc, Error* e);
void clientPrompt(Rpc* rpc, Error* e);
void clientProgress(Rpc* rpc, Error* e);
void clientErrorPause(Rpc* rpc, Error* e);
void clientHandleError(Rpc* rpc, Error* e);
void clientOpenUrl(Rpc* rpc, Error* e);
void clientWriteVarPartial(Rpc* rpc, Error* e);
void clientAck(Rpc* rpc, Error* e);
void clientPing(Rpc* rpc, Error* e);
void clientCrypto(Rpc* rpc, Error* e);
void clientSetPassword(Rpc* rpc, Error* e);
void clientSingleSignon(Rpc* rpc, Error* e);

class Client;
// The zero-sync trigger after a saved domain.
void clientSyncTrigger(Client* client, Error* e);

// A progress indicator the server keeps alive across its messages.
class ProgressHandle : public LastChance {
public:
    explicit ProgressHandle(ClientProgress* p) : progress(p) { }
    ~ProgressHandle() override;
    ClientProgress* progress;
};

// A large variable arriving in pieces. The store grows with the pieces,
// never past the announced size, and never ahead of what has arrived.
class ClientVarHandle : public LastChance {
public:
    ClientVarHandle() { deleteOnRelease = 1; }
    StrBuf memStore;
    unsigned parts = 0;
    unsigned partsRecved = 0;
    unsigned long long bytes = 0;
    unsigned long long bytesRecved = 0;
};
