/*
 * Routes text, binary data, tagged data and messages from a command through ProcessOutput or
 * ReportMessage, where the handler's answer decides whether an item also stays in the results.
 * Prompts are answered from input, and resolves go to the resolver or to the merge's own dialogue,
 * which is fed from that same input. A Python exception cannot travel through the engine, so it is
 * parked in the pending fields and the alive flag drops to 0 for IsAlive to report. A retried run
 * goes StartRun, Finished after an attempt, then EndRun; messages held back after a rate limit are
 * reported only at the end.
 */
#include "python/pythonclientuser.h"

#include <cstdio>
#include <cstring>

#include "client/clientapi.h"
#include "client/clientmerge.h"
#include "client/clientresolvea.h"
#include "diff/diff.h"
#include "msgs/msgclient.h"
#include "msgs/msgrpc.h"
#include "python/pythonclientprogress.h"
#include "python/pythondebug.h"
#include "python/pythonlock.h"
#include "python/pythonmergedata.h"
#include "python/pythonmessage.h"
#include "python/specmgr.h"
#include "python/z9apimodule.h"
#include "support/spec.h"
#include "support/specdata.h"
#include "support/strdict.h"
#include "sys/filesys.h"

namespace {

const ErrorId CannotConvertInput = { 0x30000000, "Cannot convert input to a string" };

const char* SeverityName(int severity)
{
    // Indexed by severity, so the order must follow the E_ constants from E_EMPTY to E_FATAL. A
    // number outside that range gives E_UNKNOWN instead of reading past the table.
    static const char* const names[] = { "E_EMPTY", "E_INFO", "E_WARN", "E_FAILED", "E_FATAL" };
    return severity >= 0 && severity <= E_FATAL ? names[severity] : "E_UNKNOWN";
}

} // namespace

// The four object slots start as None, not null, so the other methods can compare them with
// Py_None and hand them out without a null test. Taking these references needs the interpreter
// lock.
PythonClientUser::PythonClientUser(PythonDebug* debug, z9py::SpecMgr* specMgr)
    : ClientUser(0, -1), specMgr(specMgr), debug(debug), results(specMgr, debug),
      input(Py_NewRef(Py_None)), resolver(Py_NewRef(Py_None)), handler(Py_NewRef(Py_None)),
      progress(Py_NewRef(Py_None))
{
}

// Releases Python references, so the interpreter lock must be held. runInput is null unless a
// retried run is in progress.
PythonClientUser::~PythonClientUser()
{
    Py_XDECREF(input);
    Py_XDECREF(resolver);
    Py_XDECREF(handler);
    Py_XDECREF(progress);
    Py_XDECREF(runInput);
    ClearPendingException();
}

void PythonClientUser::Trace(int level, const char* text) { debug->debug(level, text); }

// Exceptions

void PythonClientUser::Stop(bool cancelled)
{
    // The reason is stored before the flag: a thread that reads alive as 0 with acquire order then
    // also sees breakCancelled set.
    if (cancelled)
        breakCancelled.store(true, std::memory_order_release);
    alive.store(0, std::memory_order_release);
}

// Takes over the three references. The first exception is stored as fetched; a later one replaces
// it and gets the earlier one as its __context__. A TypeError after a held ValueError leaves the
// TypeError pending, with the ValueError reachable from it.
void PythonClientUser::SetPendingException(PyObject* type, PyObject* value, PyObject* tb)
{
    if (!pendingExcType) {
        pendingExcType = type;
        pendingExcValue = value;
        pendingExcTb = tb;
        return;
    }
    // Fetched values may still be null or bare constructor arguments; chaining needs real
    // exception instances on both sides.
    PyErr_NormalizeException(&pendingExcType, &pendingExcValue, &pendingExcTb);
    PyErr_NormalizeException(&type, &value, &tb);
    // An exception must not become its own context. The traceback is attached to the older value
    // here because its separate slot is dropped below.
    if (value && pendingExcValue && value != pendingExcValue) {
        if (pendingExcTb)
            PyException_SetTraceback(pendingExcValue, pendingExcTb);
        // Steals the reference.
        PyException_SetContext(value, pendingExcValue);
        pendingExcValue = nullptr;
    }
    Py_XDECREF(pendingExcType);
    Py_XDECREF(pendingExcValue);
    Py_XDECREF(pendingExcTb);
    pendingExcType = type;
    pendingExcValue = value;
    pendingExcTb = tb;
}

