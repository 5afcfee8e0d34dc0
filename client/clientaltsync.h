// The alt-sync agent: an outside program that carries out workspace file
// operations in the client's place, spoken to one JSON line per request
// over a child's standard streams or a named pipe, with "add" operations
// gathered into batches.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "support/handlers.h"
#include "support/strbuf.h"
#include "support/strbufdict.h"
#include "sys/runcommand.h"

class Client;
class Error;
class Rpc;
class StrBufTree;
class StrDict;

// Writes v without blanks; strings are ASCII with \u escapes for every
// well-formed UTF-8 sequence above 0x7F, and bytes that start no
// well-formed sequence are copied as they are.
void JsonDumpRaw(StrBuf& out, const nlohmann::json& v);
// Whether any string or member name within v is not well-formed UTF-8.
bool JsonHasRawBytes(const nlohmann::json& v);
// The bytes escaping adds to the len bytes at s (size estimate of batches).
int JsonEscapeExtra(const char* s, int len);

// The JSON form of a request value: integers only in their exact decimal
// form within 64 bits, "true" and "false" as booleans, all else strings.
nlohmann::json AltSyncValue(const StrPtr& v);

// One request line (newline included) for an agent of that protocol level.
void AltSyncEncode(StrBuf& out, const nlohmann::json& v, int agentProtocol);

// Reads one answer line (without its newline) to the operation op: 0 done,
// else failed; a failure to report goes into e, the answer's values into
// results, a request to do the work itself into *pass; the parsed answer
// is left in answer.
int AltSyncDecodeAnswer(const StrPtr& line, const std::string& op, StrDict* results, bool* pass,
    Error* e, nlohmann::json& answer);

struct SyncBatchEntry {
    StrBufDict dict;
    int confirmed = 0;
    int haveVarList = 0;
    StrBuf varList;
};

class ClientAltSyncHandler : public LastChance {
public:
    explicit ClientAltSyncHandler(Client* c);
    ~ClientAltSyncHandler() override;

    static const StrRef altSyncHandleName;

    static int IsSupported() { return 1; }
    static ClientAltSyncHandler* PeekAltSyncHandler(Client* c);
    static ClientAltSyncHandler* GetAltSyncHandler(Client* c, Error* e);

    void Start(Error* e);
    int IsAlive();
    int End(Error* e);
    // 0 done, -1 the agent could not be used, else failed.
    int AltSync(Error* e, StrDict* results, bool* pass);
    int SyncBatchFile(Client* c, Error* e);
    int FlushSyncBatch(Error* e);
    void ResetSyncBatch();

    int IsSyncBatching() const { return syncBatchEnabled; }
    int SyncBatchCount() const { return syncBatchCount; }
    int SyncBatchBytes() const { return syncBatchBytes; }
    int SyncBatchMaxBytes() const { return syncBatchMaxBytes; }
    int AgentProtocol() const { return agentProtocol; }
    const StrPtr& GetClientRoot() const { return clientRoot; }

    void FillDict(StrDict& d);
    static void SplitAltSyncVars(const StrPtr* list, StrBufTree& names);
    static int AltSyncVarWanted(const StrPtr& name, int haveVarList, StrBufTree& names);

private:
    // The request object of the current request, "port" and the rest
    // included.
    nlohmann::json RequestObject();
    void WriteLine(const nlohmann::json& v, Error* e);
    // The next line without its newline; false at the end of the output.
    bool ReadAnswer(StrBuf& line, Error* e);
    // The agent went away: ends the handler, reporting how.
    int AgentEnded(Error* e);
    void Report(Error* e);

    int started = 0;
    Client* client;
    RunCommandIo rc;
    std::unique_ptr<PipeIo> pipe;
    StrBuf readBuf;
    StrBuf clientRoot;
    int agentProtocol = 1;
    int syncBatchEnabled = 0;
    std::unique_ptr<SyncBatchEntry[]> syncBatch;
    int syncBatchCount = 0;
    int syncBatchCapacity = 0;
    int syncBatchBytes = 0;
    int syncBatchMaxBytes = 0;
};

void clientAltSync(Rpc* rpc, Error* e);

// The agent's view of a file for reconcile and "client-CheckFile": 1 when
// the reply was sent (or the failure is in e), 0 when the caller is to
// check the file itself. `status` is not used.
int AltSyncCheckFile(
    Client* client, StrPtr* confirm, const char* status, const char* ntype, Error* e);
