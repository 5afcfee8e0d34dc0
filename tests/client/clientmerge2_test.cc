// Binary merges over a workspace file in a temporary directory: digests,
// byte comparison, selection of theirs and the two-way dialogue.
#include "client/clientmerge2.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "sys/filesysops.h"
#include "tests/client/mergefixture.h"
#include "tests/sys/tempdir.h"

using tempdir::Slurp;
using tempdir::Spew;

namespace {

class Merge2 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so nothing is written when no
        // directory could be made.
        ASSERT_FALSE(dir.path.empty());
        ws = dir / "file.bin";
    }

    // The MD5 of a text as the library writes it, in lower case: the
    // server's digest may come in either case.
    std::string Md5Lower(const std::string& text)
    {
        std::string p = dir / "md5.tmp";
        Spew(p, text);
        FileSysUPtr f = tempdir::Make(FST_BINARY, p);
        StrBuf d;
        Error e;
        FileSysOps::Digest(f.get(), &d, &e);
        // The scratch file must go before the test looks at the directory, since several tests
        // compare its full listing.
        std::remove(p.c_str());
        std::string s = d.Text();
        std::transform(s.begin(), s.end(), s.begin(), ::tolower);
        return s;
    }

    // Runs a whole transfer: workspace file, merge object, optional base digest, Open, two writes,
    // Close. The fixture owns the merge returned, so the pointer is good only until the next Feed
    // or merge.reset().
    ClientMerge2* Feed(const std::string& yours, const std::string& theirs,
        const std::optional<std::string>& baseText, FileSysType type = FST_BINARY)
    {
        Spew(ws, yours);
        merge.reset(static_cast<ClientMerge2*>(ClientMerge::Create(&ui, type, type, CMT_BINARY)));
        // The digest has to be handed over before Open. Without one the merge has no digests and
        // compares the two files instead.
        if (baseText) {
            StrBuf digest(Md5Lower(*baseText).c_str());
            Error de;
            merge->CopyDigest(&digest, &de);
        }
        StrBuf path(ws.c_str());
        Error e;
        merge->Open(&path, &e);
        EXPECT_FALSE(e.Test()) << tempdir::Fmt(e);
        // In two pieces, with bits that mean nothing here.
        size_t half = theirs.size() / 2;
        StrBuf a, b, bits("17");
        a.Set(theirs.data(), static_cast<unsigned>(half));
        b.Set(theirs.data() + half, static_cast<unsigned>(theirs.size() - half));
        merge->Write(&a, &bits, &e);
        merge->Write(&b, nullptr, &e);
        merge->Close(&e);
        EXPECT_FALSE(e.Test()) << tempdir::Fmt(e);
        return merge.get();
    }

    std::vector<std::string> Names() const { return NamesIn(dir.path); }

    tempdir::TempDir dir;
    std::string ws;
    ScriptedUser ui;
    // Declared last and so destroyed first, while the directory and the user it works with still
    // exist.
    std::unique_ptr<ClientMerge2> merge;
};

