/*
 * Runs one command over several connections at once and gathers the results into the command's own
 * user. Transfer starts the threads and waits for them; each runs StartRunTransfer, which sets up
 * its thread and lets RunTransfer open a connection with the parent's settings and run the
 * command. Worker output passes through a WorkerUser to the forwarding methods, which take turns
 * on one mutex before they reach master. That same mutex guards the reading of the parent's
 * settings, so it must not be held while a command runs. Failures add up in an atomic counter that
 * Transfer returns.
 */
#include "client/threadedtransfer.h"

#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "client/clientapi.h"
#include "client/z9libraries.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/strdict.h"
#include "sys/enviro.h"
#include "sys/signaler.h"

namespace {

// A code of our own, outside the catalogs' ranges.
const ErrorId tooManyTransfers = { ErrorOf(ES_CLIENT, 1000, E_FAILED, 0, 2),
    "The server asked for %count% parallel transfer connections; at most %bound% are allowed." };
const ErrorId threadsRefused = { ErrorOf(ES_CLIENT, 1001, E_FAILED, 0, 2),
    "Only %started% of %count% parallel transfer connections could be started." };

// Set on the worker threads: a worker's own command may not start workers
// of its own, or a server could multiply threads level by level.
thread_local bool inWorker = false;

} // namespace

int ThreadedKeepAlive::IsAlive() { return signaler.IsIntr() ? 0 : 1; }

int ThreadedTransfer::Transfer(ClientApi* client, ClientUser* ui, const char* cmd, StrArray& args,
    StrDict& vars, int threads, Error* e)
{
    master = ui;
    std::atomic<int> failures { 0 };
    // A worker gets a bound of 0, so a positive request from its own command is refused. Elsewhere
    // 100 passes and 101 is turned down before a thread starts.
    int most = inWorker ? 0 : maxThreads;
    if (threads > most) {
        // The server's word alone must not size our threads and sockets.
        Error refused;
        StrBuf count, bound;
        count << threads;
        bound << most;
        refused.Set(tooManyTransfers) << count << bound;
        if (ui)
            ui->HandleError(&refused);
        return 1;
    }

    bool wasDisabled = signaler.GetState();
    signaler.Mask();
    // No extension hook may run while the workers read the parent's settings.
    bool extensions = client->ExtensionsEnabled();
    client->DisableExtensions();

    if (threads > 0) {
        std::vector<std::thread> workers;
        // Room is taken before the first thread starts: a failed reallocation later would destroy
        // threads that were not yet joined, which ends the process.
        workers.reserve(threads);
        for (int i = 0; i < threads; ++i) {
            try {
                workers.emplace_back(
                    [&] { StartRunTransfer(client, cmd, &args, &vars, &failures); });
            } catch (const std::system_error&) {
                // Out of threads: the workers not started count as failed.
                Error refused;
                StrBuf started, count;
                started << i;
                count << threads;
                refused.Set(threadsRefused) << started << count;
                HandleError(&refused);
                // With 8 wanted and 5 started, i is 5 and the 3 missing ones are added; the
                // started ones still run and are joined below.
                failures.fetch_add(threads - i);
                break;
            }
        }
        // The workers hold references to this call's arguments and its local counter, so it must
        // not return before they have ended.
        for (std::thread& t : workers)
            t.join();
    }

    signaler.Unmask();
    if (!wasDisabled)
        signaler.Enable();
    if (extensions)
        client->EnableExtensions(e);
    return failures.load();
}

void ThreadedTransfer::StartRunTransfer(
    ClientApi* client, const char* cmd, StrArray* args, StrDict* vars, std::atomic<int>* failures)
{
    inWorker = true;
    Error local;
    // Must come before the worker opens its connection. If it fails, the worker counts as one
    // failed transfer and ShutdownThread is skipped.
    Z9Libraries::InitializeThread(Z9LIBRARIES_INIT_Z9, &local);
    if (local.Test()) {
        HandleError(&local);
        failures->fetch_add(1);
        return;
    }
    WorkerUser user(this);
    int n = RunTransfer(client, &user, cmd, args, vars);
    Z9Libraries::ShutdownThread(Z9LIBRARIES_INIT_Z9, &local);
    if (local.Test())
        HandleError(&local);
    failures->fetch_add(n);
}

