// The local "trust" command: lists, adds, replaces and removes the
// fingerprints of TLS servers in the trust file, without a server dialogue.
#pragma once

#include "support/strbuf.h"

class Client;
class Error;

// Runs on the arguments looped back into the client's received message.
void clientTrust(Client* client, Error* e);
// The detailed help through a plain terminal ClientUser.
void clientTrustHelp(Error* e);

void InstallTrust(
    Client* client, const StrPtr& address, const char* marker, const StrPtr& fingerprint, Error* e);
void DeleteTrust(Client* client, const StrPtr& address, const char* marker, Error* e);
void ReportPeerKey(Client* client, const StrPtr& portText, const StrPtr& fingerprint);
