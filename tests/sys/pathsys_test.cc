/*
 * Exercises path handling in the UNIX, NT, Mac and VMS syntaxes: joining a local path to a root,
 * stepping to the parent, and translating between local paths and the canonical form with forward
 * slashes. Most checks run from tables; ExpectJoins and ExpectParents take the path class as a
 * template argument and make a fresh object for each row. The VMS steps instead share one object,
 * so their rows depend on their order. Case rules come from the static StrPtr::caseUse, which the
 * test that changes it must put back.
 */
#include "sys/pathsys.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "i18n/charset.h"
#include "msgs/msgsupp.h"
#include "support/error.h"

namespace {

// Keeps the case rule found at construction and restores it on every way out of the scope, so that
// later tests compare as before.
struct CaseUseGuard {
    StrPtr::CaseUse saved = StrPtr::caseUse;
    ~CaseUseGuard() { StrPtr::caseUse = saved; }
};

// Takes ownership of the raw pointer, so the temporaries in the checks are freed at once. A null
// from Create stays null.
std::unique_ptr<PathSys> Make(int os) { return std::unique_ptr<PathSys>(PathSys::Create(os)); }

struct JoinCase {
    const char* root;
    const char* local;
    const char* want;
};

// SetLocal of each root and local in the syntax of P.
template <class P> void ExpectJoins(const std::vector<JoinCase>& cases)
{
    for (auto& c : cases) {
        P p;
        p.SetLocal(StrRef(c.root), StrRef(c.local));
        EXPECT_STREQ(c.want, p.Text()) << c.root << " + " << c.local;
    }
}

struct ParentCase {
    const char* path;
    // What ToParent must return: 1 if a component was cut off, 0 if the path was already at its
    // top.
    int changed;
    const char* parent;
    const char* file;
};

// ToParent of each path in the syntax of P.
template <class P> void ExpectParents(const std::vector<ParentCase>& cases)
{
    for (auto& c : cases) {
        P p;
        p.Set(c.path);
        // Made anew for each row, so that when nothing is cut the expected file name is empty.
        StrBuf file;
        EXPECT_EQ(c.changed, p.ToParent(&file)) << c.path;
        EXPECT_STREQ(c.parent, p.Text()) << c.path;
        // Text comparison stops at the terminator, so the stored length is checked too: a cut has
        // to shorten both.
        EXPECT_EQ(strlen(c.parent), p.Length()) << c.path;
        EXPECT_STREQ(c.file, file.Text()) << c.path;
    }
}

} // namespace

TEST(PathSysCreate, ByNumberAndName)
{
    // The class of the object shows which syntax was chosen. With no argument it is UNIX, in
    // agreement with GetOS at the end of the test.
    EXPECT_NE(nullptr, dynamic_cast<PathUNIX*>(PathSys::CreateUPtr().get()));
    EXPECT_NE(nullptr, dynamic_cast<PathUNIX*>(Make(0).get()));
    EXPECT_NE(nullptr, dynamic_cast<PathVMS*>(Make(1).get()));
    EXPECT_NE(nullptr, dynamic_cast<PathNT*>(Make(2).get()));
    EXPECT_NE(nullptr, dynamic_cast<PathMAC*>(Make(3).get()));
    EXPECT_EQ(nullptr, Make(4).get());
    EXPECT_EQ(nullptr, Make(-1).get());

    // Case counts in these names, as "UNIX" is known and "unix" is not, and so does a trailing
    // blank.
    struct {
        const char* name;
        bool ok;
    } cases[] = {
        { "UNIX", true },
        { "vms", true },
        { "NT", true },
        { "Mac", true },
        { "unix", false },
        { "nt", false },
        { "", false },
        { "UNIX ", false },
    };
    for (auto& c : cases) {
        Error e;
        PathSysUPtr p = PathSys::CreateUPtr(StrRef(c.name), &e);
        EXPECT_EQ(c.ok, p != nullptr) << c.name;
        // The error has to appear exactly when no object is returned, so a caller may test either
        // one.
        EXPECT_EQ(!c.ok, e.CheckId(MsgSupp::BadOS)) << c.name;
        if (!c.ok) {
            StrBuf msg;
            e.Fmt(msg);
            EXPECT_NE(nullptr, strstr(msg.Text(), c.name)) << msg.Text();
        }
    }
    EXPECT_STREQ("UNIX", PathSys::GetOS());
}

