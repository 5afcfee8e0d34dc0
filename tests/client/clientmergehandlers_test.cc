// The merge and action-resolve handlers end to end: a real Client against
// the stand-in server, which streams the merge chunk by chunk, packs the
// resolve texts itself and checks every digest with its own MD5s.
#include "client/client.h"
#include "client/clientmerge.h"
#include "client/clientmergehandlers.h"
#include "client/clientresolvea.h"
#include "support/error.h"
#include "support/strbufdict.h"
#include "tests/client/clienttest.h"
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// An error of the tests' own, set by ResolveUser when fail is on. Its text followed by a newline
// is what the user must be shown in the end.
const ErrorId resolverBroke = { ErrorOf(ES_CLIENT, 984, E_FAILED, 0, 0), "resolver broke" };

using json = nlohmann::ordered_json;
using clienttest::Events;
using clienttest::Received;

// Answers resolves from queues; records what it was shown.
class ResolveUser : public clienttest::RecordingUser {
public:
    // Answers from the front of mergeAnswers, but the last answer stays in the queue and is
    // repeated. With only CMS_THEIRS queued, four asks get CMS_THEIRS four times, which the test
    // of failing selects relies on.
    int Resolve(ClientMerge* m, Error* e) override
    {
        ++mergeAsks;
        // Runs while the merge is complete but nothing is selected yet, so a test can change the
        // disk in between and make the coming Select fail.
        if (beforeAnswer)
            beforeAnswer(m);
        if (mergeAnswers.empty())
            return CMS_SKIP;
        MergeStatus s = mergeAnswers.front();
        if (mergeAnswers.size() > 1)
            mergeAnswers.pop_front();
        (void)e;
        return s;
    }
    // Keeps plain copies of what the resolver was shown, because the checks run after the command
    // has ended. The texts are formatted here, with their arguments filled in.
    int Resolve(ClientResolveA* r, int preview, Error* e) override
    {
        ++actionAsks;
        seenPreview = preview;
        seenSuggest = r->suggest;
        StrBuf b;
        r->type.Fmt(b);
        seenType = b.Text();
        // One buffer serves both texts and is emptied in between, so that the first cannot carry
        // over into the second.
        b.Clear();
        r->theirO.Fmt(b);
        seenTheirO = b.Text();
        // Recording comes before this, so a failing resolver still leaves its suggestion behind to
        // be checked.
        if (fail) {
            e->Set(resolverBroke);
            return CMS_SKIP;
        }
        return actionAnswer;
    }
    std::deque<MergeStatus> mergeAnswers;
    std::function<void(ClientMerge*)> beforeAnswer;
    MergeStatus actionAnswer = CMS_SKIP;
    bool fail = false;
    // The start value -1 is neither 0 nor 1, the two values the tests expect for preview, so a
    // resolver that was not asked cannot pass for one that was.
    int mergeAsks = 0, actionAsks = 0, seenPreview = -1;
    // No test expects CMS_QUIT as a suggestion, which makes it a start value that shows when
    // nothing was recorded.
    MergeStatus seenSuggest = CMS_QUIT;
    std::string seenType, seenTheirO;
};

class MergeHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ws = home.dir + "/ws";
        std::filesystem::create_directories(ws);
    }

    // Runs one command against the scripted server at the given protocol level. The returned
    // reference is to the log member, so the next Play overwrites what it shows.
    const std::vector<json>& Play(json steps, const char* level = "60")
    {
        log = clienttest::PlayCommand({ { "server2", level } }, steps, &ui, home.dir + "/tickets");
        return log;
    }

    // Builds the step that streams a merge of f.txt in the workspace. The open and close objects
    // hold extra variables for the first and last message, and the binary key is left out
    // altogether unless asked for.
    json Merge(json chunks, json close, json open = json::object(), bool binary = false)
    {
        json m = { { "path", ws + "/f.txt" }, { "chunks", chunks }, { "open", open },
            { "close", close } };
        if (binary)
            m["binary"] = true;
        return { { "merge", m } };
    }
    // Builds the step that waits for the client to call f with these variables. Names in absent
    // must not be sent at all, which vars alone cannot express.
    static json Expect(const char* f, json vars, json absent = json::array())
    {
        json s = { { "expect", f }, { "vars", vars } };
        if (!absent.empty())
            s["absent"] = absent;
        return s;
    }

    clienttest::TempHome home;
    ResolveUser ui;
    std::string ws;
    std::vector<json> log;
};

