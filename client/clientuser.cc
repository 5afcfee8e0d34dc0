/*
 * Shows the client's messages on the terminal, asks its questions there, and runs the user's
 * editor, diff, merge and pager programs. The prompt overloads end in one function that reads a
 * line of stdin, and those programs start through RunLine, which sets SIGINT aside meanwhile. A
 * program setting is either a plain command given positional arguments or a template whose values
 * are quoted to suit the place they land in. EditForm remembers the form's path, and a later
 * Message or ErrorPause settles what becomes of that file. Without a diff program, Diff compares
 * the files itself.
 */
#include "client/clientuser.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "client/clientmerge.h"
#include "client/clientresolvea.h"
#include "client/clientsso.h"
#include "client/clienttransfer.h"
#include "diff/diff.h"
#include "diff/diffflags.h"
#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "msgs/msgclient.h"
#include "msgs/msgserver.h"
#include "msgs/z9tag.h"
#include "support/strbufdict.h"
#include "support/strdict.h"
#include "support/strops.h"
#include "sys/echoctl.h"
#include "sys/enviro.h"
#include "sys/filesysops.h"
#include "sys/runcommand.h"
#include "sys/signaler.h"

// Non-zero when stdin carries several commands in a row; InputData then stops at a line holding a
// single dot instead of reading to the end.
int commandChaining = 0;

namespace {

// Longest line a prompt or the chained input reads.
const int lineMax = 2047;

bool SameMessage(const ErrorId* a, const ErrorId& b)
{
    // Compares only the subsystem and code, so severity plays no part. An error without an id
    // matches nothing.
    return a && a->Subsystem() == b.Subsystem() && a->SubCode() == b.SubCode();
}

int BaseType(FileSys* f) { return f->type & FST_MASK; }

bool IsUnicodeType(FileSys* f)
{
    int t = BaseType(f);
    return t == FST_UNICODE || t == FST_UTF16 || t == FST_UTF8;
}

bool IsTextLike(FileSys* f) { return IsUnicodeType(f) || BaseType(f) == FST_TEXT; }

// The text from the last '.', which may not be the first character; a
// path ending in '.' has the extension ".".
std::string Extension(FileSys* f)
{
    const StrPtr* p = f->Path();
    const char* t = p->Text();
    const char* dot = strrchr(t, '.');
    if (!dot || dot == t)
        return "";
    return dot;
}

const char* Setting(Enviro* env, const std::string& name) { return env->Get(name.c_str()); }

// Reads one line of stdin into rsp, keeping at most lineMax characters and
// dropping the rest of an overlong line. False at end of input.
bool ReadLine(StrBuf& rsp)
{
    rsp.Clear();
    // Tells an empty line from the end of input: "\n" alone returns true with an empty rsp, and a
    // last line without a newline still counts as a line.
    bool any = false;
    int c;
    while ((c = getc(stdin)) != EOF) {
        any = true;
        if (c == '\n')
            return true;
        if (static_cast<int>(rsp.Length()) < lineMax) {
            char ch = static_cast<char>(c);
            rsp.Append(&ch, 1);
        }
    }
    return any;
}

// The SIGINT action in force, put back exactly once the child has run.
// Workers of a parallel receive may run children at once: the first to
// start sets the action aside and the last to end puts it back, or a later
// one would save the ignoring action of an earlier one and restore that.
class InterruptSetAside {
public:
    InterruptSetAside()
    {
        std::lock_guard<std::mutex> g(lock);
        // Only the step from 0 to 1 saves the action. With two children at once depth goes 1, 2,
        // 1, 0, and the destructor that reaches 0 restores it.
        if (depth++)
            return;
        saved = sigaction(SIGINT, nullptr, &old) == 0;
        signaler.Block();
    }
    ~InterruptSetAside()
    {
        std::lock_guard<std::mutex> g(lock);
        if (--depth)
            return;
        signaler.Catch();
        // Comes after Catch, so the saved action is the one left in force.
        if (saved)
            sigaction(SIGINT, &old, nullptr);
    }
    InterruptSetAside(const InterruptSetAside&) = delete;
    InterruptSetAside& operator=(const InterruptSetAside&) = delete;

private:
    // Shared by all threads of the process; depth, old and saved are touched only with the lock
    // held.
    static inline std::mutex lock;
    static inline int depth = 0;
    static inline struct sigaction old;
    static inline bool saved = false;
};

void RunLine(RunArgs& cmd, Error* e, int tolerateExit)
{
    // Text still in the stdio buffer would otherwise appear after the child's output.
    fflush(stdout);
    InterruptSetAside aside;
    RunCommand rc;
    rc.Run(cmd, e, tolerateExit);
}

// Text quoted for a place outside any quotes.
void QuoteBare(std::string& out, const char* s, size_t n)
{
    out += '\'';
    for (size_t i = 0; i < n; ++i) {
        // A single-quoted shell string cannot hold a single quote, so the string is closed, an
        // escaped quote added and the string reopened: it's becomes 'it'\''s'.
        if (s[i] == '\'')
            out += "'\\''";
        else
            out += s[i];
    }
    out += '\'';
}

// Runs a user's command template: the server's names copied in from vars
// when it sent them, every value quoted where it lands.
void RunTemplate(const StrPtr& prog, StrBufDict& vars, StrDict* sent,
    std::initializer_list<const char*> names, int tolerateExit, Error* e)
{
    for (const char* name : names)
        if (sent && sent->GetVar(name))
            vars.SetVar(name, sent->GetVar(name));
    // ExpandCommand puts this value in unquoted, so %quote% in a template opens or closes a real
    // double-quoted string.
    vars.SetVar("quote", "\"");
    StrBuf line;
    ClientUser::ExpandCommand(line, prog, vars);
    ClientUser::RunCmd(line, e, tolerateExit);
}

} // namespace

