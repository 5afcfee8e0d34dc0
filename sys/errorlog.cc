/*
 * Formats errors and sends them, or plain log text, to the destination that logType selects.
 * Report builds the text and hands it to SysLog or, with an optional header line, to LogWrite,
 * which picks the log file or a standard stream. The log file is held as a path and is open only
 * during a trial, a write or a size query. When a file write fails, the text goes to the system
 * log, and the failure itself there and to standard error.
 */
#include "sys/errorlog.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <unistd.h>

#include <mutex>

#include "support/error.h"
#include "sys/filesys.h"
#include "sys/runcommand.h"

ErrorLog AssertLog;
Error AssertError;

namespace {

// openlog() names every later message; one message at a time.
std::mutex syslogLock;

const char* SeverityWord(const Error* e)
{
    int s = e->GetSeverity();
    if (s < E_EMPTY || s > E_FATAL)
        s = E_FAILED;
    return Error::severityText[s];
}

} // namespace

FileSys* ErrorLog::LogFile(const char* path)
{
    FileSys* f = FileSys::Create(FST_ATEXT);
    if (f) {
        f->Set(StrRef(path));
        f->perms = FPM_RW;
    }
    return f;
}

ErrorLog::ErrorLog() { init(); }

ErrorLog::ErrorLog(const ErrorLog* from)
{
    init();
    if (!from)
        return;
    errorTag = from->errorTag;
    tagSet = from->tagSet;
    logType = from->logType;
    if (from->errorFsys)
        errorFsys.reset(LogFile(from->errorFsys->Path()->Text()));
}

ErrorLog::~ErrorLog() = default;

void ErrorLog::init()
{
    logType = TYPE_STDERR;
    errorTag.Set("Error");
    tagSet = true;
    errorFsys.reset();
}

void ErrorLog::SetTag(const char* tag)
{
    if (!tag) {
        errorTag.Clear();
        tagSet = false;
        return;
    }
    errorTag.Set(tag);
    tagSet = true;
}

void ErrorLog::SetLog(const char* name)
{
    if (!name)
        return;
    if (!strcmp(name, "syslog")) {
        logType = TYPE_SYSLOG;
        return;
    }
    if (!strcmp(name, "stdout")) {
        logType = TYPE_STDOUT;
        return;
    }
    if (!strcmp(name, "stderr")) {
        logType = TYPE_STDERR;
        return;
    }
    Error e;
    FileSysUPtr f(LogFile(name));
    // The trial open and close shows at once whether the path can be written; logType turns to
    // TYPE_FILE only if making directories, opening and closing all succeeded.
    if (f) {
        f->MkDir(*f->Path(), &e);
        if (!e.Test())
            f->Open(FOM_WRITE, &e);
        if (!e.Test())
            f->Close(&e);
    }
    bool opened = f != nullptr;
    errorFsys = std::move(f);
    if (e.Test())
        AssertLog.Report(&e, REPORT_TAGGED);
    else if (opened)
        logType = TYPE_FILE;
}

void ErrorLog::Report(const Error* e, int flags)
{
    if (!e || e->GetSeverity() == E_EMPTY)
        return;
    if (!tagSet)
        init();
    bool tagged = flags & REPORT_TAGGED;
    StrBuf text;
    e->Fmt(text, EF_NEWLINE | (tagged ? EF_INDENT : 0));

    // SysLog adds the severity word itself and passes the tag as the ident, so no header line is
    // built for it.
    if (logType == TYPE_SYSLOG) {
        SysLog(e, tagged, nullptr, &text);
        if (flags & REPORT_STDIO)
            StdioWrite(text, 1);
        return;
    }

    StrBuf line;
    if (tagged)
        line << errorTag << " " << SeverityWord(e) << ":\n";
    line << text;
    LogWrite(line, flags & REPORT_STDIO);
    if (hook && (flags & REPORT_HOOKED))
        hook(context, e, flags);
}

void ErrorLog::Abort(const Error* e)
{
    if (!e || e->GetSeverity() <= E_INFO)
        return;
    Report(e, REPORT_ALL);
    exit(-1);
}

