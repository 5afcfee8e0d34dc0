/*
 * Checks the three wire forms of an Error and the integer and string packing beneath them. Form 0
 * carries expanded texts, form 1 uses numbered dictionary variables, and form 2 is binary with
 * codes, templates, arguments and the position of the next argument. Expected bytes come from
 * small helpers here instead of the StrOps packers, so a mistake shared by writer and reader still
 * shows. Damaged and truncated input is read from heap blocks of its exact size, and ExpectReads
 * compares what remains in the error with a table.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/error.h"
#include "support/strbufdict.h"
#include "support/strops.h"

namespace {

const ErrorId kWarn = { ErrorOf(ES_SUPP, 2, E_WARN, EV_USAGE, 1), "careful with %name%" };
const ErrorId kFail = { ErrorOf(ES_CLIENT, 3, E_FAILED, EV_FAULT, 2), "failed %a% and %b%" };
// The doubled percent must come out as one after a trip, whatever form carried it.
const ErrorId kPct = { ErrorOf(ES_CLIENT, 4, E_FAILED, EV_FAULT, 1), "50%% done by %who%" };
const ErrorId kLit = { ErrorOf(ES_SUPP, 5, E_INFO, EV_NONE, 1), "%'x.y'% %a%" };
// The bracket gives this message a readable text when no argument is bound: "gone for no reason".
const ErrorId kFatal = { ErrorOf(ES_RPC, 6, E_FATAL, EV_COMM, 0), "gone [%why%|for no reason]" };

std::string Str(const StrPtr& s) { return std::string(s.Text(), s.Length()); }
// Returns a view, so the string must outlive every use of the result.
StrRef Ref(const std::string& s) { return StrRef(s.data(), static_cast<unsigned>(s.size())); }

std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return Str(b);
}

std::string Vars(StrDict* d)
{
    if (!d)
        return "<none>";
    std::string out;
    StrRef var, val;
    for (int i = 0; d->GetVar(i, var, val); ++i) {
        if (i)
            out += ";";
        out += Str(var) + "=" + Str(val);
    }
    return out;
}

// Wire pieces written by hand, independently of the code under test.
std::string Int4(int v)
{
    // Shifting an unsigned value makes the bytes of a negative number well defined: -1 gives four
    // 0xff bytes.
    unsigned u = static_cast<unsigned>(v);
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((u >> (8 * i)) & 0xff);
    return s;
}
std::string Str4(const std::string& s) { return Int4(static_cast<int>(s.size())) + s; }
// The NUL is built with an explicit count because a "\0" literal would be taken as an empty C
// string and add nothing.
std::string IntA(long long v) { return std::to_string(v) + std::string(1, '\0'); }
std::string StrA(const std::string& s) { return IntA(static_cast<long long>(s.size())) + s; }
const std::string NUL(1, '\0');

// Input in a heap block of exactly its size, so that any read past it is
// caught by the address sanitizer.
struct Exact {
    // Empty input still gets one byte of storage, but size stays 0 and the view covers nothing.
    explicit Exact(const std::string& s) : data(new char[s.size() ? s.size() : 1]), size(s.size())
    {
        memcpy(data.get(), s.data(), s.size());
    }
    // The view points into this object's block and ends with it.
    StrRef Ref() const { return StrRef(data.get(), static_cast<unsigned>(size)); }
    std::unique_ptr<char[]> data;
    size_t size;
};

// A malformed input and what reading it must leave: the number of messages
// (at most 20), the severity, and the formatted text.
struct Malformed {
    const char* what;
    std::string in;
    int count;
    int severity;
    std::string fmt;
};

// Reads each input with read from a block of exactly its size. Where twenty
// messages are kept, the newest must have the text twentieth.
void ExpectReads(
    const std::vector<Malformed>& cases, void (Error::*read)(const StrPtr&), const char* twentieth)
{
    for (const Malformed& c : cases) {
        // Names the table row in each failure reported inside the loop.
        SCOPED_TRACE(c.what);
        Exact in(c.in);
        Error e;
        (e.*read)(in.Ref());
        EXPECT_EQ(e.GetErrorCount(), c.count);
        EXPECT_EQ(e.GetSeverity(), c.severity);
        // Rows that reach the limit leave fmt unused. Index 19 is the last message kept, and its
        // text tells whether the first twenty were taken or some later ones.
        if (c.count == 20)
            EXPECT_STREQ(e.GetId(19)->fmt, twentieth);
        else
            EXPECT_EQ(Fmt(e), c.fmt);
    }
}

// --- Packed integers and strings ---

TEST(SupportErrorPack, IntIsFourBytesLeastSignificantFirst)
{
    struct Case {
        int v;
        const char* bytes;
    } cases[] = {
        { 0, "\x00\x00\x00\x00" },
        { 1, "\x01\x00\x00\x00" },
        { -1, "\xff\xff\xff\xff" },
        { 0x12345678, "\x78\x56\x34\x12" },
        { INT_MIN, "\x00\x00\x00\x80" },
    };
    for (const Case& c : cases) {
        StrBuf b;
        // Packing must append, so the buffer starts with a byte that has to survive; the view
        // below skips it.
        b.Set("x");
        StrOps::PackInt(b, c.v);
        EXPECT_EQ(Str(b), "x" + std::string(c.bytes, 4));
        StrRef r(b.Text() + 1, 4);
        EXPECT_EQ(StrOps::UnpackInt(r), c.v);
        // Unpacking moves the view past what it read, which is how successive fields are taken
        // from one buffer.
        EXPECT_EQ(r.Length(), 0u);
    }

    Exact shortInput(std::string("\x01\x02\x03", 3));
    StrRef r = shortInput.Ref();
    EXPECT_EQ(StrOps::UnpackInt(r), 0);
    // With fewer than four bytes nothing is consumed. The unchanged length tells this 0 from a
    // packed 0.
    EXPECT_EQ(r.Length(), 3u);
}

TEST(SupportErrorPack, IntAIsDecimalTextAndANul)
{
    for (int v : { 0, 7, -42, INT_MAX, INT_MIN }) {
        StrBuf b;
        StrOps::PackIntA(b, v);
        EXPECT_EQ(Str(b), IntA(v));
        StrRef r(b);
        EXPECT_EQ(StrOps::UnpackIntA(r), v);
        EXPECT_EQ(r.Length(), 0u);
    }
}

TEST(SupportErrorPack, UnpackIntAStopsAtTheNulOrTheEnd)
{
    // The inserted letter makes the digits "12a", worth 12 * 10 + 49 = 169. Bytes count as
    // unsigned, so a run of 0xff grows upwards to INT_MAX. A byte of 1 is worth 1 - 48 = -47, so a
    // long run of them falls, and the leading minus turns the result into INT_MAX.
    struct Case {
        std::string in;
        int want;
        std::string rest;
    } cases[] = {
        { std::string("42\0rest", 7), 42, "rest" },
        { "42", 42, "" },
        { IntA(-17), -17, "" },
        { "-", 0, "" },
        { "", 0, "" },
        { std::string("\0x", 2), 0, "x" },
        // Every byte before the NUL counts as a digit.
        { IntA(12).replace(2, 0, "a"), 12 * 10 + ('a' - '0'), "" },
        // Out of range values saturate instead of overflowing.
        { "2147483648" + NUL, INT_MAX, "" },
        { "99999999999999999999999999" + NUL + "z", INT_MAX, "z" },
        { "-99999999999999999999999999" + NUL, INT_MIN, "" },
        { std::string(200, '\xff') + NUL, INT_MAX, "" },
        { "-" + std::string(200, '\x01') + NUL, INT_MAX, "" },
    };
    for (const Case& c : cases) {
        Exact in(c.in);
        StrRef r = in.Ref();
        EXPECT_EQ(StrOps::UnpackIntA(r), c.want) << c.in;
        EXPECT_EQ(Str(r), c.rest) << c.in;
    }
}

TEST(SupportErrorPack, UnpackStringNeverReadsPastTheData)
{
    // A length beyond the data is cut to what is left: 10 before "abc" gives "abc". A negative
    // length gives an empty string and consumes only the length itself. An incomplete four-byte
    // length consumes nothing, so both bytes remain. The decimal 99999999999 saturates first and
    // is then cut to the two bytes present.
    struct Case {
        std::string in;
        bool text; // length as decimal text (the A forms)
        std::string want;
        std::string rest;
    } cases[] = {
        { Int4(3) + "abcXY", false, "abc", "XY" },
        { Int4(10) + "abc", false, "abc", "" },
        { Int4(-1) + "abc", false, "", "abc" },
        { Int4(INT_MIN) + "abc", false, "", "abc" },
        { Int4(0), false, "", "" },
        { std::string("\x02\x00", 2), false, "", std::string("\x02\x00", 2) },
        { "", false, "", "" },
        { IntA(3) + "abcXY", true, "abc", "XY" },
        { IntA(10) + "abc", true, "abc", "" },
        { IntA(-3) + "abc", true, "", "abc" },
        { "99999999999" + NUL + "ab", true, "ab", "" },
        { "", true, "", "" },
    };
    for (const Case& c : cases) {
        Exact in(c.in);
        StrRef r = in.Ref();
        StrRef view;
        if (c.text)
            StrOps::UnpackStringA(r, view);
        else
            StrOps::UnpackString(r, view);
        EXPECT_EQ(Str(view), c.want);
        EXPECT_EQ(Str(r), c.rest);

        // The same input is read again into an owning buffer, since both targets must give the
        // same text and the same rest.
        StrRef r2 = in.Ref();
        StrBuf owned;
        // Old content must be replaced even when the unpacked string is empty.
        owned.Set("stale");
        if (c.text)
            StrOps::UnpackStringA(r2, owned);
        else
            StrOps::UnpackString(r2, owned);
        EXPECT_EQ(Str(owned), c.want);
        EXPECT_EQ(Str(r2), c.rest);
    }
}

TEST(SupportErrorPack, StringsRoundTripWithEmbeddedNuls)
{
    // The explicit length keeps the characters after the embedded NUL.
    std::string s("a\0b%c", 5);
    StrBuf b;
    StrOps::PackString(b, Ref(s));
    StrOps::PackStringA(b, Ref(s));
    EXPECT_EQ(Str(b), Str4(s) + StrA(s));

    // Both forms sit one after the other in b, so the second read works only if the first consumed
    // exactly its own bytes.
    StrRef r(b);
    StrRef one, two;
    StrOps::UnpackString(r, one);
    StrOps::UnpackStringA(r, two);
    EXPECT_EQ(Str(one), s);
    EXPECT_EQ(Str(two), s);
    EXPECT_EQ(r.Length(), 0u);
}

// --- Form 0, packed text ---

TEST(SupportErrorForm0, Layout)
{
    Error empty;
    StrBuf b;
    empty.Marshall0(b);
    // An error without messages is written as its severity alone, with no generic code or count
    // after it.
    EXPECT_EQ(Str(b), IntA(0));

    Error e;
    e.Set(kWarn) << "w";
    e.Set(kFail) << "1"
                 << "2";
    b.Clear();
    e.Marshall0(b);
    // The texts are already expanded here. The first takes 14 characters and its NUL, so the
    // second starts at offset 15.
    std::string block = "careful with w" + NUL + "failed 1 and 2" + NUL;
    // The order is severity, generic code and count, then a code and an offset for each message,
    // then the block with its length. The mask clears bits 24 to 27 of each code.
    std::string want = IntA(E_FAILED) + IntA(EV_FAULT) + IntA(2) +
        IntA(kWarn.code & static_cast<int>(0xF0FFFFFF)) + IntA(0) +
        IntA(kFail.code & static_cast<int>(0xF0FFFFFF)) + IntA(15) + StrA(block);
    EXPECT_EQ(Str(b), want);
}

TEST(SupportErrorForm0, RoundTripKeepsTextsAndSeverity)
{
    Error e;
    e.Set(kWarn) << "w";
    // The percent inside the value must come back unchanged although the received text is
    // formatted once more.
    e.Set(kPct) << "a%b";
    e.Set(kFatal);
    StrBuf wire;
    e.Marshall0(wire);

    Error back;
    back.UnMarshall0(wire);
    wire.Reset(); // the error owns its texts
    EXPECT_EQ(Fmt(back), "gone for no reason\n50% done by a%b\ncareful with w");
    EXPECT_EQ(back.GetSeverity(), E_FATAL);
    EXPECT_EQ(back.GetGeneric(), EV_COMM);
    ASSERT_EQ(back.GetErrorCount(), 3);
    // Every message carries the header's severity and generic code; the
    // subsystem and sub-code are lost.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.GetId(i)->Severity(), E_FATAL);
        EXPECT_EQ(back.GetId(i)->Generic(), EV_COMM);
        EXPECT_EQ(back.GetId(i)->UniqueCode(), 0);
    }

    // Copies of it carry their own texts.
    Error copy;
    {
        Error tmp;
        // The doubled percent comes out as one, so a received text is still treated as a template.
        std::string in = IntA(3) + IntA(1) + IntA(1) + IntA(0) + IntA(0) + StrA("x%%y" + NUL);
        tmp.UnMarshall0(Ref(in));
        // Both the input string and the source error end with this block, which leaves the copy
        // with nothing to borrow from.
        copy = tmp;
    }
    EXPECT_EQ(Fmt(copy), "x%y");
}

TEST(SupportErrorForm0, PlaceholdersTakeTheStringsAfterTheirText)
{
    // Strings that follow a text fill its placeholders in order. In the first row the text with
    // its NUL takes 17 bytes, "open" 5 and "x.c" 4, so the next message begins at offset 26. The
    // value "50%" is inserted as it stands and not expanded again.
    struct Case {
        std::string block;
        std::vector<int> offsets;
        std::string want;
    } cases[] = {
        { "Can't %s file %s" + NUL + "open" + NUL + "x.c" + NUL + "Next" + NUL, { 0, 26 },
            "Next\nCan't open file x.c" },
        // More placeholders than strings: the rest stay as written.
        { "a %s %d" + NUL + "one" + NUL, { 0 }, "a one %d" },
        { "100%% sure %s" + NUL + "50%" + NUL, { 0 }, "100% sure 50%" },
        { "end %" + NUL, { 0 }, "end %" },
    };
    for (const Case& c : cases) {
        std::string in = IntA(E_FAILED) + IntA(0) + IntA(static_cast<long long>(c.offsets.size()));
        for (int off : c.offsets)
            in += IntA(0) + IntA(off);
        in += StrA(c.block);
        Exact input(in);
        Error e;
        e.UnMarshall0(input.Ref());
        EXPECT_EQ(Fmt(e), c.want);
    }
}

TEST(SupportErrorForm0, MalformedInputStaysInsideItsBuffer)
{
    // The block is 13 bytes long: "first" at 0 and "second" at 6, each with its NUL. Offsets -1
    // and 13 therefore lie outside and give empty texts, while 6 gives "second".
    std::string block = "first" + NUL + "second" + NUL;
    const std::vector<Malformed> cases = {
        { "count above 20",
            [&] {
                std::string s = IntA(3) + IntA(0) + IntA(25);
                // Offsets alternate between the two texts, so odd indexes hold "second". Index 19
                // is odd and must show it.
                for (int i = 0; i < 25; ++i)
                    s += IntA(0) + IntA(i % 2 ? 6 : 0);
                return s + StrA(block);
            }(),
            20, E_FAILED, "" },
        { "negative count", IntA(3) + IntA(0) + IntA(-4) + StrA(block), 0, E_FAILED, "" },
        { "huge count, little input", IntA(3) + IntA(0) + IntA(INT_MAX) + IntA(0), 1, E_FAILED,
            "" },
        { "offsets outside the block",
            IntA(3) + IntA(0) + IntA(3) + IntA(0) + IntA(-1) + IntA(0) + IntA(13) + IntA(0) +
                IntA(6) + StrA(block),
            3, E_FAILED, "second\n\n" },
        { "block longer than declared input",
            IntA(3) + IntA(0) + IntA(1) + IntA(0) + IntA(0) + IntA(1000) + "abc", 1, E_FAILED,
            "abc" },
        { "severity out of range",
            IntA(9) + IntA(0) + IntA(1) + IntA(0) + IntA(0) + StrA("t" + NUL), 1, E_FATAL, "t" },
        { "negative severity", IntA(-2) + IntA(0) + IntA(0), 0, E_FATAL, "" },
        { "severity only", IntA(2), 0, E_WARN, "" },
        { "empty", "", 0, E_EMPTY, "" },
    };
    ExpectReads(cases, &Error::UnMarshall0, "second");
}

TEST(SupportErrorForm0, EveryTruncationIsSafe)
{
    Error e;
    e.Set(kWarn) << "w";
    e.Set(kPct) << "x";
    StrBuf wire;
    e.Marshall0(wire);
    std::string full = Str(wire);
    // The upper bound is included, so the complete message is read as well as each shorter prefix.
    for (size_t n = 0; n <= full.size(); ++n) {
        Exact in(full.substr(0, n));
        Error back;
        back.UnMarshall0(in.Ref());
        EXPECT_LE(back.GetErrorCount(), 2);
        // The text is not compared; formatting has to run without reading outside the block.
        Fmt(back);
    }
}

// --- Form 1, RPC variables ---

TEST(SupportErrorForm1, VariablesWritten)
{
    StrBufDict args;
    // The variables func, codez and fmtz must not be passed on, although the last two carry no
    // number. Only keep comes through from this dictionary.
    args.SetVar("func", "client-Message");
    args.SetVar("codez", "1");
    args.SetVar("fmtz", "2");
    args.SetVar("keep", "k");

    Error e;
    e.Set(kLit, &args) << "A";
    e.Set(kWarn) << "w";

    StrBufDict out;
    e.Marshall1(out);
    // The texts travel unexpanded, with the literal markers around x.y removed. Codes and texts
    // come first and the arguments after them.
    EXPECT_EQ(Vars(&out),
        "code0=" + std::to_string(kLit.code) + ";fmt0=x.y %a%;code1=" + std::to_string(kWarn.code) +
            ";fmt1=careful with %name%;keep=k;a=A;name=w");

    StrBufDict quoted;
    // With the second argument set to 1 the markers stay in the text.
    e.Marshall1(quoted, 1);
    StrPtr* fmt0 = quoted.GetVar("fmt0");
    ASSERT_NE(fmt0, nullptr);
    EXPECT_EQ(Str(*fmt0), "%'x.y'% %a%");

    Error empty;
    StrBufDict none;
    empty.Marshall1(none);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(SupportErrorForm1, ReadingUsesTheReceivedDictionary)
{
    StrBufDict msg;
    msg.SetVar("func", "client-Message");
    // The message holds no separate severity or generic code, so the values checked below must
    // come from the codes.
    msg.SetVar("code0", StrNum(kWarn.code));
    msg.SetVar("fmt0", "careful with %name%");
    msg.SetVar("code1", StrNum(kFail.code));
    msg.SetVar("fmt1", "failed %a% and %b%");
    msg.SetVar("name", "n");
    msg.SetVar("a", "1");
    msg.SetVar("b", "2");

    Error e;
    e.UnMarshall1(msg);
    // The error refers to the caller's dictionary instead of copying it, so msg has to stay alive
    // and unchanged while it is read this way.
    EXPECT_EQ(e.GetDict(), &msg);
    EXPECT_EQ(e.GetErrorCount(), 2);
    EXPECT_EQ(e.GetSeverity(), E_FAILED);
    EXPECT_EQ(e.GetGeneric(), EV_FAULT);
    EXPECT_EQ(e.GetId(1)->code, kFail.code);
    EXPECT_EQ(Fmt(e), "failed 1 and 2\ncareful with n");

    // No argument binds to a received error.
    int before = msg.GetCount();
    e << "extra";
    EXPECT_EQ(msg.GetCount(), before);
}

TEST(SupportErrorForm1, ASetOnAReceivedErrorNeverWritesIntoTheMessage)
{
    StrBufDict msg;
    msg.SetVar("func", "client-Message");
    msg.SetVar("code0", StrNum(kWarn.code));
    msg.SetVar("fmt0", "careful with %name%");
    msg.SetVar("name", "n");

    Error e;
    e.UnMarshall1(msg);
    int before = msg.GetCount();
    // Adding a message needs somewhere to put its arguments, so the error moves to a dictionary of
    // its own at this point.
    e.Set(kFail) << "x"
                 << "y";
    EXPECT_EQ(msg.GetCount(), before);
    EXPECT_EQ(msg.GetVar("a"), nullptr);
    EXPECT_NE(e.GetDict(), &msg);

    // The connection reuses its dictionary for the next message: the error
    // keeps what it had.
    msg.Clear();
    msg.SetVar("fmt0", "overwritten %name%");
    msg.SetVar("name", "other");
    // The older message still has its first text and the value n, which shows that both were
    // copied before msg was reused.
    EXPECT_EQ(Fmt(e), "failed x and y\ncareful with n");
    EXPECT_EQ(e.GetErrorCount(), 2);
}

TEST(SupportErrorForm1, ReadingStopsAtTheFirstGapOrAtTwenty)
{
    // Numbering starts at 0, and both the code and the text are needed to continue. A gap at 1
    // hides message 2, a code without its text ends the list, and a text without a code does not
    // start one.
    struct Case {
        std::vector<std::pair<std::string, std::string>> vars;
        int count;
    } cases[] = {
        { { { "code0", "1" }, { "fmt0", "a" }, { "code2", "1" }, { "fmt2", "c" } }, 1 },
        { { { "code0", "1" }, { "fmt0", "a" }, { "code1", "1" } }, 1 },
        { { { "fmt0", "a" } }, 0 },
        { {}, 0 },
    };
    for (const Case& c : cases) {
        StrBufDict msg;
        for (auto& v : c.vars)
            msg.SetVar(v.first.c_str(), v.second.c_str());
        Error e;
        e.UnMarshall1(msg);
        EXPECT_EQ(e.GetErrorCount(), c.count);
    }

    StrBufDict many;
    for (int i = 0; i < 25; ++i) {
        // Builds numbered names from code0 to code24, five more messages than are kept.
        many.SetVar("code", i, StrNum(kFail.code));
        many.SetVar("fmt", i, StrRef("m"));
    }
    Error e;
    e.UnMarshall1(many);
    EXPECT_EQ(e.GetErrorCount(), 20);
}

TEST(SupportErrorForm1, RoundTrip)
{
    Error e;
    e.Set(kLit) << "A";
    e.Set(kFatal) << "why not";
    StrBufDict wire;
    e.Marshall1(wire);

    Error back;
    back.UnMarshall1(wire);
    // The formatted texts are compared because the template of kLit changes on the way: its
    // literal markers are gone, but its output is the same.
    EXPECT_EQ(Fmt(back), Fmt(e));
    ASSERT_EQ(back.GetErrorCount(), 2);
    EXPECT_EQ(back.GetId(0)->code, kLit.code);
    EXPECT_EQ(back.GetId(1)->code, kFatal.code);
    EXPECT_EQ(back.GetSeverity(), e.GetSeverity());
    EXPECT_EQ(back.GetGeneric(), e.GetGeneric());
}

// --- Form 2, packed binary ---

TEST(SupportErrorForm2, Layout)
{
    Error empty;
    StrBuf b;
    empty.Marshall2(b);
    EXPECT_EQ(Str(b), Int4(0));

    Error e;
    // Only the first of two arguments is bound, so the position for the next one lies in the
    // middle of the text.
    e.Set(kFail) << "1";
    b.Clear();
    e.Marshall2(b);
    // Each template is followed by a NUL that its length does not count, and the arguments follow
    // as pairs of names and values. The last pair holds the walk offset: %a% fills positions 7 to
    // 9 of the text, so the search for the next argument resumes at 10.
    std::string want = Int4(E_FAILED) + Int4(EV_FAULT) + Int4(1) + Int4(kFail.code) +
        Str4("failed %a% and %b%") + NUL + Str4("a") + Str4("1") +
        Str4("errorMarshall2WalkOffset") + Str4("10");
    EXPECT_EQ(Str(b), want);
    // Writing leaves the arguments as they were.
    EXPECT_EQ(Vars(e.GetDict()), "a=1");
}

TEST(SupportErrorForm2, RoundTripKeepsCodesTextsArgumentsAndTheWalk)
{
    Error e;
    e.Set(kWarn) << "w";
    e.Set(kFail) << "1";
    StrBuf wire;
    e.Marshall2(wire);

    Error back;
    back.UnMarshall2(wire);
    EXPECT_EQ(back.GetSeverity(), E_FAILED);
    EXPECT_EQ(back.GetGeneric(), EV_FAULT);
    ASSERT_EQ(back.GetErrorCount(), 2);
    EXPECT_EQ(back.GetId(0)->code, kWarn.code);
    EXPECT_EQ(back.GetId(1)->code, kFail.code);
    // The walk offset came in as a pair but must not appear among the arguments.
    EXPECT_EQ(Vars(back.GetDict()), "name=w;a=1");

    // Exactly the same bytes again.
    StrBuf again;
    back.Marshall2(again);
    EXPECT_EQ(Str(again), Str(wire));

    // The texts are read in place.
    const char* fmt = back.GetId(1)->fmt;
    // The text points into the input buffer, so wire must not change or go away until the error
    // has been snapped or dropped.
    EXPECT_TRUE(fmt >= wire.Text() && fmt < wire.End());

    // The restored offset lies behind %a%, so this value binds to b. Starting again at 0 would
    // bind it to a.
    back << "2";
    EXPECT_EQ(Fmt(back), "failed 1 and 2\ncareful with w");

    // Snapped, it outlives its input.
    back.Snap();
    wire.Reset();
    EXPECT_EQ(Fmt(back), "failed 1 and 2\ncareful with w");
}

TEST(SupportErrorForm2, CopiesOutliveTheInput)
{
    Error copy;
    {
        Error e;
        e.Set(kFail) << "1"
                     << "2";
        StrBuf wire;
        e.Marshall2(wire);
        Error back;
        back.UnMarshall2(wire);
        // The assignment must take its own copies, because the input and both other errors end
        // with the block.
        copy = back;
    }
    EXPECT_EQ(Fmt(copy), "failed 1 and 2");
}

TEST(SupportErrorForm2, AFullDictionaryLosesNothingToTheWalk)
{
    StrBufDict args;
    // Nineteen variables and the bound a make twenty. The walk offset would be one more entry, and
    // it must neither push out an argument nor stay in the dictionary after writing.
    for (int i = 0; i < 19; ++i)
        args.SetVar("v", i, StrRef("x"));
    Error e;
    e.Set(kFail, &args) << "1";
    ASSERT_EQ(e.GetDict()->GetCount(), 20);
    StrBuf wire;
    e.Marshall2(wire);
    EXPECT_EQ(e.GetDict()->GetCount(), 20);

    Error back;
    back.UnMarshall2(wire);
    EXPECT_EQ(Vars(back.GetDict()), Vars(e.GetDict()));
    StrBuf again;
    back.Marshall2(again);
    EXPECT_EQ(Str(again), Str(wire));
}

// The count is written as given and not derived from texts, so a row can claim more messages than
// it holds. The tail takes raw bytes for the arguments.
std::string Form2(
    int sev, int count, const std::vector<std::string>& texts, const std::string& tail = "")
{
    std::string s = Int4(sev) + Int4(EV_FAULT) + Int4(count);
    for (const std::string& t : texts)
        s += Int4(kFail.code) + Str4(t) + NUL;
    return s + tail;
}

TEST(SupportErrorForm2, MalformedInputStaysInsideItsBuffer)
{
    std::vector<std::string> texts25;
    // Numbered texts identify which messages were kept: the twentieth must be m19.
    for (int i = 0; i < 25; ++i)
        texts25.push_back("m" + std::to_string(i));
    // A text that runs past the end is cut and kept, but an incomplete pair is dropped: in "half a
    // pair" the value claims 9 bytes and has 1, so %k% expands to nothing. A severity out of
    // range, above or below, becomes E_FATAL. A header too short for its first integer leaves the
    // error empty.
    const std::vector<Malformed> cases = {
        { "count above 20", Form2(3, 1000, texts25), 20, E_FAILED, "" },
        { "count above the messages", Form2(3, 5, { "a", "b" }), 2, E_FAILED, "b\na" },
        { "negative count", Form2(3, -1, { "a" }), 0, E_FAILED, "" },
        { "negative text length",
            Int4(3) + Int4(0) + Int4(1) + Int4(0) + Int4(-7) + NUL + Str4("k") + Str4("v"), 1,
            E_FAILED, "" },
        { "text running past the end", Int4(3) + Int4(0) + Int4(1) + Int4(0) + Int4(50) + "abc", 1,
            E_FAILED, "abc" },
        { "text without its NUL",
            Int4(3) + Int4(0) + Int4(1) + Int4(0) + Str4("ab") + "X" + Str4("k") + Str4("v"), 1,
            E_FAILED, "ab" },
        { "half a pair", Form2(3, 1, { "%k%" }, Str4("k") + Int4(9) + "v"), 1, E_FAILED, "" },
        { "pair with a negative length", Form2(3, 1, { "%k%" }, Int4(-1) + Str4("v")), 1, E_FAILED,
            "" },
        { "severity out of range", Form2(12, 1, { "t" }), 1, E_FATAL, "t" },
        { "negative severity", Form2(-3, 0, {}), 0, E_FATAL, "" },
        { "header only", Int4(2), 0, E_WARN, "" },
        { "short header", std::string("\x03\x00", 2), 0, E_EMPTY, "" },
    };
    ExpectReads(cases, &Error::UnMarshall2, "m19");
}

TEST(SupportErrorForm2, WalkOffsetsOutsideTheNewestTextAreIgnored)
{
    // The text has 18 characters, so offset 18 is already outside. Offsets 0 and 7 lead to %a%,
    // and 14 leads to %b%, which starts at 15. Text that is not wholly a number, such as "5x", is
    // refused too.
    struct Case {
        std::string offset;
        bool used;
    } cases[] = {
        { "7", true },
        { "0", true },
        { "14", true },
        { "-1", false },
        { "18", false },
        { "99999999999999999999", false },
        { "abc", false },
        { "", false },
        { "5x", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string in = Form2(
            3, 1, { "failed %a% and %b%" }, Str4("errorMarshall2WalkOffset") + Str4(c.offset));
        Exact input(in);
        Error e;
        e.UnMarshall2(input.Ref());
        // The entry is removed from the arguments whether or not its value could be used.
        EXPECT_EQ(e.GetDict()->GetVar("errorMarshall2WalkOffset"), nullptr);
        e << "v";
        // With a refused offset the argument binds to nothing, so the dictionary stays empty.
        EXPECT_EQ(e.GetDict()->GetCount(), c.used ? 1 : 0);
    }
}

TEST(SupportErrorForm2, EveryTruncationIsSafe)
{
    StrBufDict args;
    // An extra argument makes the pair section longer, so more of the cuts fall inside names,
    // values and their lengths.
    args.SetVar("extra", "value");
    Error e;
    e.Set(kWarn, &args) << "w";
    e.Set(kFail) << "1";
    StrBuf wire;
    e.Marshall2(wire);
    std::string full = Str(wire);
    for (size_t n = 0; n <= full.size(); ++n) {
        Exact in(full.substr(0, n));
        Error back;
        back.UnMarshall2(in.Ref());
        EXPECT_LE(back.GetErrorCount(), 2);
        // Binding and writing also have to cope with a half-read error, including one whose walk
        // offset was cut off. The results are not compared.
        back << "x";
        Fmt(back);
        StrBuf out;
        back.Marshall2(out);
        back.Marshall0(out);
    }
}

} // namespace
