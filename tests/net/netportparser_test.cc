/*
 * Checks how NetPortParser splits a port string into prefix, host, port and zone, and what it then
 * derives from those parts. Most tests walk a table: build a parser from a string, query it, and
 * compare with the expected values in the same row. The parse table runs as parameterized cases,
 * while the other tables are looped over inside a single test. Rejected strings are judged by the
 * Error that IsValid or GetQualifiedZ9Port fills in. The net.rfc3484 tunable outlives a parser, so
 * the test that sets it also has to unset it.
 */
#include "net/netportparser.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "msgs/msgrpc.h"
#include "msgs/msgserver.h"
#include "support/error.h"
#include "support/z9tunable.h"

namespace {

using PP = NetPortParser;

// Renders an error as its message text, for exact comparison and so that a failed check shows what
// the parser reported.
std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return b.Text();
}

// One port string with the value expected from each accessor. The parts are filled in for rejected
// strings too, since splitting does not depend on validity: "ssl:h,x:1666" still yields host "h,x"
// and port "1666".
struct ParseCase {
    const char* port;
    const char* host;
    const char* portText;
    const char* hostPort;
    const char* transport;
    PP::PrefixType raw;
    PP::PrefixType effective;
    // True when a colon sets off the port, whether or not a port follows: "myhost:" is true with
    // an empty port, "[::1]1666" is false although its port is 1666.
    bool colon;
    // Keeps its percent sign, as in "%en0"; the zone also stays part of the host.
    const char* zone;
    const ErrorId* invalid; // null when IsValid passes
};

