/*
 * Exercises the error object: packed message codes, the list of messages, the arguments bound to
 * them and the operations that copy, merge or receive errors. Set adds a message and the <<
 * operator then binds values to the names in its format, in order. The values land in one
 * dictionary shared by the messages, and Fmt uses it to expand them, newest first. Severity is
 * kept apart from the list, which is why clearing or assigning an empty error can leave old
 * messages visible. The local helpers turn formatted text and dictionaries into strings for
 * comparison.
 */
#include "support/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "msgs/msgos.h"
#include "msgs/msgsupp.h"
#include "support/strbufdict.h"
#include "support/strdict.h"

namespace {

// ErrorOf takes subsystem, sub-code, severity, generic code and argument count. The samples cover
// the severities from info to fatal; kFail and kOther share subsystem and severity but differ in
// sub-code and generic code, so tests can tell which one supplied a value.
const ErrorId kInfo = { ErrorOf(ES_SUPP, 1, E_INFO, EV_NONE, 0), "just so you know" };
const ErrorId kWarn = { ErrorOf(ES_SUPP, 2, E_WARN, EV_USAGE, 1), "careful with %name%" };
const ErrorId kFail = { ErrorOf(ES_CLIENT, 3, E_FAILED, EV_FAULT, 2), "failed %a% and %b%" };
const ErrorId kFatal = { ErrorOf(ES_RPC, 4, E_FATAL, EV_COMM, 0), "all is lost" };
const ErrorId kOther = { ErrorOf(ES_CLIENT, 9, E_FAILED, EV_CLIENT, 1), "other %x%" };

std::string Str(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

std::string Fmt(const Error& e, int flags = EF_PLAIN)
{
    // The buffer starts empty, and Fmt leaves it alone for an error of severity E_EMPTY, so such
    // an error reads as "".
    StrBuf b;
    e.Fmt(b, flags);
    return Str(b);
}

// name=value pairs in dictionary order, joined by ";".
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

TEST(SupportErrorId, FieldsOfTheCode)
{
    // Columns after the code are severity, argument count, generic, subsystem, sub-code and unique
    // code. The unique code places the subsystem above ten bits of sub-code: 8 and 3 give 8 * 1024
    // + 3 = 8195. The row with sub-code 1023 fills those ten bits, so an overlap with the
    // subsystem would show.
    struct Case {
        int code;
        int sev, args, gen, sub, subCode, unique;
    } cases[] = {
        { ErrorOf(ES_CLIENT, 3, E_FAILED, EV_FAULT, 2), 3, 2, 33, 8, 3, (8 << 10) | 3 },
        { MsgOs::Sys.code, E_FAILED, 3, EV_FAULT, ES_OS, 1, 1 },
        { ErrorOf(ES_REST, 1023, E_FATAL, EV_TOOBIG, 15), 4, 15, 39, 21, 1023, (21 << 10) | 1023 },
        // Severity is read unsigned: bit 31 set must not come out negative.
        { static_cast<int>(0xF0000000u), 15, 0, 0, 0, 0, 0 },
        { 0, 0, 0, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        ErrorId id = { c.code, "" };
        SCOPED_TRACE(c.code);
        EXPECT_EQ(id.Severity(), c.sev);
        EXPECT_EQ(id.ArgCount(), c.args);
        EXPECT_EQ(id.Generic(), c.gen);
        EXPECT_EQ(id.Subsystem(), c.sub);
        EXPECT_EQ(id.SubCode(), c.subCode);
        EXPECT_EQ(id.UniqueCode(), c.unique);
    }
    EXPECT_EQ(ErrorId::NullErrorId.code, 0);
}

// Covers the accessors before any Set: there is no dictionary, GetId gives null even for index 0,
// and Fmt does not touch the target buffer.
TEST(SupportError, NewErrorIsEmptyAndCostsNothing)
{
    Error e;
    EXPECT_EQ(e.GetSeverity(), E_EMPTY);
    EXPECT_EQ(e.GetGeneric(), 0);
    EXPECT_EQ(e.GetErrorCount(), 0);
    EXPECT_EQ(e.GetId(0), nullptr);
    EXPECT_EQ(e.GetDict(), nullptr);
    EXPECT_FALSE(e.Test());

    StrBuf b;
    b.Set("untouched");
    e.Fmt(b);
    EXPECT_EQ(Str(b), "untouched");
}

TEST(SupportError, SeverityPredicates)
{
    // A fatal error also answers true to IsError, and its severity text is "error" as well, so
    // only IsFatal separates it from a plain failure.
    struct Case {
        const ErrorId* id;
        bool test, info, warning, error, fatal;
        const char* text;
    } cases[] = {
        { &kInfo, false, true, false, false, false, "info" },
        // Warnings count as failures for Test (above E_INFO).
        { &kWarn, true, false, true, false, false, "warning" },
        { &kFail, true, false, false, true, false, "error" },
        { &kFatal, true, false, false, true, true, "error" },
    };
    for (const Case& c : cases) {
        Error e;
        e.Set(*c.id);
        SCOPED_TRACE(c.id->fmt);
        EXPECT_EQ(e.GetSeverity(), c.id->Severity());
        EXPECT_EQ(e.Test(), c.test);
        EXPECT_EQ(e.IsInfo(), c.info);
        EXPECT_EQ(e.IsWarning(), c.warning);
        EXPECT_EQ(e.IsError(), c.error);
        EXPECT_EQ(e.IsFatal(), c.fatal);
        EXPECT_STREQ(Error::severityText[e.GetSeverity()], c.text);
    }
    EXPECT_STREQ(Error::severityText[E_EMPTY], "empty");
}

TEST(SupportError, SeverityFollowsNewestOfEqualOrHigher)
{
    Error e;
    // Warning, failure, info: the failure raises the severity and the later info adds a message
    // without lowering it. The generic code stays with the message that set the severity.
    e.Set(kWarn);
    e.Set(kFail);
    e.Set(kInfo);
    EXPECT_EQ(e.GetSeverity(), E_FAILED);
    EXPECT_EQ(e.GetGeneric(), EV_FAULT);
    EXPECT_EQ(e.GetErrorCount(), 3);

    // An equal severity takes over the generic code.
    e.Set(kOther);
    EXPECT_EQ(e.GetSeverity(), E_FAILED);
    EXPECT_EQ(e.GetGeneric(), EV_CLIENT);

    // A code whose severity bits name no severity counts as fatal.
    const ErrorId odd = { static_cast<int>(0x9A000001u), "odd" };
    // The top four bits of this code are 9, above E_FATAL, so GetSeverity reports the fatal value
    // instead of the raw number.
    e.Set(odd);
    EXPECT_EQ(e.GetSeverity(), E_FATAL);
    EXPECT_TRUE(e.Test());
}

TEST(SupportError, TwentyMessagesAtMostTheLastIsReplaced)
{
    std::vector<ErrorId> ids;
    std::vector<std::string> texts;
    for (int i = 0; i < 25; ++i)
        texts.push_back("message " + std::to_string(i));
    // The ids keep raw pointers into the strings, so this loop may start only when texts has
    // stopped growing. A reallocation would move the strings and could leave those pointers
    // dangling.
    for (int i = 0; i < 25; ++i)
        ids.push_back({ ErrorOf(ES_SUPP, i + 1, E_FAILED, 0, 0), texts[i].c_str() });

    Error e;
    for (const ErrorId& id : ids)
        e.Set(id);
    ASSERT_EQ(e.GetErrorCount(), 20);
    // Messages 0 to 18 keep their places. From the twentieth on, each Set writes to index 19, so
    // message 24 is what remains there.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(e.GetId(i)->code, ids[i].code) << i;
    EXPECT_EQ(e.GetId(19)->code, ids[24].code);
    EXPECT_STREQ(e.GetId(19)->fmt, "message 24");
    EXPECT_EQ(e.GetId(20), nullptr);
    EXPECT_EQ(e.GetId(-1), nullptr);
}

TEST(SupportError, ClearIsLazyUntilTheNextSet)
{
    Error e;
    e.Set(kFail) << "1"
                 << "2";
    e.Clear();
    EXPECT_EQ(e.GetSeverity(), E_EMPTY);
    EXPECT_FALSE(e.Test());
    // The old contents stay visible until the next Set.
    EXPECT_EQ(e.GetErrorCount(), 1);
    EXPECT_EQ(Fmt(e), "");

    // This Set drops the leftover message and its arguments before adding its own, which is why
    // the count is 1 rather than 2 and neither a nor b is in the dictionary.
    e.Set(kWarn) << "x";
    EXPECT_EQ(e.GetErrorCount(), 1);
    EXPECT_EQ(e.GetId(0)->code, kWarn.code);
    EXPECT_EQ(Vars(e.GetDict()), "name=x");
}

TEST(SupportError, ArgumentsBindInOrderOfTheirNames)
{
    struct Case {
        const char* fmt;
        std::vector<const char*> args;
        const char* want;
    } cases[] = {
        { "%a% then %b%", { "1", "2" }, "a=1;b=2" },
        { "%'lit'% %x%", { "1" }, "x=1" },
        { "100%% of %x%", { "1" }, "x=1" },
        { "%!skip% %y%", { "v1", "v2" }, "y=v2" },
        // The second value of a repeated name is kept but never shown.
        { "%a% %a%", { "1", "2" }, "a=1;a=2" },
        { "%a%", { "1", "2" }, "a=1" },
        { "no arguments", { "x" }, "" },
        { "%unterminated", { "x" }, "" },
        { "%a%%b%", { "1", "2" }, "a=1;b=2" },
    };
    for (const Case& c : cases) {
        ErrorId id = { ErrorOf(ES_SUPP, 1, E_FAILED, 0, 0), c.fmt };
        Error e;
        e.Set(id);
        for (const char* a : c.args)
            e << a;
        EXPECT_EQ(Vars(e.GetDict()), c.want) << c.fmt;
    }
}

TEST(SupportError, ArgumentKinds)
{
    // The numbers sit where a narrower type or a sign slip would show: 4000000000 exceeds the
    // largest int, -9000000000 needs 64 bits, and LLONG_MIN has no positive counterpart, so it
    // cannot simply be negated before printing.
    ErrorId id = { ErrorOf(ES_SUPP, 1, E_FAILED, 0, 0), "%a% %b% %c% %d% %e% %f% %g%" };
    StrRef ref("ref");
    Error e;
    e.Set(id) << -42 << 4000000000u << -9000000000L << LLONG_MIN << ref << &ref
              << static_cast<const char*>(nullptr);
    EXPECT_EQ(Vars(e.GetDict()),
        "a=-42;b=4000000000;c=-9000000000;d=-9223372036854775808;e=ref;f=ref;g=");

    // A null pointer still uses up its name and binds an empty value, so later arguments keep
    // their positions.
    Error e2;
    e2.Set(kWarn) << static_cast<const StrPtr*>(nullptr);
    EXPECT_EQ(Vars(e2.GetDict()), "name=");
}

TEST(SupportError, ArgumentsGoToTheNewestMessage)
{
    Error e;
    // Each value is bound right after its own Set. Once kOther is added, binding moves on to its
    // names, while the earlier value stays in the shared dictionary for kWarn.
    e.Set(kWarn) << "w";
    e.Set(kOther) << "o";
    EXPECT_EQ(Vars(e.GetDict()), "name=w;x=o");
    EXPECT_EQ(Fmt(e), "other o\ncareful with w");
}

TEST(SupportError, BindingWithoutAMessageDoesNothing)
{
    Error e;
    // With no message there is no format to take names from, so both values are dropped and no
    // dictionary is created.
    e << "x" << 1;
    EXPECT_EQ(e.GetDict(), nullptr);
    EXPECT_EQ(e.GetErrorCount(), 0);
}

TEST(SupportError, SetWithADictionaryCopiesItsVariables)
{
    StrBufDict d;
    d.SetVar("a", "one");
    d.SetVar("b", "two");

    Error e;
    // The names come from the dictionary rather than from the format, so no << is needed before
    // formatting.
    e.Set(kFail, &d);
    EXPECT_EQ(Vars(e.GetDict()), "a=one;b=two");
    EXPECT_EQ(Fmt(e), "failed one and two");

    // Its own dictionary is not copied onto itself.
    e.Set(kWarn, e.GetDict());
    EXPECT_EQ(Vars(e.GetDict()), "a=one;b=two");

    // A null dictionary is accepted and the message is still added, making it the third.
    e.Set(kWarn, nullptr);
    EXPECT_EQ(e.GetErrorCount(), 3);
}

TEST(SupportError, CheckIdComparesSubsystemAndSubCode)
{
    // Same subsystem and sub-code as kFail, everything else different.
    const ErrorId failLike = { ErrorOf(ES_CLIENT, 3, E_INFO, EV_NONE, 0), "different" };
    Error e;
    e.Set(kFail);
    e.Set(kWarn);

    // CheckId matches kFail, the oldest and most severe message here, and not the newer kWarn.
    // CheckIds searches the whole list, and CheckIdi looks at one index and returns false outside
    // the range.
    EXPECT_TRUE(e.CheckId(failLike));
    EXPECT_FALSE(e.CheckId(kWarn));
    EXPECT_TRUE(e.CheckIds(kWarn));
    EXPECT_FALSE(e.CheckIds(kFatal));
    EXPECT_TRUE(e.CheckIdi(0, kFail));
    EXPECT_TRUE(e.CheckIdi(1, kWarn));
    EXPECT_FALSE(e.CheckIdi(1, kFail));
    EXPECT_FALSE(e.CheckIdi(2, kWarn));
    EXPECT_FALSE(e.CheckIdi(-1, kFail));

    e.Clear();
    // The cleared messages are still stored at this point, yet neither check may match them.
    EXPECT_FALSE(e.CheckId(kFail));
    EXPECT_FALSE(e.CheckIds(kWarn));
    Error none;
    EXPECT_FALSE(none.CheckId(ErrorId::NullErrorId));
}

TEST(SupportError, MapErrorMatchesAllBitsOfAnyMessage)
{
    // Flipping bit 28 turns severity 2 into 3 and leaves subsystem and sub-code alone. CheckId
    // would treat this as kWarn, but MapError must pass over it and reach the second entry.
    const ErrorId warnOtherSev = { kWarn.code ^ (1 << 28), "x" };
    const ErrorId outA = { ErrorOf(ES_CLIENT, 100, E_FAILED, 0, 0), "mapped A" };
    const ErrorId outB = { ErrorOf(ES_CLIENT, 101, E_FAILED, 0, 0), "mapped B" };
    const ErrorIdMap table[] = {
        { warnOtherSev, outA }, { kWarn, outB }, { ErrorId::NullErrorId, ErrorId::NullErrorId },
        { kFail, outA }, // past the end
    };

    Error e;
    EXPECT_EQ(e.MapError(table), nullptr);
    e.Set(kFail);
    // The null entry ends the table, so the kFail entry behind it is never reached and the result
    // is null.
    EXPECT_EQ(e.MapError(table), nullptr);
    e.Set(kWarn);
    const ErrorId* got = e.MapError(table);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->code, outB.code);
    EXPECT_EQ(e.MapError(nullptr), nullptr);
}

TEST(SupportError, LimitErrorCountKeepsTheOldestEight)
{
    // Below, at and above the limit: 3 and 8 messages stay as they are, and 12 come down to 8.
    for (int n : { 3, 8, 12 }) {
        Error e;
        for (int i = 0; i < n; ++i)
            e.Set(kOther) << i;
        e.LimitErrorCount();
        EXPECT_EQ(e.GetErrorCount(), n < 8 ? n : 8) << n;
    }
    Error none;
    none.LimitErrorCount();
    EXPECT_EQ(none.GetErrorCount(), 0);
}

TEST(SupportError, CopyIsIndependentAndKeepsTheWalk)
{
    Error b;
    b.Set(kWarn) << "w";
    // Only the first of two names is bound before the copy. The assignment must therefore carry
    // over the position in the format as well, or the next value would bind to the wrong name.
    b.Set(kFail) << "1";

    Error a;
    a = b;
    EXPECT_EQ(a.GetSeverity(), E_FAILED);
    EXPECT_EQ(a.GetGeneric(), EV_FAULT);
    ASSERT_EQ(a.GetErrorCount(), 2);
    EXPECT_EQ(a.GetId(0)->code, kWarn.code);
    EXPECT_NE(a.GetDict(), b.GetDict());

    // Both go on binding the second name of the newest message.
    a << "A";
    b << "B";
    EXPECT_EQ(Fmt(a), "failed 1 and A\ncareful with w");
    EXPECT_EQ(Fmt(b), "failed 1 and B\ncareful with w");

    Error c(a);
    EXPECT_EQ(Fmt(c), Fmt(a));
}

TEST(SupportError, CopyOfAnEmptyErrorChangesOnlyTheSeverity)
{
    Error a;
    a.Set(kFail) << "1"
                 << "2";
    Error empty;
    // Assigning an empty error acts like Clear here: the severity goes to E_EMPTY and the old
    // message stays countable.
    a = empty;
    EXPECT_EQ(a.GetSeverity(), E_EMPTY);
    EXPECT_EQ(a.GetErrorCount(), 1);

    Error self;
    self.Set(kWarn) << "s";
    Error& alias = self;
    // Self-assignment must leave the message and its argument intact, so the target cannot be
    // emptied before the source is read.
    self = alias;
    EXPECT_EQ(Fmt(self), "careful with s");
}

TEST(SupportError, SnapMakesAReceivedErrorSelfContained)
{
    Error e;
    {
        StrBufDict msg;
        msg.SetVar("code0", StrNum(kFail.code));
        msg.SetVar("fmt0", "failed %a% and %b%");
        msg.SetVar("a", "x");
        msg.SetVar("b", "y");
        msg.SetVar("func", "client-Message");
        // The error uses the received dictionary directly instead of copying it, so msg has to
        // outlive the error unless Snap is called. The inner block destroys msg before the text is
        // formatted, which proves that Snap took over both the format and the variables.
        e.UnMarshall1(msg);
        EXPECT_EQ(e.GetDict(), &msg);
        e.Snap();
        EXPECT_NE(e.GetDict(), &msg);
    }
    EXPECT_EQ(Fmt(e), "failed x and y");
    // Protocol variables are not arguments.
    EXPECT_EQ(Vars(e.GetDict()), "a=x;b=y");

    Error none;
    none.Snap();
    EXPECT_EQ(none.GetErrorCount(), 0);
}

TEST(SupportError, MergeIntoAnErrorWithoutMessagesCopies)
{
    Error b;
    b.Set(kFail) << "1"
                 << "2";
    Error a;
    a.Merge(b);
    EXPECT_EQ(a.GetSeverity(), E_FAILED);
    EXPECT_EQ(a.GetGeneric(), EV_FAULT);
    EXPECT_EQ(Fmt(a), "failed 1 and 2");
}

TEST(SupportError, MergeAppendsAndRaisesTheSeverity)
{
    Error a;
    a.Set(kWarn) << "w";
    Error b;
    b.Set(kOther) << "o";
    b.Set(kFatal);

    // One message plus two makes three, in order, so b's last message is formatted first. As b is
    // more severe, its generic code comes along with its severity.
    a.Merge(b);
    EXPECT_EQ(a.GetErrorCount(), 3);
    EXPECT_EQ(a.GetSeverity(), E_FATAL);
    EXPECT_EQ(a.GetGeneric(), EV_COMM);
    EXPECT_EQ(Fmt(a), "all is lost\nother o\ncareful with w");

    // A lower severity adds messages but not its severity.
    Error c;
    c.Set(kFail) << "1"
                 << "2";
    Error w;
    w.Set(kWarn) << "w";
    c.Merge(w);
    EXPECT_EQ(c.GetSeverity(), E_FAILED);
    EXPECT_EQ(c.GetGeneric(), EV_FAULT);
    EXPECT_EQ(c.GetErrorCount(), 2);

    // An empty source changes nothing.
    Error empty;
    c.Merge(empty);
    EXPECT_EQ(c.GetErrorCount(), 2);
    EXPECT_EQ(c.GetSeverity(), E_FAILED);
}

TEST(SupportError, MergeIntoAClearedErrorStartsAfresh)
{
    Error a;
    a.Set(kFail) << "1"
                 << "2";
    a.Clear();
    Error b;
    b.Set(kWarn) << "w";
    // The cleared failure must not survive the merge, although it is still stored when Merge
    // begins; only b's warning is left.
    a.Merge(b);
    EXPECT_EQ(a.GetErrorCount(), 1);
    EXPECT_EQ(a.GetSeverity(), E_WARN);
    EXPECT_EQ(Fmt(a), "careful with w");
}

TEST(SupportError, MergeSkipsDuplicatesOnRequest)
{
    for (int igndups : { 0, 1 }) {
        Error a;
        a.Set(kWarn) << "w";
        a.Set(kOther) << "o";
        Error b;
        b.Set(kWarn) << "w";
        b.Set(kFatal);
        // The warning is in both errors. With the flag set it is skipped and three codes remain;
        // without it the same code appears twice among four.
        a.Merge(b, igndups);
        std::vector<int> codes;
        for (int i = 0; i < a.GetErrorCount(); ++i)
            codes.push_back(a.GetId(i)->code);
        if (igndups)
            EXPECT_EQ(codes, (std::vector<int> { kWarn.code, kOther.code, kFatal.code }));
        else
            EXPECT_EQ(
                codes, (std::vector<int> { kWarn.code, kOther.code, kWarn.code, kFatal.code }));
    }
}

TEST(SupportError, MergeWithItself)
{
    for (int igndups : { 0, 1 }) {
        Error a;
        a.Set(kWarn) << "w";
        a.Set(kOther) << "o";
        // Source and target are the same list here, so Merge must not let its end point move as
        // messages are appended; two messages become four, or stay two when duplicates are
        // skipped.
        a.Merge(a, igndups);
        EXPECT_EQ(a.GetErrorCount(), igndups ? 2 : 4);
        EXPECT_EQ(Vars(a.GetDict()), "name=w;x=o");
    }
}

TEST(SupportError, MergeTakesOnlyWhatFits)
{
    Error a;
    for (int i = 0; i < 18; ++i)
        a.Set(kOther) << i;
    Error b;
    b.Set(kWarn);
    b.Set(kFail);
    b.Set(kFatal);
    // Only two places are free for three messages. The warning and the failure take indexes 18 and
    // 19, and the fatal one is left out; unlike Set, Merge does not overwrite the last entry.
    a.Merge(b);
    ASSERT_EQ(a.GetErrorCount(), 20);
    EXPECT_EQ(a.GetId(18)->code, kWarn.code);
    EXPECT_EQ(a.GetId(19)->code, kFail.code);
    // The severity is b's even when its fatal message did not fit.
    EXPECT_EQ(a.GetSeverity(), E_FATAL);
}

TEST(SupportError, MergeKeepsTheArgumentsOfAReceivedError)
{
    StrBufDict msg;
    msg.SetVar("code0", StrNum(kOther.code));
    msg.SetVar("fmt0", "other %x%");
    msg.SetVar("x", "received");
    Error a;
    a.UnMarshall1(msg);

    Error b;
    b.Set(kWarn) << "w";
    a.Merge(b);
    // Until the merge, the arguments of a lived in msg. Emptying msg shows that Merge made its own
    // copy before adding to it.
    msg.Clear();
    EXPECT_EQ(Fmt(a), "careful with w\nother received");
}

TEST(SupportError, SysBindsOperationArgumentAndErrnoText)
{
    struct Case {
        void (Error::*fn)(const char*, const char*);
        const ErrorId* id;
        const char* vars;
    } cases[] = {
        { &Error::Sys, &MsgOs::Sys, "operation=open;arg=/no/such;errmsg=" },
        { &Error::Net, &MsgOs::Sys, "operation=open;arg=/no/such;errmsg=" },
        { &Error::Net2, &MsgOs::Sys2, "operation2=open;arg2=/no/such;errmsg2=" },
    };
    for (const Case& c : cases) {
        Error e;
        // errno is not passed as a parameter, so it has to be set immediately before the call that
        // reads it.
        errno = ENOENT;
        (e.*c.fn)("open", "/no/such");
        EXPECT_TRUE(e.Test());
        EXPECT_TRUE(e.CheckId(*c.id));
        // The same text is expected from all three functions, though Net2 binds names ending in 2
        // that do not clash with the first set in a shared dictionary.
        EXPECT_EQ(Fmt(e), std::string("open: /no/such: ") + strerror(ENOENT));
        EXPECT_EQ(Vars(e.GetDict()), c.vars + std::string(strerror(ENOENT)));
    }
}

TEST(SupportError, ErrnoHelpers)
{
    StrBuf b;
    b.Set("old");
    // StrError replaces the old contents and returns the buffer, which lets the result be used
    // within an expression.
    EXPECT_EQ(Str(Error::StrError(b, EACCES)), strerror(EACCES));

    // Setting the network error also makes IsSysError true, so both families read the same value
    // here. Without an explicit number, the text functions use that current value.
    Error::SetNetError(EINTR);
    EXPECT_EQ(Error::GetNetError(), EINTR);
    EXPECT_TRUE(Error::IsSysError());
    EXPECT_TRUE(Error::IsNetError());
    EXPECT_TRUE(Error::IsSysNetError());
    EXPECT_EQ(Str(Error::StrError(b)), strerror(EINTR));
    EXPECT_EQ(Str(Error::StrNetError(b)), strerror(EINTR));

    Error::SetNetError(0);
    EXPECT_FALSE(Error::IsSysError());
    EXPECT_FALSE(Error::IsNetError());
    EXPECT_FALSE(Error::IsSysNetError());
}

TEST(SupportError, DumpPrintsTheMessagesAndArguments)
{
    Error e;
    e.Set(kWarn) << "w";
    testing::internal::CaptureStdout();
    e.Dump("here");
    std::string out = testing::internal::GetCapturedStdout();

    char head[64];
    // The dump includes the object's address, so the expected first line is built at run time with
    // the same %p conversion.
    snprintf(head, sizeof(head), "Error here %p\n", static_cast<void*>(&e));
    // For kWarn, "sub" is the sub-code 2, "sys" the subsystem 1, and the last number is the unique
    // code, 1 * 1024 + 2 = 1026. The format is printed unexpanded, with the bound values listed
    // after it.
    std::string want = std::string(head) + "\tSeverity 2 (warning)\n\tGeneric 1\n\tCount 1\n" +
        "\t\t0: " + std::to_string(kWarn.code) + " (sub 2 sys 1 gen 1 args 1 sev 2 code 1026)\n" +
        "\t\t0: careful with %name%\n" + "\t\tname = w\n";
    EXPECT_EQ(out, want);

    Error empty;
    // An empty error prints nothing after the severity line: no generic code, count or arguments.
    testing::internal::CaptureStdout();
    empty.Dump("none");
    out = testing::internal::GetCapturedStdout();
    snprintf(head, sizeof(head), "Error none %p\n", static_cast<void*>(&empty));
    EXPECT_EQ(out, std::string(head) + "\tSeverity 0 (empty)\n");
}

TEST(SupportError, CatalogMessagesFormat)
{
    Error e;
    // Uses a message from the real catalog rather than a local sample, so a change to its wording,
    // argument or severity shows up here.
    e.Set(MsgSupp::NoParm) << "depotFile";
    EXPECT_EQ(Fmt(e), "Required parameter 'depotFile' not set!");
    EXPECT_TRUE(e.IsFatal());
}

} // namespace
