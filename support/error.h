// Failures as lists of catalog messages with one shared argument dictionary.
#pragma once

#include "support/strbuf.h"

class StrDict;
class ErrorPrivate;

// The numeric order matters: Test and IsError compare with greater-than, so a new level must take
// its proper place on the scale. ErrorOf puts the value in the top four bits of a code.
enum ErrorSeverity { E_EMPTY = 0, E_INFO = 1, E_WARN = 2, E_FAILED = 3, E_FATAL = 4 };

enum ErrorGeneric {
    EV_NONE = 0,
    EV_USAGE = 1,
    EV_UNKNOWN = 2,
    EV_CONTEXT = 3,
    EV_ILLEGAL = 4,
    EV_NOTYET = 5,
    EV_PROTECT = 6,
    EV_EMPTY = 17,
    EV_FAULT = 33,
    EV_CLIENT = 34,
    EV_ADMIN = 35,
    EV_CONFIG = 36,
    EV_UPGRADE = 37,
    EV_COMM = 38,
    EV_TOOBIG = 39
};

// The value goes into a six-bit field of the message code, so 63 is the highest that fits, and
// renumbering an entry changes the codes built from it.
enum ErrorSubsystem {
    ES_OS = 0,
    ES_SUPP = 1,
    ES_LBR = 2,
    ES_RPC = 3,
    ES_DB = 4,
    ES_DBSUPP = 5,
    ES_DM = 6,
    ES_SERVER = 7,
    ES_CLIENT = 8,
    ES_INFO = 9,
    ES_HELP = 10,
    ES_SPEC = 11,
    ES_FTPD = 12,
    ES_BROKER = 13,
    ES_Z9QT = 14,
    ES_X3SERVER = 15,
    ES_GRAPH = 16,
    ES_SCRIPT = 17,
    ES_SERVER2 = 18,
    ES_DM2 = 19,
    ES_CONFIG = 20,
    ES_REST = 21
};

// The nonzero values are single bits, so flags combine with a bitwise or: EF_INDENT and EF_NEWLINE
// together give 3.
enum ErrorFmtOps { EF_PLAIN = 0, EF_INDENT = 1, EF_NEWLINE = 2, EF_NOXLATE = 4, EF_CODE = 8 };

// Builds a message code from its fields.
constexpr int ErrorOf(int sub, int code, int sev, int gen, int args)
{
    // No field is masked, so a value too wide for its place spills into the next one: a code above
    // 1023 alters the subsystem. As an example, ErrorOf(ES_SERVER, 5, E_FAILED, EV_FAULT, 2) gives
    // 0x32211c05.
    return static_cast<int>((static_cast<unsigned>(sev) << 28) |
        (static_cast<unsigned>(args) << 24) | (static_cast<unsigned>(gen) << 16) |
        (static_cast<unsigned>(sub) << 10) | static_cast<unsigned>(code));
}

struct ErrorId {
    int code;
    const char* fmt;

    // The unsigned shift fills with zeros from the left, so the topmost field needs no mask.
    int Severity() const { return static_cast<int>(static_cast<unsigned>(code) >> 28); }
    int ArgCount() const { return (code >> 24) & 0x0f; }
    int Generic() const { return (code >> 16) & 0xff; }
    int Subsystem() const { return (code >> 10) & 0x3f; }
    int SubCode() const { return code & 0x3ff; }
    // Subsystem and subcode together, 0x1c05 in the example under ErrorOf. Severity, generic code
    // and argument count lie above these bits and do not affect it.
    int UniqueCode() const { return code & 0xffff; }

    static const ErrorId NullErrorId;
};

struct ErrorIdMap {
    ErrorId incomingError;
    ErrorId outgoingError;
};

class Error {
public:
    Error() = default;
    // The member initialisers run before this body, so the assignment starts from a target with
    // E_EMPTY severity and a null ep.
    Error(const Error& other) { *this = other; }
    virtual ~Error();

    // Lowers the severity alone. genericCode and ep keep their values, so they mean something only
    // after the severity has been looked at.
    virtual void Clear() { severity = E_EMPTY; }
    // True from E_WARN upwards, so a warning passes Test while IsError is still false.
    virtual bool Test() const { return severity > E_INFO; }

    bool IsInfo() const { return severity == E_INFO; }
    bool IsWarning() const { return severity == E_WARN; }
    bool IsError() const { return severity > E_WARN; }
    bool IsFatal() const { return severity == E_FATAL; }
    int GetSeverity() const { return severity; }
    int GetGeneric() const { return genericCode; }

    int GetErrorCount() const;
    const ErrorId* GetId(int i) const;
    StrDict* GetDict();

    Error& Set(const ErrorId& id);
    Error& Set(const ErrorId& id, StrDict* args);

    Error& operator<<(const StrPtr& arg);
    Error& operator<<(const StrPtr* arg);
    Error& operator<<(const char* arg);
    Error& operator<<(int arg);
    Error& operator<<(unsigned int arg);
    Error& operator<<(long arg);
    Error& operator<<(long long arg);

    void Fmt(StrBuf& buf, int flags = EF_PLAIN) const { Fmt(-1, buf, flags); }
    void Fmt(int eno, StrBuf& buf, int flags) const;

    bool CheckId(const ErrorId& id) const;
    bool CheckIdi(int i, const ErrorId& id) const;
    bool CheckIds(const ErrorId& id) const;
    const ErrorId* MapError(const ErrorIdMap* table) const;
    void LimitErrorCount();
    void Dump(const char* trace);

    Error& operator=(const Error& other);
    void Snap();
    void Merge(const Error& source, int igndups = 0);

    void Marshall0(StrBuf& out) const;
    void UnMarshall0(const StrPtr& in);
    virtual void Marshall1(StrDict& out, int uniquote = 0) const;
    void UnMarshall1(StrDict& in);
    void Marshall2(StrBuf& out) const;
    void UnMarshall2(const StrPtr& in);
    static void EscapePercents(StrBuf& buf, int offset);

    void Sys(const char* op, const char* arg);
    void Net(const char* op, const char* arg);
    void Net2(const char* op, const char* arg);

    static StrBuf& StrError(StrBuf& buf, int errnum);
    static StrBuf& StrError(StrBuf& buf);
    static StrBuf& StrNetError(StrBuf& buf);
    static bool IsSysError();
    static bool IsNetError();
    static bool IsSysNetError();
    static int GetNetError();
    static void SetNetError(int err);

    static const char* severityText[];

private:
    ErrorSeverity severity = E_EMPTY;
    int genericCode = 0;
    ErrorPrivate* ep = nullptr;
};
