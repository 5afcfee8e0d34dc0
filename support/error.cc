#include "support/error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "msgs/msgos.h"
#include "msgs/z9tag.h"
#include "support/errorprivate.h"
#include "support/strops.h"

const ErrorId ErrorId::NullErrorId = { 0, "" };

const char* Error::severityText[] = { "empty", "info", "warning", "error", "error" };

namespace {

const int MaxErrors = ErrorPrivate::MaxErrors;

// Carried only on the wire: where the next argument binds in the newest
// text of a form 2 error.
const char walkOffsetVar[] = "errorMarshall2WalkOffset";

// Codes and headers from the wire may hold any value; one outside the
// known severities is taken as fatal rather than as no error.
ErrorSeverity SeverityOf(long long s)
{
    if (s < E_EMPTY || s > E_FATAL)
        return E_FATAL;
    return static_cast<ErrorSeverity>(s);
}

ErrorSeverity SeverityOf(const ErrorId& id) { return SeverityOf(id.Severity()); }

const char* TextOf(const ErrorId& id) { return id.fmt ? id.fmt : ""; }

bool StartsWith(const StrPtr& s, const char* prefix)
{
    size_t n = strlen(prefix);
    return s.Length() >= n && !memcmp(s.Text(), prefix, n);
}

// The protocol's own variables of a received message: "func" and the
// "code"/"fmt" pairs of form 1.
bool IsProtocolVar(const StrPtr& var)
{
    return (var.Length() == strlen(Z9Tag::v_func) &&
               !memcmp(var.Text(), Z9Tag::v_func, var.Length())) ||
        StartsWith(var, Z9Tag::v_code) || StartsWith(var, Z9Tag::v_fmt);
}

// Copies the variables of from into to. Protocol variables are left out
// of a received message's dictionary, which would otherwise use up the
// 20 places of to before the arguments were reached.
void CopyArgs(StrDict& from, StrDict& to, bool received)
{
    if (&from == &to)
        return;
    StrDictIterator* it = from.GetIterator();
    it->Reset();
    StrRef var, val;
    for (; it->Get(var, val); it->Next()) {
        if (received && IsProtocolVar(var))
            continue;
        to.SetVar(var, val);
    }
}

// Decimal text of a view that need not be NUL-terminated.
bool ParseDecimal(const StrPtr& s, long long& out)
{
    const char* p = s.Text();
    const char* end = s.End();
    bool neg = p < end && *p == '-';
    if (neg)
        ++p;
    if (p == end)
        return false;
    long long v = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        if (v > (1LL << 40))
            return false;
        v = v * 10 + (*p - '0');
    }
    out = neg ? -v : v;
    return true;
}

// A whole name/value pair of form 2 lies at the front of r.
bool WholePair(StrRef r)
{
    for (int k = 0; k < 2; ++k) {
        if (r.Length() < 4)
            return false;
        int n = StrOps::UnpackInt(r);
        if (n < 0 || static_cast<unsigned>(n) > r.Length())
            return false;
        r.Set(r.Text() + n, r.Length() - static_cast<unsigned>(n));
    }
    return true;
}

} // namespace

void ErrorPrivate::CopyTexts()
{
    // The walk stays at its offset in the newest text.
    long walkOff = -1;
    if (walk && errorCount)
        walkOff = walk - TextOf(ids[errorCount - 1]);

    // Texts may lie in fmtbuf itself: build the new buffer aside.
    StrBuf texts;
    unsigned offs[MaxErrors];
    for (int i = 0; i < errorCount; ++i) {
        const char* f = TextOf(ids[i]);
        offs[i] = texts.Length();
        texts.Append(f, static_cast<unsigned>(strlen(f)) + 1);
    }
    fmtbuf = std::move(texts);
    for (int i = 0; i < errorCount; ++i)
        ids[i].fmt = fmtbuf.Text() + offs[i];
    fmtSource = isFmtBuf;
    walk = walkOff >= 0 ? ids[errorCount - 1].fmt + walkOff : nullptr;
}

void ErrorPrivate::OwnArgs()
{
    if (whichDict == &errorDict)
        return;
    CopyArgs(*whichDict, errorDict, true);
    whichDict = &errorDict;
}

Error::~Error() { delete ep; }