int ThreadedTransfer::RunTransfer(
    ClientApi* client, ClientUser* ui, const char* cmd, StrArray* args, StrDict* vars)
{
    Error local;
    // One connection at a time, and never while a worker's output is being
    // forwarded: the parent's settings cache fills as it is read.
    std::unique_lock<std::mutex> lock(mutex);
    // The worker gets its own copy of the parent's environment. env is declared before api, so it
    // outlives the client that was given a pointer to it.
    std::unique_ptr<Enviro> env = std::make_unique<Enviro>(*client->GetEnviro());
    std::unique_ptr<ClientApi> api = std::make_unique<ClientApi>(env.get());
    ClientApi& worker = *api;
    {
        StrRef var, val;
        for (int i = 0; vars->GetVar(i, var, val); ++i)
            worker.SetProtocol(var.Text(), val.Text());
        worker.SetProtocol(Z9Tag::v_api, "99999");
        worker.SetProtocol(Z9Tag::v_enableStreams, "");
        worker.SetProtocol(Z9Tag::v_enableGraph, "");
        worker.SetProtocol(Z9Tag::v_expandAndmaps, "");

        if (client->GetTrans())
            worker.SetTrans(client->GetTrans(), -2, -2, -2);
        worker.SetPort(&client->GetPort());
        worker.SetUser(&client->GetUser());
        worker.SetClient(&client->GetClient());
        if (client->GetPassword2().Length())
            worker.SetPassword(&client->GetPassword2());
        worker.SetProtocolV(Z9Tag::v_tag);
        worker.SetProg(&client->GetProg());

        worker.Init(&local);
        worker.SetVersion(&client->GetVersion());
        // If the parent has no break callback, the worker gets the ThreadedKeepAlive instead, so
        // an interrupt can still end it.
        KeepAlive* brk = client->GetBreak();
        worker.SetBreak(brk ? brk : &keepAlive);
    }
    // Must be released before the lines below: error reports and the output during Run lock the
    // same mutex on this thread, and a std::mutex is not recursive, so they would deadlock.
    lock.unlock();
    if (local.Test()) {
        ui->HandleError(&local);
        return 1;
    }

    std::vector<const char*> argv;
    for (int i = 0; i < args->Count(); ++i)
        argv.push_back(args->Get(i)->Text());
    worker.SetArgv(static_cast<int>(argv.size()), argv.data());
    bool masked = !strcmp(cmd, "transmit");
    if (masked)
        signaler.Mask();
    worker.Run(cmd, ui);
    // A broken connection has already been reported to ui while the command
    // ran; Final hands the same error back, and once is enough.
    bool reported = worker.Dropped() != 0;
    worker.Final(&local);
    if (masked)
        signaler.Unmask();
    if (local.Test()) {
        if (!reported)
            ui->HandleError(&local);
        return 1;
    }
    // A worker counts as one failure however many errors its command met, so the sum in Transfer
    // is a number of workers, not of errors.
    return worker.GetErrors() ? 1 : 0;
}

// Workers call this and the output methods below from their own threads; the lock lets master see
// one forwarded call at a time.
void ThreadedTransfer::HandleError(Error* err)
{
    std::lock_guard<std::mutex> lock(mutex);
    master->HandleError(err);
}

void ThreadedTransfer::Message(Error* err)
{
    std::lock_guard<std::mutex> lock(mutex);
    master->Message(err);
}

void ThreadedTransfer::OutputError(const char* errBuf)
{
    std::lock_guard<std::mutex> lock(mutex);
    master->OutputError(errBuf);
}

void ThreadedTransfer::OutputInfo(char level, const char* data)
{
    std::lock_guard<std::mutex> lock(mutex);
    master->OutputInfo(level, data);
}

void ThreadedTransfer::OutputBinary(const char* data, int length)
{
    std::lock_guard<std::mutex> lock(mutex);
    master->OutputBinary(data, length);
}

void ThreadedTransfer::OutputText(const char* data, int length)
{
    std::lock_guard<std::mutex> lock(mutex);
    master->OutputText(data, length);
}

void ThreadedTransfer::OutputStat(StrDict* varList)
{
    std::lock_guard<std::mutex> lock(mutex);
    master->OutputStat(varList);
}

int ThreadedTransfer::OutputStatPartial(StrDict* varList)
{
    std::lock_guard<std::mutex> lock(mutex);
    return master->OutputStatPartial(varList);
}

// An indicator is handed out only if master says it can handle parallel progress; otherwise the
// worker gets null.
ClientProgress* ThreadedTransfer::CreateProgress(int type, long long size)
{
    return master->CanParallelProgress() ? master->CreateProgress(type, size) : nullptr;
}

ClientProgress* ThreadedTransfer::CreateProgress(int type)
{
    return master->CanParallelProgress() ? master->CreateProgress(type) : nullptr;
}
