/*
 * Pins down how message templates become text, first through the StrOps functions and then through
 * Error. A fixture fills one dictionary before each test, and its Expand helper runs
 * StrOps::Expand2 over it. Later tests build an Error with Set and bound arguments and then
 * compare what Fmt leaves in a buffer. Most tests walk a table of inputs and expected strings,
 * often printing the input on failure so that the broken row can be found.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/bufferdict.h"
#include "support/error.h"
#include "support/strbufdict.h"
#include "support/strops.h"

namespace {

// Copies by pointer and length, so a NUL inside the data takes part in the comparison instead of
// ending it.
std::string Str(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

class SupportErrorExpand2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The name "empty" is set to a value without characters, while "missing", "host" and
        // "runstate" are not set at all. The bracket cases need both kinds, because each must lead
        // to the alternative text.
        const char* vars[][2] = {
            { "user", "bob" },
            { "empty", "" },
            { "argc", "3" },
            { "prog", "z9" },
            { "client", "ws" },
            { "elapsed", "1s" },
            { "function", "f" },
            { "args", "a b" },
            { "id", "7" },
            { "depotFile", "//d/f" },
            { "workRev", "#3" },
            { "pct", "50%" },
            { "brk", "[x]" },
            { "name", "value" },
        };
        for (auto& v : vars)
            dict.SetVar(v[0], v[1]);
        // The table looks this up with a name of 70 letters and still expects "long", so only the
        // first 63 characters of a name count.
        dict.SetVar(std::string(63, 'n').c_str(), "long");
    }

    std::string Expand(const char* text, const char* prefix = "")
    {
        StrBuf out;
        // The prefix is in the buffer before the expansion, which lets a caller see that existing
        // content is kept.
        out.Set(prefix);
        StrOps::Expand2(out, StrRef(text), dict);
        return Str(out);
    }

    StrBufDict dict;
};

TEST_F(SupportErrorExpand2, MessageFormatRules)
{
    std::string longName = "%" + std::string(70, 'n') + "%";
    // A bracket gives its first part if its variable has text, otherwise the part after the bar.
    // With argc at 3, "[%argc% - no|No] file(s)" starts "3 - no"; with a missing or empty variable
    // it starts "No". Without a bar the failed bracket vanishes, so "x[before %missing% after]y"
    // becomes "xy".
    struct Case {
        std::string text;
        const char* want;
    } cases[] = {
        { "plain text", "plain text" },
        { "", "" },
        { "%user%", "bob" },
        { "hello %user%!", "hello bob!" },
        { "%missing%x", "x" },
        { "%empty%|", "|" },
        { "50%% off", "50% off" },
        { "%%", "%" },
        // Constructs that do not parse are copied as they stand.
        { "50% off", "50% off" },
        { "%", "%" },
        { "trailing %user", "trailing %user" },
        { "a %'unclosed", "a %'unclosed" },
        { "[%user% no close", "[%user% no close" },
        { "[%user%|alt", "[%user%|alt" },
        { "%'client.readonly.dir'%", "client.readonly.dir" },
        { "%'no[brackets]'%", "no[brackets]" },
        { "%'a|b]c['%", "a|b]c[" },
        { "%'%'%", "%" },
        { "'db.have.pt%%clientName'", "'db.have.pt%clientName'" },
        { "%depotFile%%workRev%", "//d/f#3" },
        // Values are not expanded again.
        { "%pct% %brk%", "50% [x]" },
        { "[%argc% - no|No] file(s) to integrate.", "3 - no file(s) to integrate." },
        { "[%missing% - no|No] file(s) to integrate.", "No file(s) to integrate." },
        { "[%empty% - no|No] file(s) to integrate.", "No file(s) to integrate." },
        { "%id% [%prog% ][%host% ][%runstate%|T] %user% [%client% ]%elapsed% %function% %args%",
            "7 z9 T bob ws 1s f a b" },
        { "[user %user%|nobody]", "user bob" },
        { "[user %missing%|nobody]", "nobody" },
        { "[user %empty%|nobody]", "nobody" },
        { "x[before %missing% after]y", "xy" },
        { "pre [%user%] post", "pre bob post" },
        // Only the first name of a bracket is expanded.
        { "[a %user% b %client% c]", "a bob b %client% c" },
        { "[%user%|]", "bob" },
        { longName, "long" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.text.c_str()), c.want) << c.text;
}

TEST_F(SupportErrorExpand2, AppendsToTheOutput)
{
    EXPECT_EQ(Expand("%user%", "pre:"), "pre:bob");
    EXPECT_EQ(Expand("", "pre:"), "pre:");
}

TEST_F(SupportErrorExpand2, ReadsOnlyTheGivenLength)
{
    // The text is a view into a longer buffer; nothing past its length counts.
    const char buf[] = "[%user%]tail";
    StrBuf out;
    // Five characters end inside the name, so there is no closing percent and the piece is copied
    // unchanged.
    StrOps::Expand2(out, StrRef(buf, 5), dict);
    EXPECT_EQ(Str(out), "[%use");
    out.Clear();
    // Seven characters include the whole name but not the closing bracket, which does follow in
    // buf. Reading one character too many would give "bob".
    StrOps::Expand2(out, StrRef(buf, 7), dict);
    EXPECT_EQ(Str(out), "[%user%");
}

TEST_F(SupportErrorExpand2, WorksOverAPackedDictionary)
{
    BufferDict packed;
    packed.SetVar("a", "1");
    packed.SetVar("b", "2");
    StrBuf out;
    // The name c is not set, so the bracket falls back to "none".
    StrOps::Expand2(out, StrRef("%a%-%b%-[%c%|none]"), packed);
    EXPECT_EQ(Str(out), "1-2-none");
}

TEST(SupportErrorRmUniquote, StripsLiteralMarkers)
{
    // Only the literal markers go; names and doubled percents stay for a later expansion. In
    // "%a%%'b'%" the percent that closes %a% must not be paired with the one that opens the
    // marker, which gives "%a%b".
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        { "%'text'%", "text" },
        { "a %'x.y'% b %name% c %%", "a x.y b %name% c %%" },
        { "lone % here", "lone % here" },
        { "%'%", "" },
        { "", "" },
        { "%a%%'b'%", "%a%b" },
    };
    for (const Case& c : cases) {
        StrBuf out;
        StrOps::RmUniquote(out, StrRef(c.text));
        EXPECT_EQ(Str(out), c.want) << c.text;
    }
}

// The two failures use different variable names, so arguments bound to one do not replace those of
// the other in the same error.
const ErrorId kOld = { ErrorOf(ES_SUPP, 7, E_FAILED, EV_USAGE, 1), "old %a%" };
const ErrorId kNew = { ErrorOf(ES_CLIENT, 8, E_FAILED, EV_USAGE, 1), "new %b%" };
const ErrorId kInfo = { ErrorOf(ES_SUPP, 9, E_INFO, EV_NONE, 0), "note" };
const ErrorId kWarn = { ErrorOf(ES_SUPP, 10, E_WARN, EV_NONE, 0), "hmm" };

TEST(SupportErrorFmt, FlagsAndMessageSelection)
{
    Error e;
    e.Set(kOld) << "1";
    // The second Set adds a message instead of replacing the first, and the newest is printed
    // first.
    e.Set(kNew) << "2";
    std::string oldCode = std::to_string(kOld.UniqueCode()),
                newCode = std::to_string(kNew.UniqueCode());

    struct Case {
        // -1 selects the whole list, while 1 and 2 pick one message counted from the oldest. 0 and
        // 3 match nothing and give an empty buffer. The final newline belongs to the whole list
        // only: message 2 with EF_NEWLINE is still "new 2".
        int eno;
        int flags;
        std::string want;
    } cases[] = {
        { -1, EF_PLAIN, "new 2\nold 1" },
        { -1, EF_NEWLINE, "new 2\nold 1\n" },
        { -1, EF_INDENT, "\tnew 2\n\told 1" },
        { -1, EF_CODE, newCode + ":new 2\n" + oldCode + ":old 1" },
        { -1, EF_CODE | EF_INDENT | EF_NEWLINE, newCode + ":\tnew 2\n" + oldCode + ":\told 1\n" },
        { 1, EF_PLAIN, "old 1" },
        { 2, EF_NEWLINE, "new 2" },
        { 3, EF_PLAIN, "" },
        { 0, EF_PLAIN, "" },
    };
    for (const Case& c : cases) {
        StrBuf b;
        // This text must be gone from each result, even where no message matches.
        b.Set("previous");
        e.Fmt(c.eno, b, c.flags);
        EXPECT_EQ(Str(b), c.want) << c.eno << " " << c.flags;
    }
    StrBuf b;
    e.Fmt(b);
    EXPECT_EQ(Str(b), "new 2\nold 1");
}

TEST(SupportErrorFmt, InformationAppendsOthersReplace)
{
    // No argument is bound here, so %a% in kOld expands to nothing and leaves "old " with its
    // trailing space.
    struct Case {
        const ErrorId* id;
        const char* want;
    } cases[] = {
        { &kInfo, "before:note" },
        { &kWarn, "hmm" },
        { &kOld, "old " },
    };
    for (const Case& c : cases) {
        Error e;
        e.Set(*c.id);
        StrBuf b;
        b.Set("before:");
        e.Fmt(b);
        EXPECT_EQ(Str(b), c.want);
    }

    Error cleared;
    cleared.Set(kWarn);
    cleared.Clear();
    StrBuf b;
    b.Set("kept");
    // An error without messages leaves the buffer as it was.
    cleared.Fmt(b);
    EXPECT_EQ(Str(b), "kept");
}

TEST(SupportErrorFmt, TranslatedTextsReplaceTheirMessage)
{
    StrBufDict args;
    args.SetVar("a", "A");
    args.SetVar("b", "B");
    // The number counts messages from zero, so lfmt1 replaces the text of kNew. There is no lfmt0,
    // and kOld keeps its own text.
    args.SetVar("lfmt1", "neu %b%");
    Error e;
    e.Set(kOld);
    // The dictionary arrives with the second message but also serves the first, whose %a% becomes
    // A.
    e.Set(kNew, &args);

    StrBuf b;
    e.Fmt(b);
    EXPECT_EQ(Str(b), "neu B\nold A");
    e.Fmt(b, EF_NOXLATE);
    EXPECT_EQ(Str(b), "new B\nold A");
}

TEST(SupportErrorFmt, EscapePercents)
{
    struct Case {
        const char* text;
        // Escaping begins at this byte: with 2, "a%b%c" keeps the percent at 1 and doubles the one
        // at 3. A negative offset works like 0, and one at or past the end changes nothing.
        int offset;
        const char* want;
    } cases[] = {
        { "a%b", 0, "a%%b" },
        { "a%b%c", 2, "a%b%%c" },
        { "%%", 0, "%%%%" },
        { "%x%", -5, "%%x%%" },
        { "a%b", 3, "a%b" },
        { "a%b", 100, "a%b" },
        { "plain", 0, "plain" },
        { "", 0, "" },
    };
    for (const Case& c : cases) {
        StrBuf b;
        b.Set(c.text);
        Error::EscapePercents(b, c.offset);
        EXPECT_EQ(Str(b), c.want) << c.text << " " << c.offset;
    }
}

} // namespace
