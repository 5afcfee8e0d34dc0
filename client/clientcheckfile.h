// The server's question about a local file ("client-CheckFile"): does it
// exist, has it changed, is it ignored, does its path cross a symbolic
// link, and which file type a new file is added as.
#pragma once
#include "sys/filesys.h"

class Client;
class Error;
class Rpc;
class StrPtr;

// The name of the type a file detected as `detected` is added as, or null
// when it cannot be added; a message for the user, when there is one, is
// left in e (its severity is below failure).
const char* clientCheckFileType(FileSys* f, FileSysType detected, int xfiles, int checkSize,
    int scan, const StrPtr* wildType, const StrPtr* forceType, const StrPtr* msgType, Error* e);

void clientCheckFile(Rpc* rpc, Error* e);

// The alt-sync agent's answer to a file check: 1 when it replied for the
// file; 0 when the local check must go on (no agent, or it only said the
// file exists); an error when it failed. Without an agent nothing is set.
using CheckFileDelegate = int (*)(Client* c, Error* e);
void clientSetAltSyncCheckFile(CheckFileDelegate d);
