// Sending a workspace file to the server: whole, or as the chunks the
// server lacks, with the client's chunk map and digests, or the answer
// that the file is unchanged.
#pragma once

#include "client/clientscript.h"

class Client;
class Error;
class FileSys;
class MD5;
class ProgressReport;
class Rpc;
class StrPtr;

// Runs an extension debug hook of sending when extensions and their debug
// hooks are both enabled; FAIL or an error gives FAIL (the error is
// reported and the send goes on), else PASS, and the caller skips its work
// on EARLY_RETURN.
ClientScriptAction chunkSendDebugHook(Client* c, const char* hook, const char* function, Error* e);

void clientSendFileWhole(Client* c, ProgressReport** progress, FileSys* f, MD5* md5,
    long long* sent, long long fileSize, int sendDigest, const StrPtr* handle, const StrPtr* write,
    const StrPtr* path, Error* e);

void clientSendFile(Rpc* rpc, Error* e);
