/*
 * Checks the diff engine's output in three ways: against GNU diff on the same texts, against
 * literal strings, and by applying RCS and unified output to the first text to get the second. For
 * the first way FromGnu rewrites GNU's output into the engine's form, so that a plain string
 * comparison is enough. Fixtures supplies the text pairs that the comparison and the apply-back
 * tests share. Other tests drive Diff directly, setting input and output before the formatting
 * call and closing the output before reading it back, and a last one checks how DiffFlags reads
 * its letters.
 */
#include "diff/diff.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff/diffflags.h"
#include "support/strbuf.h"
#include "tests/diff/applydiff.h"
#include "tests/diff/diffhelp.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;
using diffhelp::Gnu;
using diffhelp::RunDiff;

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: an empty one is found at every position
// and the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        at += to.size();
    }
    return s;
}

// GNU diff's output rewritten where this engine's formats differ on purpose:
// no file header lines; every range written as start,end (context) or
// start,count (unified), an empty range starting after the line before it;
// and only the unified format notes a last line without a line end.
std::string FromGnu(std::string g, char format)
{
    // The pattern takes in the line end before the notice, so the unterminated line runs straight
    // into what follows: "< b", the notice and "---" become "< b---", as the engine writes it.
    if (format != 'u')
        g = ReplaceAll(g, "\n\\ No newline at end of file\n", "");
    // Normal output has no file header and its ranges need no rewriting, so it must leave before
    // the two-line skip below.
    if (format == 'n')
        return g;

    std::istringstream in(g);
    std::string line, out;
    // The two file header lines are dropped by count, not by content, because a removed or added
    // text line can also begin with dashes or plus signs. For identical texts GNU writes nothing
    // and the loop does not run.
    int skip = 2;
    // Groups 1 and 4 are the starts, 3 and 6 the counts; groups 2 and 5 only make ",count"
    // optional. The range lambda is called with these numbers, so a new group means changing the
    // calls too.
    static const std::regex uni(R"(^@@ -(\d+)(,(\d+))? \+(\d+)(,(\d+))? @@$)");
    // Groups 2 and 4 are the first and last line number; 1 and 5 keep the markers, which are
    // copied unchanged. The row of stars between hunks has no number and so passes through as it
    // is.
    static const std::regex ctx(R"(^(\*\*\*|---) (\d+)(,(\d+))? (\*\*\*\*|----)$)");
    std::smatch m;
    // getline drops the line ends, so whether the last line had one is noted here. It can be
    // missing once the notice has been cut from the end of context output.
    bool lf = !g.empty() && g.back() == '\n';
    bool first = true;
    while (std::getline(in, line)) {
        if (skip > 0) {
            --skip;
            continue;
        }
        // The line end goes before each line but the first, which leaves the one after the last
        // line to be decided by lf.
        if (!first)
            out += "\n";
        first = false;
        if (format == 'u' && std::regex_match(line, m, uni)) {
            auto range = [&](int s, int c) {
                int start = std::stoi(m[s]);
                // GNU leaves out a count of 1, so "-4" becomes "4,1". For an empty range it names
                // the line before, so "-0,0" becomes "1,0" and "-2,0" becomes "3,0".
                int count = m[c].matched ? std::stoi(m[c]) : 1;
                if (!count)
                    ++start;
                return std::to_string(start) + "," + std::to_string(count);
            };
            out += "@@ -" + range(1, 3) + " +" + range(4, 6) + " @@";
        } else if (format == 'c' && std::regex_match(line, m, ctx)) {
            // Examples: "*** 3 ****" becomes "3,3", "*** 2,6 ****" stays "2,6", and the empty side
            // "*** 0 ****" becomes "1,0", a range whose end lies before its start.
            int a = std::stoi(m[2]);
            int b = m[4].matched ? std::stoi(m[4]) : a;
            // A single number is one line, or 0 for an empty side.
            if (!m[4].matched && !a)
                a = 1;
            out +=
                m[1].str() + " " + std::to_string(a) + "," + std::to_string(b) + " " + m[5].str();
        } else {
            out += line;
        }
    }
    if (lf && !first)
        out += "\n";
    return out;
}

