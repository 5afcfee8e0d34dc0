#include "sys/errorlog.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <mutex>

#include "support/error.h"
#include "sys/runcommand.h"

ErrorLog AssertLog;
Error AssertError;

namespace {

// openlog() names every later message; one message at a time.
std::mutex syslogLock;

const char* SeverityWord(const Error* e) {
    int s = e->GetSeverity();
    if (s < E_EMPTY || s > E_FATAL)
        s = E_FAILED;
    return Error::severityText[s];
}

// Every missing directory leading to `path`, not `path` itself.
bool MakeParentDirs(const StrBuf& path, Error* e) {
    StrBuf dir(path);
    char* p = dir.Text();
    for (char* s = strchr(p + 1, '/'); s; s = strchr(s + 1, '/')) {
        *s = 0;
        if (mkdir(p, 0777) < 0 && errno != EEXIST) {
            struct stat sb;
            if (stat(p, &sb) < 0 || !S_ISDIR(sb.st_mode)) {
                e->Sys("mkdir", p);
                return false;
            }
        }
        *s = '/';
    }
    return true;
}

int OpenAppend(const StrBuf& path, Error* e) {
    int fd;
    do
        fd = open(path.Text(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        e->Sys("open for write", path.Text());
    return fd;
}

}  // namespace

ErrorLog::ErrorLog(const ErrorLog* from) {
    init();
    if (!from)
        return;
    errorTag = from->errorTag;
    tagSet = from->tagSet;
    logType = from->logType;
    logFile = from->logFile;
}

ErrorLog::~ErrorLog() = default;

void ErrorLog::init() {
    logType = TYPE_STDERR;
    errorTag.Set("Error");
    tagSet = true;
    logFile.Clear();
}

void ErrorLog::SetTag(const char* tag) {
    if (!tag) {
        errorTag.Clear();
        tagSet = false;
        return;
    }
    errorTag.Set(tag);
    tagSet = true;
}

void ErrorLog::SetLog(const char* name) {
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
    StrBuf path(name);
    if (MakeParentDirs(path, &e)) {
        int fd = OpenAppend(path, &e);
        if (fd >= 0)
            close(fd);
    }
    logFile = path;
    if (e.Test())
        AssertLog.Report(&e, REPORT_TAGGED);
    else
        logType = TYPE_FILE;
}

void ErrorLog::Report(const Error* e, int flags) {
    if (!e || e->GetSeverity() == E_EMPTY)
        return;
    if (!tagSet)
        init();
    bool tagged = flags & REPORT_TAGGED;
    StrBuf text;
    e->Fmt(text, EF_NEWLINE | (tagged ? EF_INDENT : 0));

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

void ErrorLog::Abort(const Error* e) {
    if (!e || e->GetSeverity() <= E_INFO)
        return;
    Report(e, REPORT_ALL);
    exit(-1);
}

bool ErrorLog::WriteFile(const StrPtr& text, Error* e) {
    int fd = OpenAppend(logFile, e);
    if (fd < 0)
        return false;
    // Other processes may append to the same log.
    bool locked = lockFile(fd, LOCKF_EX) == 0;
    const char* p = text.Text();
    unsigned left = text.Length();
    while (left) {
        ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            e->Sys("write", logFile.Text());
            break;
        }
        p += w;
        left -= static_cast<unsigned>(w);
    }
    if (locked)
        lockFile(fd, LOCKF_UN);
    if (close(fd) < 0 && !e->Test())
        e->Sys("close", logFile.Text());
    return !e->Test();
}

void ErrorLog::LogWrite(const StrPtr& text, int stdio) {
    if (logType == TYPE_SYSLOG) {
        SysLog(nullptr, 0, nullptr, &text);
        if (!stdio)
            return;
    } else if (logType == TYPE_FILE && logFile.Length()) {
        Error fe;
        if (!WriteFile(text, &fe)) {
            SysLog(nullptr, 0, nullptr, &text);
            StrBuf why;
            fe.Fmt(why, EF_NEWLINE);
            SysLog(&fe, 1, nullptr, &why);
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
    if (logType == TYPE_STDOUT && stdio && !(isatty(1) && isatty(2)))
        StdioWrite(text, 1);
}

void ErrorLog::StdioWrite(const StrPtr& text, int toStderr) {
    FILE* f = toStderr ? stderr : stdout;
    int fd = fileno(f);
    // Several processes may share the terminal or file: one report at a
    // time.
    bool locked = fd >= 0 && lockFile(fd, LOCKF_EX) == 0;
    fwrite(text.Text(), 1, text.Length(), f);
    fflush(f);
    if (locked)
        lockFile(fd, LOCKF_UN);
}

void ErrorLog::SysLog(const Error* e, int tagged, const char* programName, const StrPtr* text) {
    if (!tagSet)
        init();
    const char* ident = programName ? programName : errorTag.Text();
    const char* msg = text ? text->Text() : "";
    std::lock_guard<std::mutex> g(syslogLock);
    openlog(ident, LOG_PID, LOG_DAEMON);
    if (tagged && e)
        syslog(e->IsFatal() ? LOG_ERR : LOG_WARNING, "%s: %s", SeverityWord(e), msg);
    else
        syslog(LOG_WARNING, "%s", msg);
    closelog();
}

void ErrorLog::Rename(const char* name, Error* e) {
    if (!logFile.Length() || !name)
        return;
    if (rename(logFile.Text(), name) < 0)
        e->Sys("rename", logFile.Text());
}

long long ErrorLog::Size() {
    struct stat sb;
    if (!logFile.Length() || stat(logFile.Text(), &sb) < 0)
        return 0;
    return static_cast<long long>(sb.st_size);
}

const char* ErrorLog::Name() const { return logFile.Length() ? logFile.Text() : nullptr; }

const char* ErrorLog::GetTag() const {
    if (!tagSet || errorTag == "Error")
        return nullptr;
    return errorTag.Text();
}
