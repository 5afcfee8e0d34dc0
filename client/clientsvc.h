// Helpers of the file handlers: a received path made into a local file
// object after the workspace checks, the content converters by direction,
// and the size comparison with the server's copy.
#pragma once

#include "sys/filesys.h"

class CharSetCvt;
class Client;
class Error;
class StrBuf;
class StrPtr;

enum XDir { FromServer, FromClient };

class ClientSvc {
public:
    static CharSetCvt* XCharset(Client* c, XDir dir);
    static bool SizeMatchesDepot(FileSysType type, CharSetCvt* cvt);

    // 1 when server requests may touch the file's path. A NUL byte, and
    // (unless skipClientPath) a ".." component, are always refused; then
    // the protected files; then, with a client path set, paths outside it
    // and the temporary path, also when an existing parent directory
    // leads out through a symbolic link.
    static int CheckFilePath(Client* c, FileSys* f, Error* e, int skipClientPath = 0);
    // The same for a bare path.
    static int CheckPath(Client* c, const StrPtr& path, Error* e);
    // Delta transfer: true when the path may be read for a chunk map;
    // status "missing" when there is no file.
    static bool ChunkMapForPath(Client* c, const StrPtr* path, StrBuf& status, Error* e);

    static FileSys* FileFromPathNoVar(
        Client* c, const StrPtr* path, FileSysType type, const StrPtr* utf8bom, Error* e);
    static FileSys* FileFromPath(Client* c, const char* pathVar, const char* typeVar, Error* e);
    static FileSys* FileFromPath(Client* c, const char* pathVar, Error* e);
    static FileSys* File(Client* c, Error* e);

    // Where removing emptied parents of path must stop: the client path
    // element (or temporary path) holding it, or the client root the
    // server reported when that lies deeper; empty when neither applies.
    static void PruneRoot(Client* c, const StrPtr& path, const StrPtr* clientRoot, StrBuf& root);
};

FileDigestType clientFileDigestType(const StrPtr* name);
int clientDirectoryEntryCount(StrPtr* dir, Error* e);
