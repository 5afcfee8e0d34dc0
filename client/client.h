// The client engine: one RPC connection to the server with the client's
// settings, the character-set translation of what it sends and receives,
// the ring of pending commands, the per-command protocol variables and the
// reconnect-and-retry of Run.
#pragma once

#include "rpc/rpc.h"
#include "rpc/rpcservice.h"
#include "support/error.h"
#include "support/handlers.h"
#include "support/strarray.h"
#include "support/strbuf.h"
#include "support/strbufdict.h"

class CharSetCvt;
class CharSetCvtCache;
class ClientScript;
class ClientUser;
class Enviro;
class Ignore;
class MapTable;

// Each value is its own bit, so that several can be combined in ignoreList.
enum EnvVarType { VAR_Z9USER = 1, VAR_Z9CLIENT = 2, VAR_Z9PORT = 4, VAR_Z9PASSWD = 8 };

// Used in the order Init, commands, Final; another Init may follow a Final. Since it derives from
// Rpc, the client is also a variable dictionary, which is why it can stand in for translated and
// transfname.
class Client : public Rpc {
public:
    explicit Client(Enviro* e = nullptr);
    ~Client() override;

    using Rpc::VSetVar;
    // Without the using line above, this override would hide the base's other VSetVar overloads.
    void VSetVar(const StrPtr& var, const StrPtr& val) override;
    RpcType GetRpcType() override { return RPC_CLIENT; }

    // ---- connection and commands ----
    void Init(Error* e);
    // Returns when the command is finished, retries included. Errors reach the ClientUser and the
    // counters, not the caller directly.
    void Run(const char* func, ClientUser* ui);
    // Queues up to three commands for overlapped running and makes no retries; pair it with
    // WaitTag.
    void RunTag(const char* func, ClientUser* ui);
    void WaitTag(ClientUser* ui = nullptr);
    int Final(Error* e);
    int Dropped();

    // The command whose replies are being dispatched.
    ClientUser* GetUi() { return tags[lowerTag]; }

    // ---- the handlers' toolkit ----
    void Confirm(const StrPtr* func);
    void NewHandler();
    void GetEnv();
    void OutputError(Error* e);
    void SetRateLimitPending(int seconds);
    void ConditionalInvokeStats(Error* e);
    void FstatPartialAppend(StrDict* part);
    void FstatPartialClear();
    // Null until FstatPartialAppend has been called, and again after FstatPartialClear.
    StrDict* GetFstatPartial() { return fstatPartial; }
    // The arguments as sent, that is after conversion, with "?" for one that could not be
    // converted.
    const StrBuf* GetSendArgv(int i) { return argv->Get(i); }
    int GetSendArgc() { return argv->Count(); }

    // ---- counts and state ----
    int GetErrors() const { return errors; }
    int GetFatals() const { return fatals; }
    void CountError() { ++errors; }
    void CountFatal() { ++fatals; }
    int GetTrans() const { return output_charset; }
    int IsUnicode() const { return is_unicode; }
    Error* GetTransError() { return &transErr; }
    Enviro* GetEnviro() { return enviro; }
    const StrPtr* GetEnviroFile();
    Ignore* GetIgnore() { return ignore; }
    // A reference: writing through it changes apiVer without marking it as set, so a later first
    // "api" protocol value still replaces it.
    int& GetAPI() { return apiVer; }
    const StrPtr& GetBuild() const { return buildInfo; }
    const StrPtr& GetExecutable() const { return exeName; }
    Handlers* GetHandles() { return &handles; }
    StrDict* Translated() { return translated; }
    StrDict* TransFname() { return transfname; }
    CharSetCvt* FromTransDialog() { return fromTransDialog; }
    CharSetCvt* ToTransDialog() { return toTransDialog; }
    CharSetCvtCache* GetCharSetCvtCache() { return gCharSetCvtCache; }
    bool IsInitialized() const { return initialized; }
    bool IsFinalized() const { return finalized; }
    int GetRetriesUsed() const { return rpcRetriesUsed; }
    bool RateLimitPending() const { return rateLimitPending; }
    int RateLimitSeconds() const { return rateLimitSeconds; }
    int Authenticated() const { return authenticated; }
    // The added 4 keeps the difference from going negative once the ring has wrapped: upperTag 1
    // and lowerTag 3 give (1 - 3 + 4) % 4 = 2.
    int PendingCount() const { return (upperTag - lowerTag + 4) % 4; }

