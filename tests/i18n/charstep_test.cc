// Stepping through text one character of a set at a time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "i18n/charset.h"
#include "i18n/charstep.h"
#include "tests/i18n/cvthelp.h"

namespace {

// Walks text one character of a given set at a time and checks where the stepper lands. Most tests
// build bytes in a std::string, create a CharStep over them and compare the returned pointers, the
// character counts and the overshoot with fixed values. The steppers point into the string's own
// buffer, so the string has to outlive them unchanged. Both ways of ending a text are covered: an
// explicit end pointer, and the NUL that c_str() supplies.
typedef CharSetApi CS;

struct Case {
    int cs;
    const char* text; // hex
    int chars;        // Next() calls to the end
};

// In the Shift-JIS row the steps are 41, 82 a0, e0 40, a1, f0 and 40, six in all: f0 is not taken
// as a lead byte, so the 40 after it counts alone. The UTF-16 row expects two steps for 41 00, one
// per byte.
const Case cases[] = {
    { CS::UTF_8, "41 c3 a9 e2 82 ac f0 9f 98 80", 4 },
    { CS::UTF_8, "f8 80 80 80 80 fc 80 80 80 80 80", 2 },
    { CS::UTF_8, "fe ff 80", 3 },
    { CS::ISO8859_1, "c3 a9", 2 },
    { CS::UTF_16, "41 00", 2 },
    { CS::SHIFTJIS, "41 82 a0 e0 40 a1 f0 40", 6 },
    { CS::EUCJP, "41 a4 a2 8e b1 8f b0 a1", 4 },
    { CS::CP949, "41 b0 a1 c9 41", 4 },
    { CS::CP936, "41 81 40 fe fe ff", 4 },
    { CS::CP950, "a4 a4 80", 2 },
};

TEST(CharStep, CountsCharactersPerSet)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CS::Name(c.cs)) + ": " + c.text);
        std::string t = Bytes(c.text);
        const char* end = t.data() + t.size();
        std::unique_ptr<CharStep> s(CharStep::Create(t.data(), c.cs, end));
        EXPECT_EQ(s->CountChars(end), c.chars);
        EXPECT_EQ(s->Ptr(), end);
        EXPECT_EQ(s->Overshot(), 0);
        // Without an end: the text is NUL-terminated.
        std::unique_ptr<CharStep> z(CharStep::Create(t.c_str(), c.cs));
        EXPECT_EQ(z->CountChars(t.c_str() + t.size()), c.chars);
    }
}

TEST(CharStep, StepNeverPassesTheEnd)
{
    std::string t = Bytes("41 e2 82");
    const char* end = t.data() + t.size();
    std::unique_ptr<CharStep> s(CharStep::Create(t.data(), CS::UTF_8, end));
    EXPECT_EQ(s->Next(), t.data() + 1);
    EXPECT_EQ(s->Next(), end);
    // e2 announces three bytes but two are left, so the pointer is held at the end and the one
    // missing byte is reported here.
    EXPECT_EQ(s->Overshot(), 1);
    EXPECT_EQ(s->Next(), end);
    EXPECT_EQ(s->Ptr(), end);
}

TEST(CharStep, StopsAtNulWithoutEnd)
{
    std::string t = Bytes("e2 82"); // c_str() adds the NUL
    std::unique_ptr<CharStep> s(CharStep::Create(t.c_str(), CS::UTF_8));
    EXPECT_EQ(s->Next(), t.c_str() + 2);
    std::string u = "a";
    std::unique_ptr<CharStep> p(CharStep::Create(u.c_str(), CS::SHIFTJIS));
    EXPECT_EQ(p->Next(5), u.c_str() + 1);
}

TEST(CharStep, NextNStopsEarly)
{
    std::string t = "\u00E9\u00E9\u00E9";
    const char* end = t.data() + t.size();
    std::unique_ptr<CharStep> s(CharStep::Create(t.data(), CS::UTF_8, end));
    EXPECT_EQ(s->Next(2), t.data() + 4);
    EXPECT_EQ(s->Next(10), end);
    EXPECT_EQ(s->Next(1), end);
}

TEST(CharStep, CountCharsTo)
{
    std::string t = "\u20ACab";
    std::unique_ptr<CharStep> s(CharStep::Create(t.data(), CS::UTF_8, t.data() + t.size()));
    EXPECT_EQ(s->CountChars(t.data()), 0);
    // Reaching or passing the target: the middle of the euro sign needs one.
    EXPECT_EQ(s->CountChars(t.data() + 1), 1);
    // Counting resumes where the previous call stopped, at offset 3 behind the euro sign, so a and
    // b make 2.
    EXPECT_EQ(s->CountChars(t.data() + 5), 2);
    // A target beyond the end stops at the end.
    std::unique_ptr<CharStep> r(CharStep::Create(t.data(), CS::UTF_8, t.data() + 3));
    EXPECT_EQ(r->CountChars(t.data() + 100), 1);
}

TEST(CharStep, UnitStepper)
{
    std::string t = Bytes("41 00 42 00 43");
    CharStepUnit s(t.data(), 2, t.data() + t.size());
    // Five bytes in units of two are stepped as 2 + 2 + 1: the third unit is cut short and
    // overshoots by one byte.
    EXPECT_EQ(s.CountChars(t.data() + t.size()), 3);
    EXPECT_EQ(s.Overshot(), 1);
}

} // namespace