// The names the client is to call back with, one for an accepted merge and one for a declined one.
// Tests that need an automatic mode copy this object and add mergeAuto to the copy.
const json closeVars = { { "mergeConfirm", "dm-Merged" }, { "mergeDecline", "dm-Declined" } };

// Theirs changed one line, yours another: no conflict.
const json clean = json::array({ { 15, "one\n" }, { 10, "theirs two\n" }, { 1, "two\n" },
    { 15, "three\n" }, { 12, "yours four\n" }, { 1, "four\n" } });
// Both changed the same line.
const json conflicting = json::array(
    { { 15, "one\n" }, { 0x11, "two\n" }, { 0x1a, "theirs two\n" }, { 0x1c, "yours two\n" } });

// Stands for the digest of one side in an expected reply. The server works it out from the chunks,
// so they must be the same ones that were streamed.
json MergeMd5(const json& chunks, const char* side)
{
    return { { "mergeMd5", side }, { "chunks", chunks } };
}

// With mergeAuto set the client decides by itself and the user is not asked. Each row gives a mode
// and the chunks, then the expected reply and the workspace text after it.
TEST_F(MergeHandlers, AutoResolveAnswersWithThePeersDigests)
{
    const json theirsOnly =
        json::array({ { 15, "one\n" }, { 10, "theirs two\n" }, { 1, "two\n" } });
    // Follows from the clean chunks: the 15, 10, 15 and 12 pieces are kept in order, and the two
    // pieces with 1, "two" and "four", are left out.
    const std::string merged = "one\ntheirs two\nthree\nyours four\n";
    const std::string kept = "yours on disk\n";
    // An empty content means that the workspace file is not compared, as in the forced conflict,
    // whose result would hold markers.
    struct Case {
        const char* mode;
        json chunks;
        const char* answer;
        json vars;
        std::string content;
    };
    const Case cases[] = {
        // Both sides changed: safe will not merge, auto and force do.
        { "safe", clean, "dm-Declined", json::object(), kept },
        { "auto", clean, "dm-Merged",
            { { "mergeHow", "merged" }, { "digest", MergeMd5(clean, "result") } }, merged },
        { "force", clean, "dm-Merged",
            { { "mergeHow", "merged" }, { "digest", MergeMd5(clean, "result") } }, merged },
        // Only theirs changed: even safe takes theirs.
        { "safe", theirsOnly, "dm-Merged",
            { { "mergeHow", "theirs" }, { "force", "theirs" },
                { "digest", MergeMd5(theirsOnly, "theirs") } },
            "one\ntheirs two\n" },
        // A conflict: only force goes on, as an edit.
        { "safe", conflicting, "dm-Declined", json::object(), kept },
        { "auto", conflicting, "dm-Declined", json::object(), kept },
        { "force", conflicting, "dm-Merged", { { "mergeHow", "edit" } }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.vars.dump());
        // An earlier row may have moved a merged file into place, so each one starts again from
        // the same text.
        clienttest::WriteFile(ws + "/f.txt", kept);
        json close = closeVars;
        close["mergeAuto"] = c.mode;
        // A declined row must not mention mergeHow. Listing it as absent makes the server check
        // that, since an empty vars object would accept it silently.
        json absent = json::array();
        if (!c.vars.contains("mergeHow"))
            absent.push_back("mergeHow");
        Play({ Merge(c.chunks, close), Expect(c.answer, c.vars, absent) });
        EXPECT_EQ(ui.mergeAsks, 0);
        if (!c.content.empty())
            EXPECT_EQ(clienttest::ReadFile(ws + "/f.txt"), c.content);
    }
}