// A numeric host narrows only a missing, tcp or ssl prefix; one that names a family stays, so
// "tcp4:[::1]:1666" remains tcp4. "1.2.3" is not a full IPv4 address and narrows nothing. An
// unknown prefix belongs to the host, which ends at the last colon: "foo:bar:1666" gives "foo:bar"
// and "1666". Text without a colon is a port, even "myhost". After rsh or jsh the rest is a
// command, kept whole, so the comma that spoils "a,b:1666" is accepted in "rsh:a,b".
const ParseCase parseCases[] = {
    { "1666", "", "1666", "1666", "", PP::PT_NONE, PP::PT_NONE, false, "", nullptr },
    { "myhost:1666", "myhost", "1666", "myhost:1666", "", PP::PT_NONE, PP::PT_NONE, true, "",
        nullptr },
    { "TCP:myhost:1666", "myhost", "1666", "myhost:1666", "tcp", PP::PT_TCP, PP::PT_TCP, true, "",
        nullptr },
    { "tCp4:myhost:1", "myhost", "1", "myhost:1", "tcp4", PP::PT_TCP4, PP::PT_TCP4, true, "",
        nullptr },
    { "TCP6:myhost:1", "myhost", "1", "myhost:1", "tcp6", PP::PT_TCP6, PP::PT_TCP6, true, "",
        nullptr },
    { "tcp64:h:1", "h", "1", "h:1", "tcp64", PP::PT_TCP64, PP::PT_TCP64, true, "", nullptr },
    { "ssl:10.0.0.1:1666", "10.0.0.1", "1666", "10.0.0.1:1666", "ssl4", PP::PT_SSL, PP::PT_SSL4,
        true, "", nullptr },
    { "SSL:myhost:1666", "myhost", "1666", "myhost:1666", "ssl", PP::PT_SSL, PP::PT_SSL, true, "",
        nullptr },
    { "Ssl4:h:1", "h", "1", "h:1", "ssl4", PP::PT_SSL4, PP::PT_SSL4, true, "", nullptr },
    { "ssl6:[::1]:1666", "::1", "1666", "[::1]:1666", "ssl6", PP::PT_SSL6, PP::PT_SSL6, true, "",
        nullptr },
    { "SSL46:h:1", "h", "1", "h:1", "ssl46", PP::PT_SSL46, PP::PT_SSL46, true, "", nullptr },
    { "ssl64:h:1", "h", "1", "h:1", "ssl64", PP::PT_SSL64, PP::PT_SSL64, true, "", nullptr },
    { "ssl:[fe80::2%en0]:1666", "fe80::2%en0", "1666", "[fe80::2%en0]:1666", "ssl6", PP::PT_SSL,
        PP::PT_SSL6, true, "%en0", nullptr },
    { "10.0.0.1:1666", "10.0.0.1", "1666", "10.0.0.1:1666", "tcp4", PP::PT_NONE, PP::PT_TCP4, true,
        "", nullptr },
    { "tcp:10.0.0.1:1666", "10.0.0.1", "1666", "10.0.0.1:1666", "tcp4", PP::PT_TCP, PP::PT_TCP4,
        true, "", nullptr },
    { "tcp:1.2.3:1666", "1.2.3", "1666", "1.2.3:1666", "tcp", PP::PT_TCP, PP::PT_TCP, true, "",
        nullptr },
    { "[fe80::1%eth0]:1666", "fe80::1%eth0", "1666", "[fe80::1%eth0]:1666", "tcp6", PP::PT_NONE,
        PP::PT_TCP6, true, "%eth0", nullptr },
    { "[::1]:1666", "::1", "1666", "[::1]:1666", "tcp6", PP::PT_NONE, PP::PT_TCP6, true, "",
        nullptr },
    { "tcp46:[::1]:1666", "::1", "1666", "[::1]:1666", "tcp46", PP::PT_TCP46, PP::PT_TCP46, true,
        "", nullptr },
    { "tcp4:[::1]:1666", "::1", "1666", "[::1]:1666", "tcp4", PP::PT_TCP4, PP::PT_TCP4, true, "",
        nullptr },
    { "::1:1666", "::1", "1666", "::1:1666", "tcp6", PP::PT_NONE, PP::PT_TCP6, true, "", nullptr },
    { "[::1]1666", "::1", "1666", "[::1]1666", "tcp6", PP::PT_NONE, PP::PT_TCP6, false, "",
        nullptr },
    { "tcp:[::1]", "::1", "", "[::1]", "tcp6", PP::PT_TCP, PP::PT_TCP6, false, "",
        &MsgServer::PortMissing },
    { "foo:bar:1666", "foo:bar", "1666", "foo:bar:1666", "", PP::PT_NONE, PP::PT_NONE, true, "",
        nullptr },
    { "tcpx:host:1", "tcpx:host", "1", "tcpx:host:1", "", PP::PT_NONE, PP::PT_NONE, true, "",
        nullptr },
    { "tcp::1666", "", "1666", ":1666", "tcp", PP::PT_TCP, PP::PT_TCP, true, "", nullptr },
    { "myhost", "", "myhost", "myhost", "", PP::PT_NONE, PP::PT_NONE, false, "", nullptr },
    { "myhost:", "myhost", "", "myhost:", "", PP::PT_NONE, PP::PT_NONE, true, "", nullptr },
    { "", "", "", "", "", PP::PT_NONE, PP::PT_NONE, false, "", &MsgServer::PortMissing },
    { "a,b:1666", "a,b", "1666", "a,b:1666", "", PP::PT_NONE, PP::PT_NONE, true, "",
        &MsgRpc::BadZ9Port },
    { "ssl:h,x:1666", "h,x", "1666", "h,x:1666", "ssl", PP::PT_SSL, PP::PT_SSL, true, "",
        &MsgRpc::BadZ9Port },
    { "rsh:cmd with spaces -x", "cmd with spaces -x", "", "cmd with spaces -x", "rsh", PP::PT_RSH,
        PP::PT_RSH, false, "", nullptr },
    { "RSH:a:b:c", "a:b:c", "", "a:b:c", "rsh", PP::PT_RSH, PP::PT_RSH, false, "", nullptr },
    { "rsh:a,b", "a,b", "", "a,b", "rsh", PP::PT_RSH, PP::PT_RSH, false, "", nullptr },
    { "JSH:python3 peer.py", "python3 peer.py", "", "python3 peer.py", "jsh", PP::PT_JSH,
        PP::PT_JSH, false, "", nullptr },
    { "rsh", "rsh", "", "rsh", "rsh", PP::PT_RSH, PP::PT_RSH, false, "", nullptr },
    { "jsh", "jsh", "", "jsh", "jsh", PP::PT_JSH, PP::PT_JSH, false, "", nullptr },
    // Only the lower-case word alone is a prefix without a colon.
    { "RSH", "", "RSH", "RSH", "", PP::PT_NONE, PP::PT_NONE, false, "", nullptr },
    { "00:00:5e:00:53:99:1666", "00:00:5e:00:53:99", "1666", "00:00:5e:00:53:99:1666", "",
        PP::PT_NONE, PP::PT_NONE, true, "", nullptr },
};