TEST_F(Merge2, DigestsDecideTheOutcome)
{
    // The lengths are needed because each text contains a NUL byte; without them the strings would
    // stop there.
    const std::string b("base\0\1", 6), y("yours\0\2", 7), t("theirs\0\3", 8);
    // cy, ct, cb and cc are the chunks counted as yours, theirs, both and conflicting. A binary
    // file counts as one chunk, so at most one of them is 1. The same change on both sides gives
    // both = 1 and takes theirs; different changes give a conflict and skip.
    struct {
        std::string yours, theirs, base;
        int cy, ct, cb, cc;
        MergeStatus want;
    } cases[] = {
        { b, t, b, 0, 1, 0, 0, CMS_THEIRS },
        { y, b, b, 1, 0, 0, 0, CMS_YOURS },
        { y, y, b, 0, 0, 1, 0, CMS_THEIRS },
        { y, t, b, 0, 0, 0, 1, CMS_SKIP },
        { b, b, b, 0, 0, 0, 0, CMS_THEIRS },
    };
    for (auto& c : cases) {
        // Cleared each round so that the count of three and index 0 below refer to this row alone.
        ui.messages.clear();
        ClientMerge2* m = Feed(c.yours, c.theirs, c.base);
        ASSERT_TRUE(m->HasDigests());
        EXPECT_EQ(Slurp(m->GetTheirFile()->Path()->Text()), c.theirs);
        EXPECT_EQ(m->GetYourChunks(), c.cy);
        EXPECT_EQ(m->GetTheirChunks(), c.ct);
        EXPECT_EQ(m->GetBothChunks(), c.cb);
        EXPECT_EQ(m->GetConflictChunks(), c.cc);
        // With digests the force makes no difference to the outcome, and each call writes one
        // message.
        for (MergeForce f : { CMF_AUTO, CMF_SAFE, CMF_FORCE })
            EXPECT_EQ(m->AutoResolve(f), c.want);
        ASSERT_EQ(ui.messages.size(), 3u);
        EXPECT_EQ(ui.messages[0],
            "Non-text diff: " + std::to_string(c.cy) + " yours + " + std::to_string(c.ct) +
                " theirs + " + std::to_string(c.cb) + " both + " + std::to_string(c.cc) +
                " conflicting");
        std::string td = m->GetTheirDigest()->Text(), yd = m->GetYourDigest()->Text();
        std::transform(td.begin(), td.end(), td.begin(), ::tolower);
        std::transform(yd.begin(), yd.end(), yd.begin(), ::tolower);
        EXPECT_EQ(td, Md5Lower(c.theirs));
        EXPECT_EQ(yd, Md5Lower(c.yours));
    }
}

TEST_F(Merge2, WithoutDigestsTheFilesAreCompared)
{
    // Equal files without a base count as one change made on both sides, so theirs is taken.
    ClientMerge2* m = Feed("same\n", "same\n", std::nullopt);
    EXPECT_FALSE(m->HasDigests());
    EXPECT_EQ(m->AutoResolve(CMF_SAFE), CMS_THEIRS);
    EXPECT_EQ(ui.messages.back(), "Non-text diff: 0 yours + 0 theirs + 1 both + 0 conflicting");

    m = Feed("mine\n", "theirs\n", std::nullopt);
    EXPECT_EQ(m->AutoResolve(CMF_AUTO), CMS_SKIP);
    EXPECT_EQ(ui.messages.back(), "Must resolve manually.");
    // Force cannot settle two differing binary files either; only the message changes.
    EXPECT_EQ(m->AutoResolve(CMF_FORCE), CMS_SKIP);
    EXPECT_EQ(ui.messages.back(), "Non-text file merge.");

    // A workspace file that cannot be read is never taken as equal.
    m = Feed("same\n", "same\n", std::nullopt);
    // Removed after the transfer has finished, so the failure to read happens in the comparison
    // itself. The contents were equal, yet the answer must be skip.
    std::remove(ws.c_str());
    EXPECT_EQ(m->AutoResolve(CMF_AUTO), CMS_SKIP);
}

TEST_F(Merge2, SelectTheirsReplacesTheWorkspaceFile)
{
    // The base equals yours, so only their side has changed and the automatic outcome is theirs.
    ClientMerge2* m = Feed("mine\n", "theirs\n", "mine\n");
    ASSERT_EQ(m->AutoResolve(CMF_AUTO), CMS_THEIRS);
    FileSys* theirs = m->GetTheirFile();
    // Their copy is received next to the workspace file, so the directory holds two names until
    // one is selected.
    EXPECT_EQ(std::filesystem::path(theirs->Path()->Text()).parent_path(), dir.path);
    EXPECT_EQ(Names().size(), 2u);
    Error e;
    m->Select(CMS_THEIRS, &e);
    ASSERT_FALSE(e.Test()) << tempdir::Fmt(e);
    EXPECT_EQ(Slurp(ws), "theirs\n");
    EXPECT_TRUE(tempdir::ModeOf(ws) & S_IWUSR);
    // After Select the same file object stands for yours and carries the workspace path.
    EXPECT_EQ(m->GetYourFile(), theirs);
    EXPECT_STREQ(m->GetYourFile()->Path()->Text(), ws.c_str());
    // Destroying the merge removes an unused copy of theirs, but must leave this one alone now
    // that it is the workspace file.
    merge.reset();
    EXPECT_EQ(Names(), std::vector<std::string> { "file.bin" });
    EXPECT_EQ(Slurp(ws), "theirs\n");
}

