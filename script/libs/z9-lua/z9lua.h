// Z9.Z9: a client of a Lua script's own, with its settings, connection,
// commands whose results come back as Lua values, the server's facts and
// form conversion. Failures raise Lua errors whose message is the text
// alone, or answer false, as the exception level decides; a raise is an
// lbind::error thrown to the bound callable, which turns it into the Lua
// error once the C++ frames have ended.
#pragma once

#include "script/bind/function.h"
#include "script/z9script.h"
#include "support/strbuf.h"

#include <cstdint>
#include <string>
#include <vector>

class ClientApi;
class Enviro;

namespace Z9Lua {

class ClientUserZ9Lua;
class SpecMgrZ9Lua;

class Z9Lua {
public:
    enum State {
        S_TAGGED = 1,
        S_CONNECTED = 2,
        S_CMDRUN = 4,
        S_UNICODE = 8,
        S_CASEFOLDING = 16,
        S_TRACK = 32,
        S_STREAMS = 64,
        S_GRAPH = 128,
        S_INITIAL_STATE = S_TAGGED | S_STREAMS | S_GRAPH,
        S_RESET_MASK = S_CONNECTED | S_CMDRUN | S_UNICODE | S_CASEFOLDING,
    };

    Z9Lua();
    Z9Lua(const Z9Lua&) = delete;
    Z9Lua& operator=(const Z9Lua&) = delete;
    ~Z9Lua();

    bool Connect(lua_State* L);
    bool ConnectOrReconnect(lua_State* L);
    bool Disconnect(lua_State* L);
    bool Connected(lua_State* L);

    // The command with the arguments at stack positions first..top: the
    // output table, or false.
    lbind::pushed Run(const char* cmd, int first, lua_State* L);
    void RunCmd(const char* cmd, int argc, char* const* argv);

    lbind::pushed GetServerLevel(lua_State* L);
    bool ServerCaseSensitive(lua_State* L);
    bool ServerUnicode(lua_State* L);

    lbind::pushed ParseSpec(const char* type, const char* form, lua_State* L);
    // The table at idx as form text, or false.
    lbind::pushed FormatSpec(const char* type, int idx, lua_State* L);

    bool SetInput(lua_State* L, int idx);
    void Reset();
    bool IsIgnored(const char* path);
    const char* GetEnv(const char* name);

    void SetProtocol(const char* name);
    void SetProtocol(const char* name, const char* value);

    // 0, or -1 for a name the character-set table does not know (nothing
    // changed then).
    int SetCharset(const char* name);
    // False when refused: tracking is fixed once connected.
    bool SetTrack(bool on, lua_State* L);
    void SetDebug(int level);
    void SetApiLevel(int level);
    void SetTagged(bool on) { SetFlag(S_TAGGED, on); }
    void SetStreams(bool on) { SetFlag(S_STREAMS, on); }
    void SetGraph(bool on) { SetFlag(S_GRAPH, on); }
    void SetExceptionLevel(int level) { exceptionLevel = level; }
    void SetMaxResults(int64_t v) { maxResults = v; }
    void SetMaxScanRows(int64_t v) { maxScanRows = v; }
    void SetMaxLockTime(int64_t v) { maxLockTime = v; }
    void SetProg(const char* v) { prog.Set(v); }
    void SetVersion(const char* v) { version.Set(v); }
    void SetTicketFile(const char* v);
    void SetTrustFile(const char* v);
    void SetClient(const char* v);
    void SetHost(const char* v);
    void SetIgnoreFile(const char* v);
    void SetLanguage(const char* v);
    void SetPassword(const char* v);
    void SetPort(const char* v);
    void SetUser(const char* v);
    void SetEnviroFile(const char* v);

    int GetApiLevel() const { return apiLevel; }
    bool GetTagged() const { return flags & S_TAGGED; }
    bool GetStreams() const { return flags & S_STREAMS; }
    bool GetTrack() const { return flags & S_TRACK; }
    bool GetGraph() const { return flags & S_GRAPH; }
    int GetExceptionLevel() const { return exceptionLevel; }
    // Null where the text is missing.
    const char* GetCharset();
    const char* GetClient();
    const char* GetEnviroFile();
    const char* GetHost();
    const char* GetIgnoreFile();
    const char* GetLanguage();
    const char* GetConfig();
    const char* GetPassword();
    const char* GetPort();
    const char* GetProg() const { return prog.Text(); }
    const char* GetTicketFile() const { return ticketFile.Text(); }
    const char* GetTrustFile() const { return trustFile.Text(); }
    const char* GetUser();
    const char* GetVersion() const { return version.Text(); }
    const char* GetCwd();
    int64_t GetMaxResults() const { return maxResults; }
    int64_t GetMaxScanRows() const { return maxScanRows; }
    int64_t GetMaxLockTime() const { return maxLockTime; }
    int GetDebug() const { return debug; }

    lbind::pushed GetErrors(lua_State* L);
    lbind::pushed GetMessages(lua_State* L);
    lbind::pushed GetWarnings(lua_State* L);
    lbind::pushed GetTrackOutput(lua_State* L);

    int GetFlags() const { return flags; }
    ClientApi* GetClientApi() { return client; }

    static void doBindings(
        lua_State* L, int ns, std::vector<z9script::ClientApiCfg>& ClientApiBindCfgs);

private:
    void SetFlag(int bit, bool on) { flags = on ? flags | bit : flags & ~bit; }
    // The shared part of run and of the server facts' "info": false when
    // the command was not run (a run in progress).
    bool RunCommand(const char* cmd, const std::vector<std::string>& args, lua_State* L);
    void ServerFacts(const char* member, lua_State* L);
    void ResetConnection() { flags &= ~S_RESET_MASK; }

    ClientUserZ9Lua* ui;
    ClientApi* client;
    SpecMgrZ9Lua* specMgr;
    Enviro* enviro;
    StrBuf prog;
    StrBuf version;
    StrBuf ticketFile;
    StrBuf trustFile;
    int depth = 0;
    int debug = 0;
    int exceptionLevel = 2;
    int apiLevel;
    int server2 = 0;
    int flags = S_INITIAL_STATE;
    int64_t maxResults = 0;
    int64_t maxScanRows = 0;
    int64_t maxLockTime = 0;
};

} // namespace Z9Lua
