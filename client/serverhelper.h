// The worker behind personal servers: creates one in a directory (its
// configuration file, ignore file and server root, through one run of the
// local server program), and clones into it from another server. It is
// itself the ClientUser of every command it runs, reading their tagged
// output by the label of the running step and passing the rest on to the
// caller's ClientUser.
#pragma once

#include "client/clientuser.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/strbufdict.h"

class CharSetCvt;
class StrArray;
class Client;
class StrDict;

class ServerHelper : public ClientUserProgress {
public:
    enum ConfigureState {
        EXISTS_TRUE = 1,
        EXISTS_FALSE = 2,
        EXISTS_MASK = 3,
        DISCOVERED = 2,
        WITHREMOTE = 4,
        CREATED_SUCCESS = 8,
        CREATED_FAIL = 16,
        CREATED_MASK = 24
    };

    // May leave a warning in e when the environment file cannot be written.
    explicit ServerHelper(Error* e);
    ~ServerHelper() override;

    // ---- creation ----
    // 1 when a personal server is already in the directory; leaves the
    // process in that directory.
    int Exists(ClientUser* ui, Error* e);
    // Callers decide success by e: 0 is also the answer of a refused or
    // repeated attempt.
    int InitLocalServer(ClientUser* ui, Error* e);

    // ---- clone and fetch ----
    int Discover(const StrPtr* port, ClientUser* ui, Error* e);
    int LoadRemote(const StrPtr* port, const StrPtr* name, ClientUser* ui, Error* e);
    int MakeRemote(const StrPtr* port, const StrPtr* path, ClientUser* ui, Error* e);
    int FirstFetch(int depth, int noArchives, const StrPtr* debug, ClientUser* ui, Error* e);

    // ---- settings ----
    void SetCaseFlag(const StrPtr* value, Error* e);
    void SetDefaultStream(const StrPtr* name, Error* e);
    void SetTrans(int output, int content, int fnames, int dialog);
    // 0 when no numbers were set, else 1 and the four numbers.
    int GetTrans(int& output, int& content, int& fnames, int& dialog);

    void SetUser(const StrPtr& v) { z9user.Set(v); }
    void SetClient(const StrPtr& v) { z9client.Set(v); }
    void SetPassword(const StrPtr& v) { z9passwd.Set(v); }
    void SetCharset(const StrPtr& v) { charset.Set(v); }
    void SetProg(const StrPtr& v) { prog.Set(v); }
    void SetVersion(const StrPtr& v) { version.Set(v); }
    void SetServerExecutable(const StrPtr& v) { serverExe.Set(v); }
    void SetApplication(const StrPtr& v) { app.Set(v); }
    void SetDebug(const StrPtr& v) { debug.Set(v); }
    void SetDir(const StrPtr& v) { dir.Set(v); }
    void SetPort(const StrPtr& v) { z9port.Set(v); }
    void SetUnicode(int u) { unicode = u; }

    const StrPtr& GetUser() const { return z9user; }
    const StrPtr& GetClient() const { return z9client; }
    const StrPtr& GetPassword() const { return z9passwd; }
    const StrPtr& GetCharset() const { return charset; }
    const StrPtr& GetProg() const { return prog; }
    const StrPtr& GetVersion() const { return version; }
    const StrPtr& GetServerExecutable() const { return serverExe; }
    const StrPtr& GetDir() const { return dir; }
    const StrPtr& GetPort() const { return z9port; }
    const StrPtr& GetCaseFlag() const { return caseFlag; }
    const StrPtr& GetConfig() const { return config; }
    const StrPtr& GetIgnore() const { return ignore; }
    const StrPtr& GetIgnoreFile() const { return ignoreFile; }
    const StrPtr& GetDefaultStream() const { return defaultStream; }
    int GetDefaultStreamChanged() const { return defaultStreamChanged; }
    int GetUnicode() const { return unicode; }
    int GetState() const { return state; }
    int GetSecurity() const { return security; }
    int GetFetchAllowed() const { return fetchAllowed; }
    int GetNeedLogin() const { return needLogin; }
    int GetMaxCommitChange() const { return maxCommitChange; }
    const StrPtr& GetServerAddress() const { return serverAddress; }
    const StrPtr& GetUserName() const { return userName; }
    const StrPtr& GetRemoteName() const { return remoteName; }
    const StrBufDict& GetRemoteMap() const { return remoteMap; }
    const StrBufDict& GetArchiveLimits() const { return archiveLimits; }
    const StrPtr& GetDepotName() const { return depotName; }
    const StrPtr& GetRemoteOptions() const { return remoteOptions; }
    const StrPtr& GetDescription() const { return description; }
    const StrPtr& GetInputData() const { return inputData; }
    const Error& GetCommandError() const { return commandError; }

    // ---- the ClientUser side, by the label in `command` ----
    using ClientUser::CreateProgress;
    using ClientUser::OutputError;
    using ClientUser::OutputInfo;
    using ClientUser::OutputText;
    void InputData(StrBuf* buf, Error* e) override;
    void OutputError(const char* text) override;
    void OutputInfo(char level, const char* text) override;
    void OutputText(const char* data, int length) override;
    void OutputStat(StrDict* varList) override;
    ClientProgress* CreateProgress(int type) override;
    int ProgressIndicator() override;
    void SetQuiet() override;