TEST(PathUNIX, SetLocal)
{
    // Only leading dot steps are resolved. From /a/b, "../../c" goes up to /a, then to /, and ends
    // as /c, but "./x/../y" on /a loses just the first "./" and keeps the inner "..". An absolute
    // local path replaces the root, and "..x" or ".x" is an ordinary name. Steps above the top are
    // dropped, so "a" with "../../b" gives "b".
    ExpectJoins<PathUNIX>({
        { "/a/b", "../../c", "/c" },
        { "/", "x", "/x" },
        { "/a", "./x/../y", "/a/x/../y" },
        { "/a/b", "/etc/f", "/etc/f" },
        { "/", "/etc/f", "/etc/f" },
        { "/a/", "x", "/a/x" },
        { "/a/b", "..", "/a" },
        { "/a/b", ".", "/a/b" },
        { "/a/b", "./../c", "/a/c" },
        { "/a/b", "..x", "/a/b/..x" },
        { "/a/b", ".x", "/a/b/.x" },
        { "a", "../../b", "b" },
        { "", "x", "x" },
        { "/a", "", "/a" },
    });
}

TEST(PathUNIX, SetLocalMayUseItsOwnText)
{
    PathUNIX p;
    p.Set("/a/b");
    // The root passed in is the object's own buffer, so its text must not be lost before it has
    // been used.
    p.SetLocal(p, StrRef("c"));
    EXPECT_STREQ("/a/b/c", p.Text());
    p.SetCanon(p, StrRef("d"));
    EXPECT_STREQ("/a/b/c/d", p.Text());
}

TEST(PathUNIX, ToParent)
{
    // A trailing slash stays with the name cut off: "a/b/" splits into "a" and "b/". The slash of
    // the root itself is never removed, so "/a" gives "/", while a lone "a" leaves an empty path
    // and still counts as a change.
    ExpectParents<PathUNIX>({
        { "/a/b", 1, "/a", "b" },
        { "/a", 1, "/", "a" },
        { "/", 0, "/", "" },
        { "", 0, "", "" },
        { "a", 1, "", "a" },
        { "a/b/", 1, "a", "b/" },
        { "a/b/c", 1, "a/b", "c" },
        { "/a/", 1, "/", "a/" },
    });
    PathUNIX p;
    p.Set("/x/y");
    // The file name is optional; without a buffer it is simply dropped.
    EXPECT_EQ(1, p.ToParent());
    EXPECT_STREQ("/x", p.Text());
}

TEST(PathUNIX, UnderRootAndCanon)
{
    CaseUseGuard guard;
    // A root matches only in whole components: "/wsx" begins with "/ws" but is not under it. A
    // path equal to the root is under it, with nothing left for the canonical part. A slash at the
    // end of the root or doubled after it makes no difference.
    struct {
        StrPtr::CaseUse cu;
        const char* path;
        const char* root;
        int under;
        const char* canon;
    } cases[] = {
        { StrPtr::ST_UNIX, "/ws/a/b", "/ws", 1, "/a/b" },
        { StrPtr::ST_UNIX, "/ws/a/b", "/ws/", 1, "/a/b" },
        { StrPtr::ST_UNIX, "/ws/a/b", "/w", 0, "" },
        { StrPtr::ST_UNIX, "/ws", "/ws", 1, "" },
        { StrPtr::ST_UNIX, "/wsx", "/ws", 0, "" },
        { StrPtr::ST_UNIX, "/w", "/ws", 0, "" },
        { StrPtr::ST_UNIX, "/x", "/", 1, "/x" },
        { StrPtr::ST_UNIX, "/WS/a", "/ws", 0, "" },
        { StrPtr::ST_WINDOWS, "/WS/a", "/ws", 1, "/a" },
        { StrPtr::ST_HYBRID, "/WS/a", "/ws", 0, "" },
        // Only the ASCII case bit may differ: '@' and '`' are not letters.
        { StrPtr::ST_WINDOWS, "/w@/a", "/w`", 0, "" },
        { StrPtr::ST_UNIX, "/ws//a", "/ws", 1, "/a" },
    };
    for (auto& c : cases) {
        // Set before the comparison in each row, since IsUnderRoot and GetCanon depend on it here.
        StrPtr::caseUse = c.cu;
        PathUNIX p;
        p.Set(c.path);
        EXPECT_EQ(c.under, p.IsUnderRoot(StrRef(c.root))) << c.path << " under " << c.root;
        StrBuf target;
        // GetCanon appends to what the target holds. With "//depot" in place, "/ws/a/b" under
        // "/ws" gives "//depot/a/b", and a path outside the root leaves the text as it was.
        target.Set("//depot");
        EXPECT_EQ(c.under, p.GetCanon(StrRef(c.root), target)) << c.path;
        EXPECT_EQ(std::string("//depot") + c.canon, target.Text()) << c.path;
    }
}