// ---- construction ----

ClientUser::ClientUser(int autoLoginPrompt, int apiVersion)
    : autoLogin(autoLoginPrompt), apiVer(apiVersion == -1 ? atoi(Z9Tag::l_client) : apiVersion)
{
}

ClientUser::~ClientUser()
{
    // Both objects belong to this one. Their headers are included above because delete needs the
    // complete types to run the destructors.
    delete transfer;
    delete ssoHandler;
}

void ClientUser::SetVarList(StrDict* v)
{
    std::lock_guard<std::mutex> g(setterGuard);
    // Only the pointer is kept, so the dictionary must outlive its use by Diff and Merge, which
    // take the server's file names from it.
    varList = v;
}

void ClientUser::SetEnviro(Enviro* env)
{
    std::lock_guard<std::mutex> g(setterGuard);
    enviro = env;
}

Enviro* ClientUser::Settings() { return enviro ? enviro : &::enviro; }

// ---- input ----

void ClientUser::InputData(StrBuf* buf, Error*)
{
    if (commandChaining) {
        char line[lineMax + 1];
        // The dot line ends the data and is not stored; what follows stays in stdin for the next
        // command. A line longer than the buffer arrives in several pieces that are appended in
        // turn.
        while (fgets(line, sizeof line, stdin)) {
            if (!strcmp(line, ".\n") || !strcmp(line, ".\r") || !strcmp(line, ".\r\n"))
                break;
            buf->Append(line);
        }
        buf->Terminate();
        return;
    }

    buf->Clear();
    int size = FileSys::BufferSize();
    std::unique_ptr<char[]> block(new char[size]);
    size_t n;
    // Reads by count up to the end of input, so NUL bytes are kept.
    while ((n = fread(block.get(), 1, size, stdin)) > 0)
        buf->Append(block.get(), static_cast<unsigned>(n));
    buf->Terminate();
}

// ---- output ----

void ClientUser::HandleError(Error* err)
{
    StrBuf buf;
    err->Fmt(buf, EF_NEWLINE);
    OutputError(buf.Text());
}

void ClientUser::Message(Error* err)
{
    const ErrorId* first = err->GetId(0);
    if (err->IsInfo()) {
        StrBuf buf;
        err->Fmt(buf, EF_PLAIN);
        // The generic code becomes the level digit: 1 gives '1', which OutputInfo shows with one
        // "... " in front.
        OutputInfo(static_cast<char>('0' + err->GetGeneric()), buf.Text());
        // An informational message normally means the form was accepted and its file can go. This
        // one is the exception, so the user's edit is kept. Below, ErrorInSpec is the exception
        // the other way round among the errors.
        if (SameMessage(first, MsgServer::SpecNotCorrect))
            KeepEditFile();
        else
            RemoveEditFile();
        return;
    }

    HandleError(err);
    if (SameMessage(first, MsgServer::ErrorInSpec))
        RemoveEditFile();
    else
        KeepEditFile();
}

