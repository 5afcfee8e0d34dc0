/*
 * Splits a port string into prefix, host, port and zone, then answers which transport and address
 * families it allows. Constructors given a string store it and run Parse, which clears the old
 * parts before filling in new ones. Two prefixes result: mPrefixRaw is the one found in the
 * string, while mPrefix may be narrowed to a family by a literal address, and the transport and
 * family questions read mPrefix. Where it names no family, the tunable Z9TUNE_NET_RFC3484 is read
 * at each question, so the answer can change without a new parse.
 */
#include "net/netportparser.h"

#include <climits>
#include <cstring>
#include <initializer_list>

#include "msgs/msgrpc.h"
#include "msgs/msgserver.h"
#include "net/netutils.h"
#include "support/error.h"
#include "support/z9tunable.h"

// The rows must stay in PrefixType order, starting from PT_JSH: Parse takes rows 0 and 1 for jsh
// and rsh, and finds others as the type less one, such as PT_SSL4 - 1, row 8. The empty name ends
// the search in FindPrefix.
const NetPortParser::Prefix NetPortParser::builtinPrefixes[] = {
    { "jsh", PT_JSH },
    { "rsh", PT_RSH },
    { "tcp", PT_TCP },
    { "tcp4", PT_TCP4 },
    { "tcp6", PT_TCP6 },
    { "tcp46", PT_TCP46 },
    { "tcp64", PT_TCP64 },
    { "ssl", PT_SSL },
    { "ssl4", PT_SSL4 },
    { "ssl6", PT_SSL6 },
    { "ssl46", PT_SSL46 },
    { "ssl64", PT_SSL64 },
    { "", PT_NONE },
};

const NetPortParser::Prefix NetPortParser::noPrefix = { "", PT_NONE };

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool Rfc() { return Z9Tunable::Get(Z9TUNE_NET_RFC3484) != 0; }

} // namespace

NetPortParser::NetPortParser() : mPrefixRaw(noPrefix), mPrefix(noPrefix) { }

NetPortParser::NetPortParser(const char* portString)
    : mPortString(portString ? portString : ""), mPrefixRaw(noPrefix), mPrefix(noPrefix)
{
    Parse();
}

NetPortParser::NetPortParser(const StrRef& portString)
    : mPortString(portString), mPrefixRaw(noPrefix), mPrefix(noPrefix)
{
    Parse();
}

NetPortParser::NetPortParser(const StrRef& portString, const Prefix* extraTransports)
    : mPortString(portString), mPrefixRaw(noPrefix), mPrefix(noPrefix),
      mExtraTransports(extraTransports)
{
    Parse();
}

NetPortParser::NetPortParser(const NetPortParser& other) : mPrefixRaw(noPrefix), mPrefix(noPrefix)
{
    CopyFrom(other);
}

NetPortParser::~NetPortParser() = default;