    // ---- variables kept for the embedding program ----
    void VSetVarV(const char* text);
    // Kept apart from the command variables, so these survive from one command to the next; Init
    // reads ipaddr and svrname from them.
    void SetEVar(const StrPtr& var, const StrPtr& val);
    StrPtr* GetEVar(const StrPtr& var);

    // ---- translation ----
    void SetArgv(int argc, const char* const* argv);
    void SetTrans(int output, int content = -2, int fnames = -2, int dialog = -2);
    void CleanupTrans();
    void SetupUnicode(Error* e);
    void LateUnicodeSetup(const char* value, Error* e);
    void LearnUnicode(Error* e);
    int ContentCharset();
    int GuessCharset();
    int UnknownUnicode() const { return unknownUnicode; }

    // ---- protocol ----
    void SetProtocol(const char* name, const char* value);
    void SetProtocol(const char* name) { SetProtocol(name, ""); }
    void SetProtocolV(const char* text);
    StrPtr* GetProtocol(const StrPtr& name);
    StrPtr* GetProtocol(const char* name) { return GetProtocol(StrRef(name)); }

    // ---- extensions ----
    void EnableExtensions(Error* e);
    // Only turns the hooks off; the ClientScript object stays installed and can be enabled again.
    void DisableExtensions() { extsEnabled = false; }
    bool ExtensionsEnabled() const { return extsEnabled; }
    // With callerOwns the client never deletes cs, so the caller must keep it alive for as long as
    // it is installed. Success also enables extensions.
    void SetExtension(ClientScript* cs, Error* e, bool callerOwns);
    void EnableDebugHooks() { extsDebugHooksEnabled = true; }
    bool ExtensionsDebugHooksEnabled() const { return extsDebugHooksEnabled; }
    ClientScript* GetExtension() { return exts; }

    // ---- settings (clientsettings.cc) ----
    const StrPtr& GetCharset();
    const StrPtr& GetClient();
    const StrPtr& GetClientNoHost();
    const StrPtr& GetCwd();
    const StrPtr& GetHost();
    const StrPtr& GetIgnoreFile();
    const StrPtr& GetLanguage();
    const StrPtr& GetLocale();
    const StrPtr& GetOs();
    const StrPtr& GetPassword() { return GetPassword(nullptr, 0); }
    const StrPtr& GetPassword(const StrPtr* user, int force);
    const StrPtr& GetPassword2() { return password2; }
    const StrPtr& GetPort();
    const StrPtr& GetProg();
    const StrPtr& GetUser();
    const StrPtr& GetVersion() { return programVersion; }
    const StrPtr& GetTempPath();
    const StrPtr& GetTicketFile();
    const StrPtr& GetTrustFile();
    const StrPtr& GetLoginSSO();
    const StrPtr& GetSyncTrigger();
    const StrPtr& GetAltSyncTrigger();
    const StrPtr& GetInitRoot();
    const StrPtr& GetClientPath();
    const StrPtr& GetCharsetVar() { return charsetVar; }
    const StrPtr* GetConfig();
    const StrArray* GetConfigs();