void ClientUser::KeepEditFile()
{
    // Empty unless EditForm ran and nothing has settled the file since, so messages outside a form
    // edit leave files alone.
    if (!editFile.Length())
        return;
    Error kept;
    kept.Set(MsgClient::FileKept) << editFile;
    editFile.Clear();
    HandleError(&kept);
}

void ClientUser::RemoveEditFile()
{
    if (!editFile.Length())
        return;
    StrBuf path(editFile);
    // Forgotten before the removal, so each edited form is dealt with once, even when no file
    // object can be made.
    editFile.Clear();
    std::unique_ptr<FileSys> f(File(FST_BINARY));
    if (!f)
        return;
    f->Set(path);
    f->Unlink();
}

void ClientUser::OutputError(const char* errBuf)
{
    // Flushed first so that output and errors appear in the order they were written when both go
    // to one terminal.
    fflush(stdout);
    fputs(errBuf, stderr);
    fflush(stderr);
}

void ClientUser::OutputInfo(char level, const char* data)
{
    // Quiet drops informational lines only; errors, text and binary data are still written.
    if (quiet)
        return;
    if (level == '1')
        fputs("... ", stdout);
    else if (level == '2')
        fputs("... ... ", stdout);
    fputs(data, stdout);
    fputc('\n', stdout);
}

void ClientUser::OutputBinary(const char* data, int length) { fwrite(data, 1, length, stdout); }

void ClientUser::OutputText(const char* data, int length) { fwrite(data, 1, length, stdout); }

void ClientUser::OutputStat(StrDict* vars)
{
    StrRef var, val;
    for (int i = 0; vars->GetVar(i, var, val); ++i) {
        if (var == Z9Tag::v_func || var == "specFormatted")
            continue;
        StrBuf line;
        line << var << " " << val;
        // A variable whose name starts with "other" is indented one step deeper, with "... ... "
        // instead of "... ".
        OutputInfo(var.StartsWith("other", 5) ? '2' : '1', line.Text());
    }
    // An empty line ends each record.
    OutputInfo('0', "");
}

int ClientUser::OutputError(char* errBuf)
{
    // The cast picks the const overload. Without it the call would match this same function and
    // never return.
    OutputError(static_cast<const char*>(errBuf));
    return 0;
}

int ClientUser::OutputInfo(char level, char* data)
{
    OutputInfo(level, static_cast<const char*>(data));
    return 0;
}

int ClientUser::OutputBinary(char* data, int length)
{
    OutputBinary(static_cast<const char*>(data), length);
    return 0;
}

int ClientUser::OutputText(char* data, int length)
{
    OutputText(static_cast<const char*>(data), length);
    return 0;
}

void ClientUser::Help(const char* const* help)
{
    for (; *help; ++help) {
        fputs(*help, stdout);
        fputc('\n', stdout);
    }
}

int ClientUser::Help(char* const* help)
{
    // The cast is what reaches the const version instead of calling this one again.
    Help(const_cast<const char* const*>(help));
    return 0;
}

// ---- prompts ----

void ClientUser::Prompt(Error* msg, StrBuf& rsp, int noEcho, Error* e)
{
    StrBuf text;
    msg->Fmt(text, EF_PLAIN);
    Prompt(text, rsp, noEcho, e);
}

void ClientUser::Prompt(Error* msg, StrBuf& rsp, int noEcho, int noOutput, Error* e)
{
    StrBuf text;
    msg->Fmt(text, EF_PLAIN);
    Prompt(text, rsp, noEcho, noOutput, e);
}

void ClientUser::Prompt(const StrPtr& msg, StrBuf& rsp, int noEcho, Error* e)
{
    Prompt(msg, rsp, noEcho, 0, e);
}