void PythonClientUser::StorePendingException()
{
    // PyErr_Fetch clears the interpreter's error indicator, so Python can be called again
    // afterwards. The command is stopped even if no exception was set.
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (type)
        SetPendingException(type, value, tb);
    Stop(false);
}

bool PythonClientUser::GetPendingException(PyObject** type, PyObject** value, PyObject** tb)
{
    *type = pendingExcType;
    *value = pendingExcValue;
    *tb = pendingExcTb;
    pendingExcType = pendingExcValue = pendingExcTb = nullptr;
    return *type != nullptr;
}

void PythonClientUser::ClearPendingException()
{
    Py_CLEAR(pendingExcType);
    Py_CLEAR(pendingExcValue);
    Py_CLEAR(pendingExcTb);
}

void PythonClientUser::TakeKeepAliveException()
{
    // An exception that is already pending wins: the one from the keep-alive callable is then
    // released, not chained.
    PyObject *type, *value, *tb;
    keepAlive.TakeException(&type, &value, &tb);
    if (!type)
        return;
    if (pendingExcType) {
        Py_DECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
        return;
    }
    SetPendingException(type, value, tb);
}

void PythonClientUser::Warn(const char* text)
{
    // The warning filters can turn a warning into an exception; PyErr_WarnEx then returns -1 and
    // the command stops.
    if (PyErr_WarnEx(PyExc_UserWarning, text, 1) < 0)
        StorePendingException();
}

// Output

bool PythonClientUser::CallOutputMethod(const char* method, PyObject* item)
{
    // The answer is a bit mask: 1 drops the item from the results, 2 stops the command. So 0 keeps
    // it, 2 keeps it and stops, and 3 drops it and stops. The reference to item stays with the
    // caller.
    PyObject* answer = PyObject_CallMethod(handler, method, "O", item);
    long bits = answer ? PyLong_AsLong(answer) : -1;
    Py_XDECREF(answer);
    // PyLong_AsLong also returns -1 for an answer that is not an integer, so the error indicator
    // is tested first. A genuine -1 stops the command and keeps the item.
    if (PyErr_Occurred()) {
        StorePendingException();
        return true;
    }
    if (bits == -1) {
        Stop(false);
        return true;
    }
    if (bits & 2)
        Stop(false);
    return !(bits & 1);
}

// Consumes the caller's reference to item: it is handed to the results or released here.
void PythonClientUser::ProcessOutput(const char* method, PyObject* item)
{
    if (!item) {
        // A text the encoding cannot decode is not added anywhere.
        PyErr_Clear();
        return;
    }
    if (handler == Py_None || CallOutputMethod(method, item))
        results.AddOutput(item);
    else
        Py_DECREF(item);
}

// The level character appears only in the trace; the handler and the results get the text alone.
void PythonClientUser::OutputInfo(char level, const char* data)
{
    PythonLock lock;
    Trace(2, "[Z9] OutputInfo()");
    if (debug->getDebug() >= 3) {
        StrBuf line;
        line << "... [" << StrRef(&level, 1) << "] " << data;
        Trace(3, line.Text());
    }
    ProcessOutput("outputInfo", specMgr->CreatePyString(data));
}

