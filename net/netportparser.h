// Port strings: [prefix:]host:port, [IPv6]:port, a bare port, a MAC address
// naming an interface of this machine, or "rsh"/"jsh" and a command.
#pragma once

#include "support/strbuf.h"

class Error;

class NetPortParser {
public:
    enum PrefixType {
        PT_NONE = 0,
        PT_JSH = 1,
        PT_RSH = 2,
        PT_TCP = 3,
        PT_TCP4 = 4,
        PT_TCP6 = 5,
        PT_TCP46 = 6,
        PT_TCP64 = 7,
        PT_SSL = 8,
        PT_SSL4 = 9,
        PT_SSL6 = 10,
        PT_SSL46 = 11,
        PT_SSL64 = 12,
        PT_NUM_PREFIXES = 13
    };

    enum PPOpts { PPO_NONE = 0, PPO_TRANSPORT = 1, PPO_PORT = 2, PPO_BOTH = 3 };

    // A table of prefixes ends with a row whose name is empty.
    struct Prefix {
        const char* mName;
        PrefixType mType;
    };

    NetPortParser();
    explicit NetPortParser(const char* portString);
    explicit NetPortParser(const StrRef& portString);
    NetPortParser(const StrRef& portString, const Prefix* extraTransports);
    NetPortParser(const NetPortParser& other);
    virtual ~NetPortParser();

    virtual NetPortParser& operator=(const NetPortParser& other);
    virtual bool operator==(const NetPortParser& other) const;
    virtual bool operator!=(const NetPortParser& other) const { return !(*this == other); }

    void Parse();
    void Parse(const StrRef& portString);

    bool IsValid(Error* e) const;

    const StrBuf& GetPortString() const { return mPortString; }
    const StrBuf& Transport() const { return mTransport; }
    const StrBuf& Host() const { return mHost; }
    const StrBuf& Port() const { return mPort; }
    const StrBuf& HostPort() const { return mHostPort; }
    const StrBuf& ZoneID() const { return mZoneID; }
    bool HasPortColon() const { return mPortColon; }
    const Prefix& GetPrefix() const { return mPrefix; }
    const Prefix& GetPrefixRaw() const { return mPrefixRaw; }
    const Prefix* GetExtraTransports() const { return mExtraTransports; }

    // The leading decimal digits of the port; 0 when there are none.
    int PortNum() const;

    StrBuf String(PPOpts opts) const;
    StrBuf GetQualifiedZ9Port(StrBuf& serverSpecAddr, Error& e) const;

    // Transport and family questions, answered by the effective prefix.
    bool MustJSH() const;
    bool MayJSH() const { return MustJSH(); }
    bool MustRSH() const;
    bool MayRSH() const { return MustRSH(); }
    bool MustSSL() const;
    bool MustNonSSL() const { return MustNonSSL(mPrefix); }
    bool MayIPv4() const;
    bool MayIPv6() const;
    bool MustIPv4() const;
    bool MustIPv6() const;
    bool PreferIPv4() const;
    bool PreferIPv6() const;
    bool WantIPv6() const;
    bool MustRfc3484() const;

    static bool MustNonSSL(const Prefix& p) { return p.mType >= PT_TCP && p.mType <= PT_TCP64; }

    // The row named by text[0..length), letters compared without regard to
    // case; the empty row when none is.
    const Prefix& FindPrefix(const char* text, int length) const;

    static const Prefix builtinPrefixes[];
    static const Prefix noPrefix;

private:
    void ClearParts();
    void CopyFrom(const NetPortParser& other);

    StrBuf mPortString;
    StrBuf mTransport;
    StrBuf mHost;
    StrBuf mPort;
    StrBuf mHostPort;
    StrBuf mZoneID;
    bool mPortColon = false;
    Prefix mPrefixRaw;
    Prefix mPrefix;
    const Prefix* mExtraTransports = nullptr;
};