// The other Prompt overloads end here, so echo, output and end of input are handled in one place.
void ClientUser::Prompt(const StrPtr& msg, StrBuf& rsp, int noEcho, int noOutput, Error* e)
{
    // Echo goes off before the prompt shows, so a reply typed at once is
    // never echoed; destroyed before any return, so it comes back.
    std::unique_ptr<NoEcho> quietTerminal;
    if (noEcho)
        quietTerminal.reset(new NoEcho);

    if (!noOutput)
        fwrite(msg.Text(), 1, msg.Length(), stdout);
    // The prompt has no newline, so without a flush it could stay in the buffer while the read
    // waits.
    fflush(stdout);

    // Only input that ends before any character sets the error; a reply cut off by the end of
    // input is accepted.
    if (!ReadLine(rsp))
        e->Set(MsgClient::Eof);
    // Input with CR LF line ends leaves a CR behind that would make "yes" fail a comparison.
    if (rsp.Length() && rsp.Text()[rsp.Length() - 1] == '\r')
        rsp.SetLength(rsp.Length() - 1);
    rsp.Terminate();
}

void ClientUser::ErrorPause(char* errBuf, Error* e)
{
    OutputError(errBuf);
    StrBuf scratch;
    // The reply is thrown away; only the wait matters.
    Prompt(StrRef("Hit return to continue..."), scratch, 0, e);
    RemoveEditFile();
}

void ClientUser::HandleUrl(const StrPtr* url)
{
    Error note;
    note.Set(MsgClient::GotoUrl) << url;
    HandleError(&note);

    const char* browser = Settings()->Get("Z9USEBROWSER");
    if (browser && (!StrPtr::CCompare(browser, "false") || !StrPtr::CCompare(browser, "no")))
        return;
    // The address was already printed above, so a browser that fails to start is not reported.
    Error e;
    RunCommand rc;
    rc.RunShell(url, nullptr, &e);
}

// ---- editor, diff and merge programs ----

void ClientUser::Edit(FileSys* f, Enviro* env, Error* e)
{
    int t = BaseType(f);
    if (t != FST_TEXT && t != FST_UNICODE && t != FST_UTF16 && t != FST_UTF8) {
        e->Set(MsgClient::CantEdit) << f->Path();
        return;
    }
    const char* editor = env->Get("Z9EDITOR");
    if (!editor)
        editor = env->Get("EDITOR");
    if (!editor)
        editor = "vi";
    RunCmd(editor, f->Path()->Text(), nullptr, nullptr, nullptr, nullptr, nullptr, e);
}

void ClientUser::Edit(FileSys* f, Error* e) { Edit(f, Settings(), e); }

void ClientUser::EditForm(FileSys* f, Error* e)
{
    Edit(f, e);
    // Remembered even when the editor failed, so the user's text is not lost track of.
    editFile.Set(*f->Path());
    // The form file must survive the end of f, since Message decides about it later.
    f->ClearDeleteOnClose();
}

void ClientUser::RunCmd(const char* command, const char* a1, const char* a2, const char* a3,
    const char* a4, const char* a5, const char* pager, Error* e)
{
    RunCmd(command, a1, a2, a3, a4, a5, pager, e, 0);
}

void ClientUser::RunCmd(const char* command, const char* a1, const char* a2, const char* a3,
    const char* a4, const char* a5, const char* pager, Error* e, int tolerateExit)
{
    RunArgs cmd;
    cmd.AddCmd(command);
    // Null arguments are skipped, not passed as empty ones, so callers can leave out an optional
    // value in the middle of the list.
    for (const char* a : { a1, a2, a3, a4, a5 })
        if (a)
            cmd.AddArg(a);
    if (pager && *pager) {
        // The pager is the user's own command text, like the command.
        cmd.AddCmd("|");
        cmd.AddCmd(pager);
        // A shell pipeline ends with the status of its last command, so the exit of 1 by which a
        // diff reports differences no longer shows and needs no tolerance.
        tolerateExit = 0;
    }
    RunLine(cmd, e, tolerateExit);
}

void ClientUser::RunCmd(const StrPtr& commandLine, Error* e) { RunCmd(commandLine, e, 0); }

void ClientUser::RunCmd(const StrPtr& commandLine, Error* e, int tolerateExit)
{
    RunArgs cmd;
    // Stored as it stands: ExpandCommand has already quoted the values, and a second round would
    // make the quotes part of them.
    cmd.buf.Set(commandLine);
    RunLine(cmd, e, tolerateExit);
}