TEST(PathUNIX, SetCanon)
{
    // Exactly one slash joins the two parts, whether or not the root ends in one.
    struct {
        const char* root;
        const char* canon;
        const char* want;
    } cases[] = {
        { "/ws", "a/b", "/ws/a/b" },
        { "/ws/", "a/b", "/ws/a/b" },
        { "/", "f", "/f" },
    };
    for (auto& c : cases) {
        PathUNIX p;
        p.SetCanon(StrRef(c.root), StrRef(c.canon));
        EXPECT_STREQ(c.want, p.Text());
    }
}

TEST(PathSysExpand, DecodesOnlyTheWildcardEscapes)
{
    // The escapes decoded are those for '#', '*', '@' and '%', with the hex digit in either case.
    // Others such as "%41" stay as they are, and so do those cut short by the end of the text. In
    // "%%23" the first '%' keeps the rest from being decoded, so the text comes out whole and not
    // as "%#".
    struct {
        const char* in;
        const char* want;
    } cases[] = {
        { "a%23b%2Ac", "a#b*c" },
        { "%40x%25y", "@x%y" },
        { "%2a", "*" },
        { "%41", "%41" },
        { "plain", "plain" },
        { "a%2", "a%2" },
        { "a%", "a%" },
        { "%%23", "%%23" },
    };
    for (auto& c : cases) {
        PathUNIX p;
        p.Set(c.in);
        p.Expand();
        EXPECT_STREQ(c.want, p.Text()) << c.in;
    }
}

TEST(PathNT, Operations)
{
    // Either slash works in a local path. One that starts with a drive or with a double backslash
    // replaces the root, and ".." cannot climb above "C:\".
    ExpectJoins<PathNT>({
        { "C:\\ws", "a\\b", "C:\\ws\\a\\b" },
        { "C:\\ws\\", "a", "C:\\ws\\a" },
        { "C:\\ws\\sub", "..\\x", "C:\\ws\\x" },
        { "C:\\ws\\sub", "../x", "C:\\ws\\x" },
        { "C:\\ws", "D:\\other", "D:\\other" },
        { "C:\\ws", "\\\\srv\\share\\f", "\\\\srv\\share\\f" },
        { "C:\\", "..\\..\\x", "C:\\x" },
    });

    // A drive and a server with its share are tops that cannot be split further. "C:\a" keeps the
    // backslash in its parent, but "\\srv\share\x" does not.
    ExpectParents<PathNT>({
        { "C:\\a\\b", 1, "C:\\a", "b" },
        { "C:\\a", 1, "C:\\", "a" },
        { "C:\\", 0, "C:\\", "" },
        { "C:", 0, "C:", "" },
        { "\\\\srv\\share\\x", 1, "\\\\srv\\share", "x" },
        { "\\\\srv\\share", 0, "\\\\srv\\share", "" },
        { "a/b", 1, "a", "b" },
    });

    // Canonical text has forward slashes whichever kind the path used, and the root matches
    // without regard to case. The root "null" contains every drive, so the drive becomes the first
    // component: "C:\ws\a" gives "/C:/ws/a".
    struct {
        const char* path;
        const char* root;
        int under;
        const char* canon;
    } canons[] = {
        { "C:\\WS\\a\\b", "c:\\ws", 1, "/a/b" },
        { "C:/ws/a", "C:\\ws", 1, "/a" },
        { "C:\\wsx", "C:\\ws", 0, "" },
        { "C:\\ws\\a", "null", 1, "/C:/ws/a" },
    };
    for (auto& c : canons) {
        PathNT p;
        p.Set(c.path);
        StrBuf target;
        EXPECT_EQ(c.under, p.GetCanon(StrRef(c.root), target)) << c.path;
        EXPECT_STREQ(c.canon, target.Text()) << c.path;
    }

    PathNT p;
    p.SetCanon(StrRef("C:\\ws"), StrRef("a/b/c"));
    EXPECT_STREQ("C:\\ws\\a\\b\\c", p.Text());
    // The reverse of the "null" row above: the canonical text supplies the drive and the whole
    // path.
    p.SetCanon(StrRef("null"), StrRef("C:/x/y"));
    EXPECT_STREQ("C:\\x\\y", p.Text());
}