int Error::GetErrorCount() const { return ep ? ep->errorCount : 0; }

const ErrorId* Error::GetId(int i) const
{
    if (!ep || i < 0 || i >= ep->errorCount)
        return nullptr;
    return &ep->ids[i];
}

StrDict* Error::GetDict() { return ep ? ep->whichDict : nullptr; }

Error& Error::Set(const ErrorId& id)
{
    if (!ep)
        ep = new ErrorPrivate;
    if (severity == E_EMPTY) {
        ep->Reset();
    } else if (ep->whichDict != &ep->errorDict) {
        // A received error takes its texts and arguments for its own before
        // growing: its arguments must never be bound into the connection's
        // dictionary, which becomes the next message.
        if (ep->fmtSource == ErrorPrivate::isShared)
            ep->CopyTexts();
        ep->OwnArgs();
    }

    ErrorSeverity s = SeverityOf(id);
    if (s >= severity) {
        severity = s;
        genericCode = id.Generic();
    }

    // Beyond the limit each new message replaces the last.
    int slot = ep->errorCount < MaxErrors ? ep->errorCount++ : MaxErrors - 1;
    ep->ids[slot] = id;
    ep->walk = TextOf(id);
    return *this;
}

Error& Error::Set(const ErrorId& id, StrDict* args)
{
    Set(id);
    if (args)
        CopyArgs(*args, ep->errorDict, false);
    return *this;
}

Error& Error::operator<<(const StrPtr& arg)
{
    if (!ep || !ep->walk)
        return *this;

    const char* w = ep->walk;
    for (;;) {
        const char* q = strchr(w, '%');
        if (!q)
            break;
        if (q[1] == '\'') {
            const char* c = strchr(q + 2, '%');
            if (!c)
                break;
            w = c + 1;
            continue;
        }
        if (q[1] == '%') {
            w = q + 2;
            continue;
        }
        const char* e = strchr(q + 1, '%');
        if (!e)
            break;
        if (q[1] != '!')
            ep->whichDict->SetVar(StrRef(q + 1, static_cast<unsigned>(e - q - 1)), arg);
        ep->walk = e + 1;
        return *this;
    }
    // No name left to fill.
    ep->walk = nullptr;
    return *this;
}

Error& Error::operator<<(const StrPtr* arg) { return *this << (arg ? StrRef(*arg) : StrRef()); }
Error& Error::operator<<(const char* arg) { return *this << StrRef(arg ? arg : ""); }
Error& Error::operator<<(int arg) { return *this << StrNum(arg); }
Error& Error::operator<<(unsigned int arg) { return *this << StrNum(static_cast<long long>(arg)); }
Error& Error::operator<<(long arg) { return *this << StrNum(arg); }
Error& Error::operator<<(long long arg) { return *this << StrNum(arg); }

void Error::Fmt(int eno, StrBuf& buf, int flags) const
{
    if (severity == E_EMPTY)
        return;
    // Informational text adds to what the caller has; anything else
    // replaces it.
    if (severity != E_INFO)
        buf.Clear();
    if (!ep)
        return;

    StrDict& dict = *ep->whichDict;
    for (int i = ep->errorCount - 1; i >= 0; --i) {
        if (eno != -1 && eno != i + 1)
            continue;

        StrRef text(TextOf(ep->ids[i]));
        if (!(flags & EF_NOXLATE)) {
            // A translation sent by the server replaces the catalog text.
            StrPtr* lfmt = dict.GetVar(StrVarName(StrRef(Z9Tag::v_lfmt), i));
            if (lfmt)
                text = *lfmt;
        }

        if (flags & EF_CODE)
            buf << ep->ids[i].UniqueCode() << ":";
        if (flags & EF_INDENT)
            buf << "\t";
        StrOps::Expand2(buf, text, dict);
        if (eno == -1 && (i > 0 || (flags & EF_NEWLINE)))
            buf << "\n";
    }
}

bool Error::CheckId(const ErrorId& id) const { return CheckIdi(0, id); }

bool Error::CheckIdi(int i, const ErrorId& id) const
{
    const ErrorId* mine = GetId(i);
    return severity != E_EMPTY && mine && mine->UniqueCode() == id.UniqueCode();
}