bool ClientUser::HasPlaceholder(const StrPtr& text)
{
    const char* p = strchr(text.Text(), '%');
    while (p) {
        const char* q = p + 1;
        // A space ends a candidate name. In "100% done%" the first % meets a space and the last
        // has no partner, so the result is false; "diff %leftPath%" gives true.
        while (*q && *q != '%' && *q != ' ')
            ++q;
        if (*q == '%')
            return true;
        p = *q ? strchr(q, '%') : nullptr;
    }
    return false;
}

void ClientUser::ExpandCommand(StrBuf& out, const StrPtr& command, StrDict& vars)
{
    // Expand with a marker per value, then put each value in place quoted
    // for the shell state at the marker.
    const char mark = '\x01';
    StrBufDict marked;
    std::string values[64];
    int n = 0;
    StrRef var, val;
    for (int i = 0; vars.GetVar(i, var, val) && n < 64; ++i) {
        // Left as a plain character without a marker, because it has to take part in the quoting
        // of the command itself.
        if (var == "quote") {
            marked.SetVar(var, val);
            continue;
        }
        values[n].assign(val.Text(), val.Length());
        std::string m(1, mark);
        // Two letters carry the index: 27 becomes "Bb", and the loop below gets back 1 * 26 + 1 =
        // 27.
        m += static_cast<char>('A' + n / 26);
        m += static_cast<char>('a' + n % 26);
        marked.SetVar(var, StrRef(m.c_str()));
        ++n;
    }
    StrBuf expanded;
    // Sees only markers, so a % or a quote inside a file name can neither start another expansion
    // nor change the quoting.
    StrOps::Expand2(expanded, command, marked);

    std::string line;
    enum { Bare, Double, Single } state = Bare;
    const char* p = expanded.Text();
    const char* end = p + expanded.Length();
    while (p < end) {
        char c = *p;
        if (c == mark && end - p >= 3) {
            int k = (p[1] - 'A') * 26 + (p[2] - 'a');
            const std::string& v = k >= 0 && k < n ? values[k] : values[0];
            if (state == Bare) {
                QuoteBare(line, v.data(), v.size());
            } else if (state == Double) {
                // Inside double quotes the shell still acts on these four characters, so each gets
                // a backslash: a$b becomes a\$b.
                for (char ch : v) {
                    if (ch == '$' || ch == '`' || ch == '"' || ch == '\\')
                        line += '\\';
                    line += ch;
                }
            } else {
                for (char ch : v) {
                    if (ch == '\'')
                        line += "'\\''";
                    else
                        line += ch;
                }
            }
            p += 3;
            continue;
        }
        // An escaped character is copied with its backslash, so \" does not switch the state.
        // Inside single quotes a backslash is ordinary text, which is why that state has no such
        // step.
        if (state == Bare && c == '\\' && p + 1 < end) {
            line += c;
            line += p[1];
            p += 2;
            continue;
        }
        if (state == Double && c == '\\' && p + 1 < end) {
            line += c;
            line += p[1];
            p += 2;
            continue;
        }
        // A quote of the other kind inside a quoted part is plain text and leaves the state alone.
        if (c == '"' && state != Single)
            state = state == Double ? Bare : Double;
        else if (c == '\'' && state != Double)
            state = state == Single ? Bare : Single;
        line += c;
        ++p;
    }
    out.Set(line.data(), static_cast<unsigned>(line.size()));
}

void ClientUser::Diff(FileSys* f1, FileSys* f2, int doPage, char* diffFlags, Error* e)
{
    Diff(f1, f2, nullptr, doPage, diffFlags, e);
}