// Both ends are included, and the number makes each line unique within one call, so a moved block
// can be matched in one way only.
std::string Lines(int from, int to, const char* tag = "line")
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += std::string(tag) + " " + std::to_string(i) + "\n";
    return s;
}

// A few hundred lines with scattered edits, deterministic.
std::pair<std::string, std::string> Scattered()
{
    std::string a, b;
    // A fixed seed and wrapping unsigned arithmetic give the same rows on each run, so a failure
    // can be repeated.
    unsigned x = 7;
    for (int i = 0; i < 400; ++i) {
        x = x * 1103515245u + 12345u;
        std::string l = "row " + std::to_string(i) + " " + std::to_string(x % 9) + "\n";
        a += l;
        // The low bits of such a generator repeat after few steps, so the choice is made from the
        // higher ones. Three of 23 remainders edit the row, which is about 52 edits in 400 rows.
        switch ((x >> 16) % 23) {
        case 0:
            break; // removed
        case 1:
            b += "new " + l;
            break; // changed
        case 2:
            b += l + "extra " + std::to_string(i) + "\n";
            break; // added
        default:
            b += l;
        }
    }
    return { a, b };
}

// One comparison: a is the first text, b the second, and name only labels a failure.
struct Pair {
    const char* name;
    std::string a, b;
};

std::vector<Pair> Fixtures()
{
    auto sc = Scattered();
    return {
        { "both empty", "", "" },
        { "empty first", "", "a\nb\nc\n" },
        { "empty second", "a\nb\nc\n", "" },
        { "identical", Lines(1, 9), Lines(1, 9) },
        { "no final newline, both", "a\nb\nc", "a\nB\nc" },
        { "no final newline, first", "a\nb\nc", "a\nb\nc\n" },
        { "no final newline, second", "a\nb\nc\n", "a\nb\nc" },
        { "no final newline, added", "a\n", "a\nb" },
        { "all lines changed", "a\nb\nc\n", "x\ny\nz\n" },
        { "moved block", Lines(1, 12), Lines(1, 3) + Lines(8, 12) + Lines(4, 7) },
        { "block to the front", Lines(1, 12), Lines(10, 12) + Lines(1, 9) },
        { "repeated line removed", "a\nb\nb\nc\n", "a\nb\nc\n" },
        { "repeated line added", "a\nb\nc\n", "a\nb\nb\nc\n" },
        { "changes 6 apart", Lines(1, 20),
            ReplaceAll(ReplaceAll(Lines(1, 20), "line 5\n", "five\n"), "line 12\n", "twelve\n") },
        { "changes 7 apart", Lines(1, 20),
            ReplaceAll(ReplaceAll(Lines(1, 20), "line 5\n", "five\n"), "line 13\n", "thirteen\n") },
        { "insertions at both ends", Lines(1, 8), "top\n" + Lines(1, 8) + "bottom\n" },
        // Two lines of the same hash: paired by the search, told apart by
        // their bytes.
        { "hash collision", "a\nrlrqatdq\nc\n", "a\nnkziyqsv\nc\n" },
        { "scattered edits", sc.first, sc.second },
    };
}

} // namespace

