// The ClientUser of the Python module: every callback becomes Python
// objects, collected in the command's results or handed to the handler,
// resolver and progress objects the program installed. Each callback
// takes the interpreter lock itself, so it may arrive on any thread.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "client/clientuser.h"
#include "python/pythonkeepalive.h"
#include "python/z9result.h"
#include "support/keepalive.h"
#include "support/strbuf.h"

class ClientApi;
class ClientMerge;
class ClientResolveA;
class PythonDebug;

namespace z9py {
class SpecMgr;
}

class PythonClientUser : public ClientUser, public KeepAlive {
public:
    PythonClientUser(PythonDebug* debug, z9py::SpecMgr* specMgr);
    ~PythonClientUser() override;

    void InputData(StrBuf* buf, Error* e) override;
    void HandleError(Error* err) override;
    void Message(Error* err) override;
    using ClientUser::OutputBinary;
    using ClientUser::OutputInfo;
    using ClientUser::OutputText;
    void OutputInfo(char level, const char* data) override;
    void OutputBinary(const char* data, int length) override;
    void OutputText(const char* data, int length) override;
    void OutputStat(StrDict* varList) override;
    using ClientUser::Prompt;
    void Prompt(const StrPtr& msg, StrBuf& rsp, int noEcho, Error* e) override;
    using ClientUser::Diff;
    void Diff(FileSys* f1, FileSys* f2, int doPage, char* diffFlags, Error* e) override;
    // The resolves answer a MergeStatus.
    int Resolve(ClientMerge* m, Error* e) override;
    int Resolve(ClientResolveA* m, int preview, Error* e) override;
    using ClientUser::CreateProgress;
    ClientProgress* CreateProgress(int type) override;
    int ProgressIndicator() override;
    int CanParallelProgress() override { return 1; }
    void Finished() override;

    // Polled by the transport while it waits, without the interpreter lock.
    int IsAlive() override;

    // The Python objects; each call holds the interpreter lock. SetHandler
    // and SetProgress answer false after raising TypeError.
    bool SetInput(PyObject* input);
    bool SetResolver(PyObject* resolver);
    bool SetHandler(PyObject* handler);
    bool SetProgress(PyObject* progress);
    // New references.
    PyObject* GetInput() { return Py_NewRef(input); }
    PyObject* GetResolver() { return Py_NewRef(resolver); }
    PyObject* GetHandler() { return Py_NewRef(handler); }
    PyObject* GetProgress() { return Py_NewRef(progress); }
    bool GetHandlerSet() const { return handler != Py_None; }
    bool GetProgressSet() const { return progress != Py_None; }

    void SetKeepAlive(PyObject* callable) { keepAlive.Set(callable); }
    bool HasKeepAlive() const { return keepAlive.IsSet(); }
    void SetApiLevel(int level);
    void SetCommand(const char* name) { cmd.Set(name); }
    void SetTrack(bool enable) { track = enable; }
    void SetClientApi(ClientApi* api) { clientApi = api; }

    // Per command.
    void Reset();
    void StartRun(bool retry);
    void EndRun();
    void TakeKeepAliveException();
    // Hands the held exception over and forgets it; true when there was one.
    bool GetPendingException(PyObject** type, PyObject** value, PyObject** tb);
    void ClearPendingException();
    // Holds the current Python exception (chained to an earlier one) and
    // stops the command.
    void StorePendingException();
    bool HasPendingException() const { return pendingExcType != nullptr; }

    bool Alive() const { return alive.load(std::memory_order_acquire) != 0; }
    bool BreakCancelled() const { return breakCancelled.load(std::memory_order_acquire); }
    // A callback stops the command; cancelled: the break callable or a
    // progress update asked for it.
    void Stop(bool cancelled);

    z9py::Z9Result& Results() { return results; }

private:
    friend class PythonClientProgress;

    void SetPendingException(PyObject* type, PyObject* value, PyObject* tb);
    void ProcessOutput(const char* method, PyObject* item);
    // Calls the handler's method; true when the item stays in the output.
    bool CallOutputMethod(const char* method, PyObject* item);
    // Message and HandleError alike.
    void TraceAndProcess(const char* entry, Error* err);
    void ProcessMessage(Error* e);
    void ReportMessage(Error* e);
    // A UserWarning; an exception it raises becomes pending.
    void Warn(const char* text);
    // Whether the data is a run of complete "--- " lines; fills lines.
    bool TrackLines(const char* data, int length, std::vector<std::pair<int, int>>& lines);
    void Trace(int level, const char* text);
    bool SetInstance(PyObject*& slot, PyObject* object, PyObject* cls, const char* refusal);
    // The status a resolver's answer (str, or bytes when allowed) names;
    // quit after a warning for anything else.
    int ResolveAnswer(PyObject* answer, bool bytesToo, bool editToo);
    // Without a resolver: the resolve object's own dialogue, answered from
    // the input (or quit without one). False when there is a resolver.
    bool OwnDialogue(int& status, const std::function<int()>& dialogue);
    // The resolver's method with the data object (null: it could not be
    // made), which is invalidated afterwards.
    int AskResolver(const char* method, PyObject* info, const std::function<void()>& invalidate,
        bool bytesToo, bool editToo);

    StrBuf cmd;
    z9py::SpecMgr* specMgr;
    PythonDebug* debug;
    z9py::Z9Result results;
    PyObject* input;
    PyObject* resolver;
    PyObject* handler;
    PyObject* progress;
    int apiLevel = 101;
    // Read by the transport's poll without the interpreter lock.
    std::atomic<int> alive { 1 };
    PythonKeepAlive keepAlive;
    std::atomic<bool> breakCancelled { false };
    bool track = false;
    PyObject* pendingExcType = nullptr;
    PyObject* pendingExcValue = nullptr;
    PyObject* pendingExcTb = nullptr;
    ClientApi* clientApi = nullptr;
    bool retryRun = false;
    bool attemptRefused = false;
    PyObject* runInput = nullptr;
    std::vector<std::unique_ptr<Error>> attemptErrors;
    std::vector<std::unique_ptr<Error>> finishedAttemptErrors;
};