bool PythonClientUser::TrackLines(
    const char* data, int length, std::vector<std::pair<int, int>>& lines)
{
    // Each line carries its own "--- " prefix; a line without it, or
    // without content, makes the whole data ordinary output.
    int pos = 4;
    // The caller has checked the first prefix, so scanning starts behind it. For "--- a\n--- bc\n"
    // (length 13) the newlines are at 5 and 12, and lines receives (4, 1) and (10, 2).
    while (pos < length) {
        const void* found = memchr(data + pos, '\n', static_cast<size_t>(length - pos));
        if (!found)
            break; // a last line without a newline is dropped
        int nl = static_cast<int>(static_cast<const char*>(found) - data);
        if (nl <= pos)
            return false;
        lines.emplace_back(pos, nl - pos);
        int next = nl + 1;
        if (next >= length)
            break;
        // The length test comes first so that memcmp does not read past the end of data.
        if (length - next < 4 || memcmp(data + next, "--- ", 4))
            return false;
        pos = next + 4;
    }
    return true;
}

void PythonClientUser::OutputText(const char* data, int length)
{
    PythonLock lock;
    Trace(2, "[Z9] OutputText()");
    if (debug->getDebug() >= 3) {
        StrBuf line;
        line << "... [" << length << "] " << StrRef(data, length);
        Trace(3, line.Text());
    }
    // A length above 4 means that something follows the prefix. Both branches below go straight to
    // the results, past the handler.
    if (track && length > 4 && !memcmp(data, "--- ", 4)) {
        std::vector<std::pair<int, int>> lines;
        if (TrackLines(data, length, lines)) {
            for (auto& [start, size] : lines) {
                PyObject* item = specMgr->CreatePyStringAndSize(data + start, size);
                if (!item)
                    PyErr_Clear();
                results.AddTrack(item);
            }
        } else {
            // One malformed line undoes the tracking: the pairs found so far are ignored, the
            // track is cleared and the whole data goes to the output.
            results.ClearTrack();
            results.AddOutput(data, length);
        }
        return;
    }
    ProcessOutput("outputText", specMgr->CreatePyStringAndSize(data, length));
}

void PythonClientUser::OutputBinary(const char* data, int length)
{
    PythonLock lock;
    Trace(2, "[Z9] OutputBinary()");
    if (debug->getDebug() >= 4) {
        for (int i = 0; i < length; i += 16) {
            StrBuf line;
            for (int j = i; j < length && j < i + 16; ++j) {
                char hex[4];
                // Two digits, a space and the terminator fill hex exactly. The cast keeps a byte
                // such as 0xff at "ff"; a negative char would print as ffffffff.
                snprintf(hex, sizeof hex, "%02x ", static_cast<unsigned char>(data[j]));
                line << hex;
            }
            Trace(3, line.Text());
        }
    }
    ProcessOutput("outputBinary", PyBytes_FromStringAndSize(data, length));
}

void PythonClientUser::OutputStat(StrDict* vars)
{
    PythonLock lock;
    StrPtr* specdef = vars->GetVar("specdef");
    StrPtr* data = vars->GetVar("data");
    StrPtr* formatted = vars->GetVar("specFormatted");
    // Stored under the command's name, the same key InputData passes to SpecToString when a form
    // is supplied as a dict.
    if (specdef)
        specMgr->AddSpecDef(cmd.Text(), specdef->Text());

    PyObject* item;
    // There are three shapes of reply: a form as text, parsed here with its specdef; a form whose
    // fields are already in vars; and plain variables, which become a dict.
    if (specdef && data) {
        Trace(2, "[Z9] OutputStat() - parsing form");
        Error e;
        Spec spec(specdef->Text(), "", &e);
        SpecDataTable table;
        if (!e.Test())
            spec.Parse(data->Text(), &table, &e, 0);
        if (e.Test()) {
            // HandleError makes a PythonLock of its own while this one is held, so the lock has to
            // nest on one thread.
            HandleError(&e);
            return;
        }
        Trace(2, "[Z9] OutputStat() - Converting to Z9::Spec object");
        item = specMgr->StrDictToSpec(table.Dict(), specdef);
    } else if (specdef && formatted) {
        Trace(2, "[Z9] OutputStat() - Converting to Z9::Spec object");
        item = specMgr->StrDictToSpec(vars, specdef);
    } else {
        Trace(2, "[Z9] OutputStat() - Converting to dict");
        item = specMgr->StrDictToDict(vars);
    }
    if (!item) {
        // Unlike a text that cannot be decoded, a failed conversion becomes the pending exception
        // and stops the command.
        StorePendingException();
        return;
    }
    ProcessOutput("outputStat", item);
}

