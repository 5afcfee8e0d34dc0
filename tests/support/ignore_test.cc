/*
 * Tests how lines of ignore files become path patterns, and how those patterns decide whether a
 * path is ignored. Line expansion and the parsing of the setting are checked on plain strings; the
 * other tests write ignore files into a temporary tree and ask about paths in it, where 1 means
 * ignored and 0 kept. An Ignore object holds on to what it has read between calls, so the order of
 * calls within a test is often part of what is tested.
 */
#include "support/ignore.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/strarray.h"
#include "support/strbuf.h"
#include "tests/sys/tempdir.h"

using namespace tempdir;

namespace {

// A name no directory above the temporary tree should hold.
const char kName[] = ".z9ignore-test";

std::vector<std::string> Texts(const StrArray& a)
{
    std::vector<std::string> v;
    for (int i = 0; i < a.Count(); ++i)
        v.push_back(a.Get(i)->Text());
    return v;
}

std::vector<std::string> Expand(const char* line, const char* base, int lineno = 1)
{
    StrArray a;
    Ignore::Insert(&a, line, base, lineno);
    return Texts(a);
}

// A tree under a temporary directory, with ignore files written into it.
struct Tree {
    TempDir dir;
    Ignore ignore;
    // Passed to each query made through the helpers below, and ignored by default as a file of
    // that name.
    std::string config = "z9config.txt";

    std::string P(const std::string& rel) const
    {
        // An empty rel gives the root of the tree without a trailing slash.
        return dir.path + (rel.empty() ? "" : "/" + rel);
    }
    void File(const std::string& rel, const std::string& text)
    {
        // Parent directories are made on demand, so a test can write "sub/deeper/" files straight
        // away.
        std::filesystem::create_directories(std::filesystem::path(P(rel)).parent_path());
        Spew(P(rel), text);
    }
    // The paths asked about need not exist. The tests create only the ignore files, and the answer
    // comes from the path's text and the rules.
    int Reject(const std::string& rel, const std::string& setting = kName, StrBuf* line = nullptr)
    {
        return ignore.Reject(StrRef(P(rel).c_str()), StrRef(setting.c_str()), config.c_str(), line);
    }
    int RejectDir(const std::string& rel, const std::string& setting = kName)
    {
        return ignore.RejectDir(
            StrRef(P(rel).c_str()), StrRef(setting.c_str()), config.c_str(), nullptr);
    }
};

struct Want {
    const char* path;
    bool dir;
    int reject;
};

// The queries run one after another on the same Ignore, so each one after the first also runs
// against whatever the earlier ones left in it.
void Check(Tree& t, const std::vector<Want>& wants, const std::string& what)
{
    for (const Want& w : wants)
        EXPECT_EQ(w.reject, w.dir ? t.RejectDir(w.path) : t.Reject(w.path))
            << what << ": " << w.path << (w.dir ? " (dir)" : "");
}

} // namespace

