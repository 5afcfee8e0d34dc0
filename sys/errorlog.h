// Where formatted errors and log lines go: a log file, standard output,
// standard error or the system log. AssertLog is the process-wide default.
#pragma once

#include <memory>

#include "support/strbuf.h"

class Error;
class FileSys;

typedef void (*StructuredLogHook)(void* context, const Error* e, int flags);

class ErrorLog {
public:
    enum LogType { TYPE_FILE = 0, TYPE_STDOUT = 1, TYPE_STDERR = 2, TYPE_SYSLOG = 3 };
    enum ReportFlags {
        REPORT_NO_FLAGS = 0,
        REPORT_TAGGED = 1, // a header line and indented text
        REPORT_HOOKED = 2, // also the structured-log hook
        REPORT_STDIO = 4,  // also standard error
        REPORT_ALL = 7
    };

    ErrorLog();
    // The tag and the log type; a log file is opened anew. Hook and context
    // are not copied.
    explicit ErrorLog(const ErrorLog* from);
    ~ErrorLog();
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    // Standard error, the tag "Error", no log file.
    void init();

    // "syslog", "stdout", "stderr", or the path of a log file (its missing
    // directories are made).
    void SetLog(const char* name);
    void SetTag(const char* tag);
    void SetHook(void* ctx, StructuredLogHook h)
    {
        context = ctx;
        hook = h;
    }
    void UnsetHook() { SetHook(nullptr, nullptr); }

    void Report(const Error* e, int flags = REPORT_TAGGED | REPORT_HOOKED);
    // A report, then exit(-1), for anything above informational.
    void Abort(const Error* e);

    void LogWrite(const StrPtr& text, int stdio = 0);
    void StdioWrite(const StrPtr& text, int toStderr);
    void SysLog(const Error* e, int tagged, const char* programName, const StrPtr* text);

    void Rename(const char* name, Error* e);
    long long Size();
    const char* Name() const;
    // Null while the tag is unset or the default "Error".
    const char* GetTag() const;
    int GetLogType() const { return logType; }

    void EnableCritSec() { }

private:
    bool WriteFile(const StrPtr& text, Error* e);
    static FileSys* LogFile(const char* path);

    StrBuf errorTag;
    bool tagSet = false;
    int logType = TYPE_STDERR;
    std::unique_ptr<FileSys> errorFsys; // the log file
    StructuredLogHook hook = nullptr;
    void* context = nullptr;
};

extern ErrorLog AssertLog;
extern Error AssertError;