bool Error::CheckIds(const ErrorId& id) const
{
    for (int i = 0; i < GetErrorCount(); ++i)
        if (CheckIdi(i, id))
            return true;
    return false;
}

const ErrorId* Error::MapError(const ErrorIdMap* table) const
{
    if (!ep || !table)
        return nullptr;
    for (const ErrorIdMap* row = table; row->incomingError.code & 0xffff; ++row)
        for (int i = 0; i < ep->errorCount; ++i)
            if (ep->ids[i].code == row->incomingError.code)
                return &row->outgoingError;
    return nullptr;
}

void Error::LimitErrorCount()
{
    if (!ep || ep->errorCount <= 8)
        return;
    ep->errorCount = 8;
    // The walk belonged to a message that is gone.
    ep->walk = nullptr;
}

void Error::Dump(const char* trace)
{
    printf("Error %s %p\n", trace ? trace : "", static_cast<void*>(this));
    printf("\tSeverity %d (%s)\n", severity, severityText[severity]);
    if (severity == E_EMPTY || !ep)
        return;

    printf("\tGeneric %d\n", genericCode);
    printf("\tCount %d\n", ep->errorCount);
    for (int i = 0; i < ep->errorCount; ++i) {
        const ErrorId& id = ep->ids[i];
        printf("\t\t%d: %d (sub %d sys %d gen %d args %d sev %d code %d)\n", i, id.code,
            id.SubCode(), id.Subsystem(), id.Generic(), id.ArgCount(), id.Severity(),
            id.UniqueCode());
        printf("\t\t%d: %s\n", i, TextOf(id));
    }
    StrRef var, val;
    for (int i = 0; ep->whichDict->GetVar(i, var, val); ++i)
        printf("\t\t%.*s = %.*s\n", static_cast<int>(var.Length()), var.Text(),
            static_cast<int>(val.Length()), val.Text());
}

namespace {

// to becomes a self-contained copy of from.
void CopyPrivate(ErrorPrivate& to, ErrorPrivate& from)
{
    to.errorCount = from.errorCount;
    for (int i = 0; i < from.errorCount; ++i)
        to.ids[i] = from.ids[i];
    to.fmtSource = from.fmtSource;

    if (from.whichDict == &from.errorDict) {
        to.errorDict = from.errorDict;
    } else {
        to.errorDict.Clear();
        CopyArgs(*from.whichDict, to.errorDict, true);
    }
    to.whichDict = &to.errorDict;

    to.walk = nullptr;
    if (from.walk && from.errorCount) {
        int last = from.errorCount - 1;
        to.walk = TextOf(to.ids[last]) + (from.walk - TextOf(from.ids[last]));
    }

    // Texts that from does not share freely become our own copies.
    if (from.fmtSource != ErrorPrivate::isConst)
        to.CopyTexts();
}

} // namespace

Error& Error::operator=(const Error& b)
{
    if (this == &b)
        return *this;

    severity = b.severity;
    if (b.severity == E_EMPTY)
        return *this;

    if (!ep)
        ep = new ErrorPrivate;
    genericCode = b.genericCode;
    if (b.ep)
        CopyPrivate(*ep, *b.ep);
    else
        ep->Reset();
    return *this;
}

void Error::Snap()
{
    if (!ep)
        return;
    ep->CopyTexts();
    ep->OwnArgs();
}

void Error::Merge(const Error& b, int igndups)
{
    if (!ep) {
        if (b.ep) {
            ep = new ErrorPrivate;
            CopyPrivate(*ep, *b.ep);
        }
    } else if (b.severity != E_EMPTY && b.ep) {
        if (severity == E_EMPTY)
            ep->Reset();

        ErrorPrivate& from = *b.ep;
        // Counts are taken first: b may be this very error.
        int held = ep->errorCount;
        int offered = from.errorCount;
        bool taken = false;
        for (int j = 0; j < offered && ep->errorCount < MaxErrors; ++j) {
            const ErrorId& id = from.ids[j];
            bool dup = false;
            for (int k = 0; igndups && k < held && !dup; ++k)
                dup = ep->ids[k].code == id.code && ep->ids[k].fmt == id.fmt;
            if (dup)
                continue;
            ep->ids[ep->errorCount++] = id;
            taken = true;
        }

        if (taken) {
            // Our own shared arguments must survive the switch to errorDict.
            ep->OwnArgs();
            CopyArgs(*from.whichDict, ep->errorDict, from.whichDict != &from.errorDict);
            // The newest message now is one of b's, already bound there.
            ep->walk = nullptr;
            if (from.fmtSource != ErrorPrivate::isConst)
                ep->CopyTexts();
        }
    }

    if (b.severity >= severity) {
        severity = b.severity;
        genericCode = b.genericCode;
    }
}

