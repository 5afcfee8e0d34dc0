/*
 * Checks the block cipher by its properties instead of stored ciphertexts: round trips, agreement
 * between fresh and used objects, and a changed block after a one-letter change. DoIt handles one
 * block, with two int switches for deciphering and for hex input, while In and Out carry longer
 * text through the same blocks. Errors collect in an Error that the caller passes in, and the
 * tests check both it and the result buffer.
 */
#include "support/mangle.h"

#include <string>

#include <gtest/gtest.h>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strops.h"

namespace {

// The same seed gives the same bytes, so a failing case can be repeated from its index. Unsigned
// wraparound is part of the recurrence, and the shift keeps bits 23 to 30.
std::string Bytes(unsigned seed, size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 23);
    }
    return s;
}

StrRef Ref(const std::string& s) { return StrRef(s.data(), static_cast<unsigned>(s.size())); }

bool UpperHex(const StrPtr& s)
{
    for (unsigned i = 0; i < s.Length(); ++i)
        if (!isdigit(static_cast<unsigned char>(s.Text()[i])) &&
            !(s.Text()[i] >= 'A' && s.Text()[i] <= 'F'))
            return false;
    return true;
}

} // namespace

TEST(Mangle, BlocksAreHexAndDeterministic)
{
    Mangle m;
    Error e;
    StrBuf a, b;
    m.DoIt(StrRef("secret"), StrRef("the key"), a, 0, 0, &e);
    ASSERT_FALSE(e.Test());
    EXPECT_EQ(32u, a.Length());
    EXPECT_TRUE(UpperHex(a));
    Mangle other;
    other.DoIt(StrRef("secret"), StrRef("the key"), b, 0, 0, &e);
    EXPECT_STREQ(a.Text(), b.Text());
    // The plain text does not show through: the block is not the input.
    EXPECT_STRNE("73656372657400000000000000000000", a.Text());
    // Another key or another text gives another block.
    m.DoIt(StrRef("secret"), StrRef("the kex"), b, 0, 0, &e);
    EXPECT_STRNE(a.Text(), b.Text());
    m.DoIt(StrRef("secreu"), StrRef("the key"), b, 0, 0, &e);
    EXPECT_STRNE(a.Text(), b.Text());
}

TEST(Mangle, DecipherInvertsEncipherForAnyKeyAndBlock)
{
    Mangle m;
    for (unsigned i = 0; i < 300; ++i) {
        // Lengths run from 0 to 23, so empty, short, exact 16-byte and overlong keys all occur.
        std::string key = Bytes(i, i % 24);
        std::string block = Bytes(1000 + i, 16);
        StrBuf hex;
        // The block may hold zero bytes, so it travels as 32 hex digits, which digest 1 selects in
        // both directions.
        StrOps::OtoX(reinterpret_cast<const unsigned char*>(block.data()), 16, hex);
        Error e;
        StrBuf c, back;
        m.DoIt(hex, Ref(key), c, 0, 1, &e);
        m.DoIt(c, Ref(key), back, 1, 1, &e);
        ASSERT_FALSE(e.Test());
        EXPECT_STREQ(hex.Text(), back.Text()) << i;
    }
    // After deciphering, the same object enciphers as a fresh one does.
    Error e;
    StrBuf before, c, after, back;
    m.DoIt(StrRef("abc"), StrRef("k"), before, 0, 0, &e);
    m.DoIt(before, StrRef("k"), back, 1, 0, &e);
    EXPECT_STREQ("abc", back.Text());
    m.DoIt(StrRef("abc"), StrRef("k"), after, 0, 0, &e);
    EXPECT_STREQ(before.Text(), after.Text());
}

TEST(Mangle, KeysAreCutAndPadded)
{
    Mangle m;
    Error e;
    StrBuf a, b;
    m.DoIt(StrRef("x"), StrRef("0123456789abcdef"), a, 0, 0, &e);
    m.DoIt(StrRef("x"), StrRef("0123456789abcdefMORE"), b, 0, 0, &e);
    EXPECT_STREQ(a.Text(), b.Text());
    // The explicit 7 keeps the two zero bytes, which a plain C string would lose; equal results
    // show that a short key is filled up with zeros.
    std::string padded("short\0\0", 7);
    m.DoIt(StrRef("x"), StrRef("short"), a, 0, 0, &e);
    m.DoIt(StrRef("x"), Ref(padded), b, 0, 0, &e);
    EXPECT_STREQ(a.Text(), b.Text());
}