// Messages

void PythonClientUser::Message(Error* err) { TraceAndProcess("[Z9] Message()", err); }

void PythonClientUser::HandleError(Error* err) { TraceAndProcess("[Z9] HandleError()", err); }

void PythonClientUser::TraceAndProcess(const char* entry, Error* err)
{
    PythonLock lock;
    Trace(2, entry);
    if (debug->getDebug() >= 3) {
        StrBuf line, text;
        err->Fmt(text, EF_PLAIN);
        line << "[" << SeverityName(err->GetSeverity()) << "] " << text;
        Trace(3, line.Text());
    }
    ProcessMessage(err);
}

void PythonClientUser::ProcessMessage(Error* e)
{
    // In a retried run, messages pass straight through until the first rate-limit one. For A, rate
    // limit, B, the first is reported at once and the other two wait in attemptErrors.
    if (!retryRun || (!attemptRefused && !e->CheckIds(MsgRpc::RateLimit))) {
        ReportMessage(e);
        return;
    }
    // From the rate-limit message on, the attempt's messages are held: a
    // retry may replace them.
    attemptErrors.push_back(std::make_unique<Error>(*e));
    attemptRefused = true;
}

void PythonClientUser::ReportMessage(Error* e)
{
    if (handler == Py_None) {
        results.AddError(e);
        return;
    }
    // With a handler, severities up to E_INFO arrive as text at outputInfo; the higher ones become
    // message objects for outputMessage.
    if (e->GetSeverity() <= E_INFO) {
        StrBuf text;
        e->Fmt(text, EF_PLAIN);
        ProcessOutput("outputInfo", specMgr->CreatePyStringAndSize(text.Text(), text.Length()));
        return;
    }
    PyObject* message = NewZ9Message(e, specMgr);
    if (!message) {
        StorePendingException();
        results.AddError(e);
        return;
    }
    // CallOutputMethod only borrows message, so it is released here either way. What the results
    // receive is the Error, not the Python object.
    bool keep = CallOutputMethod("outputMessage", message);
    Py_DECREF(message);
    if (keep)
        results.AddError(e);
}

// Input