void ClientUser::Merge(FileSys* base, FileSys* leg1, FileSys* leg2, FileSys* result, Error* e)
{
    Enviro* env = Settings();
    std::string ext = Extension(leg2);
    const char* prog = nullptr;

    // A Unicode result with a known character set tries the Unicode settings first, the one for
    // the extension ahead of the general one, and they win over the settings further down.
    if (IsUnicodeType(result) && result->content_charSet) {
        if (!ext.empty())
            prog = Setting(env, "Z9MERGEUNICODE" + ext);
        if (!prog)
            prog = env->Get("Z9MERGEUNICODE");
        if (prog) {
            const char* cs = CharSetApi::Name(result->content_charSet);
            // The character set comes first in the arguments; an unknown name is passed as an
            // empty one so the four paths keep their positions.
            RunCmd(prog, cs ? cs : "", base->Path()->Text(), leg1->Path()->Text(),
                leg2->Path()->Text(), result->Path()->Text(), nullptr, e);
            return;
        }
    }

    if (!ext.empty()) {
        prog = Setting(env, "Z9MERGE" + ext);
        if (!prog)
            prog = Setting(env, "MERGE" + ext);
    }
    if (!prog)
        prog = env->Get("Z9MERGE");
    if (!prog)
        prog = env->Get("MERGE");
    if (!prog) {
        e->Set(MsgClient::NoMerger);
        return;
    }

    StrRef progText(prog);
    // A command without placeholders gets base, theirs, yours and result in this fixed order.
    if (!HasPlaceholder(progText)) {
        RunCmd(prog, base->Path()->Text(), leg1->Path()->Text(), leg2->Path()->Text(),
            result->Path()->Text(), nullptr, nullptr, e);
        return;
    }

    StrBufDict vars;
    vars.SetVar("basePath", base->Path());
    vars.SetVar("theirPath", leg1->Path());
    vars.SetVar("yourPath", leg2->Path());
    vars.SetVar("resultPath", result->Path());
    if (IsUnicodeType(result) && result->content_charSet) {
        const char* cs = CharSetApi::Name(result->content_charSet);
        if (cs)
            vars.SetVar("charset", cs);
    }
    // Tolerates no exit status, unlike Diff: a merge program that ends with 1 has failed.
    RunTemplate(progText, vars, varList, { "baseName", "yourName", "theirName" }, 0, e);
}

// ---- factories and switches ----

FileSys* ClientUser::File(FileSysType type) { return FileSys::Create(type); }

ClientProgress* ClientUser::CreateProgress(int type, long long size)
{
    // Small transfers show no progress: 1023 gives null, 1024 asks the one-argument version.
    if (size < 1024)
        return nullptr;
    return CreateProgress(type);
}

ClientProgress* ClientUser::CreateProgress(int) { return nullptr; }

void ClientUser::DisableTmpCleanup() { signaler.Disable(); }

int ClientUser::CanAutoLoginPrompt()
{
    // Input, output and errors must all be a terminal, so a script or a redirected run is not
    // stopped by a password question.
    return autoLogin && !quiet && isatty(0) && isatty(1) && isatty(2);
}

// ---- the two subclasses ----

ClientProgress* ClientUserProgress::CreateProgress(int type)
{
    // Only one text progress display runs at a time; a second request gets null.
    if (ClientProgressText::InUse)
        return nullptr;
    return new ClientProgressText(type);
}

void ClientUserNULL::Prompt(const StrPtr&, StrBuf& rsp, int, int, Error* e)
{
    // Nobody is there to answer: never wait on the terminal.
    rsp.Clear();
    e->Set(MsgClient::Eof);
}

void ClientUserNULL::InputData(StrBuf* buf, Error* e)
{
    buf->Clear();
    e->Set(MsgClient::Eof);
}

void ClientUserNULL::HandleError(Error* err)
{
    // Without a place to put it the error is dropped; otherwise it replaces the one stored before.
    if (!return_error)
        return;
    *return_error = *err;
    return_error->Snap();
}