// Normal, context and unified output against GNU diff on the same files,
// read both mapped (binary) and through the buffer (text).
TEST(Diff, FormatsMatchGnuDiff)
{
    // letters goes to the engine and gnu to GNU diff, and the two must ask for the same format and
    // context; kind tells FromGnu which rewriting to apply.
    struct Format {
        const char* letters;
        const char* gnu;
        char kind;
    } formats[] = {
        { "", "", 'n' },
        { "c", "-c", 'c' },
        { "u", "-u", 'u' },
        { "u0", "-U0", 'u' },
        { "u1", "-U1", 'u' },
        { "c1", "-C1", 'c' },
    };
    TempDir dir;
    for (const Pair& p : Fixtures()) {
        for (const Format& f : formats) {
            for (int type : { FST_BINARY, FST_TEXT }) {
                // Gnu is given the directory but not the texts, so it depends on the files already
                // there. Keep this call ahead of it.
                std::string ours = RunDiff(dir, p.a, p.b, f.letters, type);
                std::string gnu = FromGnu(Gnu(dir, f.gnu), f.kind);
                EXPECT_EQ(gnu, ours) << p.name << " with '" << f.letters << "', type " << type;
            }
        }
    }

    // Through the smallest window, so that units, comparisons and copies
    // straddle its refills.
    TunableGuard small("filesys.bufsize", "4096");
    auto sc = Scattered();
    // Three doublings make eight copies of the 400 rows, and the repeated rows also give the
    // search many possible pairings.
    for (int i = 0; i < 3; ++i) {
        sc.first += sc.first;
        sc.second += sc.second;
    }
    // Guards the premise of this part: a first text that fits in a few windows would let the test
    // pass with hardly a refill.
    ASSERT_GT(sc.first.size(), 4 * 4096u);
    for (const Format& f : formats) {
        std::string ours = RunDiff(dir, sc.first, sc.second, f.letters, FST_TEXT);
        EXPECT_EQ(FromGnu(Gnu(dir, f.gnu), f.kind), ours) << "small window, " << f.letters;
    }
}

// RCS and unified output, applied to the first file, give the second.
TEST(Diff, OutputAppliesBack)
{
    TempDir dir;
    for (const Pair& p : Fixtures()) {
        for (const char* letters : { "n", "u", "u0", "u2" }) {
            std::string out = RunDiff(dir, p.a, p.b, letters), got;
            bool ok = letters[0] == 'n' ? applydiff::ApplyRcs(p.a, out, got)
                                        : applydiff::ApplyUnified(p.a, out, got);
            // Checked apart from the text, since a rejected script leaves only part of the result
            // in got; the output is printed because it is what was rejected.
            EXPECT_TRUE(ok) << p.name << " with " << letters << ":\n" << out;
            EXPECT_EQ(p.b, got) << p.name << " with " << letters;
        }
    }
}

// Blank-insensitive comparisons, against GNU's -b and -w.
TEST(Diff, WhitespaceFlagsMatchGnuDiff)
{
    // The cases separate the two flags. "ab" against "a b" and "  y" against "y" differ under -b,
    // which needs a blank on both sides, but not under -w. In the last case the lines around the
    // real change differ in blanks only, so as context they also show which file they are printed
    // from.
    struct Case {
        const char* name;
        std::string a, b;
    } cases[] = {
        { "amount of blanks", "a b\nc\td\ne f\n", "a  b\nc d\ne\t \tf\n" },
        { "trailing blanks", "a\nb \nc\n", "a \t\nb\nc\n" },
        { "blanks added inside a word", "ab\ncd\n", "a b\ncd\n" },
        { "leading blanks", "x\n  y\nz\n", "x\ny\n\tz\n" },
        { "real change among blank ones", "one two\nthree\nfour  \n", "one  two\nTHREE\nfour\n" },
    };
    struct Format {
        const char* letters;
        const char* gnu;
        char kind;
    } formats[] = {
        { "b", "-b", 'n' },
        { "ub", "-u -b", 'u' },
        { "w", "-w", 'n' },
        { "uw", "-u -w", 'u' },
        { "cw", "-c -w", 'c' },
    };
    TempDir dir;
    for (const Case& c : cases)
        for (const Format& f : formats)
            EXPECT_EQ(FromGnu(Gnu(dir, f.gnu), f.kind), RunDiff(dir, c.a, c.b, f.letters))
                << c.name << " with '" << f.letters << "'";
}