void PythonClientUser::InputData(StrBuf* buf, Error* e)
{
    PythonLock lock;
    Trace(2, "[Z9] InputData(). Using supplied input");

    PyObject* answer = nullptr; // new reference
    // A list or tuple is a queue of answers: from ["a", "b"] the answer is "a" and input becomes
    // ["b"]. The slice is a new object, so the program's own list is unchanged. Any other object
    // stays in place and answers later prompts too, until Finished resets it.
    if (PyTuple_Check(input) || PyList_Check(input)) {
        Py_ssize_t n = PySequence_Size(input);
        if (n > 0) {
            answer = PySequence_GetItem(input, 0);
            PyObject* rest =
                PyList_Check(input) ? PyList_GetSlice(input, 1, n) : PyTuple_GetSlice(input, 1, n);
            if (!rest) {
                Py_XDECREF(answer);
                StorePendingException();
                return;
            }
            Py_SETREF(input, rest);
        }
    } else {
        answer = Py_NewRef(input);
    }

    // An empty sequence leaves answer null; None means that no input was set or that the element
    // itself is None. buf is left untouched, and the command goes on unless the warning raises.
    if (!answer || answer == Py_None) {
        Py_XDECREF(answer);
        Warn("[Z9] Expected user input, found none. Missing call to Z9.input ?");
        return;
    }

    // A dict is a form, written out as text with the spec for this command. A specdef in varList
    // is registered first so that the conversion can use it.
    if (PyDict_Check(answer)) {
        if (StrPtr* specdef = varList ? varList->GetVar("specdef") : nullptr)
            specMgr->AddSpecDef(cmd.Text(), specdef->Text());
        StrBuf text;
        specMgr->SpecToString(cmd.Text(), answer, text, e);
        Py_DECREF(answer);
        // SpecToString can fail through e or through a Python exception; in both cases buf ends up
        // empty.
        if (e->Test() || PyErr_Occurred()) {
            buf->Clear();
            if (PyErr_Occurred())
                StorePendingException();
            return;
        }
        buf->Set(text);
        return;
    }

    // Bytes give their raw bytes; anything else its str() as UTF-8.
    PyObject* s = PyBytes_Check(answer) ? Py_NewRef(answer) : PyObject_Str(answer);
    Py_DECREF(answer);
    const char* text = nullptr;
    Py_ssize_t length = 0;
    if (s && PyBytes_Check(s)) {
        text = PyBytes_AS_STRING(s);
        length = PyBytes_GET_SIZE(s);
    } else if (s && PyUnicode_Check(s)) {
        text = PyUnicode_AsUTF8AndSize(s, &length);
    }
    // Null after a failed str(), or when the string has no UTF-8 form, such as one with a lone
    // surrogate. The exception is held for Python, and e tells the engine.
    if (!text) {
        Py_XDECREF(s);
        StorePendingException();
        e->Set(CannotConvertInput);
        return;
    }
    // text points into s, so s may be released only after this call.
    buf->Set(StrRef(text, static_cast<int>(length)));
    Py_DECREF(s);
}

void PythonClientUser::Prompt(const StrPtr& msg, StrBuf& rsp, int, Error* e)
{
    {
        // This lock covers only the trace, since InputData takes its own. The prompt's text is
        // logged but has no influence on which answer is used.
        PythonLock lock;
        StrBuf line;
        line << "[Z9] Prompt(): " << msg;
        Trace(2, line.Text());
    }
    InputData(&rsp, e);
}

// Diff

static bool IsTextKind(FileSys* f)
{
    // The mask leaves the base type, so modifier bits do not affect the comparison.
    int kind = f->type & FST_MASK;
    return kind == FST_TEXT || kind == FST_UNICODE || kind == FST_UTF16 || kind == FST_UTF8;
}

void PythonClientUser::Diff(FileSys* f1, FileSys* f2, int, char* diffFlags, Error* e)
{
    PythonLock lock;
    Trace(2, "[Z9] Diff() - comparing files");
    // Unless both files are text they are only compared, and a difference yields one fixed line of
    // 22 characters. Output from here goes directly to the results, without the handler.
    if (!IsTextKind(f1) || !IsTextKind(f2)) {
        if (f1->Compare(f2, e))
            results.AddOutput("(... files differ ...)", 22);
        return;
    }
    // The inputs are opened by path as binary, whatever text type f1 and f2 have, while the
    // temporary file takes f1's type.
    FileSysUPtr a = FileSys::CreateUPtr(FST_BINARY);
    FileSysUPtr b = FileSys::CreateUPtr(FST_BINARY);
    FileSysUPtr t = FileSys::CreateUPtr(f1->type);
    if (!a || !b || !t) {
        Error bad;
        bad.Set(MsgClient::DevErr) << "Diff() cannot make its file objects";
        HandleError(&bad);
        return;
    }
    a->Set(*f1->Path());
    b->Set(*f2->Path());
    t->MakeGlobalTemp();
    t->SetDeleteOnClose();
    // The diff engine writes the file by its path, so no close removes it.
    struct Removal {
        FileSys* f;
        // Runs before t is destroyed, because removal is declared after t, so f is still valid on
        // each return below.
        ~Removal()
        {
            Error ignored;
            f->Unlink(&ignored);
        }
    } removal { t.get() };

    DiffFlags flags(diffFlags ? diffFlags : "");
    Error de;
    {
        ::Diff diff;
        // Each step runs only if the earlier ones left no error in de. The inner scope destroys
        // diff before the file is read back.
        diff.SetInput(a.get(), b.get(), flags, &de);
        if (!de.Test())
            diff.SetOutput(t->Path()->Text(), &de);
        if (!de.Test()) {
            diff.DiffWithFlags(flags);
            diff.CloseOutput(&de);
        }
    }
    StrBuf text;
    if (!de.Test())
        t->ReadFile(&text, &de);
    if (de.Test()) {
        HandleError(&de);
        return;
    }
    const char* p = text.Text();
    const char* end = p + text.Length();
    // Adds the text line by line without the newlines. "a\nb" gives a and b; "a\n" gives only a,
    // because p has then reached end; an empty diff adds nothing.
    while (p < end) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = nl ? nl : end;
        results.AddOutput(p, stop - p);
        p = nl ? nl + 1 : end;
    }
}