namespace {

bool ReadAll(FileSys* f, StrBuf& out, Error* e)
{
    out.Clear();
    f->Open(FOM_READ, e);
    if (e->Test())
        return false;
    char buf[8192];
    int n;
    while ((n = f->Read(buf, sizeof buf, e)) > 0 && !e->Test())
        out.Append(buf, static_cast<unsigned>(n));
    f->Close(e);
    return !e->Test();
}

bool WriteAll(FileSys* f, const char* data, int len, Error* e)
{
    f->Open(FOM_WRITE, e);
    if (!e->Test())
        f->Write(data, len, e);
    Error ce;
    // After an earlier failure the close error goes to a scratch object so the first cause stays
    // in e. Otherwise it is reported, as data may fail to reach the disk only at the close.
    f->Close(e->Test() ? &ce : e);
    return !e->Test();
}

// The text converted with cvt, characters without a mapping as '?'; the
// text as it stands when it does not convert at all.
const char* Converted(CharSetCvt* cvt, const StrBuf& text, int* len)
{
    // The same converter serves both files of a diff, so an error from the first must not carry
    // over to the second.
    cvt->ResetErr();
    *len = 0;
    const char* p =
        text.Length() ? cvt->FastCvtQues(text.Text(), static_cast<int>(text.Length()), len) : "";
    if (!p) {
        p = text.Text();
        *len = static_cast<int>(text.Length());
    }
    return p;
}

// `from` converted with cvt into the file `to`.
void CopyConverted(FileSys* from, FileSys* to, CharSetCvt* cvt, Error* e)
{
    StrBuf text;
    if (!ReadAll(from, text, e))
        return;
    int len;
    const char* p = Converted(cvt, text, &len);
    WriteAll(to, p, len, e);
}

FileSys* TempFile(ClientUser* ui, FileSysType type)
{
    FileSys* f = ui->File(type);
    f->MakeGlobalTemp();
    f->SetDeleteOnClose();
    return f;
}

} // namespace

