// The callbacks through which a running command talks to the program that
// started it, with defaults for a plain terminal program.
#pragma once

#include <atomic>
#include <mutex>

#include "client/clientprogress.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "sys/filesys.h"

class ClientSSO;
class ClientMerge;
class ClientResolveA;
class ClientTransfer;
class Enviro;
class StrDict;

// Set by a program that feeds several commands through one standard input:
// InputData then reads up to a line holding a single ".".
extern int commandChaining;

class ClientUser {
public:
    // An apiVersion of -1 is the library's own level.
    explicit ClientUser(int autoLoginPrompt = 0, int apiVersion = -1);
    virtual ~ClientUser();
    ClientUser(const ClientUser&) = delete;
    ClientUser& operator=(const ClientUser&) = delete;

    virtual void InputData(StrBuf* buf, Error* e);

    virtual void HandleError(Error* err);
    virtual void Message(Error* err);
    virtual void OutputError(const char* errBuf);
    virtual void OutputInfo(char level, const char* data);
    virtual void OutputBinary(const char* data, int length);
    virtual void OutputText(const char* data, int length);

    virtual void OutputStat(StrDict* varList);
    // Non-zero when the partial record was consumed.
    virtual int OutputStatPartial(StrDict*) { return 0; }

    virtual void Prompt(Error* msg, StrBuf& rsp, int noEcho, Error* e);
    virtual void Prompt(Error* msg, StrBuf& rsp, int noEcho, int noOutput, Error* e);
    virtual void Prompt(const StrPtr& msg, StrBuf& rsp, int noEcho, Error* e);
    virtual void Prompt(const StrPtr& msg, StrBuf& rsp, int noEcho, int noOutput, Error* e);
    virtual void ErrorPause(char* errBuf, Error* e);
    virtual void HandleUrl(const StrPtr* url);

    virtual void Edit(FileSys* f1, Error* e);

    virtual void Diff(FileSys* f1, FileSys* f2, int doPage, char* diffFlags, Error* e);
    virtual void Diff(
        FileSys* f1, FileSys* f2, FileSys* fout, int doPage, char* diffFlags, Error* e);

    virtual void Merge(FileSys* base, FileSys* leg1, FileSys* leg2, FileSys* result, Error* e);

    virtual void Help(const char* const* help);

    // The resolve objects' own terminal dialogues.
    virtual int Resolve(ClientMerge* m, Error* e);
    virtual int Resolve(ClientResolveA* r, int preview, Error* e);

    // Every file the handlers create comes from here.
    virtual FileSys* File(FileSysType type);
    virtual ClientProgress* CreateProgress(int type, long long size);
    virtual ClientProgress* CreateProgress(int type);
    virtual int ProgressIndicator() { return 0; }
    virtual int CanParallelProgress() { return 0; }

    virtual void Finished() { }

    virtual void SetOutputCharset(int cs) { outputCharset = cs; }
    virtual void DisableTmpCleanup();
    virtual void SetQuiet() { quiet = 1; }
    virtual int CanAutoLoginPrompt();
    virtual int IsOutputTaggedWithErrorLevel() { return outputTaggedWithErrorLevel; }

    // Both handlers are owned from here on; the previous one is not
    // deleted.
    virtual void SetTransfer(ClientTransfer* t) { transfer = t; }
    virtual ClientTransfer* GetTransfer() { return transfer; }
    virtual void SetSSOHandler(ClientSSO* s) { ssoHandler = s; }
    virtual ClientSSO* GetSSOHandler() { return ssoHandler; }

    // The non-constant forms are what the handlers and the defaults call;
    // they forward to the constant ones.
    virtual int OutputError(char* errBuf);
    virtual int OutputInfo(char level, char* data);
    virtual int OutputBinary(char* data, int length);
    virtual int OutputText(char* data, int length);
    virtual int Help(char* const* help);

    // Edits a form the server sent: the file then stays until the next
    // message decides whether the server took it (kept on errors, removed
    // otherwise). Files of the workspace go through Edit alone.
    void EditForm(FileSys* f, Error* e);

    void SetVarList(StrDict* v);
    void SetEnviro(Enviro* env);
    StrDict* GetVarList() const { return varList; }
    Enviro* GetEnviro() const { return enviro; }
    const StrPtr& GetEditFile() const { return editFile; }
    int GetApiVersion() const { return apiVer; }
    int GetQuiet() const { return quiet; }
    int GetOutputCharset() const { return outputCharset; }

    // The editor run of Edit, without the bookkeeping of EditForm.
    static void Edit(FileSys* f, Enviro* env, Error* e);

    // Runs a command with up to five arguments, each reaching the program
    // as one word whatever it holds, optionally through a pager; standard
    // output is flushed first and the interrupt handler set aside while
    // it runs.
    static void RunCmd(const char* command, const char* arg1, const char* arg2, const char* arg3,
        const char* arg4, const char* arg5, const char* pager, Error* e);
    static void RunCmd(const char* command, const char* arg1, const char* arg2, const char* arg3,
        const char* arg4, const char* arg5, const char* pager, Error* e, int tolerateExit);
    // A command line for the shell, run as it stands.
    static void RunCmd(const StrPtr& commandLine, Error* e);
    static void RunCmd(const StrPtr& commandLine, Error* e, int tolerateExit);

    // Expands the %name% placeholders of a user's command template; each
    // substituted value is quoted for the place where it lands (outside
    // quotes, inside double or inside single quotes), so a value can
    // never change what the shell runs.
    static void ExpandCommand(StrBuf& out, const StrPtr& command, StrDict& vars);
    // Whether the text holds a placeholder: '%' and, later, a second '%'
    // with no blank between them.
    static bool HasPlaceholder(const StrPtr& text);

protected:
    StrDict* varList = nullptr;
    Enviro* enviro = nullptr;
    int quiet = 0;
    int autoLogin;
    std::mutex setterGuard;
    // Set by every command that starts with this user, parallel workers'
    // included.
    std::atomic<int> outputCharset { 0 };
    StrBuf editFile;
    int outputTaggedWithErrorLevel = 0;
    int apiVer;
    ClientTransfer* transfer = nullptr;
    ClientSSO* ssoHandler = nullptr;

private:
    void RemoveEditFile();
    void KeepEditFile();
    // The settings store the defaults read: the command's, else the
    // process-wide one.
    Enviro* Settings();
};

// Shows text progress for the operations the server reports.
class ClientUserProgress : public ClientUser {
public:
    explicit ClientUserProgress(int autoLoginPrompt = 0, int apiVersion = -1)
        : ClientUser(autoLoginPrompt, apiVersion)
    {
    }
    using ClientUser::CreateProgress;
    ClientProgress* CreateProgress(int type) override;
    int ProgressIndicator() override { return 1; }
};

// Prints nothing; keeps the last error it is handed for the caller.
class ClientUserNULL : public ClientUser {
public:
    explicit ClientUserNULL(Error* e) : ClientUser(0, -1), return_error(e) { }

    using ClientUser::OutputError;
    using ClientUser::OutputInfo;
    using ClientUser::OutputText;
    using ClientUser::Prompt;
    void HandleError(Error* err) override;
    // A silent command has no terminal: prompts and input fail at once.
    void Prompt(const StrPtr& msg, StrBuf& rsp, int noEcho, int noOutput, Error* e) override;
    void InputData(StrBuf* buf, Error* e) override;
    void OutputInfo(char, const char*) override { }
    void OutputError(const char*) override { }
    void OutputText(const char*, int) override { }
    void OutputTag(const char*, const char*, int) { }

    Error* return_error;
};