// Resolves

static const char* MergeHint(int status)
{
    // A status outside this list gives an empty hint, which the action resolve replaces by "q".
    switch (status) {
    case CMS_QUIT:
        return "q";
    case CMS_SKIP:
        return "s";
    case CMS_MERGED:
        return "am";
    case CMS_EDIT:
        return "e";
    case CMS_THEIRS:
        return "at";
    case CMS_YOURS:
        return "ay";
    }
    return "";
}

// The status a resolver's answer names, or -1.
static int AnswerStatus(const char* answer, bool allowEdit)
{
    static const struct {
        const char* text;
        int status;
    } answers[] = { { "ay", CMS_YOURS }, { "at", CMS_THEIRS }, { "am", CMS_MERGED },
        { "ae", CMS_EDIT }, { "s", CMS_SKIP }, { "q", CMS_QUIT } };
    // The match is exact and case-sensitive. Without allowEdit, "ae" falls through to -1 like an
    // unknown word.
    for (auto& a : answers)
        if (!strcmp(answer, a.text) && (allowEdit || a.status != CMS_EDIT))
            return a.status;
    return -1;
}

// Whatever goes wrong yields CMS_QUIT, so callers need no separate error value. text points into
// answer, which the caller must keep until this returns.
int PythonClientUser::ResolveAnswer(PyObject* answer, bool bytesToo, bool editToo)
{
    const char* text = nullptr;
    if (PyUnicode_Check(answer)) {
        text = PyUnicode_AsUTF8(answer);
        if (!text) {
            StorePendingException();
            return CMS_QUIT;
        }
    } else if (bytesToo && PyBytes_Check(answer)) {
        text = PyBytes_AS_STRING(answer);
    } else {
        Warn("[Z9::Resolve] Illegal response : Expected String");
        return CMS_QUIT;
    }
    int status = AnswerStatus(text, editToo);
    if (status >= 0)
        return status;
    StrBuf w;
    w << "[Z9::Resolve] Illegal response : '" << text << "', skipping resolve";
    Warn(w.Text());
    return CMS_QUIT;
}

static const char* NoResolver =
    "[Z9::Resolve] Resolve called with no resolver and no input -> skipping resolve";

// True means that status is settled and the caller returns it at once; false leaves status unset.
bool PythonClientUser::OwnDialogue(int& status, const std::function<int()>& dialogue)
{
    if (resolver != Py_None)
        return false;
    if (input == Py_None) {
        Warn(NoResolver);
        status = CMS_QUIT;
        return true;
    }
    // The dialogue's prompts take the lock again for their answers.
    Py_BEGIN_ALLOW_THREADS;
    status = dialogue();
    Py_END_ALLOW_THREADS;
    return true;
}