TEST(Ignore, LineExpansion)
{
    using V = std::vector<std::string>;
    // A plain name applies at the base and at any depth below, each with a "/..." form for the
    // contents, which makes four patterns. A leading slash drops the any-depth forms, and a
    // trailing slash leaves only the "/..." forms. In "/ws/....o" the wildcard "..." is followed
    // by ".o"; it spans directories already, so no separate any-depth form is added. The #LINE
    // marker comes last because List shows the rules in reverse, where it then heads its patterns.
    struct Case {
        const char* line;
        const char* base;
        V want;
    } cases[] = {
        { "foo", "/ws",
            { "/ws/foo", "/ws/.../foo", "/ws/foo/...", "/ws/.../foo/...", "#LINE 1:foo" } },
        { "/foo", "/ws", { "/ws/foo", "/ws/foo/...", "#LINE 1:/foo" } },
        { "foo/", "/ws/", { "/ws/foo/...", "/ws/.../foo/...", "#LINE 1:foo/" } },
        { "*.o", "/ws", { "/ws/....o", "/ws/....o/...", "#LINE 1:*.o" } },
        { "a/**/b", "/ws",
            { "/ws/a/.../b", "/ws/.../a/.../b", "/ws/a/.../b/...", "/ws/.../a/.../b/...",
                "#LINE 1:a/**/b" } },
        { "**", "/ws", { "/ws/...", "#LINE 1:**" } },
        { "a*b", "/ws",
            { "/ws/a*b", "/ws/.../a*b", "/ws/a*b/...", "/ws/.../a*b/...", "#LINE 1:a*b" } },
        { "/a*b", "/ws", { "/ws/a*b", "/ws/a*b/...", "#LINE 1:/a*b" } },
        { "!keep", "/ws",
            { "!/ws/keep", "!/ws/.../keep", "!/ws/keep/...", "!/ws/.../keep/...",
                "#LINE 1:!keep" } },
        { "foo", "", { "foo", ".../foo", "foo/...", ".../foo/...", "#LINE 1:foo" } },
        { "a...b", "/ws",
            { "### SENSELESS JUXTAPOSITION /ws/a...b", "### SENSELESS JUXTAPOSITION /ws/.../a...b",
                "### SENSELESS JUXTAPOSITION /ws/a...b/...",
                "### SENSELESS JUXTAPOSITION /ws/.../a...b/...", "#LINE 1:a...b" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, Expand(c.line, c.base)) << c.line;
    // The line number shows up only in the marker.
    EXPECT_EQ("#LINE 7:x", Expand("x", "/ws", 7).back());
}

TEST(Ignore, RulesOfOneFile)
{
    // The last matching line decides. With "*.o" before "!keep.o" the file keep.o gives 0, and in
    // the opposite order it gives 1.
    struct Case {
        const char* name;
        std::string text;
        // The same path can differ by kind. "build/" matches a/build as a directory but not as a
        // file, and a directory with an exclusion beneath it gives 0, so that a caller still
        // descends to find keep.txt.
        std::vector<Want> wants;
    } cases[] = {
        { "star dot o", "*.o\n",
            { { "a/b/x.o", false, 1 }, { "dir.o", true, 1 }, { "dir.o/x.c", false, 1 },
                { "a/x.c", false, 0 }, { "x.oo", false, 0 } } },
        { "later line wins", "*.o\n!keep.o\n",
            { { "keep.o", false, 0 }, { "other.o", false, 1 } } },
        { "earlier line loses", "!keep.o\n*.o\n", { { "keep.o", false, 1 } } },
        { "anchored", "/build\n",
            { { "build", false, 1 }, { "build/x", false, 1 }, { "a/build", false, 0 },
                { "build", true, 1 } } },
        { "directories only", "build/\n",
            { { "a/build", true, 1 }, { "a/build/x", false, 1 }, { "a/build", false, 0 } } },
        { "directory kept for an exclusion beneath it", "build/\n!build/keep.txt\n",
            { { "build", true, 0 }, { "build/other.txt", false, 1 },
                { "build/keep.txt", false, 0 } } },
        { "escaped hash and comments", "# a comment\n\\#x\n  \n\t#also\n",
            { { "#x", false, 1 }, { "# a comment", false, 0 }, { "#also", false, 0 } } },
        { "blanks around a line, CR LF ends", "  tmp  \r\nlog\t\r\n",
            { { "tmp", false, 1 }, { "a/log", false, 1 }, { "tm", false, 0 } } },
        // "**" stands for "...": between two slashes it needs a name.
        { "double star", "a/**/b\n",
            { { "a/x/y/b", false, 1 }, { "q/a/z/b", false, 1 }, { "a/c", false, 0 },
                { "a/b", false, 0 } } },
        { "nonsense never matches", "x...y\n*****\n",
            { { "xzy", false, 0 }, { "x/y", false, 0 } } },
        { "too wild is left out", "*a*b*c*d*e*f*g*h*i*j*k*l*m*n*o*p*q*r*s*t*u*v*w*\nplain\n",
            { { "abcdefghijklmnopqrstuvw", false, 0 }, { "plain", false, 1 } } },
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps rules read for one from answering for the next.
        Tree t;
        t.File(kName, c.text);
        Check(t, c.wants, c.name);
    }
}

TEST(Ignore, FilesAtSeveralLevels)
{
    // Rules in a deeper directory are tried before those above it. "!x.o" in sub beats the root's
    // "*.o" for sub/x.o and sub/deeper/x.o, while sub/y.o falls through to the root and is
    // ignored. Rules never reach upwards: "*.txt" in sub/deeper leaves sub/a.txt alone.
    Tree t;
    t.File(kName, "*.o\n*.log\n");
    t.File(std::string("sub/") + kName, "!x.o\n");
    t.File(std::string("sub/deeper/") + kName, "*.txt\n");
    Check(t,
        { { "sub/x.o", false, 0 }, { "x.o", false, 1 }, { "sub/y.o", false, 1 },
            { "sub/deeper/x.o", false, 0 }, { "sub/deeper/a.txt", false, 1 },
            { "sub/a.txt", false, 0 }, { "other/x.o", false, 1 },
            { "sub/deeper/z.log", false, 1 } },
        "levels");
}

TEST(Ignore, Defaults)
{
    Tree t;
    // These exclusions must have no effect, because the defaults are tried before the rules of a
    // file. As a directory z9config.txt gives 0 all the same, since its default has no "/..."
    // form, unlike the one for .z9root.
    t.File(kName, "!z9config.txt\n!.z9root\n");
    Check(t,
        { { "z9config.txt", false, 1 }, { "a/b/z9config.txt", false, 1 },
            { "z9config.txt", true, 0 }, { ".z9root", false, 1 }, { "a/.z9root", true, 1 },
            { "a/.z9root/x", false, 1 }, { "other", false, 0 } },
        "defaults");

    // "unset": only the defaults, also after a list of files was in force.
    t.File(kName, "*\n");
    Tree u;
    u.File(kName, "*\n");
    // The tree's own file ignores everything, so a 0 here shows that it was not consulted.
    EXPECT_EQ(0, u.Reject("x", "unset"));
    EXPECT_EQ(1, u.Reject(".z9root", "unset"));
    EXPECT_EQ(1, u.Reject("z9config.txt", "unset"));
    // Going back and forth between settings must not let the rules of the previous one answer.
    EXPECT_EQ(1, u.Reject("x"));
    EXPECT_EQ(0, u.Reject("x", "unset"));
    EXPECT_EQ(1, u.Reject("x"));

    // No configuration name: only .z9root.
    Tree n;
    // With no name given, z9config.txt is an ordinary file.
    EXPECT_EQ(
        0, n.ignore.Reject(StrRef(n.P("z9config.txt").c_str()), StrRef(kName), nullptr, nullptr));
    EXPECT_EQ(1, n.ignore.Reject(StrRef(n.P(".z9root").c_str()), StrRef(kName), nullptr, nullptr));
}

TEST(Ignore, DecidingLine)
{
    Tree t;
    t.File(kName, "# header\n*.o\n!keep.o\n");
    StrBuf line;
    EXPECT_EQ(1, t.Reject("a.o", kName, &line));
    EXPECT_EQ(t.P(kName) + ":2:*.o", line.Text());
    EXPECT_EQ(0, t.Reject("keep.o", kName, &line));
    // The deciding line is reported for a kept file as well, not just for a rejected one.
    EXPECT_EQ(t.P(kName) + ":3:!keep.o", line.Text());
    EXPECT_EQ(1, t.Reject(".z9root", kName, &line));
    // The built-in rules report themselves under a made-up file name with line numbers of their
    // own.
    EXPECT_EQ("- defaults:2:**/.z9root", std::string(line.Text()));
    EXPECT_EQ(1, t.Reject("z9config.txt", kName, &line));
    EXPECT_EQ("- defaults:1:**/z9config.txt", std::string(line.Text()));
}

TEST(Ignore, SettingWithAbsoluteFile)
{
    Tree t;
    t.File(kName, "!*.keep\n");
    t.File("etc/ign", "*.keep\n/anchored\nloose\n");
    // The setting joins a bare name, looked for in each directory on the way, with an absolute
    // path to one particular file.
    std::string setting = std::string(kName) + ";" + t.P("etc/ign");
    Check(t, {}, "");
    EXPECT_EQ(0, t.Reject("w/a.keep", setting)); // the per-directory file comes first
    // Without the per-directory file nothing excludes the name, so "*.keep" from etc/ign applies.
    EXPECT_EQ(1, t.Reject("w/c.keep", t.P("etc/ign")));
    EXPECT_EQ(0, t.Reject("w/b.keep", kName));
    EXPECT_EQ(0, t.Reject("w/anchored", setting));
    EXPECT_EQ(1, t.Reject("w/x/loose", setting));

    StrArray list;
    // The list comes out in the order the rules are tried: defaults, then per-directory files,
    // then the absolute file, and within each the last line first.
    t.ignore.List(StrRef(t.P("w/f").c_str()), StrRef(setting.c_str()), t.config.c_str(), &list);
    std::vector<std::string> texts = Texts(list);
    // The defaults fill six entries: the #FILE line, three for .z9root with its marker, and two
    // for the configuration name.
    std::vector<std::string> head(texts.begin(), texts.begin() + 6);
    EXPECT_EQ(
        (std::vector<std::string> { "#FILE - defaults", "#LINE 2:**/.z9root", ".../.z9root/...",
            ".../.z9root", "#LINE 1:**/z9config.txt", ".../z9config.txt" }),
        head);
    ASSERT_GT(texts.size(), 8u);
    EXPECT_EQ("#FILE " + t.P(kName), texts[6]);
    EXPECT_EQ("#LINE 1:!*.keep", texts[7]);
    // The dots are the wildcard "..." followed by ".keep". Insert puts the "/..." form second, so
    // in reverse it comes first.
    EXPECT_EQ("!" + t.dir.path + "/....keep/...", texts[8]);
    // The absolute file fills the last twelve entries: its #FILE line, five for "loose", three for
    // "/anchored" and three for "*.keep", markers included.
    EXPECT_EQ("#FILE " + t.P("etc/ign"), texts[texts.size() - 12]);
    EXPECT_EQ("#LINE 3:loose", texts[texts.size() - 11]);
}

TEST(Ignore, GetIgnoreFiles)
{
    struct Case {
        const char* setting;
        // The two flags choose which kinds of name are returned.
        int absolute, relative;
        // Empty names between separators are dropped. A colon separates too, even after a drive
        // letter, so "C" becomes a name of its own. Backslashes turn into slashes in "\dir\x",
        // which starts with one, but "one\name" stays as it is.
        std::vector<std::string> want;
    } cases[] = {
        { ".z9ignore", 1, 1, { ".z9ignore" } },
        { "a;/etc/b;;c", 1, 1, { "a", "/etc/b", "c" } },
        { "a;/etc/b;;c", 1, 0, { "/etc/b" } },
        { "a;/etc/b;;c", 0, 1, { "a", "c" } },
        { "a:C:\\dir\\x", 1, 1, { "a", "C", "/dir/x" } },
        { "one\\name", 1, 1, { "one\\name" } },
        { "", 1, 1, {} },
    };
    Ignore ig;
    for (const Case& c : cases) {
        StrArray out;
        // The entry already there must survive, and the returned count covers only the names added
        // after it.
        out.Put()->Set("before");
        int n = ig.GetIgnoreFiles(StrRef(c.setting), c.absolute, c.relative, out);
        std::vector<std::string> want = { "before" };
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(want, Texts(out)) << c.setting;
        EXPECT_EQ(static_cast<int>(c.want.size()), n) << c.setting;
    }
}

// The list built for one directory is reused for another only when it must
// be the same: never skipping a directory's file, and counting a directory
// as above another only at a "/" boundary.
TEST(Ignore, ReuseAcrossDirectories)
{
    {
        Tree t;
        t.File(kName, "*.top\n");
        t.File(std::string("a/") + kName, "x\n");
        EXPECT_EQ(1, t.Reject("a/x"));
        // Moving to a sibling must drop the rule from a, while the root's "*.top" goes on applying
        // there.
        EXPECT_EQ(0, t.Reject("b/x"));
        EXPECT_EQ(1, t.Reject("b/y.top"));
        EXPECT_EQ(1, t.Reject("a/x"));
        EXPECT_EQ(1, t.Reject("a/deep/er/x"));
        // Coming back from deep inside a must drop its rule once more.
        EXPECT_EQ(0, t.Reject("b/x"));
        EXPECT_EQ(1, t.Reject("a/x"));
    }
    {
        Tree t;
        t.File(std::string("a/") + kName, "*.tmp\n");
        t.File(std::string("a/s/") + kName, "x\n");
        // As text "a/s" begins "a/sub", but it is not its parent. The rule in a/s must not reach
        // a/sub, whichever is asked first.
        EXPECT_EQ(0, t.Reject("a/sub/x"));
        EXPECT_EQ(1, t.Reject("a/s/x"));
        EXPECT_EQ(1, t.Reject("a/sub/y.tmp"));
        EXPECT_EQ(0, t.Reject("a/sub/x"));
    }
    {
        Tree t;
        t.File(std::string("ab/") + kName, "x\n");
        t.File(std::string("abc/") + kName, "y\n");
        // The same trap one level up: ab and abc are siblings, and each must see only its own
        // file.
        EXPECT_EQ(1, t.Reject("ab/x"));
        EXPECT_EQ(1, t.Reject("abc/y"));
        EXPECT_EQ(0, t.Reject("abc/x"));
        EXPECT_EQ(0, t.Reject("ab/y"));
    }
    {
        // A file in a directory not looked at yet is found on the way
        // down; a file is read once, and one found absent is not sought
        // again.
        Tree t;
        t.File(kName, "*.o\n");
        EXPECT_EQ(1, t.Reject("d/e/f.o"));
        // Written after the first query, which went no deeper than d/e, so this directory is still
        // unread and its file is picked up.
        t.File(std::string("d/e/g/") + kName, "!f.o\n");
        EXPECT_EQ(0, t.Reject("d/e/g/f.o"));
        EXPECT_EQ(1, t.Reject("d/e/f.o"));
        // The first query already found no file in d/e. The new one therefore goes unnoticed, and
        // f.o below d/e/h still falls under the root's "*.o".
        t.File(std::string("d/e/") + kName, "!f.o\n");
        EXPECT_EQ(1, t.Reject("d/e/h/f.o"));
        // Emptying a file that was already read changes nothing, and its "!f.o" still holds.
        t.File(std::string("d/e/g/") + kName, "");
        EXPECT_EQ(0, t.Reject("d/e/g/f.o"));
    }
    {
        // Without a configuration name the list is made again each time.
        Tree t;
        t.File(std::string("a/") + kName, "x\n");
        // The tree's own helper passes the configuration name each time, so the null has to be
        // passed directly.
        auto rej = [&](const char* rel) {
            return t.ignore.Reject(StrRef(t.P(rel).c_str()), StrRef(kName), nullptr, nullptr);
        };
        EXPECT_EQ(1, rej("a/x"));
        EXPECT_EQ(0, rej("b/x"));
        EXPECT_EQ(1, rej("a/x"));
    }
}

TEST(Ignore, BackslashesAndOtherSettings)
{
    Tree t;
    t.File(kName, "*.o\n");
    t.File("other", "*.c\n");
    // Backslashes in the path must count as directory separators, giving the same answer as
    // a/b/x.o.
    std::string win = t.P("a\\b\\x.o");
    EXPECT_EQ(1, t.ignore.Reject(StrRef(win.c_str()), StrRef(kName), t.config.c_str(), nullptr));
    // Same directory, another setting: the other setting's rules.
    EXPECT_EQ(0, t.Reject("a/b/x.o", "other"));
    EXPECT_EQ(1, t.Reject("a/b/x.c", "other"));
    // Switching back must restore the first setting's rules, so the directory alone cannot tell
    // whether a kept list still fits.
    EXPECT_EQ(1, t.Reject("a/b/x.o"));
}