// Holds no state of its own; GetParam supplies the row.
class ParseTable : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseTable, SplitsAndValidates)
{
    const ParseCase& c = GetParam();
    PP pp(c.port);
    EXPECT_STREQ(pp.GetPortString().Text(), c.port);
    EXPECT_STREQ(pp.Host().Text(), c.host);
    EXPECT_STREQ(pp.Port().Text(), c.portText);
    EXPECT_STREQ(pp.HostPort().Text(), c.hostPort);
    EXPECT_STREQ(pp.Transport().Text(), c.transport);
    EXPECT_EQ(pp.GetPrefixRaw().mType, c.raw);
    EXPECT_EQ(pp.GetPrefix().mType, c.effective);
    EXPECT_EQ(pp.HasPortColon(), c.colon);
    EXPECT_STREQ(pp.ZoneID().Text(), c.zone);

    Error e;
    bool ok = pp.IsValid(&e);
    // The error is matched by its id here, so rewording a message does not disturb this table; the
    // wording has its own test below.
    if (c.invalid) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(e.CheckId(*c.invalid)) << Fmt(e);
    } else {
        EXPECT_TRUE(ok) << Fmt(e);
        EXPECT_FALSE(e.Test());
    }

    // Parsing again into the same object gives the same parts.
    PP again;
    again.Parse(StrRef(c.port));
    EXPECT_TRUE(again == pp);
}

// Turns each row into a test of its own, so a new row in the table needs no other change to be
// run.
INSTANTIATE_TEST_SUITE_P(PortStrings, ParseTable, ::testing::ValuesIn(parseCases));

// The message quotes the whole string as typed, prefix included, and not just the host:
// "tcp:[::1]" appears complete. An empty string still gets its pair of quotes.
TEST(NetPortParser, InvalidMessagesNameThePortString)
{
    struct Case {
        const char* port;
        const char* text;
    } cases[] = {
        { "a,b:1666", "Z9PORT for this server is not valid: a,b:1666." },
        { "", "This network address '' does not include a port name or number." },
        { "tcp:[::1]", "This network address 'tcp:[::1]' does not include a port name or number." },
    };
    for (const Case& c : cases) {
        Error e;
        // The parser is a temporary, gone before the message is formatted on the next line, so the
        // error must not rely on storage the parser owned.
        EXPECT_FALSE(PP(c.port).IsValid(&e));
        EXPECT_EQ(Fmt(e), c.text) << c.port;
    }
}

// Reading stops at the first character that is not a digit, so "h:12ab" gives 12. Zero stands for
// no leading digits, an empty port and a command alike, and a number too large for int is held at
// INT_MAX instead of wrapping.
TEST(NetPortParser, PortNumTakesLeadingDigits)
{
    struct Case {
        const char* port;
        int want;
    } cases[] = {
        { "1666", 1666 },
        { "h:80", 80 },
        { "h:12ab", 12 },
        { "h:x1", 0 },
        { "h:", 0 },
        { "rsh:cmd 5", 0 },
        { "h:99999999999999999999", INT_MAX },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PP(c.port).PortNum(), c.want) << c.port;
}

TEST(NetPortParser, StringJoinsTheParts)
{
    struct Case {
        const char* port;
        PP::PPOpts opts;
        const char* want;
    } cases[] = {
        { "ssl:host:1666", PP::PPO_BOTH, "ssl:host:1666" },
        { "tcp:host:1666", PP::PPO_BOTH, "host:1666" },
        { "TCP:host:1666", PP::PPO_TRANSPORT, "host" },
        { "10.0.0.1:1666", PP::PPO_BOTH, "tcp4:10.0.0.1:1666" },
        { "host:1666", PP::PPO_NONE, "host" },
        { "host:1666", PP::PPO_PORT, "host:1666" },
        { "1666", PP::PPO_BOTH, ":1666" },
        { "[::1]:1666", PP::PPO_PORT, "::1:1666" },
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PP(c.port).String(c.opts).Text(), c.want) << c.port;
}