// Takes over the reference to info. A missing object, an exception or an unusable answer all end
// as CMS_QUIT.
int PythonClientUser::AskResolver(const char* method, PyObject* info,
    const std::function<void()>& invalidate, bool bytesToo, bool editToo)
{
    if (!info) {
        PyErr_Clear();
        Warn("[Z9::Resolve] Failed to create object in MkMergeInfo");
        return CMS_QUIT;
    }
    // invalidate() follows even when the method raised, and runs while info is still referenced.
    PyObject* answer = PyObject_CallMethod(resolver, method, "O", info);
    // The object may outlive the call; the resolve object does not.
    invalidate();
    Py_DECREF(info);
    if (!answer) {
        StorePendingException();
        return CMS_QUIT;
    }
    int status = ResolveAnswer(answer, bytesToo, editToo);
    Py_DECREF(answer);
    return status;
}

int PythonClientUser::Resolve(ClientMerge* m, Error* e)
{
    PythonLock lock;
    Trace(2, "[Z9] Resolve()");
    int status;
    if (OwnDialogue(status, [&] { return static_cast<int>(m->Resolve(e)); }))
        return status;

    // Reached only with a resolver installed. The automatic result merely supplies the hint; the
    // resolver's answer decides the status.
    StrRef hint(MergeHint(m->AutoResolve(CMF_FORCE)));
    Trace(2, "[Z9] MkMergeInfo()");
    PythonMergeData* data = new PythonMergeData(this, m, hint, varList);
    // The flags accept str answers only and permit "ae"; the action resolve passes the reverse.
    return AskResolver(
        "resolve", NewZ9MergeData(data), [data] { data->Invalidate(); }, false, true);
}

int PythonClientUser::Resolve(ClientResolveA* m, int, Error* e)
{
    PythonLock lock;
    Trace(2, "[Z9] Resolve(Action)");
    int status;
    if (OwnDialogue(status, [&] { return static_cast<int>(m->Resolve(0, e)); }))
        return status;

    // "ae" is not accepted for an action, so an automatic CMS_EDIT is treated like an unknown
    // status: it is logged to standard error and the hint becomes "q".
    int autoStatus = m->AutoResolve(CMF_FORCE);
    const char* hintText = autoStatus == CMS_EDIT ? "" : MergeHint(autoStatus);
    if (!*hintText) {
        fprintf(stderr, "Unknown autoMerge result %d encountered\n", autoStatus);
        hintText = "q";
    }
    Trace(2, "[Z9] MkActionMergeInfo()");
    PyObject* last = results.LastOutput();
    PythonActionMergeData* data =
        new PythonActionMergeData(this, m, StrRef(hintText), last ? last : Py_None);
    return AskResolver(
        "actionResolve", NewZ9ActionMergeData(data), [data] { data->Invalidate(); }, true, false);
}

// Progress and stopping

int PythonClientUser::ProgressIndicator()
{
    // No PythonLock is taken: the test only compares pointers, and the debug channel acquires the
    // interpreter lock when it calls a logger.
    debug->debug(1, "[Z9] ProgressIndicator()");
    return progress != Py_None;
}

ClientProgress* PythonClientUser::CreateProgress(int type)
{
    debug->debug(1, "[Z9] CreateProgress()");
    // Without a progress object the answer is null. This class keeps no pointer to the object it
    // creates below.
    if (progress == Py_None)
        return nullptr;
    return new PythonClientProgress(this, progress, type);
}

int PythonClientUser::IsAlive()
{
    // Once stopped, the keep-alive callable is not asked again.
    if (!Alive())
        return 0;
    if (!keepAlive.IsAlive()) {
        Stop(true);
        return 0;
    }
    // Read again, because a callback on another thread may have stopped the command while the
    // callable was being asked.
    return Alive();
}

// Settings and the life of a run

bool PythonClientUser::SetInput(PyObject* object)
{
    Trace(2, "[Z9] SetInput()");
    // The new reference is taken before the old one is released, so setting the object already
    // held works.
    Py_SETREF(input, Py_NewRef(object));
    return true;
}