void ClientUser::Diff(
    FileSys* f1, FileSys* f2, FileSys* fout, int doPage, char* diffFlags, Error* e)
{
    Enviro* env = Settings();
    std::string ext = Extension(f2);
    bool uni = IsUnicodeType(f1);
    bool bothText = IsTextLike(f1) && IsTextLike(f2);
    std::string flags = diffFlags ? diffFlags : "";

    const char* prog = nullptr;
    bool uniProg = false;
    if (!ext.empty() && uni) {
        prog = Setting(env, "Z9DIFFUNICODE" + ext);
        uniProg = prog != nullptr;
    }
    if (!prog && !ext.empty()) {
        prog = Setting(env, "Z9DIFF" + ext);
        if (!prog)
            prog = Setting(env, "DIFF" + ext);
    }
    if (!prog && bothText) {
        prog = env->Get("Z9DIFF");
        if (!prog)
            prog = env->Get("DIFF");
    }
    // Overrides even a Z9DIFF setting for the extension when the first file is Unicode, unless the
    // Unicode setting for the extension was already found.
    if (uni && !uniProg) {
        if (const char* u = env->Get("Z9DIFFUNICODE")) {
            prog = u;
            uniProg = true;
        }
    }

    if (!prog && !bothText) {
        if (FileSysOps::Compare(f1, f2, e)) {
            static const char differ[] = "(... files differ ...)\n";
            if (fout)
                WriteAll(fout, differ, static_cast<int>(strlen(differ)), e);
            else
                fputs(differ, stdout);
        }
        return;
    }

    int cs = uni ? f1->content_charSet : 0;
    int outCs = outputCharset;
    // Two files in one character set are shown in that set; with different sets and no configured
    // output, outCs stays 0.
    if (uni && !outCs && f1->content_charSet == f2->content_charSet)
        outCs = f1->content_charSet;
    const char* pager = nullptr;
    if (doPage) {
        pager = env->Get("Z9PAGER");
        if (!pager)
            pager = env->Get("PAGER");
    }
    const char* csName = cs ? CharSetApi::Name(cs) : nullptr;

    if (prog) {
        StrRef progText(prog);
        if (HasPlaceholder(progText)) {
            StrBufDict vars;
            vars.SetVar("leftPath", f1->Path());
            vars.SetVar("rightPath", f2->Path());
            if (csName)
                vars.SetVar("charset", csName);
            if (!flags.empty())
                vars.SetVar("diffFlag", ("-" + flags).c_str());
            // Tolerates an exit status of 1, which diff programs use for files that differ.
            RunTemplate(progText, vars, varList, { "leftName", "rightName" }, 1, e);
            return;
        }
        std::string flagArg = "-" + flags;
        RunCmd(prog, flags.empty() ? nullptr : flagArg.c_str(),
            uniProg && csName ? csName : nullptr, f1->Path()->Text(), f2->Path()->Text(), nullptr,
            pager, e, 1);
        return;
    }

    // The built-in diff, on byte-for-byte views of the two files.
    std::unique_ptr<FileSys> t1, t2;
    bool convertOut;
    // A file already in the output character set is compared as it is. Other sets are brought to
    // UTF-8 first and, for an outCs above 1, the result is converted back afterwards.
    if (uni && cs != CharSetApi::UTF_8 && cs != outCs) {
        t1.reset(TempFile(this, FST_BINARY));
        t2.reset(TempFile(this, FST_BINARY));
        std::unique_ptr<CharSetCvt> cvt(
            CharSetCvt::FindCvt(CharSetApi::CharSet(cs), CharSetApi::UTF_8));
        if (cvt) {
            CopyConverted(f1, t1.get(), cvt.get(), e);
            if (!e->Test())
                CopyConverted(f2, t2.get(), cvt.get(), e);
            if (e->Test())
                return;
        } else {
            t1->Set(*f1->Path());
            t2->Set(*f2->Path());
            // These objects now name the caller's own files, so the delete mark set by TempFile
            // must go or those files would be removed.
            t1->ClearDeleteOnClose();
            t2->ClearDeleteOnClose();
        }
        convertOut = outCs > 1;
    } else {
        t1.reset(File(FST_BINARY));
        t2.reset(File(FST_BINARY));
        t1->Set(*f1->Path());
        t2->Set(*f2->Path());
        convertOut = uni && cs != outCs;
    }

    DiffFlags df(diffFlags);
    ::Diff diff;
    diff.SetInput(t1.get(), t2.get(), df, e);
    // In unified form a failed SetInput is not the end: the error is cleared and the first file is
    // printed as deleted.
    bool unifiedMissing = e->Test() && df.type == DiffFlags::Unified;
    if (e->Test() && !unifiedMissing)
        return;
    if (unifiedMissing)
        e->Clear();

    std::unique_ptr<FileSys> tempOut;
    FileSys* out = fout;
    if (fout) {
        diff.SetOutput(fout->Path()->Text(), e);
    } else if (pager || convertOut) {
        // Takes the line-ending bits of the first file's type.
        tempOut.reset(TempFile(this, FileSysType(FST_UNICODE | (f1->type & FST_L_MASK))));
        out = tempOut.get();
        diff.SetOutput(out->Path()->Text(), e);
    } else {
        diff.SetOutput(stdout);
    }
    if (e->Test())
        return;

    if (unifiedMissing) {
        diff.DiffUnifiedDeleteFile(t1.get(), e);
        diff.CloseOutput(e);
        return;
    }
    diff.DiffWithFlags(df);
    diff.CloseOutput(e);
    // A null out means the diff went straight to stdout and nothing remains to convert or page.
    if (e->Test() || !out)
        return;

    std::unique_ptr<FileSys> paged;
    if (convertOut && outCs > 1 && (pager || !fout)) {
        std::unique_ptr<CharSetCvt> back(
            CharSetCvt::FindCvt(CharSetApi::UTF_8, CharSetApi::CharSet(outCs)));
        if (back) {
            StrBuf text;
            if (!ReadAll(out, text, e))
                return;
            int len;
            const char* p = Converted(back.get(), text, &len);
            if (pager) {
                // Converted text for the pager goes to a second temporary file, held by paged
                // until the pager below has ended.
                paged.reset(TempFile(this, f1->type));
                WriteAll(paged.get(), p, len, e);
                out = paged.get();
            } else {
                fwrite(p, 1, len, stdout);
                fflush(stdout);
            }
        }
    } else if (!pager && !fout && tempOut) {
        // Reached when a temporary file was used but outCs is not above 1, as with UTF-8 against
        // another set and no output set: the text is copied unchanged.
        StrBuf text;
        if (ReadAll(out, text, e))
            fwrite(text.Text(), 1, text.Length(), stdout);
    }
    if (pager && !e->Test())
        RunCmd(pager, out->Path()->Text(), nullptr, nullptr, nullptr, nullptr, nullptr, e);
}

int ClientUser::Resolve(ClientMerge* m, Error* e) { return m->Resolve(e); }

int ClientUser::Resolve(ClientResolveA* r, int preview, Error* e) { return r->Resolve(preview, e); }
