// The built-in parallel transfer: one worker thread and one new
// connection per requested thread, their output serialised into the
// command's own ClientUser.
#pragma once

#include <atomic>
#include <mutex>

#include "client/clienttransfer.h"
#include "client/clientuser.h"
#include "support/keepalive.h"

class ClientApi;

// Ends the worker commands once the process has been interrupted.
class ThreadedKeepAlive : public KeepAlive {
public:
    int IsAlive() override;
};

class ThreadedTransfer : public ClientTransfer, public ClientUser {
public:
    // Workers beyond this are never started, whatever the server asks; a
    // worker's own command starts none.
    static constexpr int maxThreads = 100;

    ThreadedTransfer() : ClientUser(0, -1) { }
    ~ThreadedTransfer() override = default;

    int Transfer(ClientApi* client, ClientUser* ui, const char* cmd, StrArray& args, StrDict& vars,
        int threads, Error* e) override;

    void StartRunTransfer(ClientApi* client, const char* cmd, StrArray* args, StrDict* vars,
        std::atomic<int>* failures);
    int RunTransfer(
        ClientApi* client, ClientUser* ui, const char* cmd, StrArray* args, StrDict* vars);

    using ClientUser::OutputBinary;
    using ClientUser::OutputError;
    using ClientUser::OutputInfo;
    using ClientUser::OutputText;

    void HandleError(Error* err) override;
    void Message(Error* err) override;
    void OutputError(const char* errBuf) override;
    void OutputInfo(char level, const char* data) override;
    void OutputBinary(const char* data, int length) override;
    void OutputText(const char* data, int length) override;
    void OutputStat(StrDict* varList) override;
    int OutputStatPartial(StrDict* varList) override;
    ClientProgress* CreateProgress(int type, long long size) override;
    ClientProgress* CreateProgress(int type) override;

private:
    // The user of one worker's command: what the transfer forwards goes
    // through it; the rest (the command's variables and settings, the
    // defaults that read them) stays the worker's own, never another's.
    class WorkerUser : public ClientUser {
    public:
        explicit WorkerUser(ThreadedTransfer* owner) : ClientUser(0, -1), owner(owner) { }

        using ClientUser::OutputBinary;
        using ClientUser::OutputError;
        using ClientUser::OutputInfo;
        using ClientUser::OutputText;

        void HandleError(Error* err) override { owner->HandleError(err); }
        void Message(Error* err) override { owner->Message(err); }
        void OutputError(const char* errBuf) override { owner->OutputError(errBuf); }
        void OutputInfo(char level, const char* data) override { owner->OutputInfo(level, data); }
        void OutputBinary(const char* data, int length) override
        {
            owner->OutputBinary(data, length);
        }
        void OutputText(const char* data, int length) override { owner->OutputText(data, length); }
        void OutputStat(StrDict* varList) override { owner->OutputStat(varList); }
        int OutputStatPartial(StrDict* varList) override
        {
            return owner->OutputStatPartial(varList);
        }
        ClientProgress* CreateProgress(int type, long long size) override
        {
            return owner->CreateProgress(type, size);
        }
        ClientProgress* CreateProgress(int type) override { return owner->CreateProgress(type); }

    private:
        ThreadedTransfer* owner;
    };

    ClientUser* master = nullptr;
    std::mutex mutex;
    ThreadedKeepAlive keepAlive;
};