// A port without a host is replaced by the server spec, but only if the spec names a host itself:
// "1777" does not help "1666". GetQualifiedZ9Port is also stricter than IsValid, which accepts a
// host with an empty port such as "myhost:".
TEST(NetPortParser, QualifiedPort)
{
    struct Case {
        const char* port;
        const char* serverSpec;
        const char* want;
        const ErrorId* err;
    } cases[] = {
        { "host:1666", "", "host:1666", nullptr },
        { "1666", "server.example:1666", "server.example:1666", nullptr },
        { "1666", "", "1666", &MsgRpc::NoHostnameForPort },
        { "1666", "1777", "1666", &MsgRpc::NoHostnameForPort },
        { "host:", "", "host:", &MsgRpc::BadZ9Port },
    };
    for (const Case& c : cases) {
        Error e;
        StrBuf spec(c.serverSpec);
        // On failure the original string still comes back, so a caller has to test the error; the
        // returned text does not reveal it.
        StrBuf got = PP(c.port).GetQualifiedZ9Port(spec, e);
        EXPECT_STREQ(got.Text(), c.want) << c.port;
        if (c.err) {
            EXPECT_TRUE(e.CheckId(*c.err)) << c.port << ": " << Fmt(e);
        } else {
            EXPECT_FALSE(e.Test()) << c.port << ": " << Fmt(e);
        }
    }
}

// Columns: MustJSH MustRSH MustSSL MustNonSSL MayIPv4 MayIPv6 MustIPv4
// MustIPv6 PreferIPv4 PreferIPv6 WantIPv6 MustRfc3484; 'r' means "rfc",
// 'n' means "not rfc".
struct PredicateCase {
    const char* port;
    const char* row;
};

// Only rows without a named family depend on the tunable. For "host:1" the row "0000 1rn0 n00r"
// reads 0000 1010 1000 with rfc 0, which is IPv4 only, and 0000 1100 0001 with rfc 1, where both
// families are allowed and neither is preferred. MustNonSSL is 0 without a prefix and 1 for an
// explicit tcp.
const PredicateCase predicateCases[] = {
    { "host:1", "0000 1rn0 n00r" },
    { "jsh:x", "1000 0000 0000" },
    { "rsh:x", "0100 0000 0000" },
    { "tcp:h:1", "0001 1rn0 n00r" },
    { "tcp4:h:1", "0001 1010 1000" },
    { "tcp6:h:1", "0001 0101 0110" },
    { "tcp46:h:1", "0001 1100 1010" },
    { "tcp64:h:1", "0001 1100 0110" },
    { "ssl:h:1", "0010 1rn0 n00r" },
    { "ssl4:h:1", "0010 1010 1000" },
    { "ssl6:h:1", "0010 0101 0110" },
    { "ssl46:h:1", "0010 1100 1010" },
    { "ssl64:h:1", "0010 1100 0110" },
};

TEST(NetPortParser, PredicatesFollowThePrefixAndRfc3484)
{
    for (int rfc = 0; rfc <= 1; ++rfc) {
        // Set before the parser is built, so the new value is in force both while parsing and when
        // the predicates are asked.
        Z9Tunable::Set(rfc ? "net.rfc3484=1" : "net.rfc3484=0");
        for (const PredicateCase& c : predicateCases) {
            PP pp(c.port);
            // The order has to match the column list above PredicateCase, since marks and results
            // are paired by position alone.
            bool got[12] = { pp.MustJSH(), pp.MustRSH(), pp.MustSSL(), pp.MustNonSSL(),
                pp.MayIPv4(), pp.MayIPv6(), pp.MustIPv4(), pp.MustIPv6(), pp.PreferIPv4(),
                pp.PreferIPv6(), pp.WantIPv6(), pp.MustRfc3484() };
            int col = 0;
            for (const char* p = c.row; *p; ++p) {
                // Spaces only group the marks and do not advance the column.
                if (*p == ' ')
                    continue;
                bool want = *p == '1' || (*p == 'r' && rfc) || (*p == 'n' && !rfc);
                EXPECT_EQ(got[col], want) << c.port << " column " << col << " rfc " << rfc;
                ++col;
            }
            // Each row needs exactly twelve marks; a shorter one would otherwise pass with its
            // last predicates unchecked.
            EXPECT_EQ(col, 12);
            // The May forms for jsh and rsh have no column because they always equal the Must
            // forms: a command transport is used only when the prefix asks for it.
            EXPECT_EQ(pp.MayJSH(), pp.MustJSH());
            EXPECT_EQ(pp.MayRSH(), pp.MustRSH());
        }
    }
    // Reached even after mismatches, because EXPECT checks do not leave the function; an ASSERT in
    // the loops could return early and leave the tunable set for later tests.
    Z9Tunable::Unset("net.rfc3484");
}