// The text is stepped by the characters of its character set: in the
// double-byte sets the second byte may be 0x5C, the backslash, and must not
// split the path; a byte that leads no character in the set is one alone.
TEST(PathNT, StepsByCharactersOfItsSet)
{
    // With SHIFTJIS, 0x95 leads a character and takes the 0x5C with it, so the last separator is
    // the one after "dir" and the file name is all three bytes. 0xA0 leads nothing, so the 0x5C
    // after it splits the path and the file is "x". EUCJP 0x8F begins a character of three bytes,
    // and NOCONV treats each byte as a character of its own.
    struct {
        int cs;
        const char* name;
        const char* parent;
        const char* file;
    } cases[] = {
        { CharSetApi::SHIFTJIS,
            "\x81\x5c"
            "x",
            "C:\\dir",
            "\x81\x5c"
            "x" },
        { CharSetApi::SHIFTJIS,
            "\x95\x5c"
            "x",
            "C:\\dir",
            "\x95\x5c"
            "x" },
        { CharSetApi::SHIFTJIS,
            "\x9f\x5c"
            "x",
            "C:\\dir",
            "\x9f\x5c"
            "x" },
        { CharSetApi::SHIFTJIS,
            "\xe0\x5c"
            "x",
            "C:\\dir",
            "\xe0\x5c"
            "x" },
        { CharSetApi::SHIFTJIS,
            "\xef\x5c"
            "x",
            "C:\\dir",
            "\xef\x5c"
            "x" },
        { CharSetApi::SHIFTJIS,
            "\xa0\x5c"
            "x",
            "C:\\dir\\\xa0", "x" },
        { CharSetApi::SHIFTJIS,
            "\xf0\x5c"
            "x",
            "C:\\dir\\\xf0", "x" },
        { CharSetApi::EUCJP,
            "\x8f\xa1\x5c"
            "x",
            "C:\\dir",
            "\x8f\xa1\x5c"
            "x" },
        { CharSetApi::CP949,
            "\xc9\x5c"
            "x",
            "C:\\dir\\\xc9", "x" },
        { CharSetApi::CP949,
            "\xc8\x5c"
            "x",
            "C:\\dir",
            "\xc8\x5c"
            "x" },
        { CharSetApi::CP936,
            "\xfe\x5c"
            "x",
            "C:\\dir",
            "\xfe\x5c"
            "x" },
        { CharSetApi::CP950,
            "\x81\x5c"
            "x",
            "C:\\dir",
            "\x81\x5c"
            "x" },
        // A UTF-8 lead takes the bytes it announces.
        { CharSetApi::UTF_8,
            "\xc3\x5c"
            "x",
            "C:\\dir",
            "\xc3\x5c"
            "x" },
        { CharSetApi::UTF_8, "\xc3\xa9\\x", "C:\\dir\\\xc3\xa9", "x" },
        { CharSetApi::NOCONV,
            "\x95\x5c"
            "x",
            "C:\\dir\\\x95", "x" },
    };
    for (auto& c : cases) {
        std::string path = std::string("C:\\dir\\") + c.name;
        PathNT p;
        p.SetCharSet(c.cs);
        p.Set(path.c_str());
        StrBuf file;
        EXPECT_EQ(1, p.ToParent(&file)) << c.cs << " " << c.name;
        EXPECT_STREQ(c.parent, p.Text()) << c.cs << " " << c.name;
        EXPECT_STREQ(c.file, file.Text()) << c.cs << " " << c.name;
    }
}

