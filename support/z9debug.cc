/*
 * Prints debug text, either straight to standard output or, when the calling thread has installed
 * a config, through that config's buffer, which is handed on once it ends in a newline. Output
 * then prefers the hook, then the log, then standard output. The levels live in the shared tunable
 * tables, while the installed config belongs to one thread.
 */
#include "support/z9debug.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "support/datetime.h"
#include "support/strbuf.h"
#include "sys/errorlog.h"

Z9Debug z9debug;

namespace {
constinit thread_local Z9DebugConfig* installed = nullptr;
}

void Z9Debug::SetLevel(int level)
{
    // Writes just the values of the debug areas: limits are not applied and isSet stays as it was,
    // so Unset does not undo this for an area not set by name.
    for (int i = 0; i < DT_LAST; ++i)
        list[i].value = level;
    Unbuffer();
}

void Z9Debug::SetLevel(const char* text)
{
    if (!text)
        return;
    if (strchr(text, '=')) {
        Set(text);
        return;
    }
    long long v = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > INT_MAX)
            v = INT_MAX;
    }
    SetLevel(static_cast<int>(v));
}

void Z9Debug::ShowLevels(int showAll, StrBuf& buf)
{
    for (int i = 0; i < Z9TUNE_LAST; ++i) {
        if (!showAll && !list[i].isSet)
            continue;
        buf << list[i].name << ": " << list[i].value << "\n";
    }
    for (int i = 0; slist[i].name; ++i) {
        const stunable& row = slist[i];
        if (!showAll && !row.isSet)
            continue;
        buf << row.name << ": ";
        if (row.isSet && row.value)
            buf << row.value;
        else if (row.def)
            buf << row.def;
        buf << "\n";
    }
}

void Z9Debug::printf(const char* fmt, ...)
{
    int saved = errno;
    va_list ap;
    va_start(ap, fmt);
    Z9DebugConfig* cfg = installed;
    if (!cfg) {
        vfprintf(stdout, fmt, ap);
        va_end(ap);
        errno = saved;
        return;
    }
    StrBuf* b = cfg->Buffer();
    unsigned len = b->Length();
    int room = cfg->Alloc(80);
    va_list again;
    // The first vsnprintf uses up ap, so a second try needs its own copy.
    va_copy(again, ap);
    int n = vsnprintf(b->Alloc(static_cast<unsigned>(room)), static_cast<size_t>(room), fmt, ap);
    // The result excludes the terminator, so 80 characters do not fit in a room of 80. The length
    // is put back to drop the cut-off text, and the retry asks for n + 1.
    if (n >= room) {
        b->SetLength(len);
        room = cfg->Alloc(n + 1);
        n = vsnprintf(b->Alloc(static_cast<unsigned>(room)), static_cast<size_t>(room), fmt, again);
    }
    va_end(again);
    va_end(ap);
    b->SetLength(len + (n > 0 ? static_cast<unsigned>(n) : 0));
    b->Terminate();
    if (b->Length() && b->Text()[b->Length() - 1] == '\n') {
        cfg->Output();
        b->Clear();
    }
    errno = saved;
}

void Z9Debug::Event()
{
    StrBuf prefix;
    Z9DebugConfig::TsPid2StrBuf(prefix);
    printf("%s", prefix.Text());
}

Z9DebugConfig::Z9DebugConfig()
    : buf(nullptr), msz(0), elog(nullptr), hook(nullptr), context(nullptr), cloned(0)
{
}

Z9DebugConfig::~Z9DebugConfig()
{
    // installed is per thread, so a config has to be destroyed on the thread that installed it for
    // the pointer to be cleared.
    if (installed == this)
        installed = nullptr;
    delete buf;
    if (cloned)
        delete elog;
}

void Z9DebugConfig::Install() { installed = this; }

Z9DebugConfig* Z9DebugConfig::Installed() { return installed; }

StrBuf* Z9DebugConfig::Buffer()
{
    if (!buf)
        buf = new StrBuf;
    return buf;
}

int Z9DebugConfig::Alloc(int s)
{
    // msz is the largest size asked for so far. With length 20, s = 80 sets it to 100; at length
    // 50, s = 40 then returns the 50 left over.
    int len = buf ? static_cast<int>(buf->Length()) : 0;
    if (msz >= len + s)
        return msz - len;
    msz = len + s;
    return s;
}

void Z9DebugConfig::Output()
{
    if (!buf)
        return;
    if (hook) {
        hook(context, buf);
        return;
    }
    StrBuf line;
    if (z9debug.Level(DT_TIME) > 0)
        TsPid2StrBuf(line);
    line.Append(buf);
    if (elog) {
        elog->LogWrite(line, 0);
        return;
    }
    fwrite(line.Text(), 1, line.Length(), stdout);
}

Z9DebugConfig* Z9DebugConfig::Clone()
{
    Z9DebugConfig* c = new Z9DebugConfig;
    if (elog) {
        // The copy gets its own log and frees it; hook, context and buffered text are not carried
        // over.
        c->elog = new ErrorLog(elog);
        c->cloned = 1;
    }
    return c;
}

Z9DebugConfig* Z9DebugConfig::ThreadClone() { return installed ? installed->Clone() : nullptr; }

void Z9DebugConfig::TsPid2StrBuf(StrBuf& out)
{
    DateTimeHighPrecision now;
    now.Now();
    char stamp[DateTimeHighPrecision::DTHighPrecisionBufSize];
    now.Fmt(stamp);
    char text[DateTimeHighPrecision::DTHighPrecisionBufSize + 32];
    snprintf(text, sizeof text, "%s pid %d: ", stamp, static_cast<int>(getpid()));
    out.Set(text);
}