    void SetCharset(const char* v) { SetCached(charset, v); }
    void SetClient(const char* v) { SetCached(client, v); }
    void SetCwd(const char* v);
    void SetCwdNoReload(const char* v);
    void SetHost(const char* v) { SetCached(host, v); }
    void SetIgnoreFile(const char* v) { SetCached(ignorefile, v); }
    void SetLanguage(const char* v) { SetCached(language, v); }
    void SetPort(const char* v) { SetCached(port, v); }
    void SetTicketFile(const char* v) { SetCached(ticketfile, v); }
    void SetTrustFile(const char* v) { SetCached(trustfile, v); }
    void SetExecutable(const StrPtr* v) { exeName.Set(v ? *v : StrRef::Null()); }
    void SetUser(const char* v);
    void SetPassword(const char* v);
    void SetAccessToken(const StrPtr* v);
    void SetProg(const char* v) { SetCached(programName, v); }
    void SetVersion(const char* v);
    void SetEnviroFile(const char* path);
    void SetIgnorePassword() { ignoreList |= VAR_Z9PASSWD; }
    // The number of extra attempts Run may make; 0, the default, means that a command is sent
    // once.
    void SetRPCRetries(int n) { rpcMaxRetries = n; }

    void DefineCharset(const char* v, Error* e);
    void DefineClient(const char* v, Error* e);
    void DefineHost(const char* v, Error* e);
    void DefineIgnoreFile(const char* v, Error* e);
    void DefineLanguage(const char* v, Error* e);
    void DefinePassword(const char* v, Error* e);
    void DefinePort(const char* v, Error* e);
    void DefineUser(const char* v, Error* e);

    // Non-zero when server requests may not write or remove the path.
    int CheckSystemIgnore(const char* path);

    // ---- single members read and written by the handlers ----
    int GetSyncTime() const { return syncTime; }
    void SetSyncTime(int t) { syncTime = t; }
    void* GetClosure() { return closure; }
    void SetClosure(void* c) { closure = c; }
    StrBuf& SecretKey() { return secretKey; }
    StrBuf& PBuf() { return pBuf; }
    StrBuf& AccessToken() { return accessToken; }
    StrBuf& ServerID() { return serverID; }
    void SetInitRoot(const char* v) { initRoot.Set(v); }
    // ---- dialogue handlers: a ticket the server stored for this connection ----
    void SetTicketCredentials(const StrPtr& key, const StrPtr& user, const StrPtr& pw)
    {
        ticketKey.Set(key);
        ticketUser.Set(user);
        // Replaces the current password, so the three values belong to the same ticket.
        password.Set(pw);
    }
    // ---- end of the dialogue handlers' block ----
    void SetClientPath(const char* v) { clientPath.Set(v); }

    // Learnt from the server's "protocol" message.
    int protocolXfiles = -1;
    // Zero makes GetProtocol("nocase") return null instead of "0".
    int protocolNocase = 0;
    int protocolSecurity = 0;
    int protocolUnicode = 0;
    int protocolClientExts = 0;
    int protocolDeltaStats = 0;
    int protocolAccessToken = 0;

    // Transfer statistics and the function that receives them.
    int sendClientTotal = 0;
    int recvClientTotal = 0;
    long long sendClientBytes = 0;
    long long recvClientBytes = 0;
    // Empty means that no statistics are sent.
    StrBuf statCallback;

private:
    // A value that is the stored buffer itself is left as it is.
    static void SetCached(StrBuf& cache, const char* v)
    {
        // The pointers are compared, not the text: setting a buffer from its own memory could
        // damage the value. A null v stores an empty string.
        if (v != cache.Text())
            cache.Set(v ? v : "");
    }
    // wait is false only for a nested run, which completes its own command instead of emptying the
    // ring.
    void RunOnce(const char* func, ClientUser* ui, bool wait = true);
    void RunNested(const char* func, ClientUser* ui);
    void HandOverProtocol();
    void RefuseDev(ClientUser* ui, const char* what);
    void ClearCredentialsState();
    void DefineSetting(const char* name, StrBuf& cache, const char* v, Error* e);
    void BuildSystemIgnore();
    void DeleteIgnoreState();
    // The TLS peer's key against the trust file; nothing without TLS.
    void CheckTrust(Error* e);
    StrBuf hostClient;
    // The files the system-ignore table was built for.
    StrBuf ignoreEnviroFile, ignoreConfig;