    // ---- text checks, also used on what other servers send ----
    // 1 for an at sign, '%', '*' or '#', 2 for three dots in a row, in the
    // first n bytes; the first hit decides; 0 when clean.
    static int InvalidChars(const char* text, int n);
    // 1 when the path is not a depot path of the given depth (see the
    // source for exact and open forms).
    static int TooWide(const char* path, int levels, int exact);
    // The //depot/stream of a mapping line (leading '-', '+' and '"'
    // skipped); empty when the line has none.
    static void GetStreamName(StrBuf* out, const StrPtr& line);
    // The share path of a mapping line under its stream, without quotes.
    static void Trim(const StrPtr& stream, const StrPtr& line, StrBuf& out);
    // The arguments of the "switch" that makes the stream of map entry
    // `first` with every later entry of that stream.
    static void SwitchArgs(
        StrDict& map, int first, const StrPtr& stream, int isFirstStream, StrArray& args);
    // The file layer and the client engine do nothing while their error
    // holds a warning; a warning the caller's error already carries (an
    // unwritable environment file) is kept aside for the guard's life and
    // put back unless something failed.
    class WarningAside {
    public:
        explicit WarningAside(Error* e);
        ~WarningAside();
        WarningAside(const WarningAside&) = delete;
        WarningAside& operator=(const WarningAside&) = delete;

    private:
        Error* err;
        Error kept;
    };

    // Whether a value may go into the configuration file and the quoted
    // part of the Z9PORT line: no quote, backslash or control character;
    // with shellWord also no blank or shell metacharacter, for values that
    // enter the shell line unquoted.
    static bool SafeValue(const StrPtr& value, int shellWord);

private:
    // The steps of creation.
    void SetUserClient(StrBuf* user, StrBuf* client);
    void InitClient(Client* client, int useEnv, Error* e);
    void SetupUnicode(Client* client, Error* e);
    void WriteConfig(Error* e);
    void WriteIgnore(Error* e);
    int CreateLocalServer(ClientUser* ui, Error* e);
    int PostInit(ClientUser* ui);
    int StreamExists(const StrPtr& stream);
    int Translate(CharSetCvt* cvt, int cs, const StrPtr& in, StrBuf& out, Error* e);
    // The values that reach the configuration file and the shell line,
    // checked before anything is written; names not chosen yet pass.
    int CheckValues(const StrPtr& directory, Error* e);
    // Removes the files this creation made; an appended configuration
    // file goes back to its former length.
    void UndoConfig();

    // Runs one command on a prepared client with this object as its
    // ClientUser, after setting the label and the caller's ClientUser.
    void RunLabel(Client* client, const char* label, const char* func, int argc,
        const char* const* argv, ClientUser* ui);

    // The steps of a clone (serverhelperclone.cc).
    // The checks shared by LoadRemote and MakeRemote, the client
    // connected to the other server and asked "info" once: 0 on failure.
    int PrepareClone(const StrPtr* port, Client* client, ClientUser* ui, Error* e);
    // The two login-needed messages, when a step saw one: 1 after
    // reporting them (the client is finished).
    int LoginNeeded(Client* client, Error* e);
    // The step's failure handed to e, the client finished: 0.
    int Refuse(Client* client, Error* e);
    void ReadInfo(StrDict* record);
    void ReadRemoteSpec(StrDict* record);
    // The "origin" form rebuilt from the personal server's own copy;
    // 0 when a field would not stay one field.
    int RebuildOrigin(Error* e);

    // Failed or fatal: the warning of an unwritable environment file
    // does not stop anything.
    static bool Failed(const Error* e) { return e && e->GetSeverity() >= E_FAILED; }

    StrBuf prog, version;
    StrBuf config;
    StrBuf ignore;
    StrBuf ignoreFile;
    StrBuf z9user, z9client, z9passwd;
    int state = 0;
    StrBuf charset;
    int hasTrans = 0;
    int outputTrans = 0;
    int contentTrans = -2;
    int fnamesTrans = -2;
    int dialogTrans = -2;
    StrBuf app;
    StrBuf pwd;
    StrBuf dir;
    StrBuf z9port;
    StrBuf serverExe;
    StrBuf defaultStream;
    int defaultStreamChanged = 0;
    int unicode = -1;
    int security = -1;
    StrBuf caseFlag;
    StrBuf serverAddress, userName;
    int fetchAllowed = -1;
    StrBuf remoteName;
    StrBufDict remoteMap;
    StrBufDict archiveLimits;
    StrBuf depotName, remoteOptions, description;
    StrBuf inputData;
    int needLogin = 0;
    int maxCommitChange = 0;
    StrBufDict mainlines;
    StrBuf command;
    ClientUser* slaveUi = nullptr;
    Error commandError;
    StrBuf debug;

    // What creation found before writing: whether the configuration file
    // was there and how long it was.
    int configExisted = 0;
    long long configOldSize = 0;
};
