// One file being received from the server, kept under the server-chosen
// handle from its open to its close, and the progress report of it.
#pragma once

#include <memory>

#include "client/clientdelta.h"
#include "client/clientprogress.h"
#include "support/handlers.h"
#include "support/progress.h"
#include "support/strbuf.h"

class FileSys;
class MD5;
class StrBufDict;

class ClientProgressReport : public ProgressReport {
public:
    explicit ClientProgressReport(ClientProgress* p) : cp(p) { }
    ~ClientProgressReport() override;
    void DoReport(int flag) override;

    ClientProgress* cp;

private:
    void Forward();
    bool finalMade = false;
};

class ClientFile : public LastChance {
public:
    explicit ClientFile(FileSys* f) : file(f) { }
    ~ClientFile() override;

    FileSys* file = nullptr;
    FileSys* indirectFile = nullptr;
    int isDiff = 0;
    StrBuf diffName;
    StrBuf diffFlags;
    StrBuf symTarget;
    StrBuf serverDigest;
    MD5* checksum = nullptr;
    StrBufDict* matchDict = nullptr;
    ProgressReport* progress = nullptr;

    // The time to apply at close, and the size hint of the open.
    long long openTime = 0;
    long long sizeHint = 0;
    // The MD5 is attached to the file object, which digests what it stores.
    int digestInFile = 0;

    // Delta transfer: the chunks still expected, hash to offsets, from the
    // first chunk to the close; a rebuilt file is verified as it stands.
    std::unique_ptr<StrIntsTree> chunkOffsetTree;
    int chunkRebuilt = 0;
};

// The null-sync flag of the calling thread, taken at each download open.
int ClientNullSync();
void SetClientNullSync(int v);