    Handlers handles;
    // A pair for dialog text, from UTF-8 to the dialog charset and back. Both are null without a
    // dialog charset or when no converter exists.
    CharSetCvt* fromTransDialog = nullptr;
    CharSetCvt* toTransDialog = nullptr;
    CharSetCvtCache* gCharSetCvtCache;
    // Each is either the client itself or an owned TransDict, and both may point to the same one.
    // CleanupTrans must tell these cases apart before deleting.
    StrDict* translated;
    StrDict* transfname;
    StrDict* fstatPartial = nullptr;
    // Stays 1 until a charset has been chosen by SetTrans or looked up by LateUnicodeSetup; while
    // it is 1, Init asks the server.
    int unknownUnicode = 1;
    int content_charset = 0;
    int output_charset = 0;

    void* closure = nullptr;

    // A ring: lowerTag is the oldest pending command and upperTag the next free slot. Equal tags
    // mean empty, so four slots hold at most three pending commands.
    ClientUser* tags[4] = {};
    int lowerTag = 0;
    int upperTag = 0;

    // Set by WaitTag once a command's dispatch has returned. While it is 0, RunTag waits for each
    // command before returning.
    int authenticated = 0;
    // Reset by Init, so the peer's key is checked again on every new connection.
    int pubKeyChecked = 0;

    // The Rpc base gets this member's address before the member is constructed, since C++
    // constructs bases first.
    RpcService service;

    // Init zeroes errors but leaves fatals standing, so fatals can add up over several
    // connections.
    int errors = 0;
    int fatals = 0;
    // Shared by both translating dictionaries, so it does not tell which of them failed.
    Error transErr;
    // An argument that could not be converted: the command is refused.
    Error argvErr;
    // A separate copy for GetSendArgv, filled by SetArgv.
    StrArray* argv;

    StrBuf charset, locale, client, clientPath, tempPath, cwd, host, os, programName,
        programVersion, port, serverID, user, password, password2, accessToken, ticketKey,
        ticketUser, language, ticketfile, trustfile, secretKey, pBuf, loginSSO, syncTrigger,
        altSyncTrigger, ignorefile, exeName, charsetVar, initRoot;

    StrRef buildInfo;

    int apiVer = 101;
    int apiSet = 0;

    // One value per protocol variable, in the order first set; handed to
    // the service afresh before each connection.
    StrBufDict protocolVars;

    Enviro* enviro;
    Ignore* ignore = nullptr;
    // Created by the first SetEVar; until then GetEVar returns null.
    StrBufDict* extraVars = nullptr;
    int ignoreList = 0;
    // Set when SetTrans gets at least one non-zero charset, and cleared by CleanupTrans.
    int is_unicode = 0;
    // Tells RunTag whether the protocol variables have been handed over on this connection.
    int hostprotoset = 0;
    int syncTime = 0;

    int rpcMaxRetries = 0;
    int rpcRetriesUsed = 0;
    // Set through SetRateLimitPending during a command and used up by Run, which clears it before
    // returning.
    bool rateLimitPending = false;
    int rateLimitSeconds = 0;
    // Lets Run recognise a call made from inside another Run, including the silent "discover" of a
    // reconnect.
    bool runInProgress = false;
    // RunTag queues a nested run's command without completing others.
    bool nestedRun = false;

    int ownEnviro = 0;
    int ownCwd = 1;
    StrBuf protocolBuf;

    // Both are false before the first Init, so the two flags let RunTag tell "before Init" from
    // "after Final" in its refusal.
    bool finalized = false;
    bool initialized = false;
    bool extsEnabled = false;
    bool extsDebugHooksEnabled = false;
    ClientScript* exts = nullptr;
    bool ownExts = false;
    MapTable* systemIgnoreMap = nullptr;
    long long enviroGen = 0;
};
