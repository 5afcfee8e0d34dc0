/*
 * Checks how a Sequence cuts a file into units, hashes them, compares them and writes them back
 * out. Most tests write short texts into a temporary directory, open them through tempdir::Make
 * and build a Sequence under one DiffFlags kind. Split turns such a sequence into plain strings
 * and hashes, and HashOf computes the expected hash on its own, so cases can be stated as text.
 * The later tests cover a growing line table, dumping ranges, giving a copy another file, and a
 * file that cannot be opened.
 */
#include "diff/sequence.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff/diffflags.h"
#include "support/error.h"
#include "sys/fileiobinary.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// A file class that does not know its size, so the line table's growth
// cannot be estimated from it.
class Sizeless : public FileIOBinary {
public:
    // The test that uses this class writes about 120,000 bytes, so a reader that took 0 for the
    // real size would stop early or reserve too little.
    offL_t GetSize() override { return 0; }
};

// The units of one file in order; text[i] and hash[i] belong to the same unit.
struct Units {
    std::vector<std::string> text;
    std::vector<HashVal> hash;
};

// Writes data to path, overwriting what an earlier call left there, and reads it back as a file of
// the given type. The text of a unit is cut from data by Offset and Length, so these must count
// raw bytes, carriage returns included.
Units Split(const std::string& data, const std::string& path, DiffFlags::Sequence kind,
    int type = FST_BINARY)
{
    Spew(path, data);
    FileSysUPtr f = Make(type, path);
    DiffFlags flags;
    flags.sequence = kind;
    Error e;
    Sequence s(f.get(), flags, &e);
    EXPECT_FALSE(e.Test());
    Units u;
    for (LineNo l = 0; l < s.Lines(); ++l) {
        u.text.push_back(
            data.substr(static_cast<size_t>(s.Offset(l)), static_cast<size_t>(s.Length(l))));
        u.hash.push_back(s.Hash(l));
    }
    // Offset also accepts the index one past the last unit and gives the end of the data there;
    // for an empty file that is Offset(0) == 0.
    EXPECT_EQ(static_cast<offL_t>(data.size()), s.Offset(s.Lines()));
    return u;
}

// Starts at zero and takes h * 293 + byte for each byte, so "ab" gives 97 * 293 + 98 = 28519.
HashVal HashOf(const std::string& bytes)
{
    HashVal h = 0;
    // Reading the bytes as unsigned keeps those from 0x80 up positive; a signed char would add a
    // negative number instead.
    for (unsigned char c : bytes)
        h = h * 293 + c;
    return h;
}

using V = std::vector<std::string>;

} // namespace

// Units keep their terminators, so joined together they give back the data. Under Word each blank
// ends a unit, which leaves the second of two spaces as a unit of its own. Under WClass a run of
// one class is one unit, but a line end stays apart from the punctuation before it.
TEST(Sequence, UnitsOfEachReader)
{
    struct Case {
        const char* name;
        std::string data;
        DiffFlags::Sequence kind;
        V units;
    } cases[] = {
        { "empty", "", DiffFlags::Line, {} },
        { "lines", "a\nbb\n\n", DiffFlags::Line, { "a\n", "bb\n", "\n" } },
        { "unterminated last line", "a\nb", DiffFlags::Line, { "a\n", "b" } },
        { "CR only is one line", "a\rb\rc\r", DiffFlags::Line, { "a\rb\rc\r" } },
        { "words", "ab  c\td\n", DiffFlags::Word, { "ab ", " ", "c\t", "d\n" } },
        { "words, unterminated", "x y", DiffFlags::Word, { "x ", "y" } },
        { "class runs", "f(x) == y;\n", DiffFlags::WClass,
            { "f", "(", "x", ")", " ", "==", " ", "y", ";", "\n" } },
        { "class CR runs", "a\r\r\nb\n", DiffFlags::WClass, { "a", "\r\r\n", "b", "\n" } },
        { "class high bytes are word bytes", "caf\xc3\xa9!", DiffFlags::WClass,
            { "caf\xc3\xa9", "!" } },
        { "class LF alone", "\n\n", DiffFlags::WClass, { "\n", "\n" } },
        { "class blanks", " \t\v\fx", DiffFlags::WClass, { " \t\v\f", "x" } },
        { "line end forms", "a\rb\r\nc\nd", DiffFlags::DashL, { "a\r", "b\r\n", "c\n", "d" } },
        { "CR only lines, b", "a\rb\rc\r", DiffFlags::DashB, { "a\r", "b\r", "c\r" } },
        { "CR only lines, w", "a\rb\rc\r", DiffFlags::DashW, { "a\r", "b\r", "c\r" } },
        { "CR at the end", "a\r", DiffFlags::DashL, { "a\r" } },
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Both file types must cut the text alike, carriage returns included.
        for (int type : { FST_BINARY, FST_TEXT })
            EXPECT_EQ(c.units, Split(c.data, dir / "f", c.kind, type).text) << c.name;
    }
}

