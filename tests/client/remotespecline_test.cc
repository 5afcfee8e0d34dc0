// Mapping lines of a remote spec read from another server, and the lines a
// clone of one depot path builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/remotespecline.h"
#include "msgs/msgclient.h"

namespace {

// Copies by length and not up to the first NUL, so a result with stray bytes behind a NUL fails a
// comparison that its visible text alone would pass.
std::string S(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

// The length is passed along, so text with a NUL inside, as in OneLineValues, arrives whole and is
// not cut at the NUL.
StrRef R(const std::string& s) { return StrRef(s.data(), static_cast<unsigned>(s.size())); }

// Each row goes through three functions that must agree on where the left side begins and ends. A
// leading - or + is dropped both in front of the opening quote and just behind it. A quoted side
// has to be closed and hold something.
TEST(RemoteSpecLine, LeftSideDepotAndStream)
{
    // ok is what LeftPath returns. On a refused line the depot and stream come back empty too,
    // though their functions have no result to refuse with.
    struct Case {
        std::string line;
        bool ok;
        const char* left;
        const char* depot;
        const char* stream;
    } cases[] = {
        { "//depot/main/... //stream/main/...", true, "//depot/main/...", "depot", "//depot/main" },
        { "-//depot/main/tmp/... //s/m/tmp/...", true, "//depot/main/tmp/...", "depot",
            "//depot/main" },
        { "+//depot/main/x/... //s/m/x/...", true, "//depot/main/x/...", "depot", "//depot/main" },
        { "\"//depot/main/my dir/...\" \"//s/m/my dir/...\"", true, "//depot/main/my dir/...",
            "depot", "//depot/main" },
        { "-\"//dep ot/rel 1/a/...\" x", true, "//dep ot/rel 1/a/...", "dep ot", "//dep ot/rel 1" },
        { "\"-//depot/main/a/...\" x", true, "//depot/main/a/...", "depot", "//depot/main" },
        // The stream is the left side's: the right side lends it no level.
        { "//depot/x //stream/main/...", true, "//depot/x", "depot", "" },
        { "//depot", true, "//depot", "", "" },
        { "//d/", true, "//d/", "d", "" },
        { "depot/main/x", true, "depot/main/x", "", "depot/main" },
        { "x", true, "x", "", "" },
        { "", true, "", "", "" },
        // Unterminated or empty quoted sides.
        { "\"//depot/main/a b/...", false, "", "", "" },
        { "\"", false, "", "", "" },
        { "\"\" //x/y/...", false, "", "", "" },
        { "--++", true, "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // One buffer serves the three calls, so an empty answer is met only if the call clears
        // what the last one left: for the line x, the left path x has to be gone when the depot
        // comes back empty.
        StrBuf out;
        EXPECT_EQ(RemoteSpecLine::LeftPath(R(c.line), out), c.ok);
        EXPECT_EQ(S(out), c.left);
        RemoteSpecLine::GetDepotName(R(c.line), out);
        EXPECT_EQ(S(out), c.depot);
        RemoteSpecLine::GetStreamName(out, R(c.line));
        EXPECT_EQ(S(out), c.stream);
    }
}

// A line belongs to the stream if a slash follows the stream's name. //depot/mainline/... shares
// its first 12 characters with //depot/main, but the 13th is an l, so it is out. //depot/main/ is
// in with nothing left after it, so an empty share does not by itself mean out.
TEST(RemoteSpecLine, TrimAndGroupingByStream)
{
    struct Case {
        std::string line;
        bool in;
        const char* share;
    } cases[] = {
        { "//depot/main/... //stream/main/...", true, "..." },
        { "\"//depot/main/my dir/...\" \"//s/m/my dir/...\"", true, "my dir/..." },
        { "-//depot/main/tmp/... //s/m/tmp/...", true, "tmp/..." },
        { "+\"//depot/main/a b/...\" x", true, "a b/..." },
        { "//depot/mainline/... //s/x/...", false, "" },
        { "//depot/main", false, "" },
        { "//depot/main/", true, "" },
        { "//other/main/... x", false, "" },
        { "\"//depot/main/a/...", false, "" },
    };
    StrRef stream("//depot/main");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(RemoteSpecLine::InStream(stream, R(c.line)), c.in);
        StrBuf share;
        RemoteSpecLine::Trim(stream, R(c.line), share);
        EXPECT_EQ(S(share), c.share);
    }
    StrBuf share;
    // With no stream to take off, the share is empty, not the whole left side.
    RemoteSpecLine::Trim(StrRef(""), R("//depot/main/..."), share);
    EXPECT_EQ(S(share), "");
}

// The result is 0 for nothing found, 1 for one of @ % * # and 2 for three dots in a row. The first
// match from the left decides: ...# gives 2, but ..# gives 1. With a count of 3, a... gives 0,
// since its third dot lies outside.
TEST(RemoteSpecLine, InvalidCharsStaysWithinItsCount)
{
    struct Case {
        const char* text;
        int n;
        int want;
    } cases[] = {
        { "abc", 3, 0 },
        { "a@b", 3, 1 },
        { "a%b", 3, 1 },
        { "a*b", 3, 1 },
        { "a#b", 3, 1 },
        { "a...", 4, 2 },
        { "a...", 3, 0 },
        { "..#", 3, 1 },
        { "...#", 4, 2 },
        { "#", 0, 0 },
        { "#", -5, 0 },
        { "a..b..", 6, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RemoteSpecLine::InvalidChars(c.text, c.n), c.want);
    }
}

// 1 means refused. With exact set, the path must end after the given number of levels, none of
// them empty. Without it, something must follow them: for 2 levels //depot/main/x fits, while
// //depot/main and //depot/main/ do not.
TEST(RemoteSpecLine, TooWide)
{
    struct Case {
        const char* path;
        int levels;
        int exact;
        int want;
    } cases[] = {
        { "//a/b", 2, 1, 0 },
        { "//a/b/c", 2, 1, 1 },
        { "//a", 2, 1, 1 },
        { "/a/b", 2, 1, 1 },
        { "///a/b", 2, 1, 1 },
        { "//a//b", 2, 1, 1 },
        { "//a/", 2, 1, 1 },
        { "//depot/main/...", 2, 0, 0 },
        { "//depot/main/x", 2, 0, 0 },
        { "//depot/main/", 2, 0, 1 },
        { "//depot/main", 2, 0, 1 },
        { "//depot/...", 2, 0, 1 },
        { "//depot//main/x", 2, 0, 1 },
        { "//x", 0, 0, 0 },
        { "x", 0, 0, 1 },
        { "//", 2, 0, 1 },
        { "", 2, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RemoteSpecLine::TooWide(StrRef(c.path), c.levels, c.exact), c.want);
    }
}

// A path ending in /... is mapped onto the whole stream. A plain path of one or two levels keeps
// its last level below the stream, so //depot/file.txt becomes //stream/main/file.txt. The plain
// paths with three levels stand unchanged on both sides.
TEST(RemoteSpecLine, CloneLines)
{
    // refusal is null when a line is built, and a refused row expects an empty line. In the last
    // row the path is good and the stream is at fault, so both arguments have to be checked.
    struct Case {
        std::string path;
        const char* stream;
        const char* line;
        const ErrorId* refusal;
    } cases[] = {
        { "//depot/main/...", "//stream/main", "//stream/main/... //depot/main/...", nullptr },
        { "//depot/main/...", "//stream/dev", "//stream/dev/... //depot/main/...", nullptr },
        { "//depot/main/my dir/...", "//stream/main",
            "//stream/main/... \"//depot/main/my dir/...\"", nullptr },
        { "//depot/main/...", "//stream/my dev", "\"//stream/my dev/...\" //depot/main/...",
            nullptr },
        { "//depot/file.txt", "//stream/main", "//stream/main/file.txt //depot/file.txt", nullptr },
        { "//depot/main", "//stream/main", "//stream/main/main //depot/main", nullptr },
        // Each side holding a space is quoted, whichever form the line takes.
        { "//depot/my file.txt", "//stream/main",
            "\"//stream/main/my file.txt\" \"//depot/my file.txt\"", nullptr },
        { "//depot/main/a b", "//stream/main", "\"//depot/main/a b\" \"//depot/main/a b\"",
            nullptr },
        { "//depot/main/x", "//stream/main", "//depot/main/x //depot/main/x", nullptr },
        { "//depot/...", "//stream/main", "", &MsgClient::ClonePathTooWide },
        { "depot/x", "//stream/main", "", &MsgClient::ClonePathNoMap },
        { "//depot/main/", "//stream/main", "", &MsgClient::ClonePathNoMap },
        { "//depot", "//stream/main", "", &MsgClient::ClonePathNoMap },
        { "///x/y", "//stream/main", "", &MsgClient::ClonePathNoMap },
        { "", "//stream/main", "", &MsgClient::ClonePathNoMap },
        { "//depot/main/a%b/...", "//stream/main", "", &MsgClient::ClonePathHasIllegal },
        { "//depot/.../x/...", "//stream/main", "", &MsgClient::ClonePathHasWild },
        // A plain path is checked whole: its last four characters are no
        // "/..." to pass over.
        { "//depot/main/x@12", "//stream/main", "", &MsgClient::ClonePathHasIllegal },
        { "//depot/a#1", "//stream/main", "", &MsgClient::ClonePathHasIllegal },
        { "//depot/main/foo...", "//stream/main", "", &MsgClient::ClonePathHasWild },
        // Nothing that could end a side or a form field early.
        { "//depot/main/a\nb/...", "//stream/main", "", &MsgClient::ClonePathHasIllegal },
        { "//depot/main/...\nDepotMap:", "//stream/main", "", &MsgClient::ClonePathHasIllegal },
        { "//depot/main/a\"b/...", "//stream/main", "", &MsgClient::ClonePathHasIllegal },
        { "//depot/main/...", "//stream/a\rb", "", &MsgClient::ClonePathHasIllegal },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        StrBuf line;
        const ErrorId* got = RemoteSpecLine::CloneLine(R(c.path), StrRef(c.stream), line);
        // This compares addresses, so CloneLine has to return the MsgClient object itself and not
        // a copy with the same text.
        EXPECT_EQ(got, c.refusal);
        EXPECT_EQ(S(line), c.line);
    }
}

// Both \n and \r count, also as the last character, while a blank or a tab does not.
TEST(RemoteSpecLine, OneLineValues)
{
    EXPECT_FALSE(RemoteSpecLine::HasLineBreak(StrRef("a b\tc")));
    EXPECT_TRUE(RemoteSpecLine::HasLineBreak(StrRef("a\nb")));
    EXPECT_TRUE(RemoteSpecLine::HasLineBreak(StrRef("a\r")));
    // The 4 is needed to get past the NUL: the bytes are a, NUL, newline, b. A search that stopped
    // at the NUL would see just the a and miss the break.
    std::string nul("a\0\nb", 4);
    EXPECT_TRUE(RemoteSpecLine::HasLineBreak(R(nul)));
}

} // namespace