// Expected output is written out by hand here. In the summary case b to B is the one changed line
// on each side, d is the deleted line, and f and g are one added chunk of 2 lines.
TEST(Diff, FormatsOfTheEngineAlone)
{
    struct Case {
        const char* name;
        std::string a, b;
        const char* letters;
        std::string want;
    } cases[] = {
        { "rcs change at line 3", "a\nb\nc\nd\n", "a\nb\nC\nd\n", "n", "d3 1\na3 1\nC\n" },
        { "rcs add and delete", "a\nb\n", "b\nc\nd\n", "n", "d1 1\na2 2\nc\nd\n" },
        { "rcs identical", "a\n", "a\n", "n", "" },
        { "summary", "a\nb\nc\nd\ne\n", "a\nB\nc\ne\nf\ng\n", "s",
            "add 1 chunks 2 lines\ndeleted 1 chunks 1 lines\nchanged 1 chunks 1 / 1 lines\n" },
        { "summary identical", "a\n", "a\n", "s",
            "add 0 chunks 0 lines\ndeleted 0 chunks 0 lines\nchanged 0 chunks 0 / 0 lines\n" },
        { "html words", "the quick fox\n", "the slow fox\n", "h",
            "the <font color=red>quick </font><font color=blue>slow </font>fox\n" },
        { "html escapes the text", "a <b> & \"c\"\n", "a <i> & \"c\"\n", "v",
            "a &lt;<font color=red>b</font><font color=blue>i</font>&gt; &amp; &quot;c&quot;\n" },
        { "html identical", "same\n", "same\n", "h", "" },
        { "html change at the end", "x y", "x z", "h",
            "x <font color=red>y</font><font color=blue>z</font>" },
        { "normal, last line unterminated", "a\nb", "a\nc\n", "", "2c2\n< b---\n> c\n" },
        { "unified, notice on both sides", "a\nb", "a\nc", "u",
            "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n"
            "\\ No newline at end of file\n" },
        { "context count 0 splits every change", "a\nb\nc\n", "A\nb\nC\n", "u0",
            "@@ -1,1 +1,1 @@\n-a\n+A\n@@ -3,1 +3,1 @@\n-c\n+C\n" },
        { "later count letters", "a\n", "b\n", "5u", "@@ -1,1 +1,1 @@\n-a\n+b\n" },
        { "line end forms equal with l", "a\r\nb\nc", "a\nb\r\nc\n", "ul", "" },
    };
    TempDir dir;
    for (const Case& c : cases)
        EXPECT_EQ(c.want, RunDiff(dir, c.a, c.b, c.letters)) << c.name;
}

TEST(Diff, Identical)
{
    TempDir dir;
    // The second and third rows with "a " differ only in the flag: a trailing blank counts without
    // "b" and is ignored with it.
    struct {
        std::string a, b;
        const char* letters;
        int identical;
    } cases[] = {
        { "", "", "", 1 },
        { "a\nb\n", "a\nb\n", "", 1 },
        { "a \nb\n", "a\nb\n", "", 0 },
        { "a \nb\n", "a\nb\n", "b", 1 },
        { "a\n", "", "", 0 },
    };
    for (auto& c : cases) {
        Spew(dir / "a", c.a);
        Spew(dir / "b", c.b);
        FileSysUPtr fa = Make(FST_BINARY, dir / "a");
        FileSysUPtr fb = Make(FST_BINARY, dir / "b");
        DiffFlags flags(c.letters);
        Diff d;
        // Before any input is set the answer is 0, so 0 means "not known to be identical" as well
        // as "different".
        EXPECT_EQ(0, d.IsIdentical());
        Error e;
        d.SetInput(fa.get(), fb.get(), flags, &e);
        ASSERT_FALSE(e.Test());
        EXPECT_EQ(c.identical, d.IsIdentical()) << c.a << "|" << c.b;
    }
}