TEST(PathMAC, Operations)
{
    // The volume keeps its colon, so "HD:a" steps up to "HD:" and stops there. A leading colon
    // marks a partial path and stays with the parent.
    ExpectParents<PathMAC>({
        { "HD:a:b", 1, "HD:a", "b" },
        { "HD:a", 1, "HD:", "a" },
        { "HD:", 0, "HD:", "" },
        { ":a:b", 1, ":a", "b" },
        { "name", 1, "", "name" },
    });

    // One leading colon means below the root, and a second one goes up a level: "::c" from
    // "HD:a:b" gives "HD:a:c". A bare name is simply added, but a name followed by a colon is a
    // volume and replaces the root.
    ExpectJoins<PathMAC>({
        { "HD:a", ":b", "HD:a:b" },
        { "HD:a:b", "::c", "HD:a:c" },
        { "HD:a", "c", "HD:a:c" },
        { "HD:a", "Other:x", "Other:x" },
    });

    PathMAC p;
    p.SetCanon(StrRef("HD:ws"), StrRef("a/b"));
    EXPECT_STREQ("HD:ws:a:b", p.Text());
    StrBuf target;
    EXPECT_EQ(1, p.GetCanon(StrRef("HD:ws"), target));
    EXPECT_STREQ("/a/b", target.Text());
    target.Clear();
    EXPECT_EQ(0, p.GetCanon(StrRef("HD:w"), target));
}

TEST(PathVMS, Operations)
{
    PathVMS p;
    // The last canonical component becomes the file after the bracket, and those before it become
    // directories joined by dots.
    p.SetCanon(StrRef("DKA0:[WS]"), StrRef("a/b/f.c"));
    EXPECT_STREQ("DKA0:[WS.a.b]f.c", p.Text());
    EXPECT_EQ(0, p.atroot);

    StrBuf target;
    EXPECT_EQ(1, p.GetCanon(StrRef("dka0:[ws]"), target));
    EXPECT_STREQ("/a/b/f.c", target.Text());
    target.Clear();
    // Directory names have to match whole, so [W] does not contain [WS.a.b].
    EXPECT_EQ(0, p.GetCanon(StrRef("DKA0:[W]"), target));
    // [000000] is the top directory of the device and thus holds every directory on it.
    EXPECT_EQ(1, p.IsUnderRoot(StrRef("DKA0:[000000]")));

    // Each row starts from the result of the one before. The file goes first, then the innermost
    // directory each time; taking away the last one leaves [000000], where a further step changes
    // nothing.
    struct {
        int changed;
        const char* parent;
        const char* file;
    } steps[] = {
        { 1, "DKA0:[WS.a.b]", "f.c" },
        { 1, "DKA0:[WS.a]", "b" },
        { 1, "DKA0:[WS]", "a" },
        { 1, "DKA0:[000000]", "WS" },
        { 0, "DKA0:[000000]", "" },
    };
    for (auto& s : steps) {
        StrBuf file;
        EXPECT_EQ(s.changed, p.ToParent(&file));
        EXPECT_STREQ(s.parent, p.Text());
        EXPECT_STREQ(s.file, file.Text());
    }
    EXPECT_EQ(1, p.atroot);

    // The [000000] gives way as soon as there is a real directory: "x/y" becomes [x]y, not
    // [000000.x]y.
    p.SetCanon(StrRef("DKA0:[000000]"), StrRef("x/y"));
    EXPECT_STREQ("DKA0:[x]y", p.Text());
    // The leading ".." takes b off [a.b], then c becomes a directory and f the file.
    p.SetLocal(StrRef("DKA0:[a.b]"), StrRef("../c/f"));
    EXPECT_STREQ("DKA0:[a.c]f", p.Text());
    p.SetLocal(StrRef("DKA0:[a]"), StrRef("DKB0:[z]g"));
    EXPECT_STREQ("DKB0:[z]g", p.Text());
}