TEST(Sequence, Hashes)
{
    TempDir dir;
    // The 5005-byte line sits between two short ones: its hash must cover the tail, and the hash
    // of the unit after it must start afresh.
    std::string longLine(5000, 'q');
    longLine += "tail\n";
    Units u = Split("abcdefghij\n" + longLine + "x", dir / "f", DiffFlags::Line, FST_TEXT);
    ASSERT_EQ(3u, u.hash.size());
    EXPECT_EQ(HashOf("abcdefghij\n"), u.hash[0]);
    EXPECT_EQ(HashOf(longLine), u.hash[1]);
    EXPECT_EQ(HashOf("x"), u.hash[2]);

    // One value, 10, for any line end, and also after an unterminated line.
    Units l = Split("a\rb\r\nc\nd", dir / "f", DiffFlags::DashL);
    // For the first unit, "a\r", the expected value is 97 * 293 + 10 = 28431.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(HashOf(std::string(1, "abcd"[i]) + "\n"), l.hash[i]);

    // Blank runs count as one space before text, as nothing before the end.
    Units b = Split("a \t b  \r\n\tc\n", dir / "f", DiffFlags::DashB);
    EXPECT_EQ(HashOf("a b"), b.hash[0]);
    EXPECT_EQ(HashOf(" c"), b.hash[1]);
    // Here blanks vanish in the middle and at the front too, where DashB keeps one space.
    Units w = Split("a \t b  \r\n\tc\n", dir / "f", DiffFlags::DashW);
    EXPECT_EQ(HashOf("ab"), w.hash[0]);
    EXPECT_EQ(HashOf("c"), w.hash[1]);
}

// Unit equality of each reader: a line of the first file against a line of
// the second.
TEST(Sequence, Equality)
{
    // The words in "hash collision" have equal h * 293 + byte hashes modulo 2 to the 32, so
    // comparing the bytes is what tells them apart. Under DashL a CR LF equals a lone CR or LF,
    // and each of those equals a missing line end, but CR LF against a missing one counts as
    // different.
    struct Case {
        const char* name;
        DiffFlags::Sequence kind;
        std::string a, b;
        int equal;
    } cases[] = {
        { "same", DiffFlags::Line, "x y\n", "x y\n", 1 },
        { "different", DiffFlags::Line, "x y\n", "x z\n", 0 },
        { "line end matters", DiffFlags::Line, "x\n", "x", 0 },
        { "hash collision", DiffFlags::Line, "rlrqatdq\n", "nkziyqsv\n", 0 },
        { "LF and CR LF", DiffFlags::DashL, "x\n", "x\r\n", 1 },
        { "LF and CR", DiffFlags::DashL, "x\n", "x\r", 1 },
        { "CR and CR LF", DiffFlags::DashL, "x\r", "x\r\n", 1 },
        { "LF and none", DiffFlags::DashL, "x\n", "x", 1 },
        { "CR and none", DiffFlags::DashL, "x\r", "x", 1 },
        { "CR LF and none", DiffFlags::DashL, "x\r\n", "x", 0 },
        { "text differs, l", DiffFlags::DashL, "x\n", "y\n", 0 },
        { "two spaces and a tab", DiffFlags::DashB, "a  b\n", "a\tb\n", 1 },
        { "trailing blanks, b", DiffFlags::DashB, "a b \t\n", "a b\r\n", 1 },
        { "run together, b", DiffFlags::DashB, "ab\n", "a b\n", 0 },
        { "leading blank, b", DiffFlags::DashB, " a\n", "a\n", 0 },
        { "leading tab and space, b", DiffFlags::DashB, "\ta\n", " a\n", 1 },
        { "other control bytes, b", DiffFlags::DashB, "a\vb\n", "a b\n", 0 },
        { "run together, w", DiffFlags::DashW, "ab\n", "a b\n", 1 },
        { "leading blank, w", DiffFlags::DashW, " a\n", "a\n", 1 },
        { "trailing blanks, w", DiffFlags::DashW, "a b \t\r\n", "ab", 1 },
        { "text differs, w", DiffFlags::DashW, "a b\n", "a c\n", 0 },
        // Longer than a window of the buffered read.
        { "long lines, b", DiffFlags::DashB, std::string(100000, 'x') + "  y \n",
            std::string(100000, 'x') + "\ty", 1 },
        { "long lines differ at the end, w", DiffFlags::DashW, std::string(100000, 'x') + "y\n",
            std::string(100000, 'x') + "z\n", 0 },
        { "long lines, l", DiffFlags::DashL, std::string(70000, 'x') + "\r\n",
            std::string(70000, 'x') + "\n", 1 },
        { "words", DiffFlags::Word, "word ", "word ", 1 },
        { "word end differs", DiffFlags::Word, "word ", "word\t", 0 },
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The extra line gives the unit in a another index and offset than the one in b, so each
        // side has to be located by its own table.
        Spew(dir / "a", "first\n" + c.a);
        Spew(dir / "b", c.b);
        FileSysUPtr fa = Make(FST_TEXT, dir / "a");
        FileSysUPtr fb = Make(FST_BINARY, dir / "b");
        DiffFlags flags;
        flags.sequence = c.kind;
        Error e;
        Sequence a(fa.get(), flags, &e);
        Sequence b(fb.get(), flags, &e);
        ASSERT_FALSE(e.Test());
        ASSERT_GE(a.Lines(), 2) << c.name;
        ASSERT_EQ(1, b.Lines()) << c.name;
        LineNo la = a.Lines() - 1;
        // Equality must not depend on which sequence is asked.
        EXPECT_EQ(c.equal, a.Equal(la, &b, 0)) << c.name;
        EXPECT_EQ(c.equal, b.Equal(0, &a, la)) << c.name;
        // Only one direction is required: equal units must pass ProbablyEqual, while its answer
        // for unequal ones is left open.
        if (c.equal) {
            EXPECT_TRUE(a.ProbablyEqual(la, &b, 0)) << c.name;
        }
    }
}

