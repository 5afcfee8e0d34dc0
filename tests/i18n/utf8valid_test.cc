// Well-formed UTF-8 checks, whole and split across calls.
#include <gtest/gtest.h>

#include <string>

#include "i18n/utf8valid.h"
#include "tests/i18n/cvthelp.h"

namespace {

// Checks a UTF-8 validator that accepts its text in pieces. Each row names the verdict and the
// offset at which the validator stops, and every input is also cut in two at each inner position
// to show that the verdict does not depend on the split. A validator object remembers an
// unfinished character from one Valid() call to the next, so independent texts need a new object
// or Reset().
struct Case {
    const char* in; // hex
    int want;
    int stop; // offset of *retp
};

const int V = CharSetUTF8Valid::VALID, I = CharSetUTF8Valid::INVALID, P = CharSetUTF8Valid::PARTIAL;

// The stop offset is the start of the offending character, not the byte that proved it bad: 41 c3
// 41 stops at 1, where c3 stands. An unfinished character is treated the same way, so 61 e2 82
// also stops at 1.
const Case cases[] = {
    { "", V, 0 },
    { "41 42 7f", V, 3 },
    { "c2 80 df bf", V, 4 },
    { "e0 a0 80 ef bf bf", V, 6 },
    { "ed 9f bf ee 80 80", V, 6 },
    { "f0 90 80 80 f4 8f bf bf", V, 8 },
    { "ed a0 80", I, 0 },    // surrogate
    { "41 ed bf bf", I, 1 }, // surrogate
    { "e0 80 80", I, 0 },    // overlong
    { "e0 9f bf", I, 0 },    // overlong
    { "c0 ae", I, 0 },       // overlong "."
    { "c1 bf", I, 0 },
    { "f0 8f bf bf", I, 0 }, // overlong
    { "f4 90 80 80", I, 0 }, // above U+10FFFF
    { "f5 80 80 80", I, 0 },
    { "f8 88 80 80 80", I, 0 },
    { "ff", I, 0 },
    { "41 80", I, 1 },    // stray continuation
    { "41 c3 41", I, 1 }, // missing continuation
    { "e2 82 41", I, 0 },
    { "61 e2 82", P, 1 },
    { "f0 9f 98", P, 0 },
    { "c3", P, 0 },
};

TEST(CharSetUTF8Valid, Table)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string in = Bytes(c.in);
        CharSetUTF8Valid v;
        const char* stop = nullptr;
        EXPECT_EQ(v.Valid(in.data(), static_cast<int>(in.size()), &stop), c.want);
        EXPECT_EQ(stop - in.data(), c.stop);
        // Split at every point, the verdict does not change.
        for (size_t cut = 1; cut < in.size(); ++cut) {
            CharSetUTF8Valid w;
            // A first piece that is already invalid settles the verdict, and the second piece is
            // not fed in. Any other outcome, including a partial character, carries over into the
            // second call.
            int first = w.Valid(in.data(), static_cast<int>(cut));
            int verdict =
                first == I ? I : w.Valid(in.data() + cut, static_cast<int>(in.size() - cut));
            EXPECT_EQ(verdict, c.want) << "cut at " << cut;
        }
    }
}

TEST(CharSetUTF8Valid, CharacterSplitAcrossCalls)
{
    std::string in = Bytes("41 e2 82 ac 42");
    CharSetUTF8Valid v;
    const char* stop;
    EXPECT_EQ(v.Valid(in.data(), 2, &stop), P);
    EXPECT_EQ(stop, in.data() + 1);
    // The rest of the character began in the earlier call.
    EXPECT_EQ(v.Valid(in.data() + 2, 1, &stop), P);
    // The stop pointer cannot refer to the earlier call's text, so it is the start of this piece.
    EXPECT_EQ(stop, in.data() + 2);
    EXPECT_EQ(v.Valid(in.data() + 3, 2, &stop), V);
    EXPECT_EQ(stop, in.data() + 5);

    // Reset forgets the unfinished character.
    EXPECT_EQ(v.Valid(in.data(), 2), P);
    v.Reset();
    // The same byte 82 was accepted as a continuation above; with the state forgotten it is a
    // stray one.
    EXPECT_EQ(v.Valid(in.data() + 2, 1), I);
}

TEST(CharSetUTF8Valid, EveryTwoByteLead)
{
    // The second byte is 80 throughout. E0 needs at least A0 there and F0 at least 90, so both are
    // invalid, while the other leads from E1 to F4 accept it and wait for more bytes.
    for (int lead = 0x80; lead < 0x100; ++lead) {
        char buf[2] = { static_cast<char>(lead), static_cast<char>(0x80) };
        CharSetUTF8Valid v;
        EXPECT_EQ(v.Valid(buf, 2),
            lead >= 0xC2 && lead <= 0xDF                                       ? V
                : lead >= 0xE0 && lead <= 0xF4 && lead != 0xE0 && lead != 0xF0 ? P
                                                                               : I)
            << std::hex << lead;
    }
}

} // namespace