// The length decides what is compared, not the end of the text: "tcp46x" matches tcp46 at length 5
// and nothing at length 6. A failed search still returns a row that can be read, with type PT_NONE
// or an empty name.
TEST(NetPortParser, FindPrefixLooksAtWholeNamesOfThreeToFiveLetters)
{
    PP pp;
    EXPECT_EQ(pp.FindPrefix("TcP46", 5).mType, PP::PT_TCP46);
    EXPECT_EQ(pp.FindPrefix("tcp46x", 5).mType, PP::PT_TCP46);
    EXPECT_EQ(pp.FindPrefix("tcp46x", 6).mType, PP::PT_NONE);
    EXPECT_EQ(pp.FindPrefix("tc", 2).mType, PP::PT_NONE);
    EXPECT_EQ(pp.FindPrefix("tcp4", 3).mType, PP::PT_TCP);
    EXPECT_EQ(pp.FindPrefix("ssl", 3).mType, PP::PT_SSL);
    EXPECT_STREQ(pp.FindPrefix("udp", 3).mName, "");
}

TEST(NetPortParser, ExtraTransportsAreSearchedAfterTheBuiltInOnes)
{
    // The second row repeats a built-in name with a different type, so the result shows which
    // table was used. The row with an empty name closes the table.
    static const PP::Prefix extra[] = { { "udpx", PP::PT_TCP4 }, { "tcp", PP::PT_SSL },
        { "", PP::PT_NONE } };
    PP a(StrRef("UDPX:host:1"), extra);
    EXPECT_EQ(a.GetPrefix().mType, PP::PT_TCP4);
    // Matching ignores case, and the transport is reported in the table's spelling, not the
    // caller's.
    EXPECT_STREQ(a.Transport().Text(), "udpx");
    EXPECT_STREQ(a.Host().Text(), "host");
    // The built-in row wins over an extra row of the same name.
    PP b(StrRef("tcp:host:1"), extra);
    EXPECT_EQ(b.GetPrefix().mType, PP::PT_TCP);
    // Without the table the name is part of the host.
    PP c("udpx:host:1");
    EXPECT_STREQ(c.Host().Text(), "udpx:host");
}

// Copies must carry the derived parts, such as the zone and the effective prefix, as well as the
// string itself.
TEST(NetPortParser, CopyAndCompare)
{
    PP a("ssl:[fe80::2%en0]:1666");
    PP b(a);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_STREQ(b.ZoneID().Text(), "%en0");
    EXPECT_STREQ(b.Transport().Text(), "ssl6");

    PP c;
    c = a;
    EXPECT_TRUE(c == a);
    // The raw prefix has to survive assignment separately, as the effective one here is PT_SSL6.
    EXPECT_EQ(c.GetPrefixRaw().mType, PP::PT_SSL);

    // Differs from the first string only in its zone, which is enough to make the two unequal.
    PP d("ssl:[fe80::2%en1]:1666");
    EXPECT_TRUE(d != a);
    // Same parts, different spelling of the prefix: still different.
    EXPECT_TRUE(PP("TCP:h:1") != PP("tcp:h:1"));
    EXPECT_TRUE(PP("h:1") == PP("h:1"));
    EXPECT_TRUE(a == a);
}

// No particular result is expected for these strings, so what IsValid returns is ignored; the test
// needs each call to return and the lengths to stay in bounds.
TEST(NetPortParser, OddInputNeverCrashes)
{
    const char* odd[] = { ":", "::", ":::", "[", "]", "[]", "[]:", "[:", "]:[", "[[::1]]:1", "%",
        "[%]:1", "rsh:", "jsh:", "tcp:", "ssl:", "tcp:[", "a:b:c:d:e:f:g:h:i",
        "[00:11:22:33:44:55]", "00:11:22:33:44:55" };
    for (const char* s : odd) {
        PP pp(s);
        Error e;
        pp.IsValid(&e);
        // The spec is empty, so strings without a host cannot borrow one and go through the error
        // path.
        StrBuf spec;
        Error q;
        pp.GetQualifiedZ9Port(spec, q);
        // A part can never be longer than its input; a length miscounted below zero would show up
        // here as a huge unsigned value.
        EXPECT_LE(pp.Host().Length(), strlen(s)) << s;
        EXPECT_LE(pp.Port().Length(), strlen(s)) << s;
    }
}

} // namespace