TEST(Diff, InputAndOutputErrors)
{
    TempDir dir;
    Spew(dir / "b", "b\n");
    // Make only names the file; that it does not exist comes out in SetInput.
    FileSysUPtr missing = Make(FST_BINARY, dir / "missing");
    FileSysUPtr fb = Make(FST_BINARY, dir / "b");
    DiffFlags flags("u");
    {
        Diff d;
        Error e;
        d.SetInput(missing.get(), fb.get(), flags, &e);
        EXPECT_TRUE(e.Test());
        EXPECT_EQ(0, d.IsIdentical());
        // Without an analysis the formats write nothing.
        char* buf = nullptr;
        size_t len = 0;
        FILE* out = open_memstream(&buf, &len);
        d.SetOutput(out);
        for (const char* letters : { "", "c", "u", "n", "h", "s" })
            d.DiffWithFlags(DiffFlags(letters));
        // The stream's buffer and length are valid only after a flush or close, so the close must
        // come before len is read. The buffer then belongs to the test, which frees it.
        fclose(out);
        EXPECT_EQ(0u, len);
        free(buf);
    }
    {
        Diff d;
        Error e;
        // The parent directory does not exist, so opening fails. CloseOutput may still be called
        // afterwards and returns 0.
        d.SetOutput((dir / "no/such/dir/out").c_str(), &e);
        ASSERT_TRUE(e.Test());
        EXPECT_NE(std::string::npos, Fmt(e).find("write"));
        EXPECT_EQ(0, d.CloseOutput(&e));
    }
    {
        Spew(dir / "a", "a\n");
        FileSysUPtr fa = Make(FST_BINARY, dir / "a");
        Diff d;
        Error e;
        d.SetInput(fa.get(), fb.get(), flags, &e);
        // Both calls report into the same Error, so the one check below covers input and output.
        d.SetOutput((dir / "out").c_str(), &e);
        ASSERT_FALSE(e.Test());
        d.DiffWithFlags(flags);
        EXPECT_EQ(0, d.CloseOutput(&e));
        EXPECT_FALSE(e.Test());
        EXPECT_EQ("@@ -1,1 +1,1 @@\n-a\n+b\n", Slurp(dir / "out"));
    }
    {
        // A full device: the failure shows at close.
        Spew(dir / "a", "a\n");
        FileSysUPtr fa = Make(FST_BINARY, dir / "a");
        Diff d;
        Error e;
        d.SetInput(fa.get(), fb.get(), flags, &e);
        // On Linux this device opens normally and refuses writes for lack of space, so the check
        // after it must still find no error.
        d.SetOutput("/dev/full", &e);
        ASSERT_FALSE(e.Test());
        d.DiffWithFlags(flags);
        d.CloseOutput(&e);
        EXPECT_TRUE(e.Test());
        EXPECT_NE(std::string::npos, Fmt(e).find("diff"));
    }
}

TEST(Diff, UnifiedDeleteFile)
{
    TempDir dir;
    // The whole text is written as one hunk of removals. An unterminated last line is given a line
    // end and no notice, unlike in ordinary unified output, and an empty file still gets its hunk
    // header.
    struct {
        std::string text, want;
    } cases[] = {
        { "", "@@ -1,0 +1,0 @@\n" },
        { "a\nb\n", "@@ -1,2 +1,0 @@\n-a\n-b\n" },
        { "a\nlast", "@@ -1,2 +1,0 @@\n-a\n-last\n" },
    };
    for (auto& c : cases) {
        Spew(dir / "f", c.text);
        FileSysUPtr f = Make(FST_TEXT, dir / "f");
        Error e;
        // DiffUnifiedDeleteFile is handed a file that is already open, and the test closes it;
        // SetInput in the tests above gets files that were not opened first.
        f->Open(FOM_READ, &e);
        ASSERT_FALSE(e.Test());
        Diff d;
        d.SetOutput((dir / "out").c_str(), &e);
        d.DiffUnifiedDeleteFile(f.get(), &e);
        d.CloseOutput(&e);
        f->Close(&e);
        EXPECT_FALSE(e.Test());
        EXPECT_EQ(c.want, Slurp(dir / "out")) << c.text;
    }
}