void Error::EscapePercents(StrBuf& buf, int offset)
{
    if (offset < 0)
        offset = 0;
    unsigned from = static_cast<unsigned>(offset);
    if (from >= buf.Length() || !memchr(buf.Text() + from, '%', buf.Length() - from))
        return;

    StrBuf out;
    out.Append(buf.Text(), from);
    for (const char* p = buf.Text() + from; p < buf.End(); ++p) {
        const char* pct =
            static_cast<const char*>(memchr(p, '%', static_cast<size_t>(buf.End() - p)));
        if (!pct) {
            out.Append(p, static_cast<unsigned>(buf.End() - p));
            break;
        }
        out.Append(p, static_cast<unsigned>(pct - p) + 1);
        out.Append("%", 1);
        p = pct;
    }
    buf = std::move(out);
}

// Form 0: integers as decimal text and a NUL, strings as such a length and
// their bytes.

void Error::Marshall0(StrBuf& out) const
{
    StrOps::PackIntA(out, severity);
    if (severity == E_EMPTY)
        return;

    int count = GetErrorCount();
    StrOps::PackIntA(out, genericCode);
    StrOps::PackIntA(out, count);

    // Each text is sent expanded, with its percent signs doubled.
    StrBuf block;
    int offs[MaxErrors];
    for (int i = 0; i < count; ++i) {
        offs[i] = static_cast<int>(block.Length());
        StrOps::Expand2(block, StrRef(TextOf(ep->ids[i])), *ep->whichDict);
        EscapePercents(block, offs[i]);
        block.Append("", 1);
    }
    for (int i = 0; i < count; ++i) {
        StrOps::PackIntA(out, ep->ids[i].code & static_cast<int>(0xF0FFFFFF));
        StrOps::PackIntA(out, offs[i]);
    }
    StrOps::PackStringA(out, block);
}

namespace {

// Rebuilds one form 0 text into out: "%%" is a percent sign, any other
// "%" and the character after it are replaced by the next string that
// follows the text (up to limit), and every percent sign is written
// doubled so that expansion prints it once.
void RebuildText(StrBuf& out, const char* text, const char* textEnd, const char* limit)
{
    const char* next = textEnd < limit ? textEnd + 1 : limit;
    for (const char* p = text; p < textEnd; ++p) {
        if (*p != '%') {
            out.Append(p, 1);
            continue;
        }
        if (p + 1 == textEnd) {
            out.Append("%%", 2);
            continue;
        }
        if (p[1] == '%' || next >= limit) {
            out.Append("%%", 2);
            if (p[1] != '%')
                out.Append(p + 1, 1);
            ++p;
            continue;
        }
        const char* nul =
            static_cast<const char*>(memchr(next, 0, static_cast<size_t>(limit - next)));
        const char* strEnd = nul ? nul : limit;
        for (const char* s = next; s < strEnd; ++s) {
            out.Append(s, 1);
            if (*s == '%')
                out.Append("%", 1);
        }
        next = nul ? nul + 1 : limit;
        ++p;
    }
    out.Append("", 1);
}

} // namespace

