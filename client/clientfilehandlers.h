// The server's requests that write, replace, move, remove, re-encode and
// change the permissions of workspace files.
#pragma once

#include "support/progress.h"

class Client;
class ClientProgress;
class ClientProgressReport;
class ClientFile;
class Error;
class Rpc;
class StrPtr;

void clientOpenFile(Rpc* rpc, Error* e);
void clientWriteFile(Rpc* rpc, Error* e);
void clientCloseFile(Rpc* rpc, Error* e);
void clientDeleteFile(Rpc* rpc, Error* e);
void clientMoveFile(Rpc* rpc, Error* e);
void clientChmodFile(Rpc* rpc, Error* e);
void clientConvertFile(Rpc* rpc, Error* e);

// The transfer kept under a server-chosen name, or null with the error.
ClientFile* clientFindFile(Client* c, const StrPtr* handle, Error* e);
// A report of the given description, units and total, or null without p.
ClientProgressReport* clientProgressReport(
    ClientProgress* p, const StrPtr& desc, ProgressUnits u, long total);
