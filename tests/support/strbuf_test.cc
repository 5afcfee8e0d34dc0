/*
 * Pins down the exact behaviour of the owned string, the borrowed views, the number writers and
 * the comparison functions: buffer sizes, bytes, signs and return codes. Most tests walk a table
 * of cases and print the failing input beside the check. Two things are shared between strings:
 * the static empty buffer that empty strings point at, which must stay zero, and the process-wide
 * case rule, which CaseRule sets and puts back. Many cases feed a string its own text, because a
 * copy made after the old block is moved or released would read the wrong bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <string>
#include <sys/resource.h>

#include "support/strbuf.h"

namespace {

// Copies by length and not up to the first NUL, so bytes after an embedded NUL are compared too. A
// missing terminator does not show up here, which is why some tests check that byte separately.
std::string S(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

// Restores the process-wide case rule after each test that changes it.
class CaseRule {
public:
    // The initialiser list saves the old rule before the body overwrites it. Guards that overlap
    // unwind in reverse order, so the first rule comes back last.
    explicit CaseRule(StrPtr::CaseUse c) : saved(StrPtr::caseUse) { StrPtr::caseUse = c; }
    ~CaseRule() { StrPtr::caseUse = saved; }

private:
    StrPtr::CaseUse saved;
};

// Reduces a comparison result to -1, 0 or 1, so the tables depend on the sign and not on how large
// the difference is.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(StrBuf, EmptyStringsNeverAllocate)
{
    StrBuf s;
    // Pointer equality with the static buffer shows that the string has no block of its own.
    EXPECT_EQ(s.Text(), StrBuf::nullStrBuf);
    s.Set("");
    s.Append("", 0);
    s.Append(&StrRef::null);
    s.Clear();
    s.Wipe();
    s.Terminate();
    s.Reset();
    EXPECT_EQ(s.Text(), StrBuf::nullStrBuf);
    EXPECT_EQ(s.BufSize(), 0u);
    EXPECT_EQ(s.Length(), 0u);
    // A terminator or a wipe written through an empty string would land in this shared buffer and
    // be seen by other empty strings, so its bytes are checked after all those calls.
    for (char c : StrBuf::nullStrBuf)
        EXPECT_EQ(c, 0);
}

// The need is the length plus a NUL. Ten bytes need 11 and get 12; 89 more make a need of 100, and
// the block now owned grows to 195, leaving room for later appends.
TEST(StrBuf, GrowthRule)
{
    struct Case {
        unsigned first;
        unsigned second;
        unsigned wantFirst;
        unsigned wantSecond;
    };
    // Sizes after appending `first` bytes to an empty string, then `second` more.
    const Case cases[] = {
        { 1, 0, 3, 3 },                               // need 2, plus one
        { 4094, 0, 4096, 4096 },                      // need 4095 still gets the extra byte
        { 4095, 0, 4096, 4096 },                      // need 4096: exact
        { 5000, 0, 5001, 5001 }, { 10, 89, 12, 195 }, // owned growth from a need of 100
    };
    for (const Case& c : cases) {
        StrBuf s;
        // The temporary std::string lives until the end of the whole statement, so its pointer
        // stays valid during the append.
        s.Append(std::string(c.first, 'x').c_str(), c.first);
        EXPECT_EQ(s.BufSize(), c.wantFirst) << c.first;
        // With nothing more to append the size must not change, so those rows repeat the first
        // size.
        if (c.second)
            s.Append(std::string(c.second, 'y').c_str(), c.second);
        EXPECT_EQ(s.BufSize(), c.wantSecond) << c.first << "+" << c.second;
        EXPECT_EQ(s.Length(), c.first + c.second);
        EXPECT_EQ(s.Text()[s.Length()], 0);
    }
}

TEST(StrBuf, BlockAppendIsExact)
{
    StrBuf s;
    // Three bytes and a NUL give 4, then eight and a NUL give 9. There is no spare room, so this
    // form suits text that will not grow again.
    s.BlockAppend("abc");
    EXPECT_EQ(s.BufSize(), 4u);
    s.BlockAppend("defgh");
    EXPECT_EQ(s.BufSize(), 9u);
    EXPECT_EQ(S(s), "abcdefgh");
}

TEST(StrBuf, AppendFromOwnText)
{
    // The source is always "bcd" at offset 1, while the length goes from 6 to 30. Growing replaces
    // the block that the source points into, so the old bytes must be copied before that block is
    // released.
    StrBuf s("abcdef");
    for (int i = 0; i < 8; ++i)
        s.Append(s.Text() + 1, 3); // forces growth mid-copy
    std::string want = "abcdef";
    for (int i = 0; i < 8; ++i)
        want += want.substr(1, 3);
    EXPECT_EQ(S(s), want);

    StrBuf t("xy");
    // The argument is the string being changed, so its length has to be read before it is updated:
    // 2 bytes become 4, then 8.
    t.Append(&t);
    t.Append(&t);
    EXPECT_EQ(S(t), "xyxyxyxy");
}

TEST(StrBuf, SetFromOwnBuffer)
{
    StrBuf s("hello world");
    // Writing the NUL does not change the stored length of 11. Set then measures up to index 5 and
    // makes it 5.
    s.Text()[5] = 0;
    s.Set(s.Text()); // C-string form only re-measures
    EXPECT_EQ(S(s), "hello");

    StrBuf p("hello world");
    StrRef prefix(p.Text(), 4);
    p.Set(prefix); // a shorter view of the same buffer
    EXPECT_EQ(S(p), "hell");
    EXPECT_EQ(p.Text()[4], 0);

    StrBuf o("hello world");
    StrRef tail(o.Text() + 6, 5);
    o.Set(tail); // an offset view moves down
    EXPECT_EQ(S(o), "world");

    StrBuf c("abcdefghij");
    // Source bytes 2 to 9 overlap destination bytes 0 to 7, so the move must cope with overlap, as
    // memmove does.
    c.Set(c.Text() + 2);
    EXPECT_EQ(S(c), "cdefghij");

    StrBuf same("same");
    // Emptying the target before reading the argument would lose the text here, since both are one
    // object.
    same.Set(&same);
    EXPECT_EQ(S(same), "same");

    // Pointer and length into the string's own text: nothing of it is lost.
    StrBuf n("hello world");
    n.Set(n.Text(), 5);
    EXPECT_EQ(S(n), "hello");
    EXPECT_EQ(n.Text()[5], 0);
    // The text is "hello" by now, so three bytes from offset 1 give "ell".
    n.Set(n.Text() + 1, 3);
    EXPECT_EQ(S(n), "ell");
}

TEST(StrBuf, ResetToItsOwnText)
{
    // The text to set lives in the block that Reset releases.
    StrBuf v(std::string(40, 'v').c_str());
    v.Append("tail");
    // Forty bytes of filler put "tail" at offset 40, far from the start, so a wrong copy cannot
    // match by chance.
    v.Reset(StrRef(v.Text() + 40, 4));
    EXPECT_EQ(S(v), "tail");

    StrBuf c(std::string(40, 'c').c_str());
    c.Append("end");
    // This form must also measure the text before the block goes, because looking for the NUL
    // afterwards would read released memory.
    c.Reset(c.Text() + 40);
    EXPECT_EQ(S(c), "end");

    StrBuf w("whole");
    w.Reset(&w);
    EXPECT_EQ(S(w), "whole");

    StrBuf e("gone");
    // Resetting to the null view gives up the block and returns the string to the shared empty
    // buffer.
    e.Reset(StrRef::null);
    EXPECT_EQ(e.Text(), StrBuf::nullStrBuf);
}

TEST(StrBuf, CopiesOwnTheirText)
{
    StrBuf a("text");
    StrBuf b(a);
    // Writing through one string must not show in the other; a shared block would turn both into
    // "next".
    b.Text()[0] = 'n';
    EXPECT_EQ(S(a), "text");
    EXPECT_EQ(S(b), "next");
    StrBuf c;
    c = b;
    EXPECT_NE(c.Text(), b.Text());
    EXPECT_EQ(S(c), "next");
}

TEST(StrBuf, AllocExtendTerminate)
{
    StrBuf s;
    // Alloc counts the three bytes in the length and returns where they start; the caller has to
    // fill them. Terminate later puts a NUL at index 6 without counting it.
    char* p = s.Alloc(3);
    memcpy(p, "abc", 3);
    s.Extend('d');
    s.Extend("ef", 2);
    s.Terminate();
    EXPECT_EQ(S(s), "abcdef");
    EXPECT_EQ(s.Text()[6], 0);
    EXPECT_GT(s.BufSize(), s.Length());

    StrBuf big;
    big.Alloc(5000); // exact on the shared buffer: Terminate must grow
    EXPECT_EQ(big.BufSize(), 5000u);
    big.Terminate();
    EXPECT_GT(big.BufSize(), 5000u);
    // The added NUL takes a byte of the buffer but not of the length, which stays at 5000.
    EXPECT_EQ(big.Length(), 5000u);
}

// The sanitizer's allocator reports a refused mapping instead of throwing.
#if !defined(__SANITIZE_ADDRESS__)
TEST(StrBuf, FailedGrowthLeavesTheStringAsItWas)
{
    StrBuf s("kept");
    StrBuf block("kept");
    block.BlockAppend("!", 1); // owned and exact: the next append must grow
    // Takes the "!" off the length again, and Terminate puts the NUL at index 4, so the text reads
    // "kept" once more.
    block.SetLength(4);
    block.Terminate();

    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 1ull << 30; // far below the 2 GiB asked for, far above use
    // A process that already runs under a lower limit is left alone, as setting 1 GiB would raise
    // its limit instead of tightening it.
    if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < tight.rlim_cur)
        GTEST_SKIP();
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    // The outcomes are only noted while the limit is in force and are checked once it is lifted.
    bool threwGrow = false, threwExact = false;
    try {
        s.Alloc(0x80000000u);
    } catch (const std::bad_alloc&) {
        threwGrow = true;
    }
    try {
        block.BlockAlloc(0x80000000u);
    } catch (const std::bad_alloc&) {
        threwExact = true;
    }
    // Must come before the checks: a failed ASSERT leaves the function, and the low limit would
    // then stay on for the tests that follow.
    setrlimit(RLIMIT_AS, &saved);

    ASSERT_TRUE(threwGrow && threwExact);
    EXPECT_EQ(S(s), "kept");
    EXPECT_EQ(S(block), "kept");
    // After the failed growth both strings must still accept an append, so their pointer, length
    // and size have to agree.
    s.Append("!");
    block.Append("?");
    EXPECT_EQ(S(s), "kept!");
    EXPECT_EQ(S(block), "kept?");
}
#endif

TEST(StrBuf, BlanksFillWipe)
{
    // Only spaces count as blanks: "\ta\t " loses its last space and keeps both tabs. `truncated`
    // is cut at the end only, `trimmed` at both ends.
    struct Case {
        const char* in;
        const char* truncated;
        const char* trimmed;
    };
    const Case cases[] = {
        { "  a b  ", "  a b", "a b" },
        { "abc", "abc", "abc" },
        { "    ", "", "" },
        { "\ta\t ", "\ta\t", "\ta\t" },
    };
    for (const Case& c : cases) {
        StrBuf t(c.in), u(c.in);
        t.TruncateBlanks();
        u.TrimBlanks();
        EXPECT_EQ(S(t), c.truncated) << c.in;
        EXPECT_EQ(S(u), c.trimmed) << c.in;
    }

    // The scan for trailing blanks stops at a NUL; bytes after it go only
    // with blanks before it.
    StrBuf nul;
    // The explicit length is needed, since the C-string form would stop at the NUL and store just
    // "ab".
    nul.Append("ab\0cd", 5);
    nul.TruncateBlanks();
    EXPECT_EQ(S(nul), std::string("ab\0cd", 5));
    StrBuf nulBlank;
    nulBlank.Append("ab \0cd", 6);
    // The blank at index 2 stands right before the NUL, so the cut falls there and the length
    // drops from 6 to 2.
    nulBlank.TruncateBlanks();
    EXPECT_EQ(S(nulBlank), "ab");

    StrBuf f("abcdef");
    f.Fill("z", 3);
    EXPECT_EQ(S(f), "zzzdef");
    // The count is capped at the string's length, so asking for 100 changes six bytes and writes
    // nothing past them.
    f.Fill("q", 100);
    EXPECT_EQ(S(f), "qqqqqq");

    StrBuf w("secret");
    // Read before the wipe, because the loop below goes over the whole buffer and not just the old
    // text. Wipe must therefore keep the block while setting the length to 0.
    unsigned size = w.BufSize();
    w.Wipe();
    EXPECT_EQ(w.Length(), 0u);
    for (unsigned i = 0; i < size; ++i)
        EXPECT_EQ(w.Text()[i], 0);
}

TEST(StrBuf, StreamsNumbers)
{
    StrBuf s;
    // The values sit at the edges of their types: LLONG_MIN has no positive counterpart, and
    // 4000000000 would turn negative if it passed through a 32-bit int.
    s << "n=" << 42 << " " << -7L << " " << LLONG_MIN << " " << 4000000000u << " "
      << 18446744073709551615ul;
    EXPECT_EQ(S(s), "n=42 -7 -9223372036854775808 4000000000 18446744073709551615");
}

TEST(StrBuf, PrefixCoding)
{
    // The coded form is two hex digits for the length shared with `prev`, then the rest. "abcdef"
    // and "abcxyz" share 3, giving "03def". Two digits stop at FF, or 255, so of 300 shared bytes
    // 45 are spelled out again.
    struct Case {
        std::string cur;
        std::string prev;
        std::string coded;
    };
    const Case cases[] = {
        { "abcdef", "abcxyz", "03def" },
        { "", "abc", "00" },
        { "abc", "abc", "03" },
        { "xyz", "abc", "00xyz" },
        { std::string(300, 'a') + "b", std::string(300, 'a'), "FF" + std::string(45, 'a') + "b" },
    };
    for (const Case& c : cases) {
        StrBuf s(c.cur.c_str());
        StrBuf prev(c.prev.c_str());
        s.Compress(&prev);
        EXPECT_EQ(S(s), c.coded) << c.cur;
        EXPECT_EQ(s.BufSize(), c.coded.size() + 2); // unshared rest + 4
        // Decoding needs the same previous string as encoding, since the shared bytes are taken
        // from it.
        s.UnCompress(&prev);
        EXPECT_EQ(S(s), c.cur);
    }
}

TEST(StrBuf, UnCompressClampsToPrevious)
{
    // FF claims 255 shared bytes but the previous string has 3, so only "abc" is copied in front
    // of "tail".
    StrBuf s("FFtail");
    StrBuf prev("abc");
    s.UnCompress(&prev);
    EXPECT_EQ(S(s), "abctail");
}

TEST(StrBuf, TailCoding)
{
    // `want` is the offset in `path` where the shared tail starts, written as two hex digits in
    // place of the placeholder. The path has 18 bytes and "dir/file.c" has 10, so the offset is 8
    // and the text becomes "08". For "XXabc" only "c" is shared: offset 17 is hex 11, and "ab"
    // stays behind it. No match gives 0, and a null placeholder gives -1.
    struct Case {
        const char* str;
        const char* path;
        const char* ph;
        int want;
        const char* encoded;
    };
    const Case cases[] = {
        { "XXdir/file.c", "//depot/dir/file.c", "XX", 8, "08" },
        { "XX/file.c", "//depot/dir/file.c", "XX", 11, "0B" },
        { "YYfile.c", "//depot/dir/file.c", "XX", 0, "YYfile.c" },
        { "XXabd", "//depot/dir/file.c", "XX", 0, "XXabd" }, // last bytes differ
        { "XXabc", "//depot/dir/file.c", "XX", 17, "11ab" },
        { "XXc", "//a", "XX", 0, "XXc" },
        { "ab", "//depot/ab", nullptr, -1, "ab" },
    };
    for (const Case& c : cases) {
        StrBuf s(c.str);
        StrRef path(c.path);
        EXPECT_EQ(s.EncodeTail(path, c.ph), c.want) << c.str;
        EXPECT_EQ(S(s), c.encoded) << c.str;
        if (c.want > 0 && c.ph) {
            EXPECT_EQ(s.DecodeTail(path, c.ph), c.want);
            EXPECT_EQ(S(s), c.str);
        }
    }
    StrBuf plain("XXnothing");
    StrRef path("//depot/x");
    // Text that still begins with the placeholder was never encoded, so there is nothing to decode
    // and the result is 0.
    EXPECT_EQ(plain.DecodeTail(path, "XX"), 0);
    StrBuf bad("02abc");
    EXPECT_EQ(bad.DecodeTail(path, "XX"), -1);
    EXPECT_EQ(S(bad), "02abc");
    StrBuf far("FFabc");
    EXPECT_EQ(far.DecodeTail(path, "XX"), -1);
    EXPECT_EQ(S(far), "XXabc"); // the placeholder is back before the length test
    StrRef empty("");
    // The same text gave 0 with a real path, so an empty path is refused before the placeholder is
    // looked at.
    EXPECT_EQ(plain.DecodeTail(empty, "XX"), -1);
}

TEST(StrPtr, Numbers)
{
    // `numericDouble` also allows one decimal point, even a lone one. `lenient` takes the leading
    // digits and stops at the first other byte; 2^64 + 1 wraps to 1. The two-byte character is a
    // separate literal because "\xa91" would be read as one escape.
    struct Case {
        const char* text;
        bool numeric;
        bool numericDouble;
        long long lenient;
    };
    const Case cases[] = {
        { "", false, false, 0 }, { "+", false, false, 0 }, { "1 ", false, false, 1 },
        { "1.5", false, true, 1 }, { " -12", true, true, -12 }, { ".", false, true, 0 },
        { "5.", false, true, 5 }, { ".5", false, true, 0 }, { "1.2.3", false, false, 1 },
        { "\xc3\xa9"
          "1",
            false, false, 0 },
        { "18446744073709551617", true, true, 1 }, // wraps
    };
    for (const Case& c : cases) {
        StrRef s(c.text);
        EXPECT_EQ(s.IsNumeric(false), c.numeric) << c.text;
        EXPECT_EQ(s.IsNumeric(true), c.numericDouble) << c.text;
        EXPECT_EQ(StrPtr::Atoi64(c.text), c.lenient) << c.text;
    }

    // `ok` needs the whole text to be a number, while `lite` allows anything but overflow. The
    // prefix picks the base, so " 010" is octal 8. The value is stored even on failure: "12abc"
    // leaves 12, and overflow leaves LLONG_MAX.
    struct Strict {
        const char* text;
        bool ok;
        bool lite;
        long long v;
    };
    const Strict strict[] = {
        { "0x1F", true, true, 31 },
        { "12abc", false, true, 12 },
        { "", false, true, 0 },
        { " 010", true, true, 8 },
        { "99999999999999999999", false, false, LLONG_MAX },
        { "-9223372036854775808", true, true, LLONG_MIN },
    };
    for (const Strict& c : strict) {
        long long v = -1;
        // An arbitrary marker: the strict conversion must leave errno as it found it, even on
        // overflow.
        errno = 1234;
        EXPECT_EQ(StrPtr::Atoi64(c.text, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.v) << c.text;
        EXPECT_EQ(errno, 1234);
        EXPECT_EQ(StrPtr::Atoi64Lite(c.text, &v), c.lite) << c.text;
    }
}

TEST(StrPtr, NumberWriters)
{
    // The writers take the end of the buffer and fill it backwards, with the NUL at index 23. The
    // start depends on the number of digits, so only the returned pointer is used. The longest
    // result here takes 21 bytes: a sign, 19 digits and the NUL.
    char buf[24];
    EXPECT_STREQ(StrPtr::Itoa64(LLONG_MIN, buf + 24), "-9223372036854775808");
    EXPECT_STREQ(StrPtr::Itoa64(LLONG_MAX, buf + 24), "9223372036854775807");
    EXPECT_STREQ(StrPtr::Itoa(0, buf + 24), "0");
    EXPECT_STREQ(StrPtr::Itox(255, buf + 24), "0xFF");
    EXPECT_STREQ(StrPtr::Itox(0, buf + 24), "0x0");
    EXPECT_STREQ(StrPtr::Itox64(~0ull, buf + 24), "0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(buf[23], 0);

    EXPECT_EQ(S(StrNum(-42)), "-42");
    EXPECT_EQ(S(StrNum(LLONG_MIN)), "-9223372036854775808");
    StrNum n;
    // The second argument is the least number of digits, filled up with zeros: 7 becomes "007".
    n.Set(7LL, 3);
    EXPECT_EQ(S(n), "007");
    n.SetHex(255);
    EXPECT_EQ(S(n), "0xFF");
    StrNum copy(n);
    EXPECT_EQ(S(copy), "0xFF");
    // Each number keeps its own text; a copy pointing at the first one's buffer would change or
    // dangle with it.
    EXPECT_NE(copy.Text(), n.Text());
}

TEST(StrHuman, Units)
{
    // `f` is the step between units. 1536 / 1024 gives "1.5K". Rounding happens after the unit is
    // chosen, so a value just under 1M can read "1024K". P is the largest unit, which lets
    // LLONG_MAX reach "8192P".
    struct Case {
        long long v;
        int f;
        const char* want;
    };
    const Case cases[] = {
        { 0, 1024, "0B" },
        { 1023, 1024, "1023B" },
        { 1024, 1024, "1K" },
        { 1536, 1024, "1.5K" },
        { 1047552, 1024, "1023K" },
        { 1048576, 1024, "1M" },
        { 1023 * 1024 + 1000, 1024, "1024K" }, // .97 rounds up to the next whole
        { 1999, 1000, "2K" },
        { 1100, 1000, "1.1K" },
        { 1152921504606846976LL, 1024, "1024P" }, // 1024^6
        { LLONG_MAX, 1024, "8192P" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(StrHuman(c.v, c.f)), c.want) << c.v;
}

TEST(StrPtr, Comparisons)
{
    // The hybrid rule ignores case first and falls back on exact bytes for a tie. "ABD" sorts
    // after "abc" by its last letter, though 'A' is below 'a', while "abc" against "ABC" is
    // settled by the bytes.
    struct Case {
        StrPtr::CaseUse rule;
        const char* a;
        const char* b;
        int want;
    };
    const Case cases[] = {
        { StrPtr::ST_UNIX, "abc", "ABC", 1 },
        { StrPtr::ST_UNIX, "ABC", "abc", -1 },
        { StrPtr::ST_WINDOWS, "abc", "ABC", 0 },
        { StrPtr::ST_WINDOWS, "abc", "ABD", -1 },
        { StrPtr::ST_HYBRID, "abc", "ABC", 1 },
        { StrPtr::ST_HYBRID, "abc", "abd", -1 },
        { StrPtr::ST_HYBRID, "ABD", "abc", 1 },
        { StrPtr::ST_HYBRID, "abc", "abc", 0 },
        { StrPtr::ST_UNIX, "a\xe9", "a\x41", 1 }, // unsigned bytes
        { StrPtr::ST_UNIX, "ab", "abc", -1 },
    };
    for (const Case& c : cases) {
        // Lives for one round of the loop, so the earlier rule is back before the next case sets
        // its own.
        CaseRule rule(c.rule);
        EXPECT_EQ(Sign(StrPtr::SCompare(c.a, c.b)), c.want) << c.rule << " " << c.a << " " << c.b;
        EXPECT_EQ(Sign(StrRef(c.a).Compare(StrRef(c.b))), c.want);
    }

    EXPECT_EQ(StrPtr::CCompare("Hello", "hELLO"), 0);
    EXPECT_LT(StrPtr::CCompare("a", "b"), 0);
    // The bytes after the third differ and must not be looked at; a count of 0 compares nothing
    // and is equal.
    EXPECT_EQ(StrPtr::CCompareN("abcX", "ABCy", 3), 0);
    EXPECT_EQ(StrPtr::CCompareN("x", "y", 0), 0);
    EXPECT_EQ(StrPtr::XCompare("a", "A") > 0, true);

    // Operators never use the case rule.
    CaseRule rule(StrPtr::ST_WINDOWS);
    EXPECT_FALSE(StrRef("abc") == "ABC");
    EXPECT_TRUE(StrRef("ABC") < StrRef("abc"));
}

TEST(StrPtr, SCompareNAndBytes)
{
    {
        // The inner braces end each guard's life, so one rule is put back before the next block
        // sets another.
        CaseRule rule(StrPtr::ST_HYBRID);
        StrRef a("abcdef");
        StrRef prefix("ABC");
        EXPECT_EQ(prefix.SCompareN(a), 0); // equal ignoring case over the length
        char upper[] = "ABC";
        StrRef whole(upper, 4); // the NUL lies within the length: exact tie-break
        EXPECT_LT(whole.SCompareN(StrRef("abc")), 0);
        // Under the hybrid rule the two single-byte tests differ: SCompare ignores case, while
        // SEqual does not.
        EXPECT_EQ(StrPtr::SCompare((unsigned char)'a', (unsigned char)'A'), 0);
        EXPECT_FALSE(StrPtr::SEqual('a', 'A'));
    }
    {
        CaseRule rule(StrPtr::ST_WINDOWS);
        EXPECT_TRUE(StrPtr::SEqual('a', 'A'));
    }
    {
        CaseRule rule(StrPtr::ST_UNIX);
        EXPECT_GT(StrPtr::SCompare((unsigned char)'a', (unsigned char)'A'), 0);
        EXPECT_NE(StrRef("ABC").SCompareN(StrRef("abc")), 0);
    }
}

TEST(StrPtr, NaturalOrder)
{
    // Digit runs compare as whole numbers, so 10 follows 9. When a run starts with a zero the
    // digits compare from the left instead: "010" comes before "09" because 1 is below 9. Case and
    // spaces do not count.
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    const Case cases[] = {
        { "file10", "file9", 1 },
        { "x010", "x09", -1 },
        { "a  b", "ab", 0 },
        { "File2", "file2", 0 },
        { "v1.10", "v1.9", 1 },
        { "abc", "abcd", -1 },
        { "", "", 0 },
        { "12", "012", 1 },
        { "007", "07", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(StrPtr::NCompare(c.a, c.b)), c.want) << c.a << " vs " << c.b;
}

TEST(StrPtr, StartsEndsContains)
{
    StrRef s("prefix-body-suffix");
    EXPECT_EQ(s.StartsWith("prefix", 6), 1);
    EXPECT_EQ(s.StartsWith("body", 4), 0);
    EXPECT_EQ(s.EndsWith("suffix", 6), 1);
    // The length is larger than both texts, so it must be refused before a byte is compared.
    EXPECT_EQ(s.StartsWith("x", 100), 0);
    EXPECT_EQ(s.EndsWith("x", -1), 0); // negative is a huge unsigned length
    // The result points into the searched string, so it runs on to that string's end.
    EXPECT_STREQ(s.Contains(StrRef("body")), "body-suffix");
    EXPECT_EQ(s.Contains(StrRef("none")), nullptr);
    char dst[32] = "x:";
    // StrCat is given no size, so the caller must leave room: 2 + 18 + NUL is 21 of the 32 bytes.
    s.StrCat(dst);
    EXPECT_STREQ(dst, "x:prefix-body-suffix");
}

TEST(StrPtr, CaseFoldingFlags)
{
    // Taken before SetCaseFolding, so that the rule found at the start is the one put back.
    CaseRule rule(StrPtr::ST_UNIX);
    StrPtr::SetCaseFolding(StrPtr::ST_HYBRID);
    EXPECT_TRUE(StrPtr::CaseFolding());
    EXPECT_TRUE(StrPtr::CaseHybrid());
    // Hybrid counts as folding but not as ignoring case, because case still breaks ties.
    EXPECT_FALSE(StrPtr::CaseIgnored());
    EXPECT_TRUE(StrPtr::CaseFoldingAlreadySet());
    EXPECT_EQ(StrPtr::CaseUsage(), StrPtr::ST_HYBRID);
}

TEST(StrFixed, SizesTheBlock)
{
    StrFixed f(16);
    EXPECT_EQ(f.Length(), 16u);
    char* first = f.Text();
    f.SetBufferSize(16);
    // Asking for the current size keeps the block. A different size may move it, so `first` is not
    // used after this check.
    EXPECT_EQ(f.Text(), first);
    f.SetBufferSize(100);
    EXPECT_EQ(f.Length(), 100u);
    // Writes the whole new length, so a block smaller than its reported length would be overrun
    // here.
    memset(f.Text(), 'x', 100);
}

TEST(StrRef, Null)
{
    EXPECT_EQ(StrRef::null.Length(), 0u);
    // The null view has readable empty text and not a null pointer, so callers can use it without
    // a test.
    EXPECT_STREQ(StrRef::null.Text(), "");
}

} // namespace