void Error::UnMarshall0(const StrPtr& in)
{
    Clear();
    StrRef r(in);
    int sev = StrOps::UnpackIntA(r);
    if (sev == E_EMPTY)
        return;

    if (!ep)
        ep = new ErrorPrivate;
    ep->Reset();
    int generic = StrOps::UnpackIntA(r);
    int count = StrOps::UnpackIntA(r);

    // Codes are not kept; offsets beyond the twentieth are read past.
    int offs[MaxErrors];
    int n = 0;
    for (int i = 0; i < count && r.Length(); ++i) {
        StrOps::UnpackIntA(r);
        int off = StrOps::UnpackIntA(r);
        if (n < MaxErrors)
            offs[n++] = off;
    }
    StrRef block;
    StrOps::UnpackStringA(r, block);
    const char* bEnd = block.End();

    unsigned starts[MaxErrors];
    for (int j = 0; j < n; ++j) {
        starts[j] = ep->fmtbuf.Length();
        if (offs[j] < 0 || static_cast<unsigned>(offs[j]) >= block.Length()) {
            ep->fmtbuf.Append("", 1);
            continue;
        }
        const char* text = block.Text() + offs[j];
        const char* nul =
            static_cast<const char*>(memchr(text, 0, static_cast<size_t>(bEnd - text)));
        const char* textEnd = nul ? nul : bEnd;

        // The strings for its placeholders end where another text starts.
        const char* limit = bEnd;
        for (int k = 0; k < n; ++k) {
            if (offs[k] < 0 || static_cast<unsigned>(offs[k]) >= block.Length())
                continue;
            const char* other = block.Text() + offs[k];
            if (other > textEnd && other < limit)
                limit = other;
        }
        RebuildText(ep->fmtbuf, text, textEnd, limit);
    }

    ErrorSeverity s = SeverityOf(sev);
    int code = static_cast<int>(
        (static_cast<unsigned>(s) << 28) | (static_cast<unsigned>(generic & 0xff) << 16));
    for (int j = 0; j < n; ++j)
        ep->ids[j] = ErrorId { code, ep->fmtbuf.Text() + starts[j] };
    ep->errorCount = n;
    ep->fmtSource = ErrorPrivate::isFmtBuf;
    severity = s;
    genericCode = generic;
}

// Form 1: RPC variables code<i> and fmt<i> beside the arguments.

void Error::Marshall1(StrDict& out, int uniquote) const
{
    int count = GetErrorCount();
    for (int i = 0; i < count; ++i) {
        const ErrorId& id = ep->ids[i];
        out.SetVar(Z9Tag::v_code, i, id.code);
        StrRef text(TextOf(id));
        if (uniquote) {
            out.SetVar(Z9Tag::v_fmt, i, text);
        } else {
            StrBuf plain;
            StrOps::RmUniquote(plain, text);
            out.SetVar(Z9Tag::v_fmt, i, plain);
        }
    }
    if (!ep || ep->whichDict == &out)
        return;

    StrRef var, val;
    for (int i = 0; ep->whichDict->GetVar(i, var, val); ++i)
        if (!IsProtocolVar(var))
            out.SetVar(var, val);
}

void Error::UnMarshall1(StrDict& in)
{
    Clear();
    if (!ep)
        ep = new ErrorPrivate;
    ep->Reset();
    ep->whichDict = &in;
    ep->fmtSource = ErrorPrivate::isShared;

    for (int i = 0; i < MaxErrors; ++i) {
        StrPtr* code = in.GetVar(StrVarName(StrRef(Z9Tag::v_code), i));
        if (!code)
            break;
        int c = code->Atoi();
        StrPtr* fmt = in.GetVar(StrVarName(StrRef(Z9Tag::v_fmt), i));
        if (!fmt)
            break;

        ep->ids[ep->errorCount++] = ErrorId { c, fmt->Text() };
        ErrorSeverity s = SeverityOf(ep->ids[i]);
        if (s >= severity) {
            severity = s;
            genericCode = ep->ids[i].Generic();
        }
    }
}

// Form 2: integers as 4 bytes little-endian, strings as such a length and
// their bytes.

void Error::Marshall2(StrBuf& out) const
{
    StrOps::PackInt(out, severity);
    if (severity == E_EMPTY)
        return;

    int count = GetErrorCount();
    StrOps::PackInt(out, genericCode);
    StrOps::PackInt(out, count);
    for (int i = 0; i < count; ++i) {
        StrOps::PackInt(out, ep->ids[i].code);
        StrOps::PackString(out, StrRef(TextOf(ep->ids[i])));
        out.Append("", 1);
    }
    if (!ep)
        return;

    StrRef var, val;
    for (int i = 0; ep->whichDict->GetVar(i, var, val); ++i) {
        StrOps::PackString(out, var);
        StrOps::PackString(out, val);
    }

    // Written as the last pair rather than stored in the dictionary, where
    // a full dictionary would lose its last argument to it.
    if (ep->walk && count) {
        StrNum off(static_cast<long long>(ep->walk - TextOf(ep->ids[count - 1])));
        StrOps::PackString(out, StrRef(walkOffsetVar));
        StrOps::PackString(out, off);
    }
}