TEST_F(Merge2, OtherOutcomesKeepYoursAndRemoveTheirs)
{
    // CMS_MERGED and CMS_EDIT belong here too: there is no merged result to install, so the
    // workspace file stays as it was. Their copy has to be gone once the merge is destroyed.
    for (MergeStatus s : { CMS_QUIT, CMS_SKIP, CMS_MERGED, CMS_EDIT, CMS_YOURS }) {
        ClientMerge2* m = Feed("mine\n", "theirs\n", std::nullopt);
        Error e;
        m->Select(s, &e);
        EXPECT_FALSE(e.Test());
        merge.reset();
        EXPECT_EQ(Names(), std::vector<std::string> { "file.bin" });
        EXPECT_EQ(Slurp(ws), "mine\n");
    }
}

TEST_F(Merge2, FixedAnswers)
{
    ClientMerge2* m = Feed("mine\n", "theirs\n", std::nullopt);
    EXPECT_EQ(m->DetectResolve(), CMS_SKIP);
    EXPECT_TRUE(m->IsAcceptable());
    // A two-way merge has neither a base nor a result, so callers must expect null from these
    // three getters.
    EXPECT_EQ(m->GetBaseFile(), nullptr);
    EXPECT_EQ(m->GetResultFile(), nullptr);
    EXPECT_EQ(m->GetMergeDigest(), nullptr);
}

TEST_F(Merge2, OpenWithDigestNeedsTheWorkspaceFile)
{
    // Built by hand because Feed would create the workspace file and expects Open to succeed. With
    // a digest given, Open needs that file to digest it, so its absence is an error.
    merge.reset(
        static_cast<ClientMerge2*>(ClientMerge::Create(&ui, FST_BINARY, FST_BINARY, CMT_BINARY)));
    StrBuf digest("0123456789abcdef0123456789abcdef"), path((dir / "missing").c_str());
    Error e;
    merge->CopyDigest(&digest, &e);
    merge->Open(&path, &e);
    EXPECT_TRUE(e.Test());
}

// Both prompts stop at the bracket; the cases append the default answer and "]: ". The edit
// choices appear for the text and Unicode types, not for binary.
const char prompt2[] = "Accept (at/ay) Skip (s) Help (?) [";
const char prompt2Edit[] = "Accept (at/ay) Edit (et/ey) Skip (s) Help (?) [";