bool PythonClientUser::SetResolver(PyObject* object)
{
    Trace(2, "[Z9] SetResolver()");
    Py_SETREF(resolver, Py_NewRef(object));
    return true;
}

// None or an instance of the package's class; a new object lets a stopped
// command's successor run.
bool PythonClientUser::SetInstance(
    PyObject*& slot, PyObject* object, PyObject* cls, const char* refusal)
{
    // A failed check leaves the slot and the alive flag as they were. A negative result means that
    // the check itself raised, and that exception stays set for the caller.
    if (object != Py_None) {
        int is = PyObject_IsInstance(object, cls);
        if (is < 0)
            return false;
        if (!is) {
            PyErr_SetString(PyExc_TypeError, refusal);
            return false;
        }
    }
    Py_SETREF(slot, Py_NewRef(object));
    alive.store(1, std::memory_order_release);
    return true;
}

bool PythonClientUser::SetHandler(PyObject* object)
{
    Trace(2, "[Z9] SetIterator()");
    return SetInstance(
        handler, object, Z9OutputHandler, "Iterator must be an instance of Z9.Iterator.");
}

bool PythonClientUser::SetProgress(PyObject* object)
{
    Trace(2, "[Z9] SetProgress()");
    return SetInstance(
        progress, object, Z9Progress, "Progress must be an instance of Z9.Progress.");
}

void PythonClientUser::SetApiLevel(int level)
{
    apiLevel = level;
    results.SetApiLevel(level);
}

void PythonClientUser::Reset()
{
    // Drops what the previous command left behind. Input, resolver, handler and progress are kept,
    // since the program installs them before it runs a command.
    results.Reset();
    breakCancelled.store(false, std::memory_order_release);
    alive.store(1, std::memory_order_release);
    ClearPendingException();
    keepAlive.ClearException();
}

void PythonClientUser::StartRun(bool retry)
{
    attemptErrors.clear();
    finishedAttemptErrors.clear();
    Py_CLEAR(runInput);
    attemptRefused = false;
    retryRun = retry;
    // Keeping a reference is enough to restore the answers, because InputData replaces input with
    // a slice and does not alter the original object.
    if (retry)
        runInput = Py_NewRef(input);
}

void PythonClientUser::Finished()
{
    PythonLock lock;
    if (retryRun) {
        // Replaces the messages held from the attempt before, so only the latest attempt's
        // survive. After two refusals and then a success, nothing held is left to report.
        finishedAttemptErrors = std::move(attemptErrors);
        attemptErrors.clear();
        // A stopped command must not be tried again, nor one whose connection dropped without a
        // rate limit.
        if (clientApi && !Alive())
            clientApi->SetRPCRetries(0);
        if (clientApi && !attemptRefused && clientApi->Dropped())
            clientApi->SetRPCRetries(0);
        if (attemptRefused) {
            // The next attempt reads the same answers.
            attemptRefused = false;
            // If the refused attempt took "a" from ["a", "b"], input is the full list again.
            // runInput is kept for further refusals.
            Py_SETREF(input, Py_NewRef(runInput ? runInput : Py_None));
            return;
        }
    }
    if (input != Py_None)
        Trace(2, "[Z9] Cleaning up saved input");
    // Answers belong to one command; leftovers must not reach the next.
    Py_SETREF(input, Py_NewRef(Py_None));
}

void PythonClientUser::EndRun()
{
    if (!retryRun)
        return;
    // Cleared first, so a second call does nothing and any message arriving from here on is
    // reported at once.
    retryRun = false;
    for (auto& e : finishedAttemptErrors)
        ReportMessage(e.get());
    // Messages held since the last Finished come after those of the finished attempt, which keeps
    // their order of arrival.
    for (auto& e : attemptErrors)
        ReportMessage(e.get());
    finishedAttemptErrors.clear();
    attemptErrors.clear();
    // Finished may have restored the input for an attempt that never came, so it is dropped here.
    Py_SETREF(input, Py_NewRef(Py_None));
    Py_CLEAR(runInput);
}