void Error::UnMarshall2(const StrPtr& in)
{
    Clear();
    StrRef r(in);
    int sev = StrOps::UnpackInt(r);
    if (sev == E_EMPTY)
        return;

    if (!ep)
        ep = new ErrorPrivate;
    ep->Reset();
    int generic = StrOps::UnpackInt(r);
    int count = StrOps::UnpackInt(r);
    if (count < 0)
        count = 0;
    if (count > MaxErrors)
        count = MaxErrors;

    StrRef texts[MaxErrors];
    bool terminated = true;
    int n = 0;
    for (; n < count && r.Length() >= 4; ++n) {
        ep->ids[n].code = StrOps::UnpackInt(r);
        StrOps::UnpackString(r, texts[n]);
        // A text may be used in place only when its NUL lies in the input.
        if (!r.Length() || r.Text()[0])
            terminated = false;
        if (r.Length())
            r.Set(r.Text() + 1, r.Length() - 1);
    }

    StrRef walkVal;
    bool haveWalk = false;
    while (WholePair(r)) {
        StrRef var, val;
        StrOps::UnpackString(r, var);
        StrOps::UnpackString(r, val);
        if (var.Length() == strlen(walkOffsetVar) &&
            !memcmp(var.Text(), walkOffsetVar, var.Length())) {
            walkVal = val;
            haveWalk = true;
        } else {
            ep->errorDict.SetVar(var, val);
        }
    }

    if (terminated) {
        for (int i = 0; i < n; ++i)
            ep->ids[i].fmt = texts[i].Text();
        ep->fmtSource = ErrorPrivate::isShared;
    } else {
        unsigned offs[MaxErrors];
        for (int i = 0; i < n; ++i) {
            offs[i] = ep->fmtbuf.Length();
            ep->fmtbuf.Append(texts[i].Text(), texts[i].Length());
            ep->fmtbuf.Append("", 1);
        }
        for (int i = 0; i < n; ++i)
            ep->ids[i].fmt = ep->fmtbuf.Text() + offs[i];
        ep->fmtSource = ErrorPrivate::isFmtBuf;
    }
    ep->errorCount = n;

    long long off;
    if (haveWalk && n && ParseDecimal(walkVal, off) && off >= 0 &&
        static_cast<unsigned long long>(off) < strlen(ep->ids[n - 1].fmt))
        ep->walk = ep->ids[n - 1].fmt + off;

    severity = SeverityOf(sev);
    genericCode = generic;
}

// Operating-system errors.

void Error::Sys(const char* op, const char* arg)
{
    StrBuf text;
    StrError(text);
    Set(MsgOs::Sys) << op << arg << text;
}

void Error::Net(const char* op, const char* arg) { Sys(op, arg); }

void Error::Net2(const char* op, const char* arg)
{
    StrBuf text;
    StrNetError(text);
    Set(MsgOs::Sys2) << op << arg << text;
}

namespace {

// strerror_r comes in two shapes; each overload takes one.
[[maybe_unused]] const char* ErrorText(int rc, const char* buf) { return rc == 0 ? buf : nullptr; }
[[maybe_unused]] const char* ErrorText(const char* rc, const char*) { return rc; }

} // namespace

StrBuf& Error::StrError(StrBuf& buf, int errnum)
{
    char tmp[256];
    tmp[0] = 0;
    const char* text = ErrorText(strerror_r(errnum, tmp, sizeof(tmp)), tmp);
    if (text) {
        buf.Set(text);
    } else {
        buf.Set("Unknown error ");
        buf << errnum;
    }
    return buf;
}

StrBuf& Error::StrError(StrBuf& buf) { return StrError(buf, errno); }
StrBuf& Error::StrNetError(StrBuf& buf) { return StrError(buf, errno); }
bool Error::IsSysError() { return errno != 0; }
bool Error::IsNetError() { return errno != 0; }
bool Error::IsSysNetError() { return errno != 0; }
int Error::GetNetError() { return errno; }
void Error::SetNetError(int err) { errno = err; }