TEST(Mangle, TextsOfAnyLength)
{
    Mangle m;
    Error e;
    StrBuf c, back;
    m.In(StrRef("0123456789abcdef"), StrRef("key"), c, &e);
    EXPECT_EQ(32u, c.Length());
    m.In(StrRef("0123456789abcdefg"), StrRef("key"), c, &e);
    ASSERT_EQ(64u, c.Length());
    StrBuf last;
    // The 17th byte gets a block of its own, and it equals g enciphered alone, so it does not
    // depend on the block before.
    m.DoIt(StrRef("g"), StrRef("key"), last, 0, 0, &e);
    EXPECT_STREQ(last.Text(), c.Text() + 32);
    m.Out(c, StrRef("key"), back, &e);
    EXPECT_STREQ("0123456789abcdefg", back.Text());
    EXPECT_FALSE(e.Test());

    std::string longText = "a password answer that spans several blocks of sixteen";
    m.In(Ref(longText), StrRef("key"), c, &e);
    m.Out(c, StrRef("key"), back, &e);
    EXPECT_EQ(longText, back.Text());

    // The old content shows that empty input clears the result, unlike a failing call, which
    // leaves it alone.
    c.Set("keep");
    m.In(StrRef(""), StrRef("key"), c, &e);
    EXPECT_EQ(0u, c.Length());
}

TEST(Mangle, WrongLengthsLeaveResultAlone)
{
    Mangle m;
    // The rows are 17 bytes of text, 31 and 33 hex digits to encipher, 31 digits to decipher, and
    // 32 characters ending in a non-hex G.
    struct {
        const char* data;
        int decipher;
        int digest;
    } cases[] = {
        { "0123456789abcdefX", 0, 0 },
        { "0123456789ABCDEF0123456789ABCDE", 0, 1 },
        { "0123456789ABCDEF0123456789ABCDEF0", 0, 1 },
        { "0123456789ABCDEF0123456789ABCDE", 1, 0 },
        { "0123456789ABCDEF0123456789ABCDEG", 1, 0 },
    };
    for (auto& c : cases) {
        Error e;
        StrBuf result("unchanged");
        m.DoIt(StrRef(c.data), StrRef("k"), result, c.decipher, c.digest, &e);
        EXPECT_TRUE(e.CheckId(MsgSupp::BadMangleParams)) << c.data;
        EXPECT_STREQ("unchanged", result.Text());
    }
    Error e;
    StrBuf result("unchanged");
    // 34 digits are one good block and two more, and even the good block must not reach the
    // result.
    m.Out(StrRef("0123456789ABCDEF0123456789ABCDEF01"), StrRef("k"), result, &e);
    EXPECT_TRUE(e.CheckId(MsgSupp::BadMangleParams));
    EXPECT_STREQ("unchanged", result.Text());
    Error e2;
    m.DoIt(StrRef(""), StrRef("k"), result, 1, 0, &e2);
    EXPECT_FALSE(e2.Test());
    EXPECT_EQ(0u, result.Length());
}

TEST(Mangle, Xor)
{
    Mangle m;
    Error e;
    StrBuf data("00FF00FF00FF00FF00FF00FF00FF00FF");
    // The result replaces data in upper case, though the operand is lower case: 00 gives 0F and FF
    // gives F0.
    m.XOR(data, StrRef("0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f"), &e);
    ASSERT_FALSE(e.Test());
    EXPECT_STREQ("0FF00FF00FF00FF00FF00FF00FF00FF0", data.Text());
    m.XOR(data, StrRef("0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f"), &e);
    EXPECT_TRUE(e.CheckId(MsgSupp::BadMangleParams));
    EXPECT_STREQ("0FF00FF00FF00FF00FF00FF00FF00FF0", data.Text());
}