bool ErrorLog::WriteFile(const StrPtr& text, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    errorFsys->Open(FOM_WRITE, e);
    if (e->Test())
        return false;
    errorFsys->Write(text.Text(), static_cast<int>(text.Length()), e);
    // Close runs whether or not the write worked, but its error is passed on only when the write
    // had none, so the first cause is kept.
    Error ce;
    errorFsys->Close(&ce);
    if (!e->Test() && ce.Test())
        *e = ce;
    return !e->Test();
}

void ErrorLog::LogWrite(const StrPtr& text, int stdio)
{
    if (logType == TYPE_SYSLOG) {
        SysLog(nullptr, 0, nullptr, &text);
        if (!stdio)
            return;
    } else if (logType == TYPE_FILE && errorFsys) {
        Error fe;
        if (!WriteFile(text, &fe)) {
            SysLog(nullptr, 0, nullptr, &text);
            StrBuf why;
            fe.Fmt(why, EF_NEWLINE);
            SysLog(&fe, 1, nullptr, &why);
            // A fresh ErrorLog writes to standard error, so reporting the failure cannot come back
            // to the file that just failed.
            ErrorLog fallback;
            fallback.SetTag(tagSet ? errorTag.Text() : nullptr);
            fallback.Report(&fe, REPORT_TAGGED);
        }
        if (!stdio)
            return;
    } else if (logType == TYPE_FILE) {
        if (!stdio)
            return;
    }
    StdioWrite(text, logType != TYPE_STDOUT);
    // With both streams on a terminal the reader would see the text twice, so the copy to standard
    // error is made only when at least one is not a terminal.
    if (logType == TYPE_STDOUT && stdio && !(isatty(1) && isatty(2)))
        StdioWrite(text, 1);
}

void ErrorLog::StdioWrite(const StrPtr& text, int toStderr)
{
    FILE* f = toStderr ? stderr : stdout;
    int fd = fileno(f);
    // Several processes may share the terminal or file: one report at a
    // time.
    bool locked = fd >= 0 && lockFile(fd, LOCKF_EX) == 0;
    fwrite(text.Text(), 1, text.Length(), f);
    // The flush has to come before the unlock: text still in the stdio buffer could otherwise
    // reach the descriptor while another process holds the lock.
    fflush(f);
    if (locked)
        lockFile(fd, LOCKF_UN);
}

void ErrorLog::SysLog(const Error* e, int tagged, const char* programName, const StrPtr* text)
{
    if (!tagSet)
        init();
    const char* ident = programName ? programName : errorTag.Text();
    const char* msg = text ? text->Text() : "";
    std::lock_guard<std::mutex> g(syslogLock);
    // openlog keeps the ident pointer rather than a copy, so the string must stay alive until
    // closelog.
    openlog(ident, LOG_PID, LOG_DAEMON);
    // The text is an argument to "%s" and never the format itself, so percent signs in it are
    // logged as they are.
    if (tagged && e)
        syslog(e->IsFatal() ? LOG_ERR : LOG_WARNING, "%s: %s", SeverityWord(e), msg);
    else
        syslog(LOG_WARNING, "%s", msg);
    closelog();
}

void ErrorLog::Rename(const char* name, Error* e)
{
    if (!errorFsys || !name)
        return;
    FileSysUPtr target(LogFile(name));
    if (!target)
        return;
    // Only the file moves: FileIO::Rename leaves the path of errorFsys as it was, so the next
    // WriteFile opens the old name again.
    errorFsys->Rename(target.get(), e);
}

long long ErrorLog::Size()
{
    if (!errorFsys)
        return 0;
    Error e;
    errorFsys->Open(FOM_READ, &e);
    if (e.Test())
        return 0;
    long long size = errorFsys->GetSize();
    errorFsys->Close(&e);
    return size;
}

const char* ErrorLog::Name() const { return errorFsys ? errorFsys->Path()->Text() : nullptr; }

const char* ErrorLog::GetTag() const
{
    if (!tagSet || errorTag == "Error")
        return nullptr;
    return errorTag.Text();
}
