/*
 * Checks the JSON string writer and its UTF-8 decoder against tables of expected results and
 * against a second reader kept in the test. Dump turns raw bytes into a quoted literal,
 * ParseLiteral turns a literal back into bytes, and PutUtf8 is its encoding half. The tables pin
 * exact output, while the read-back test sends fixed and generated byte strings through Dump and
 * then ParseLiteral. ParseLiteral shares no code with the writer, so a mistake in one is not
 * hidden by the same mistake in the other.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/strbuf.h"
#include "support/strjson.h"

namespace {

// The result is built from Text and Length, because JsonDumpString leaves the buffer without a
// terminator. Passing the size of the input lets embedded NUL bytes reach the writer.
std::string Dump(const std::string& in)
{
    StrBuf out;
    JsonDumpString(out, in.data(), static_cast<int>(in.size()));
    return std::string(out.Text(), out.Length());
}

int Valid(const std::string& s)
{
    return JsonStringIsValidUtf8(s.data(), static_cast<int>(s.size()));
}

// Encodes without checking for surrogates, so the caller must have paired or refused them first.
// Example: 0x20ac falls in the three-byte range and gives e2, 82, ac.
void PutUtf8(std::string& out, unsigned c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// An independent reader of one JSON string literal, strict about what
// RFC 8259 allows in it; nullopt for anything it refuses.
std::optional<std::string> ParseLiteral(const std::string& lit)
{
    // The size test comes first, since a lone quote is both front and back and would otherwise
    // pass as a complete literal.
    if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"')
        return std::nullopt;
    std::string out;
    auto hex4 = [&](size_t at, unsigned& v) {
        // The last index holds the closing quote, so four digits must end before it. The
        // subtraction cannot wrap because the size is at least 2 here.
        if (at + 4 > lit.size() - 1)
            return false;
        v = 0;
        for (size_t k = at; k < at + 4; ++k) {
            char c = lit[k];
            if (!isxdigit(static_cast<unsigned char>(c)))
                return false;
            // Setting bit 0x20 folds A-F onto a-f, so both 'B' and 'b' give 11.
            v = v * 16 +
                static_cast<unsigned>(
                    isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return true;
    };
    for (size_t i = 1; i + 1 < lit.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(lit[i]);
        if (c < 0x20 || c == '"')
            return std::nullopt;
        if (c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        // Steps onto the escape letter and requires it to lie before the closing quote. In a
        // literal made of quote, backslash, quote, the index becomes 2 and 2 + 1 reaches the size
        // 3, so it is refused.
        if (++i + 1 >= lit.size())
            return std::nullopt;
        switch (lit[i]) {
        case 'b':
            out += '\b';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'f':
            out += '\f';
            break;
        case 'r':
            out += '\r';
            break;
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'u': {
            unsigned v;
            if (!hex4(i + 1, v))
                return std::nullopt;
            // Leaves the index on the last hex digit; the loop increment then moves past it.
            i += 4;
            if (v >= 0xd800 && v < 0xdc00) {
                unsigned lo;
                // A high surrogate counts only with a low one directly after it. The tests run
                // left to right, so lo is read only once hex4 has filled it.
                if (lit.compare(i + 1, 2, "\\u") || !hex4(i + 3, lo) || lo < 0xdc00 || lo > 0xdfff)
                    return std::nullopt;
                i += 6;
                // Each half carries ten bits. For d83d and de00 this is 0x10000 + 0xf400 + 0x200 =
                // 0x1f600.
                v = 0x10000 + ((v - 0xd800) << 10) + (lo - 0xdc00);
            } else if (v >= 0xdc00 && v <= 0xdfff) {
                return std::nullopt;
            }
            PutUtf8(out, v);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// The refused rows cover truncated sequences, a stray continuation byte, overlong forms such as c0
// af, surrogates (ed a0 80) and values above 0x10ffff (f4 90 80 80).
TEST(SupportStrJsonValid, Utf8Sequences)
{
    struct Case {
        std::string s;
        int want;
    } cases[] = {
        { "", 1 },
        { "abc", 1 },
        { std::string("a\0b", 3), 1 },
        { "\xc3\xa9", 1 },
        { "\xef\xbf\xbf", 1 },
        { "\xf0\x9f\x98\x80", 1 },
        { "\xf4\x8f\xbf\xbf", 1 },
        { "\xc3", 0 },
        { "\x80", 0 },
        { "\xc0\xaf", 0 },
        { "\xe0\x80\xaf", 0 },
        { "\xf0\x80\x80\xaf", 0 },
        { "\xed\xa0\x80", 0 },
        { "\xed\xbf\xbf", 0 },
        { "\xf4\x90\x80\x80", 0 },
        { "\xf8\x88\x80\x80\x80", 0 },
        { "\xc3\x28", 0 },
        { "ok\xe2\x82", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Valid(c.s), c.want) << c.s;

    // The length bounds the sequence.
    EXPECT_EQ(JsonStringIsValidUtf8("\xc3\xa9", 1), 0);
    EXPECT_EQ(JsonStringIsValidUtf8("\xc3\xa9", 0), 1);
}

TEST(SupportStrJsonValid, DecoderGivesLengthAndCodePoint)
{
    struct Case {
        std::string s;
        int len;
        unsigned cp;
    } cases[] = {
        { "A", 1, 0x41 },
        { "\xc3\xa9x", 2, 0xe9 },
        { "\xe2\x82\xac", 3, 0x20ac },
        { "\xf0\x9f\x98\x80", 4, 0x1f600 },
        { "\xdf\xbf", 2, 0x7ff },
        { "\xe0\xa0\x80", 3, 0x800 },
        { "\xff", 0, 0 },
        { "\xe2\x82", 0, 0 },
    };
    for (const Case& c : cases) {
        unsigned cp = 0;
        int n = JsonDecodeUtf8(
            reinterpret_cast<const unsigned char*>(c.s.data()), static_cast<int>(c.s.size()), &cp);
        EXPECT_EQ(n, c.len) << c.s;
        // The code point is compared only on success; a return of 0 promises nothing about what cp
        // holds.
        if (n) {
            EXPECT_EQ(cp, c.cp) << c.s;
        }
    }
    unsigned cp;
    EXPECT_EQ(JsonDecodeUtf8(reinterpret_cast<const unsigned char*>("a"), 0, &cp), 0);
}

TEST(SupportStrJsonDump, Escapes)
{
    struct Case {
        std::string in, want;
    } cases[] = {
        { "", "\"\"" },
        { "plain text/ok", "\"plain text/ok\"" },
        { "a\"b\\c", "\"a\\\"b\\\\c\"" },
        { "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\"" },
        { "\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\"" },
        { std::string("\0", 1), "\"\\u0000\"" },
        { "\xc3\xa9", "\"\\u00e9\"" },
        { "\xe2\x82\xac", "\"\\u20ac\"" },
        { "\xef\xbf\xbf", "\"\\uffff\"" },
        { "\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\"" },
        { "\xf4\x8f\xbf\xbf", "\"\\udbff\\udfff\"" },
        // Invalid UTF-8 is never written raw.
        { "\xff", "\"\\ufffd\"" },
        { "x\xc3", "\"x\\ufffd\"" },
        { "\xc3(", "\"\\ufffd(\"" },
        { "\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\"" },
        { "\xc0\xaf", "\"\\ufffd\\ufffd\"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Dump(c.in), c.want) << c.in;
}

TEST(SupportStrJsonDump, AppendsWithoutTerminating)
{
    StrBuf out;
    out.Append("{\"k\":");
    JsonDumpString(out, "v\n", 2);
    // Five characters come from the Append and five from the literal: two quotes, v, a backslash
    // and n.
    EXPECT_EQ(out.Length(), 10u);
    out.Extend('}');
    out.Terminate();
    EXPECT_STREQ(out.Text(), "{\"k\":\"v\\n\"}");

    // Only len bytes are read.
    StrBuf part;
    JsonDumpString(part, "abcdef", 3);
    EXPECT_EQ(std::string(part.Text(), part.Length()), "\"abc\"");
}

TEST(SupportStrJsonDump, OutputIsAlwaysValidJsonThatReadsBack)
{
    std::vector<std::string> inputs = {
        "hello",
        "tab\there",
        "\xc3\xa9t\xc3\xa9",
        "\xe6\x97\xa5\xe6\x9c\xac",
        "\xf0\x9f\x98\x80!",
        "\"quoted\" \\ back",
    };
    // A spread of byte strings, valid UTF-8 or not.
    unsigned seed = 12345;
    // Lengths run from 0 to 16. The fixed seed makes a failure repeatable, and the unsigned
    // arithmetic wraps by definition.
    for (int n = 0; n < 200; ++n) {
        std::string s;
        int len = n % 17;
        for (int k = 0; k < len; ++k) {
            seed = seed * 1103515245u + 12345u;
            s += static_cast<char>((seed >> 16) & 0xff);
        }
        inputs.push_back(s);
    }
    for (const std::string& in : inputs) {
        std::string lit = Dump(in);
        for (char c : lit)
            ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << in;
        EXPECT_EQ(Valid(lit), 1);
        std::optional<std::string> back = ParseLiteral(lit);
        ASSERT_TRUE(back.has_value()) << lit;
        // Only valid input can come back unchanged, because refused bytes were replaced by U+FFFD
        // on the way out.
        if (Valid(in)) {
            EXPECT_EQ(*back, in) << lit;
        }
    }
}

// Only the low 16 bits are written, as 0x1abcd shows, so a caller must split larger code points
// into surrogates beforehand.
TEST(SupportStrJsonEscape, FourLowerCaseDigits)
{
    struct Case {
        unsigned v;
        const char* want;
    } cases[] = { { 0, "\\u0000" }, { 0x1234, "\\u1234" }, { 0xabcd, "\\uabcd" },
        { 0x1abcd, "\\uabcd" } };
    for (const Case& c : cases) {
        StrBuf out;
        JsonWriteEscape(out, c.v);
        EXPECT_EQ(std::string(out.Text(), out.Length()), c.want);
    }
}

} // namespace