TEST_F(Merge2, Dialogue)
{
    // The default in the first prompt follows the digests: "at" when only theirs changed, "ay"
    // when only yours did, and none on a conflict. An empty answer is thus accepted in the first
    // two rows but refused in the last, where "", "zz" and "at" make three prompts and two
    // refusals.
    struct {
        const char* yours;
        const char* theirs;
        const char* base;
        FileSysType type;
        std::deque<std::string> answers;
        MergeStatus want;
        std::string firstPrompt;
        // An empty answer without a default and unknown ones are refused.
        long refused;
    } cases[] = {
        { "mine\n", "theirs\n", "mine\n", FST_BINARY, { "" }, CMS_THEIRS,
            std::string(prompt2) + "at]: ", 0 },
        { "mine\n", "base\n", "base\n", FST_BINARY, { "" }, CMS_YOURS,
            std::string(prompt2) + "ay]: ", 0 },
        { "mine\n", "theirs\n", "base\n", FST_TEXT, { "ay" }, CMS_YOURS,
            std::string(prompt2Edit) + "]: ", 0 },
        { "mine\n", "theirs\n", "base\n", FST_UNICODE, { "at" }, CMS_THEIRS,
            std::string(prompt2Edit) + "]: ", 0 },
        { "mine\n", "theirs\n", "base\n", FST_BINARY, { "sx", "s" }, CMS_SKIP,
            std::string(prompt2) + "]: ", 1 },
        { "mine\n", "theirs\n", "base\n", FST_BINARY, {}, CMS_QUIT,
            std::string(prompt2) + "]: ", 0 },
        { "mine\n", "theirs\n", "base\n", FST_BINARY, { "", "zz", "at" }, CMS_THEIRS,
            std::string(prompt2) + "]: ", 2 },
    };
    for (auto& c : cases) {
        ui.prompts.clear();
        ui.messages.clear();
        ClientMerge2* m = Feed(c.yours, c.theirs, c.base, c.type);
        // Assigned after Feed, just before the dialogue that uses them up.
        ui.answers = c.answers;
        Error e;
        EXPECT_EQ(m->Resolve(&e), c.want) << c.firstPrompt;
        EXPECT_FALSE(e.Test());
        ASSERT_FALSE(ui.prompts.empty());
        EXPECT_EQ(ui.prompts[0], c.firstPrompt);
        // Each answer takes one prompt. The row with no answers still prompts once and then ends
        // with quit, hence the minimum of 1.
        EXPECT_EQ(ui.prompts.size(), std::max<size_t>(1, c.answers.size()));
        EXPECT_EQ(
            std::count(ui.messages.begin(), ui.messages.end(), "Unknown flag.  Try ? for help."),
            c.refused);
    }
}

TEST_F(Merge2, DialogueCommands)
{
    ClientMerge2* m = Feed("mine\n", "theirs\n", "base\n", FST_TEXT);
    // Only "s" ends the dialogue; the five commands before it each return to the prompt.
    ui.answers = { "d", "et", "ey", "?", "h", "s" };
    Error e;
    EXPECT_EQ(m->Resolve(&e), CMS_SKIP);
    std::string t = m->GetTheirFile()->Path()->Text();
    // The diff names their file first and yours second, and the edits act on each file directly
    // because there is no merged copy.
    EXPECT_EQ(ui.calls,
        (std::vector<std::string> {
            "diff " + t + " " + ws + " 1 (none)", "edit " + t, "edit " + ws }));
    ASSERT_EQ(ui.helps.size(), 2u);
    // Guards the fixed indexes below, the highest of which is 17.
    ASSERT_EQ(ui.helps[0].size(), 18u);
    EXPECT_EQ(ui.helps[0][0], "Two-way merge options:");
    EXPECT_EQ(ui.helps[0][7], "            d               Diff their file against yours->");
    EXPECT_EQ(ui.helps[0][16], "            ^C              Quit the resolve operation.");
    EXPECT_EQ(ui.helps[0][17], "");
    EXPECT_EQ(ui.helps[1], ui.helps[0]);

    // A failed edit is shown to the user and the dialogue goes on, so "ay" is still asked for and
    // accepted. The same merge can be resolved a second time after the earlier skip.
    ui.onEdit = [](FileSys*, Error* e) { e->Set(MsgClient::CantEdit) << "binary"; };
    ui.answers = { "et", "ay" };
    EXPECT_EQ(m->Resolve(&e), CMS_YOURS);
    EXPECT_EQ(ui.messages.back(), "binary - can't edit this type of file!");
}

TEST_F(Merge2, NoUsableAnswerEndsWithSkip)
{
    ClientMerge2* m = Feed("mine\n", "theirs\n", "base\n");
    // The user never runs out of answers here, so only the limit on unusable ones can end the
    // loop. This differs from a user with no answers at all, which quits after one prompt.
    ui.answerForever = true;
    Error e;
    EXPECT_EQ(m->Resolve(&e), CMS_SKIP);
    EXPECT_EQ(ui.prompts.size(), size_t(ResolveRounds::MaxUnusable));
}

} // namespace