TEST(Sequence, TableGrowsPastWhatItHolds)
{
    TempDir dir;
    std::string data;
    // Long lines first, then many short ones: any estimate made early on
    // falls short later.
    for (int i = 0; i < 300; ++i)
        data += std::string(200, 'L') + "\n";
    for (int i = 0; i < 20000; ++i)
        data += "s" + std::to_string(i % 10) + "\n";
    Spew(dir / "f", data);

    for (bool sizeless : { true, false }) {
        FileSysUPtr f;
        if (sizeless) {
            f.reset(new Sizeless);
            f->Set(StrRef((dir / "f").c_str()));
        } else {
            f = Make(FST_TEXT, dir / "f");
        }
        DiffFlags flags;
        Error e;
        Sequence s(f.get(), flags, &e);
        ASSERT_FALSE(e.Test());
        ASSERT_EQ(20300, s.Lines());
        EXPECT_EQ(201 * 300, s.Offset(300));
        EXPECT_EQ(static_cast<offL_t>(data.size()), s.Offset(s.Lines()));
        EXPECT_EQ(3, s.Length(20299));
    }
}

TEST(Sequence, DumpAndCopy)
{
    TempDir dir;
    Spew(dir / "f", "one\ntwo\nthree");
    FileSysUPtr f = Make(FST_TEXT, dir / "f");
    DiffFlags flags;
    Error e;
    Sequence s(f.get(), flags, &e);
    ASSERT_FALSE(e.Test());
    ASSERT_EQ(3, s.Lines());

    // Returns what Dump writes for lines l up to but not including m. Its result, stored in lf, is
    // false when the last line written lacks a newline and true otherwise, also when nothing is
    // written.
    auto dump = [](Sequence& q, LineNo l, LineNo m, bool* lf) {
        char* buf = nullptr;
        size_t len = 0;
        FILE* out = open_memstream(&buf, &len);
        q.SeekLine(l);
        *lf = q.Dump(out, l, m, LineTypeRaw);
        // Closing the stream makes buf and len final; the buffer then belongs to the caller, who
        // frees it.
        fclose(out);
        std::string r(buf, len);
        free(buf);
        return r;
    };
    bool lf;
    EXPECT_EQ("two\n", dump(s, 1, 2, &lf));
    EXPECT_TRUE(lf);
    // An end past the last line stops at the last line.
    EXPECT_EQ("two\nthree", dump(s, 1, 9, &lf));
    EXPECT_FALSE(lf);
    EXPECT_EQ("", dump(s, 2, 2, &lf));
    EXPECT_TRUE(lf);

    // A copy keeps the hashes and reads whatever file it is given (the
    // file object outlives the sequence that reads it).
    Spew(dir / "g", "one\ntwo\nthree");
    FileSysUPtr g = Make(FST_BINARY, dir / "g");
    Sequence copy(s, flags);
    EXPECT_EQ(3, copy.Lines());
    copy.Reuse(g.get(), &e);
    ASSERT_FALSE(e.Test());
    EXPECT_EQ(1, copy.Equal(2, &s, 2));
    EXPECT_EQ(0, copy.Equal(1, &s, 2));
    EXPECT_EQ("one\n", dump(copy, 0, 1, &lf));
    copy.Release();
    s.Release();
    // The file is rewritten with the same text between Release and Reuse, so the line offsets the
    // copy holds still fit it.
    Spew(dir / "g", "one\ntwo\nthree");
    copy.Reuse(g.get(), &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ("three", dump(copy, 2, 3, &lf));
}

TEST(Sequence, OpenFailure)
{
    TempDir dir;
    FileSysUPtr f = Make(FST_TEXT, dir / "missing");
    DiffFlags flags;
    Error e;
    Sequence s(f.get(), flags, &e);
    // The constructor reports the failure through e and leaves a sequence with no lines, which can
    // still be queried.
    EXPECT_TRUE(e.Test());
    EXPECT_EQ(0, s.Lines());
}
