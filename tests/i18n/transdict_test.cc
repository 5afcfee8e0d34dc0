// Dictionaries whose values pass through a converter.
#include <gtest/gtest.h>

#include <string>

#include "i18n/charcvt.h"
#include "i18n/transdict.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strbufdict.h"

namespace {

// Exercises a dictionary that sits in front of another one and converts values between the
// server's character set and the caller's. Each test fills the wrapped StrBufDict directly or
// through the view, then reads from the other side and compares bytes. Failures are observed in
// two places, TransErr() and an Error object, which may be the one given at construction or one
// passed to a single GetVar(). The last test covers the variant that substitutes question marks
// instead of failing.
typedef CharSetApi CS;

// A missing variable prints as "(null)", so a comparison with it fails readably instead of
// dereferencing null.
std::string Str(const StrPtr* p) { return p ? std::string(p->Text(), p->Length()) : "(null)"; }

std::string Fmt(Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return std::string(b.Text(), b.Length());
}

// The wrapped dictionary holds ISO 8859-1; the caller works in UTF-8.
class Latin1Server : public ::testing::Test {
protected:
    // server and e are declared before dict because dict is built with their addresses; members
    // are also destroyed in reverse order, so both outlive it.
    StrBufDict server;
    Error e;
    // The converter is given in the reading direction, server to caller. SetVar() has to convert
    // the opposite way.
    TransDict dict { &server, CharSetCvt::FindCvt(CS::ISO8859_1, CS::UTF_8), &e };
};

TEST_F(Latin1Server, SetConvertsValuesNotNames)
{
    dict.SetVar("caf\xC3\xA9", "cr\xC3\xA8me");
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(dict.TransErr(), CharSetCvt::NONE);
    // The server holds the name with its UTF-8 bytes unchanged, while the value's C3 A8 has become
    // the single byte E8.
    EXPECT_EQ(Str(server.GetVar("caf\xC3\xA9")), "cr\xE8me");
    EXPECT_EQ(Str(dict.GetVar("caf\xC3\xA9")), "cr\xC3\xA8me");
}

TEST_F(Latin1Server, GetConvertsNameAndValue)
{
    server.SetVar("caf\xE9", "na\xEFve");
    EXPECT_EQ(Str(dict.GetVar("caf\xC3\xA9")), "na\xC3\xAFve");
    // Kept locally: a change in the wrapped dictionary is not seen again.
    server.ReplaceVar("caf\xE9", "x");
    EXPECT_EQ(Str(dict.GetVar("caf\xC3\xA9")), "na\xC3\xAFve");
    // Clearing drops the kept values.
    dict.Clear();
    // Reading "x" shows that Clear() leaves the wrapped dictionary's own variables in place.
    EXPECT_EQ(Str(dict.GetVar("caf\xC3\xA9")), "x");
}

TEST_F(Latin1Server, UnconvertibleValueIsRefused)
{
    dict.SetVar("price", "5\xE2\x82\xAC");
    EXPECT_EQ(dict.TransErr(), CharSetCvt::NOMAPPING);
    // The value is refused as a whole; not even its convertible "5" reaches the server.
    EXPECT_EQ(server.GetVar("price"), nullptr);
    ASSERT_TRUE(e.CheckId(MsgSupp::NoTransVar));
    // The message gives the value as hex: 35 is the digit 5 and E282AC the euro sign.
    EXPECT_NE(
        Fmt(e).find("No Translation for parameter 'price' value '35E282AC'!"), std::string::npos)
        << Fmt(e);
    // Each operation reports its own outcome: this get finds nothing to
    // convert, which is no conversion error.
    EXPECT_EQ(dict.GetVar("price"), nullptr);
    EXPECT_FALSE(e.Test());

    // A good set afterwards clears the error.
    dict.SetVar("price", "5");
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(Str(server.GetVar("price")), "5");
}

TEST_F(Latin1Server, UnconvertibleNameOnGet)
{
    EXPECT_EQ(dict.GetVar("\xE2\x82\xAC"), nullptr);
    EXPECT_TRUE(e.CheckId(MsgSupp::NoTransVar));
    Error mine;
    // An Error passed to the call receives the report for that call.
    EXPECT_EQ(dict.GetVar("\xE2\x82\xAC", &mine), nullptr);
    EXPECT_TRUE(mine.CheckId(MsgSupp::NoTransVar));
}

TEST_F(Latin1Server, MissingVariableIsTheOrdinaryError)
{
    Error mine;
    EXPECT_EQ(dict.GetVar("absent", &mine), nullptr);
    EXPECT_TRUE(mine.CheckId(MsgSupp::NoParm));
    // The dictionary's own error stays clear, as a missing variable is not a conversion problem.
    EXPECT_FALSE(e.Test());
}

TEST_F(Latin1Server, IndexedGetConvertsBoth)
{
    server.SetVar("n\xE9", "v\xE9");
    StrRef var, val;
    ASSERT_TRUE(dict.GetVar(0, var, val));
    EXPECT_EQ(Str(&var), "n\xC3\xA9");
    EXPECT_EQ(Str(&val), "v\xC3\xA9");
    EXPECT_FALSE(dict.GetVar(1, var, val));
    // Asking again does not pile up copies.
    ASSERT_TRUE(dict.GetVar(0, var, val));
    // The qualified call bypasses the override and counts the copies kept in the base class: one
    // variable read twice leaves one copy.
    EXPECT_EQ(dict.StrBufDict::VGetCount(), 1);
}

TEST_F(Latin1Server, SetArgvStopsAtTheFirstFailure)
{
    const char* argv[] = { "one", "tw\xE2\x82\xACo", "three" };
    dict.SetArgv(3, const_cast<char* const*>(argv));
    EXPECT_TRUE(e.CheckId(MsgSupp::NoTransVar));
    StrRef var, val;
    ASSERT_TRUE(server.GetVar(0, var, val));
    EXPECT_EQ(Str(&val), "one");
    // "three" could be converted but comes after the failure, so the server ends up with the first
    // argument alone.
    EXPECT_FALSE(server.GetVar(1, var, val));
}

// The wrapped dictionary holds UTF-8; the caller works in ISO 8859-1.
TEST(TransDict, UntranslatableIndexedVariable)
{
    StrBufDict server;
    server.SetVar("\xE2\x82\xAC", "\xE2\x82\xAC");
    server.SetVar("ok", "\xC3\xA9");
    Error e;
    TransDict dict(&server, CharSetCvt::FindCvt(CS::UTF_8, CS::ISO8859_1), &e);
    StrRef var, val;
    ASSERT_TRUE(dict.GetVar(0, var, val));
    EXPECT_EQ(Str(&var), "variable0");
    EXPECT_EQ(Str(&val), "untranslatable");
    EXPECT_TRUE(e.CheckId(MsgSupp::NoTransVar));
    ASSERT_TRUE(dict.GetVar(1, var, val));
    EXPECT_EQ(Str(&var), "ok");
    EXPECT_EQ(Str(&val), "\xE9");
}

TEST(TransDict, WorksWithoutAnErrorObject)
{
    StrBufDict server;
    TransDict dict(&server, CharSetCvt::FindCvt(CS::ISO8859_1, CS::UTF_8), nullptr);
    dict.SetVar("a", "\xE2\x82\xAC");
    EXPECT_EQ(dict.TransErr(), CharSetCvt::NOMAPPING);
    dict.ResetTransErr();
    EXPECT_EQ(dict.TransErr(), CharSetCvt::NONE);
    const char* argv[] = { "\xE2\x82\xAC", "b" };
    dict.SetArgv(2, const_cast<char* const*>(argv));
    // With no Error object the unconvertible first argument does not stop SetArgv(), unlike in the
    // fixture test above: "b" is still stored, under the empty name.
    EXPECT_EQ(Str(server.GetVar("")), "b");
}

TEST(TransDictQues, UnmappableBecomesQuestionMark)
{
    StrBufDict server;
    server.SetVar("msg", "caf\xC3\xA9 5\xE2\x82\xAC");
    server.SetVar("cut", "\xC3");
    CharSetCvt* cvt = CharSetCvt::FindCvt(CS::UTF_8, CS::ISO8859_1);
    {
        TransDictQues dict(&server, cvt);
        EXPECT_EQ(Str(dict.GetVar("msg")), "caf\xE9 5?");
        // The value ends inside a character, which is not replaced by a question mark but makes
        // the lookup fail.
        EXPECT_EQ(dict.GetVar("cut"), nullptr);
        EXPECT_EQ(dict.GetVar("none"), nullptr);
        StrRef var, val;
        ASSERT_TRUE(dict.GetVar(0, var, val));
        EXPECT_EQ(Str(&var), "msg");
        EXPECT_EQ(Str(&val), "caf\xE9 5?");
        // Index 1 exists but holds the cut value, and index 2 does not exist; both give false, so
        // false does not prove that the end was reached.
        EXPECT_FALSE(dict.GetVar(1, var, val));
        EXPECT_FALSE(dict.GetVar(2, var, val));
    }
    delete cvt; // not owned by the view
}

} // namespace
