/*
 * Checks how messages are laid out in bytes and how they are read back, without a connection. A
 * variable is its name, 0x00, a four-byte length with the low byte first, the value and another
 * 0x00; a five-byte header goes before the whole body. Send buffers are compared with bodies built
 * by Var, while receive buffers are filled by Load and then decoded by Parse, which must come
 * before any lookup. RawVar builds bodies whose length field disagrees with the data. The trace
 * tests capture debug lines through a hook and set the level through a global array.
 */
#include "rpc/rpcbuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgs/msgrpc.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "tests/net/wirevars.h"

namespace {

using wiretest::Var;

std::string Bytes(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

// A variable whose length field says `len`, followed by `tail`.
std::string RawVar(const std::string& name, unsigned len, const std::string& tail)
{
    // No 0x00 is added after `tail`, so the caller decides whether the value is properly ended.
    std::string out = name;
    out.push_back('\0');
    // Low byte first: a length of 3 becomes 03 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((len >> (8 * i)) & 0xff));
    return out + tail;
}

void Load(RpcRecvBuffer& r, const std::string& body)
{
    // Clearing first lets one buffer be loaded and parsed more than once.
    r.Clear();
    r.GetBuffer()->Set(body.data(), static_cast<unsigned>(body.size()));
}

TEST(RpcSendBuffer, EncodesThePositionalAndNamedForms)
{
    RpcSendBuffer b;
    // An empty name leaves just its 0x00, so the body is 1 + 4 + 3 + 1 = 9 bytes.
    b.SetVar(StrRef(""), StrRef("abc"));
    // The literal is split before "abc" because a \x escape takes in all hex digits that follow,
    // and a, b and c are hex digits.
    EXPECT_EQ(Bytes(*b.GetBuffer()),
        std::string("\x00\x03\x00\x00\x00"
                    "abc\x00",
            9));

    b.Clear();
    b.SetVar("func", StrRef("echo"));
    EXPECT_EQ(Bytes(*b.GetBuffer()),
        std::string("\x66\x75\x6E\x63\x00\x04\x00\x00\x00\x65\x63\x68\x6F\x00", 14));

    unsigned char hdr[RpcFrame::HeaderLength];
    // The body is 4 + 1 + 4 + 4 + 1 = 14 bytes, 0x0E. The first header byte is the XOR of the four
    // length bytes, here 0x0E again, and the length follows.
    RpcFrame::MakeHeader(b.Length(), hdr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(hdr), 5), std::string("\x0E\x0E\x00\x00\x00", 5));
}

TEST(RpcSendBuffer, MakeVarTakesTheValueInPlaceAndClosesOnTheNextVariable)
{
    RpcSendBuffer b;
    b.MakeVar("data")->Append("xy\0z", 4);
    EXPECT_TRUE(b.VarOpen());
    b.MakeVar("n")->Append("1"); // closes "data" first
    b.EndVar();
    EXPECT_FALSE(b.VarOpen());
    EXPECT_EQ(Bytes(*b.GetBuffer()), Var("data", std::string("xy\0z", 4)) + Var("n", "1"));

    b.EndVar(); // nothing open: no change
    EXPECT_EQ(b.Length(), Var("data", std::string("xy\0z", 4)).size() + Var("n", "1").size());
}

TEST(RpcSendBuffer, DropVarTakesBackOnlyTheOpenVariable)
{
    RpcSendBuffer b;
    b.SetVar("handle", StrRef("h"));
    b.MakeVar("data")->Append("partial");
    // Removes the name along with the partial value, back to the end of "handle", which was
    // already complete.
    b.DropVar();
    EXPECT_FALSE(b.VarOpen());
    b.SetVar("n", StrRef("1"));
    b.EndVar();
    EXPECT_EQ(Bytes(*b.GetBuffer()), Var("handle", "h") + Var("n", "1"));

    b.DropVar(); // nothing open: no change
    EXPECT_EQ(Bytes(*b.GetBuffer()), Var("handle", "h") + Var("n", "1"));
}

TEST(RpcSendBuffer, CopyVarsSkipsFuncDataAndArguments)
{
    RpcRecvBuffer r;
    Load(r,
        Var("a", "1") + Var("func", "flush1") + Var("", "pos") + Var("data", "d") +
            Var("fseq", "860") + Var("a", "2"));
    Error e;
    r.Parse(&e);
    ASSERT_FALSE(e.Test());

    RpcSendBuffer b;
    b.SetVar("first", StrRef("x"));
    // The copy goes by position and not by name, so both "a" variables arrive, in their original
    // order. "func", "data" and the positional argument are left out.
    b.CopyVars(&r);
    EXPECT_EQ(Bytes(*b.GetBuffer()),
        Var("first", "x") + Var("a", "1") + Var("fseq", "860") + Var("a", "2"));
}

TEST(RpcRecvBuffer, DecodesVariablesArgumentsAndBinaryValues)
{
    // The explicit size keeps the bytes after the first 0x00, which a plain C string would lose.
    std::string binary("\x00\xff\x00zz", 5);
    RpcRecvBuffer r;
    Load(r,
        Var("func", "client-Message") + Var("", "p1") + Var("data", binary) + Var("", "") +
            Var("fmt0", "hi"));
    Error e;
    r.Parse(&e);
    ASSERT_FALSE(e.Test());

    // func, data and fmt0; the two with empty names are arguments and have their own indexes.
    ASSERT_EQ(r.GetVarCount(), 3);
    ASSERT_NE(r.GetVar("data"), nullptr);
    EXPECT_EQ(Bytes(*r.GetVar("data")), binary);
    EXPECT_EQ(Bytes(*r.GetVar("func")), "client-Message");
    // Each value is followed by 0x00, so it reads as text in place.
    EXPECT_EQ(r.GetVar("fmt0")->Text()[2], '\0');

    ASSERT_EQ(r.GetArgc(), 2);
    EXPECT_EQ(Bytes(*r.GetArgv(0)), "p1");
    EXPECT_EQ(Bytes(*r.GetArgv(1)), "");
    // An index outside the range on either side gives null, not an error.
    EXPECT_EQ(r.GetArgv(2), nullptr);
    EXPECT_EQ(r.GetArgv(-1), nullptr);

    StrRef var, val;
    // The arguments in between take no index here, so "data" is 1, directly after "func".
    ASSERT_TRUE(r.GetVar(1, var, val));
    EXPECT_EQ(Bytes(var), "data");

    // A second parse starts from nothing.
    Load(r, Var("", "abc"));
    r.Parse(&e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(r.GetVarCount(), 0);
    ASSERT_EQ(r.GetArgc(), 1);
    EXPECT_EQ(Bytes(*r.GetArgv(0)), "abc");
}

TEST(RpcRecvBuffer, EmptyBodyIsAnEmptyMessage)
{
    RpcRecvBuffer r;
    Error e;
    r.Parse(&e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(r.GetVarCount(), 0);
    EXPECT_EQ(r.GetArgc(), 0);
}

TEST(RpcRecvBuffer, RefusesMalformedBodiesKeepingWhatCameBefore)
{
    // A good variable goes in front of each bad one, to show that what was decoded before the
    // failure is kept.
    const std::string ok = Var("func", "x");
    struct Case {
        const char* what;
        std::string body;
    };
    // Huge lengths test the bounds check itself: in 32 bits 0xfffffffa + 6 is 0, so a sum that
    // wrapped could seem to fit. "runs one past the end" has all three value bytes but no room for
    // the final 0x00, and "no 0x00 after the value" has a "d" in its place.
    const Case cases[] = {
        { "top bit of length set", RawVar("v", 0x80000001u, std::string(8, '\0')) },
        { "length 0x7fffffff", RawVar("v", 0x7fffffffu, "ab" + std::string(1, '\0')) },
        { "length 0xffffffff", RawVar("v", 0xffffffffu, std::string(3, '\0')) },
        { "length wraps 32 bits", RawVar("v", 0xfffffffau, std::string(12, '\0')) },
        { "runs one past the end", RawVar("v", 3, std::string("abc", 3)) },
        { "no 0x00 after the value", RawVar("v", 3, "abcd") },
        { "unterminated name", "name-without-nul" },
        { "truncated length field", std::string("v\0\x01\x00\x00", 5) },
        { "length field alone", std::string("v\0", 2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RpcRecvBuffer r;
        Load(r, ok + c.body);
        Error e;
        r.Parse(&e);
        EXPECT_TRUE(e.CheckId(MsgRpc::NotZ9));
        ASSERT_EQ(r.GetVarCount(), 1);
        EXPECT_EQ(Bytes(*r.GetVar("func")), "x");
    }
}

TEST(RpcFrame, HeaderBoundsAndCheckByte)
{
    struct Case {
        unsigned length;
        bool flipCheck;
        bool want;
    };
    // The accepted range runs from 11 to 0x1FFFFFFE, and the rows just outside it are refused even
    // with a correct check byte.
    const Case cases[] = {
        { 10, false, false },
        { 11, false, true },
        { 14, false, true },
        { 14, true, false },
        { 0x1FFFFFFE, false, true },
        { 0x1FFFFFFF, false, false },
        { 0xFFFFFFFF, false, false },
        { 0, false, false },
        { 0x01020304, false, true },
        { 0x01020304, true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        unsigned char hdr[RpcFrame::HeaderLength];
        RpcFrame::MakeHeader(c.length, hdr);
        // Spoils the check byte only, so a refusal can't come from the length.
        if (c.flipCheck)
            hdr[0] ^= 0xff;
        unsigned got = 0;
        EXPECT_EQ(RpcFrame::ParseHeader(hdr, &got), c.want);
        // The length is filled in even when the header is refused.
        EXPECT_EQ(got, c.length);
    }
    unsigned char hdr[RpcFrame::HeaderLength];
    RpcFrame::MakeHeader(0x01020304, hdr);
    // The XOR comes to 0x04. The length bytes follow with the lowest first, so the last one is
    // 0x01.
    EXPECT_EQ(hdr[0], 0x01 ^ 0x02 ^ 0x03 ^ 0x04);
    EXPECT_EQ(hdr[1], 0x04);
    EXPECT_EQ(hdr[4], 0x01);
}

// ---- the rpc trace ----

struct Lines {
    std::vector<std::string> got;
    // The hook is a plain function pointer, so the context carries the object that collects the
    // lines.
    static void Hook(void* ctx, const StrPtr* line)
    {
        static_cast<Lines*>(ctx)->got.emplace_back(line->Text(), line->Length());
    }
};

class Trace : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfg.hook = Lines::Hook;
        cfg.context = &lines;
        cfg.Install();
    }
    // Runs even after a failed ASSERT, so a raised trace level does not carry over into later
    // tests.
    void TearDown() override { z9debugOverride[DT_RPC] = -1; }
    void Level(int l) { z9debugOverride[DT_RPC] = l; }

    Lines lines;
    Z9DebugConfig cfg;
};

TEST_F(Trace, ShowsVariablesFromLevelThree)
{
    Level(2);
    RpcSendBuffer b;
    b.SetVar("func", StrRef("echo"));
    EXPECT_TRUE(lines.got.empty());

    Level(3);
    // Only this variable shows up: "func" was set at level 2 and is not traced afterwards.
    b.SetVar("arg", StrRef("hello"));
    RpcRecvBuffer r;
    Load(r, Var("func", "release") + Var("", "p"));
    Error e;
    r.Parse(&e);
    std::vector<std::string> want = {
        "RpcSendBuffer arg = hello\n",
        "RpcRecvBuffer func = release\n",
        "RpcRecvBuffer  = p\n",
    };
    EXPECT_EQ(lines.got, want);
}

TEST_F(Trace, LongValuesAreBigOrTruncated)
{
    // 110 characters is one too many to be shown in full; the 109 of `fits` still are. At level 8
    // the longer value is replaced by "<big>", and at level 9 its beginning is shown.
    std::string longValue(110, 'x');
    longValue[0] = '\n';
    std::string fits(109, 'y');

    Level(8);
    RpcSendBuffer b;
    b.SetVar("v", StrRef(longValue.c_str()));
    b.SetVar("w", StrRef(fits.c_str()));
    ASSERT_EQ(lines.got.size(), 2u);
    EXPECT_EQ(lines.got[0], "RpcSendBuffer v = <big>\n");
    EXPECT_EQ(lines.got[1], "RpcSendBuffer w = " + fits + "\n");

    lines.got.clear();
    Level(9);
    b.SetVar("v", StrRef(longValue.c_str()));
    RpcRecvBuffer r;
    Load(r, Var("v", longValue));
    Error e;
    r.Parse(&e);
    ASSERT_EQ(lines.got.size(), 2u);
    // The first 40 characters of the value: the newline, written as %0A, and 39 of the x's.
    std::string shown = "<truncated> %0A" + std::string(39, 'x');
    EXPECT_EQ(lines.got[0], "RpcSendBuffer v = " + shown + "\n");
    // For a truncated value the receiving side's line has no "=" after the name.
    EXPECT_EQ(lines.got[1], "RpcRecvBuffer v " + shown + "\n");
}

TEST_F(Trace, SecretsAreMasked)
{
    Level(9);
    const char* names[] = { "password", "newPassword", "ticket", "token", "refreshToken", "idToken",
        "Z9PASSWD", "TICKET2", "clientSecret", "sso" };
    RpcSendBuffer b;
    std::string body;
    for (const char* n : names) {
        b.SetVar(n, StrRef("hunter2"));
        body += Var(n, "hunter2");
    }
    b.SetVar("user", StrRef("bruno"));
    RpcRecvBuffer r;
    Load(r, body + Var("user", "bruno"));
    Error e;
    r.Parse(&e);

    // Each variable is traced twice, once when set and once when parsed: 2 * (10 + 1) = 22 lines.
    ASSERT_EQ(lines.got.size(), 2 * (std::size(names) + 1));
    for (const std::string& l : lines.got) {
        EXPECT_EQ(l.find("hunter2"), std::string::npos) << l;
        if (l.find("user") == std::string::npos) {
            EXPECT_NE(l.find("<masked>"), std::string::npos) << l;
        }
    }
    // All sending lines come before the parsing ones, so the index after the ten masked names is
    // the sending line for "user".
    EXPECT_EQ(lines.got[std::size(names)], "RpcSendBuffer user = bruno\n");

    // Near misses must stay readable: "tick" and "tok" are only beginnings of masked names, and
    // "ssoArgs" merely starts with one.
    for (const char* n : { "user", "func", "passFunc2x", "tick", "tok", "ssoArgs" })
        EXPECT_FALSE(RpcTrace::IsSecret(StrRef(n))) << n;
}

TEST_F(Trace, ParseFailuresAreReportedAboveLevelTwo)
{
    Level(3);
    struct Case {
        std::string body;
        std::string want;
    };
    // The remaining bytes are counted from the start of the variable that failed, so the complete
    // "a" in the second row is not included in the 3.
    const Case cases[] = {
        { "abcdef", "Rpc Buffer parse failure (unterminated variable name), 6 bytes remaining!\n" },
        { Var("a", "1") + std::string("v\0\x01", 3),
            "Rpc Buffer parse failure (truncated length field), 3 bytes remaining!\n" },
        { RawVar("v", 4, "ab"), "Rpc Buffer parse failure v 3!\n" },
    };
    for (const Case& c : cases) {
        lines.got.clear();
        RpcRecvBuffer r;
        Load(r, c.body);
        Error e;
        r.Parse(&e);
        ASSERT_FALSE(lines.got.empty());
        // Variables decoded before the failure are traced too at this level, so the failure is
        // looked for in the last line.
        EXPECT_EQ(lines.got.back(), c.want);
    }
}

} // namespace
