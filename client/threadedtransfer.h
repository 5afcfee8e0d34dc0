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
    ClientUser* master = nullptr;
    std::mutex mutex;
    ThreadedKeepAlive keepAlive;
};