TEST(DiffFlags, Letters)
{
    // A context of -1 means that no digits were given; a null string gives 0 instead. Digits add
    // up to one number wherever they stand, so "1u2" is 12. Of two format letters the later wins,
    // as in "cu", while g and x combine in either order. The last row holds letters that change
    // nothing.
    struct Case {
        const char* letters;
        DiffFlags::Type type;
        DiffFlags::Sequence sequence;
        DiffFlags::Grid grid;
        int context;
    } cases[] = {
        { nullptr, DiffFlags::Normal, DiffFlags::Line, DiffFlags::Optimal, 0 },
        { "", DiffFlags::Normal, DiffFlags::Line, DiffFlags::Optimal, -1 },
        { "5u", DiffFlags::Unified, DiffFlags::Line, DiffFlags::Optimal, 5 },
        { "u5", DiffFlags::Unified, DiffFlags::Line, DiffFlags::Optimal, 5 },
        { "1u2", DiffFlags::Unified, DiffFlags::Line, DiffFlags::Optimal, 12 },
        { "c", DiffFlags::Context, DiffFlags::Line, DiffFlags::Optimal, -1 },
        { "C", DiffFlags::Context, DiffFlags::Line, DiffFlags::Optimal, -1 },
        { "cu", DiffFlags::Unified, DiffFlags::Line, DiffFlags::Optimal, -1 },
        { "U0", DiffFlags::Unified, DiffFlags::Line, DiffFlags::Optimal, 0 },
        { "n", DiffFlags::Rcs, DiffFlags::Line, DiffFlags::Optimal, -1 },
        { "s", DiffFlags::Summary, DiffFlags::Line, DiffFlags::Optimal, -1 },
        { "h", DiffFlags::HTML, DiffFlags::Word, DiffFlags::Optimal, -1 },
        { "H", DiffFlags::HTML, DiffFlags::Word, DiffFlags::Optimal, -1 },
        { "v", DiffFlags::HTML, DiffFlags::WClass, DiffFlags::Optimal, -1 },
        { "hl", DiffFlags::HTML, DiffFlags::DashL, DiffFlags::Optimal, -1 },
        { "ub", DiffFlags::Unified, DiffFlags::DashB, DiffFlags::Optimal, -1 },
        { "w", DiffFlags::Normal, DiffFlags::DashW, DiffFlags::Optimal, -1 },
        { "g", DiffFlags::Normal, DiffFlags::Line, DiffFlags::Guarded, -1 },
        { "xg", DiffFlags::Normal, DiffFlags::Line, DiffFlags::GuardedDiff3, -1 },
        { "gx", DiffFlags::Normal, DiffFlags::Line, DiffFlags::GuardedDiff3, -1 },
        { "X", DiffFlags::Normal, DiffFlags::Line, DiffFlags::Diff3, -1 },
        { "gT", DiffFlags::Normal, DiffFlags::Line, DiffFlags::TwoWay, -1 },
        { "NSVLBWz", DiffFlags::Normal, DiffFlags::Line, DiffFlags::Optimal, -1 },
    };
    for (const Case& c : cases) {
        DiffFlags f;
        f.Init(c.letters);
        EXPECT_EQ(c.type, f.type) << (c.letters ? c.letters : "null");
        EXPECT_EQ(c.sequence, f.sequence) << (c.letters ? c.letters : "null");
        EXPECT_EQ(c.grid, f.grid) << (c.letters ? c.letters : "null");
        EXPECT_EQ(c.context, f.contextCount) << (c.letters ? c.letters : "null");
    }

    // A view is read to its length only, and a null one is a null string.
    StrBuf held("u12c");
    // The view covers only "u1" of "u12c". Reading past its length would give a context of 12 and
    // then the context format, so both checks below would fail.
    StrRef view(held.Text(), 2);
    DiffFlags f;
    f.Init(&view);
    EXPECT_EQ(DiffFlags::Unified, f.type);
    EXPECT_EQ(1, f.contextCount);
    // The cast picks the overload, since a bare nullptr fits both pointer types. The same object
    // was unified with context 1 before, so this also shows that Init starts afresh.
    f.Init(static_cast<const StrPtr*>(nullptr));
    EXPECT_EQ(DiffFlags::Normal, f.type);
    EXPECT_EQ(0, f.contextCount);
}