// The user's answer decides the reply. Theirs chosen by hand goes out with force "yes", whereas
// the automatic case above sends "theirs" there. Skip and quit both decline and leave the
// workspace file as it was.
TEST_F(MergeHandlers, InteractiveAnswersCarryTheirDigestAndForce)
{
    struct Case {
        MergeStatus answer;
        const char* reply;
        json vars;
        const char* content;
    };
    const Case cases[] = {
        { CMS_THEIRS, "dm-Merged",
            { { "mergeHow", "theirs" }, { "force", "yes" },
                { "digest", MergeMd5(clean, "theirs") } },
            "one\ntheirs two\nthree\n" },
        { CMS_YOURS, "dm-Merged", { { "mergeHow", "yours" } }, "yours on disk\n" },
        { CMS_MERGED, "dm-Merged",
            { { "mergeHow", "merged" }, { "digest", MergeMd5(clean, "result") } },
            "one\ntheirs two\nthree\nyours four\n" },
        { CMS_SKIP, "dm-Declined", json::object(), "yours on disk\n" },
        { CMS_QUIT, "dm-Declined", json::object(), "yours on disk\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        clienttest::WriteFile(ws + "/f.txt", "yours on disk\n");
        ui.mergeAnswers = { c.answer };
        // The same user object serves all rows, so the count has to start again for the check of
        // exactly one ask.
        ui.mergeAsks = 0;
        Play({ Merge(clean, closeVars), Expect(c.reply, c.vars) });
        EXPECT_EQ(ui.mergeAsks, 1);
        EXPECT_EQ(clienttest::ReadFile(ws + "/f.txt"), c.content);
    }
}

// The same CMS_EDIT answer is reported in two ways. At level 10 the server is told "merged" and
// given the digest of the result; from 11 on it hears "edit".
TEST_F(MergeHandlers, EditCountsAsMergedUpToLevelTen)
{
    for (const char* level : { "10", "11" }) {
        SCOPED_TRACE(level);
        clienttest::WriteFile(ws + "/f.txt", "yours on disk\n");
        ui.mergeAnswers = { CMS_EDIT };
        // The level is a char pointer, so it is made a string to compare the text and not the
        // address.
        json vars = std::string(level) == "10"
            ? json { { "mergeHow", "merged" }, { "digest", MergeMd5(clean, "result") } }
            : json { { "mergeHow", "edit" } };
        Play({ Merge(clean, closeVars), Expect("dm-Merged", vars) }, level);
    }
}

TEST_F(MergeHandlers, SelectThatKeepsFailingIsDeclined)
{
    clienttest::WriteFile(ws + "/f.txt", "yours on disk\n");
    // The workspace file becomes a directory with something in it: the
    // result can never be moved into place, whoever runs the test.
    ui.beforeAnswer = [this](ClientMerge*) {
        // From the second ask on the path is already a directory that is not empty, so remove
        // fails; the error code takes that failure, where the other form of the call would throw.
        std::error_code ec;
        std::filesystem::remove(ws + "/f.txt", ec);
        std::filesystem::create_directories(ws + "/f.txt/inside");
    };
    ui.mergeAnswers = { CMS_THEIRS };
    Play({ Merge(clean, closeVars), Expect("dm-Declined", json::object(), { "mergeHow" }) });
    // The first answer and three more after failures, then no more.
    EXPECT_EQ(ui.mergeAsks, 4);
    // One error for each failed Select, so the user is told every time, the last one included.
    EXPECT_EQ(ui.errors.size(), 4u);
}

TEST_F(MergeHandlers, BinaryMergeTakesTheirs)
{
    // The length is given because the text holds a zero byte, at which a plain C string would end
    // after "yo".
    clienttest::WriteFile(ws + "/f.txt", std::string("yo\0urs", 6));
    json close = closeVars;
    close["mergeAuto"] = "safe";
    // The bytes are given in hex because 00 and ff do not fit into JSON text as they are. They are
    // the seven bytes compared with the workspace file at the end.
    json chunks = json::array({ { 2, { { "hex", "00ff7468656972" } } } });
    // The base is what is on disk: yours did not change, theirs wins.
    json open = { { "type", "1" }, { "digest", { { "md5", { { "hex", "796f00757273" } } } } } };
    Play({ Merge(chunks, close, open, true),
        Expect(
            "dm-Merged", { { "mergeHow", "theirs" }, { "digest", MergeMd5(chunks, "theirs") } }) });
    EXPECT_EQ(clienttest::ReadFile(ws + "/f.txt"), std::string("\0\xfftheir", 7));
}

// The type code "05" is tolerated at level 53, where the merge goes on as usual. At 54 it ends the
// command: no reply is sent and the workspace file keeps its text.
TEST_F(MergeHandlers, BadTypeCodeEndsTheCommandFromLevel54)
{
    json close = closeVars;
    close["mergeAuto"] = "auto";
    for (const char* level : { "53", "54" }) {
        SCOPED_TRACE(level);
        clienttest::WriteFile(ws + "/f.txt", "yours on disk\n");
        bool fatal = std::string(level) == "54";
        // The wait for a reply is added only at level 53, since at 54 the client sends none.
        json steps = { Merge(clean, close, { { "type", "05" } }) };
        if (!fatal)
            steps.push_back(Expect("dm-Merged", { { "mergeHow", "merged" } }));
        Play(steps, level);
        EXPECT_EQ(Received(log, "dm-Merged").is_null(), fatal);
        EXPECT_EQ(clienttest::ReadFile(ws + "/f.txt"),
            fatal ? "yours on disk\n" : "one\ntheirs two\nthree\nyours four\n");
    }
}

TEST_F(MergeHandlers, OnlyAMergeCountsAsAMergeHandle)
{
    clienttest::WriteFile(ws + "/f.txt", "yours on disk\n");
    // A download's handle is not a merge: writing and closing it as one
    // find nothing, and the file transfer is left alone.
    Play({ { { "send", "client-OpenFile" },
               { "vars", { { "path", ws + "/g.txt" }, { "handle", "h" } } } },
        { { "send", "client-WriteMerge" }, { "vars", { { "handle", "h" }, { "data", "x" } } } },
        { { "send", "client-CloseMerge" },
            { "vars", { { "handle", "h" }, { "mergeConfirm", "dm-Merged" } } } },
        { { "send", "client-CloseFile" }, { "vars", { { "handle", "h" }, { "commit", "" } } } } });
    // Looks through everything the server received, because a wrong close would show up as a call
    // to dm-Merged, the name given in mergeConfirm.
    for (const json& r : Events(log, "recv"))
        EXPECT_NE(r["func"], "dm-Merged");
}

// ---- action resolve ----

json Text(const char* fmt, json args = json::object())
{
    // Describes one message for the server to pack: a code with its format, and the arguments that
    // replace names such as %file%.
    return { { "severity", 1 }, { "generic", 0 },
        { "messages", json::array({ { 0x10000001, fmt } }) }, { "args", args } };
}

// The first text becomes "move a.c" once its argument is filled in. The option texts are short and
// all different, so a mixed-up pair would be noticed.
json ActionTexts()
{
    return { { "rActionType", Text("move %file%", { { "file", "a.c" } }) },
        { "rOptTheirs", Text("at") }, { "rOptYours", Text("ay") }, { "rOptMerge", Text("am") },
        { "rOptSkip", Text("s") } };
}

// Theirs, yours and merged call the confirm function, skip and quit the decline function. The
// reply carries the name of the chosen option, such as rOptTheirs, and not its text "at". With no
// preview variable sent, the resolver sees 0.
TEST_F(MergeHandlers, ActionResolveAnswersByStatus)
{
    struct Case {
        MergeStatus answer;
        const char* reply;
        const char* result;
    };
    const Case cases[] = { { CMS_THEIRS, "dm-Yes", "rOptTheirs" },
        { CMS_YOURS, "dm-Yes", "rOptYours" }, { CMS_MERGED, "dm-Yes", "rOptMerge" },
        { CMS_SKIP, "dm-No", "rOptSkip" }, { CMS_QUIT, "dm-No", "rOptSkip" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ui.actionAnswer = c.answer;
        json r = { { "texts", ActionTexts() },
            { "vars",
                { { "rAutoResult", "rOptTheirs" }, { "confirm", "dm-Yes" },
                    { "decline", "dm-No" } } } };
        Play({ { { "resolve", r } }, Expect(c.reply, { { "rUserResult", c.result } }) });
        EXPECT_EQ(ui.seenType, "move a.c");
        EXPECT_EQ(ui.seenTheirO, "at");
        EXPECT_EQ(ui.seenSuggest, CMS_THEIRS);
        EXPECT_EQ(ui.seenPreview, 0);
    }
}

TEST_F(MergeHandlers, ActionResolvePreviewErrorAndMissingDecline)
{
    // Preview: the user sees it, the server gets nothing.
    json r = { { "texts", ActionTexts() },
        { "vars", { { "rAutoResult", "rOptMerge" }, { "preview", "" } } } };
    // An empty preview variable is enough to turn preview on. It also needs no confirm or decline,
    // because no answer goes back.
    Play({ { { "resolve", r } } });
    EXPECT_EQ(ui.actionAsks, 1);
    EXPECT_EQ(ui.seenPreview, 1);
    EXPECT_EQ(ui.seenSuggest, CMS_MERGED);
    EXPECT_TRUE(Received(log, "dm-Yes").is_null());

    // The resolver fails: shown, and the server hears skip.
    ui.fail = true;
    // Replaces all the variables, so preview is off again. The unknown suggestion "bogus" reaches
    // the resolver as CMS_SKIP.
    r["vars"] = { { "rAutoResult", "bogus" }, { "confirm", "dm-Yes" }, { "decline", "dm-No" } };
    Play({ { { "resolve", r } }, Expect("dm-No", { { "rUserResult", "rOptSkip" } }) });
    EXPECT_EQ(ui.seenSuggest, CMS_SKIP);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back(), "resolver broke\n");

    // No decline: the exact message, the resolver never asked.
    ui.fail = false;
    // The two commands above have already asked the resolver, so the count is cleared before
    // checking that this one does not.
    ui.actionAsks = 0;
    r["vars"] = { { "rAutoResult", "rOptTheirs" }, { "confirm", "dm-Yes" } };
    Play({ { { "resolve", r } } });
    EXPECT_EQ(ui.actionAsks, 0);
    ASSERT_FALSE(ui.errors.empty());
    EXPECT_NE(ui.errors.back().find("confirm/decline"), std::string::npos) << ui.errors.back();
}

// The suggestion is matched against the option names. A bare "theirs" is not one of them and falls
// back to CMS_SKIP, and so does a null pointer, which stands for a variable that was not sent.
TEST(ResolveTexts, SuggestionNamesAnOption)
{
    struct Case {
        const char* name;
        MergeStatus want;
    };
    for (const Case& c : { Case { "rOptTheirs", CMS_THEIRS }, Case { "rOptMerge", CMS_MERGED },
             Case { "rOptYours", CMS_YOURS }, Case { "rOptSkip", CMS_SKIP },
             Case { "theirs", CMS_SKIP } }) {
        StrBuf n(c.name);
        EXPECT_EQ(clientResolveSuggestion(&n), c.want) << c.name;
    }
    EXPECT_EQ(clientResolveSuggestion(nullptr), CMS_SKIP);
}

} // namespace