NetPortParser& NetPortParser::operator=(const NetPortParser& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void NetPortParser::CopyFrom(const NetPortParser& other)
{
    mPortString = other.mPortString;
    mTransport = other.mTransport;
    mHost = other.mHost;
    mPort = other.mPort;
    mHostPort = other.mHostPort;
    // The zone goes along: a copy must reach the same interface.
    mZoneID = other.mZoneID;
    mPortColon = other.mPortColon;
    mPrefixRaw = other.mPrefixRaw;
    mPrefix = other.mPrefix;
    mExtraTransports = other.mExtraTransports;
}

// The zone needs no test of its own, since Parse derives it from mHost and leaves it there. Texts
// are compared exactly, so "TCP:1666" and "tcp:1666" are unequal although they parse to the same
// parts.
bool NetPortParser::operator==(const NetPortParser& other) const
{
    if (this == &other)
        return true;
    auto same = [](const StrBuf& a, const StrBuf& b) {
        return a.Length() == b.Length() && memcmp(a.Text(), b.Text(), a.Length()) == 0;
    };
    return same(mPortString, other.mPortString) && same(mTransport, other.mTransport) &&
        same(mHost, other.mHost) && same(mPort, other.mPort) && same(mHostPort, other.mHostPort) &&
        mPortColon == other.mPortColon && mPrefixRaw.mType == other.mPrefixRaw.mType &&
        mPrefix.mType == other.mPrefix.mType && mExtraTransports == other.mExtraTransports;
}

const NetPortParser::Prefix& NetPortParser::FindPrefix(const char* text, int length) const
{
    // Names in an extra table must also be three to five characters long to be found. Longer words
    // before a colon, such as "localhost", are turned away here and remain part of the host.
    if (length < 3 || length > 5)
        return noPrefix;
    // Built-in rows come first, so an extra table can add names but not redefine these.
    for (const Prefix* table : { builtinPrefixes, mExtraTransports }) {
        if (!table)
            continue;
        for (const Prefix* p = table; p->mName && p->mName[0]; ++p) {
            if (static_cast<int>(strlen(p->mName)) == length && SameNoCase(text, p->mName, length))
                return *p;
        }
    }
    return noPrefix;
}

void NetPortParser::ClearParts()
{
    mTransport.Clear();
    mHost.Clear();
    mPort.Clear();
    mHostPort.Clear();
    mZoneID.Clear();
    mPortColon = false;
    mPrefixRaw = noPrefix;
    mPrefix = noPrefix;
}

void NetPortParser::Parse(const StrRef& portString)
{
    mPortString.Set(portString);
    Parse();
}

void NetPortParser::Parse()
{
    ClearParts();

    const char* s = mPortString.Text();
    unsigned slen = mPortString.Length();

    // Step 1: the prefix, and the rest after it.
    Prefix found = noPrefix;
    StrBuf rest;
    // Only the text before the first colon can be a prefix. "tcp6:host:1666" leaves "host:1666",
    // while "host:1666" is kept whole because "host" is in no table.
    const char* colon = static_cast<const char*>(memchr(s, ':', slen));
    if (colon) {
        const Prefix& p = FindPrefix(s, static_cast<int>(colon - s));
        if (p.mType != PT_NONE) {
            found = p;
            rest.Set(colon + 1, static_cast<unsigned>(s + slen - colon - 1));
        } else {
            rest.Set(s, slen);
        }
    } else {
        // Without a colon, just these two lower-case words select a stdio transport, and the word
        // itself becomes the command. Other text falls through to be a port.
        if (slen == 3 && memcmp(s, "jsh", 3) == 0)
            found = builtinPrefixes[0];
        else if (slen == 3 && memcmp(s, "rsh", 3) == 0)
            found = builtinPrefixes[1];
        rest.Set(s, slen);
    }

    // Step 2: a command for the stdio transports.
    if (found.mType == PT_RSH || found.mType == PT_JSH) {
        // The command is kept whole, colons included, and the port stays empty; IsValid therefore
        // accepts these types before it looks for a port.
        mHost = rest;
        mHostPort = rest;
        mPrefixRaw = found;
        mPrefix = found;
        mTransport.Set(mPrefix.mName);
        return;
    }

    // Step 3: host and port.
    const char* r = rest.Text();
    unsigned rlen = rest.Length();
    const char* rend = r + rlen;
    const char* close = nullptr;
    if (rlen && r[0] == '[') {
        for (const char* p = rend; p > r; --p) {
            if (p[-1] == ']') {
                close = p - 1;
                break;
            }
        }
    }
    if (close) {
        // The host loses its brackets: "[::1]:1666" gives "::1" and "1666". Text straight after
        // the bracket counts as the port even without a colon.
        mHost.Set(r + 1, static_cast<unsigned>(close - r - 1));
        mHostPort = rest;
        if (close + 1 < rend && close[1] == ':') {
            mPortColon = true;
            mPort.Set(close + 2, static_cast<unsigned>(rend - close - 2));
        } else {
            mPort.Set(close + 1, static_cast<unsigned>(rend - close - 1));
        }
    } else {
        const char* last = nullptr;
        // Splitting at the last colon lets an unbracketed IPv6 host work if a port follows:
        // "::1:1666" gives "::1" and "1666". Without a port, its last group would be taken for
        // one.
        for (const char* p = rend; p > r; --p) {
            if (p[-1] == ':') {
                last = p - 1;
                break;
            }
        }
        if (last) {
            mHost.Set(r, static_cast<unsigned>(last - r));
            mPort.Set(last + 1, static_cast<unsigned>(rend - last - 1));
            mHostPort = rest;
            mPortColon = true;
        } else {
            // Text without a colon, such as "1666", is a port with no host.
            mPort = rest;
            mHostPort = rest;
        }
    }
    int colons = 0;
    for (const char* p = (rlen && r[0] == '[') ? r + 1 : r; p < rend; ++p)
        if (*p == ':')
            ++colons;
    if (mPortColon)
        --colons;

    // Step 4: a MAC address names one of this machine's interfaces.
    bool brackets = false;
    if (NetUtils::IsMACAddress(mHost.Text(), brackets)) {
        StrBuf v4, v6;
        // If no interface is found, the host keeps the MAC text. With both kinds of address
        // available, IPv4 wins unless the prefix is IPv6 only or puts IPv6 first. mHostPort keeps
        // the text as written either way.
        if (NetUtils::FindIPByMAC(mHost.Text(), v4, v6)) {
            bool wants6 = found.mType == PT_TCP6 || found.mType == PT_TCP64 ||
                found.mType == PT_SSL6 || found.mType == PT_SSL64;
            if (v4.Length() && v6.Length())
                mHost = wants6 ? v6 : v4;
            else
                mHost = v4.Length() ? v4 : v6;
        }
    }

    // Step 5: the zone of an IPv6 literal stays in the host too.
    if (NetUtils::IsIpV6Address(mHost.Text(), true)) {
        const char* h = mHost.Text();
        for (const char* p = mHost.End(); p > h + 1; --p) {
            if (p[-1] == '%') {
                mZoneID.Set(p - 1, static_cast<unsigned>(mHost.End() - p + 1));
                break;
            }
        }
    }

    // Step 6: literal addresses make the family explicit.
    mPrefixRaw = found;
    mPrefix = found;
    if (found.mType == PT_NONE || found.mType == PT_TCP || found.mType == PT_SSL) {
        bool ssl = found.mType == PT_SSL;
        if (colons < 2 && NetUtils::IsIpV4Address(mHost.Text(), false))
            mPrefix = builtinPrefixes[ssl ? PT_SSL4 - 1 : PT_TCP4 - 1];
        else if (colons >= 2 && NetUtils::IsIpV6Address(mHost.Text(), true))
            mPrefix = builtinPrefixes[ssl ? PT_SSL6 - 1 : PT_TCP6 - 1];
    }

    // Step 7.
    mTransport.Set(mPrefix.mName);
}

bool NetPortParser::IsValid(Error* e) const
{
    // Stands in when the caller passes no Error and wants just the answer.
    Error local;
    if (!e)
        e = &local;
    if (mPrefix.mType == PT_RSH || mPrefix.mType == PT_JSH)
        return true;
    if (memchr(mHost.Text(), ',', mHost.Length())) {
        e->Set(MsgRpc::BadZ9Port) << mPortString;
        return false;
    }
    // A colon with nothing after it passes: "host:" is valid here, and PortNum then gives 0.
    if (!mPortColon && !mPort.Length()) {
        e->Set(MsgServer::PortMissing) << mPortString;
        return false;
    }
    return true;
}

// Reading stops at the first character that is not a digit, so a port given as a name yields 0.
// The result is not held to the TCP port range.
int NetPortParser::PortNum() const
{
    long long v = 0;
    for (const char* p = mPort.Text(); *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        // Checked after each digit, so v is at most INT_MAX before the next multiplication and the
        // long long cannot overflow, however many digits there are.
        if (v > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(v);
}

StrBuf NetPortParser::String(PPOpts opts) const
{
    StrBuf out;
    if ((opts & PPO_TRANSPORT) && mTransport.Length() && mTransport != "tcp") {
        out.Append(&mTransport);
        out.Append(":");
    }
    if (mHost.Length())
        out.Append(&mHost);
    if (opts & PPO_PORT) {
        out.Append(":");
        out.Append(&mPort);
    }
    return out;
}

// When this string has a port but no host, serverSpecAddr is returned whole if it has a host; the
// two are not merged, so "1666" with "srv:2000" gives "srv:2000". On failure the original string
// is returned, so the caller must test e.
StrBuf NetPortParser::GetQualifiedZ9Port(StrBuf& serverSpecAddr, Error& e) const
{
    if (!mPort.Length()) {
        e.Set(MsgRpc::BadZ9Port) << mPortString;
        return mPortString;
    }
    if (!mHost.Length()) {
        if (serverSpecAddr.Length()) {
            NetPortParser other(StrRef(serverSpecAddr.Text(), serverSpecAddr.Length()));
            if (other.Host().Length())
                return serverSpecAddr;
        }
        e.Set(MsgRpc::NoHostnameForPort);
        return mPortString;
    }
    return mPortString;
}

bool NetPortParser::MustJSH() const { return mPrefix.mType == PT_JSH; }

bool NetPortParser::MustRSH() const { return mPrefix.mType == PT_RSH; }

// Relies on the SSL types being consecutive in PrefixType.
bool NetPortParser::MustSSL() const { return mPrefix.mType >= PT_SSL && mPrefix.mType <= PT_SSL64; }

bool NetPortParser::MayIPv4() const
{
    switch (mPrefix.mType) {
    case PT_NONE:
    case PT_TCP:
    case PT_TCP4:
    case PT_TCP46:
    case PT_TCP64:
    case PT_SSL:
    case PT_SSL4:
    case PT_SSL46:
    case PT_SSL64:
        return true;
    default:
        return false;
    }
}

// A prefix without a family allows IPv6 only while the tunable is on; tcp46 and the others that
// name IPv6 allow it regardless.
bool NetPortParser::MayIPv6() const
{
    switch (mPrefix.mType) {
    case PT_NONE:
    case PT_TCP:
    case PT_SSL:
        return Rfc();
    case PT_TCP6:
    case PT_TCP46:
    case PT_TCP64:
    case PT_SSL6:
    case PT_SSL46:
    case PT_SSL64:
        return true;
    default:
        return false;
    }
}

// The counterpart of MayIPv6: with the tunable off, a prefix without a family means IPv4 alone.
// The mixed prefixes never force a family.
bool NetPortParser::MustIPv4() const
{
    switch (mPrefix.mType) {
    case PT_NONE:
    case PT_TCP:
    case PT_SSL:
        return !Rfc();
    case PT_TCP4:
    case PT_SSL4:
        return true;
    default:
        return false;
    }
}

bool NetPortParser::MustIPv6() const
{
    return mPrefix.mType == PT_TCP6 || mPrefix.mType == PT_SSL6;
}

// tcp64 and ssl64 allow IPv4 but do not prefer it. With the tunable on, a prefix without a family
// prefers neither, and MustRfc3484 is true instead.
bool NetPortParser::PreferIPv4() const
{
    switch (mPrefix.mType) {
    case PT_NONE:
    case PT_TCP:
    case PT_SSL:
        return !Rfc();
    case PT_TCP4:
    case PT_TCP46:
    case PT_SSL4:
    case PT_SSL46:
        return true;
    default:
        return false;
    }
}

bool NetPortParser::PreferIPv6() const
{
    switch (mPrefix.mType) {
    case PT_TCP6:
    case PT_TCP64:
    case PT_SSL6:
    case PT_SSL64:
        return true;
    default:
        return false;
    }
}

// True when the prefix itself names IPv6, even in second place. Unlike MayIPv6, it does not depend
// on the tunable, so plain "tcp" is false here.
bool NetPortParser::WantIPv6() const
{
    switch (mPrefix.mType) {
    case PT_TCP6:
    case PT_TCP46:
    case PT_TCP64:
    case PT_SSL6:
    case PT_SSL46:
    case PT_SSL64:
        return true;
    default:
        return false;
    }
}

bool NetPortParser::MustRfc3484() const
{
    switch (mPrefix.mType) {
    case PT_NONE:
    case PT_TCP:
    case PT_SSL:
        return Rfc();
    default:
        return false;
    }
}
