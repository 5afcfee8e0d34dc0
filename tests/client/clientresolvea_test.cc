// Action resolves: the automatic answer and the dialogue over the texts the
// server sends, driven by a scripted ClientUser.
#include "client/clientresolvea.h"

#include <gtest/gtest.h>

#include "tests/client/scripteduser.h"

namespace {

// A text as the handler receives it: one message packed by the server.
void Pack(Error& text, const char* fmt)
{
    // The text goes through the packed form and back because a handler never holds a message built
    // in place. Snap comes last, while the local packed buffer still exists, since the text has to
    // outlive this function.
    static const int code = ErrorOf(ES_DM, 1, E_INFO, 0, 1);
    ErrorId id = { code, fmt };
    Error sent;
    sent.Set(id);
    StrBuf packed;
    sent.Marshall2(packed);
    text.UnMarshall2(packed);
    text.Snap();
}

// Each test starts from a complete set of server texts, then clears or adds single ones to see how
// the dialogue changes. Tests that check the dialogue mostly go through Run and then compare what
// ui recorded with round and Prompt.
class ResolveA : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The %type% and %action% slots are filled from the neighbouring texts, so "Resolve of
        // %type%:" with "filename" must come out as the first line of round. Changing a text here
        // means changing round or Prompt to match.
        Pack(ra.type, "filename");
        Pack(ra.typeP, "Resolve of %type%:");
        Pack(ra.theirA, "move to b");
        Pack(ra.theirP, " theirs: %action%");
        Pack(ra.yoursA, "stay at a");
        Pack(ra.yoursP, " yours: %action%");
        Pack(ra.mergeA, "move to c");
        Pack(ra.mergeP, " merged: %action%");
        Pack(ra.mergeO, "am");
        Pack(ra.yoursO, "ay");
        Pack(ra.theirO, "at");
        Pack(ra.helpO, "?");
        Pack(ra.skipO, "s");
        Pack(ra.autoO, "a");
        Pack(ra.help, "Help on %type% resolves");
        Pack(ra.prompt, "Accept (at/ay/am) Skip (s) Help (?) (%default%): ");
        Pack(ra.error, "'%answer%' is no answer.");
    }

    // The recorded prompts and messages are emptied first, so a test may call this twice and
    // compare the last dialogue alone. The fields forever and answerForever are not reset. The
    // error must stay clear for each outcome, a quit included.
    MergeStatus Run(MergeStatus suggest, std::deque<std::string> answers, int preview = 0)
    {
        ra.suggest = suggest;
        ui.answers = std::move(answers);
        ui.prompts.clear();
        ui.messages.clear();
        Error e;
        MergeStatus s = ra.Resolve(preview, &e);
        EXPECT_FALSE(e.Test());
        return s;
    }

    // Prompt("at") ends in "(at): ", which is ra.prompt with its %default% slot filled.
    std::string Prompt(const char* word)
    {
        return std::string("Accept (at/ay/am) Skip (s) Help (?) (") + word + "): ";
    }

    // These lines come before each question, so a dialogue that asks twice shows them twice.
    const std::vector<std::string> round = { "Resolve of filename:", " theirs: move to b",
        " yours: stay at a", " merged: move to c" };

    // ui is declared before ra because ra is built with its address; members are destroyed in
    // reverse, so ra goes first.
    ScriptedUser ui;
    ClientResolveA ra { &ui };
};

TEST_F(ResolveA, AutoResolve)
{
    // Theirs and yours pass through each mode unchanged. A suggested merge is declined by
    // CMF_SAFE, and only CMF_FORCE turns a suggested skip into a merge.
    struct {
        MergeStatus suggest;
        MergeStatus autoRes, safeRes, forceRes;
    } cases[] = {
        { CMS_SKIP, CMS_SKIP, CMS_SKIP, CMS_MERGED },
        { CMS_MERGED, CMS_MERGED, CMS_SKIP, CMS_MERGED },
        { CMS_THEIRS, CMS_THEIRS, CMS_THEIRS, CMS_THEIRS },
        { CMS_YOURS, CMS_YOURS, CMS_YOURS, CMS_YOURS },
    };
    for (auto& c : cases) {
        ra.suggest = c.suggest;
        EXPECT_EQ(ra.AutoResolve(CMF_AUTO), c.autoRes);
        EXPECT_EQ(ra.AutoResolve(CMF_SAFE), c.safeRes);
        EXPECT_EQ(ra.AutoResolve(CMF_FORCE), c.forceRes);
        // A mode value with no handling of its own yields a skip, even where theirs or yours is
        // suggested.
        EXPECT_EQ(ra.AutoResolve(static_cast<MergeForce>(7)), CMS_SKIP);
    }
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.prompts.empty());
}

TEST_F(ResolveA, Answers)
{
    // The word is the default that the prompt must offer for the suggestion. An empty answer takes
    // it, "a" takes the suggestion too, and a script with no answers at all ends in CMS_QUIT after
    // one prompt.
    struct {
        MergeStatus suggest;
        std::deque<std::string> answers;
        MergeStatus want;
        const char* word;
    } cases[] = {
        { CMS_THEIRS, { "" }, CMS_THEIRS, "at" },
        { CMS_YOURS, { "" }, CMS_YOURS, "ay" },
        { CMS_MERGED, { "" }, CMS_MERGED, "am" },
        { CMS_SKIP, { "" }, CMS_SKIP, "s" },
        { CMS_SKIP, { "at" }, CMS_THEIRS, "s" },
        { CMS_SKIP, { "ay" }, CMS_YOURS, "s" },
        { CMS_SKIP, { "am" }, CMS_MERGED, "s" },
        { CMS_THEIRS, { "s" }, CMS_SKIP, "at" },
        { CMS_YOURS, { "a" }, CMS_YOURS, "ay" },
        { CMS_THEIRS, {}, CMS_QUIT, "at" },
    };
    for (auto& c : cases) {
        EXPECT_EQ(Run(c.suggest, c.answers), c.want) << c.word;
        EXPECT_EQ(ui.prompts, std::vector<std::string> { Prompt(c.word) });
        EXPECT_EQ(ui.messages, round);
    }
}

TEST_F(ResolveA, HelpAndUnknownAnswersAskAgain)
{
    // The whole answer counts; auto with nothing suggested is no answer.
    EXPECT_EQ(Run(CMS_SKIP, { "?", "h", "a", "att", "at" }), CMS_THEIRS);
    // Both "?" and "h" bring the help, "a" fails because a skip is suggested, "att" fails although
    // it starts with "at", and the fifth answer ends the dialogue.
    EXPECT_EQ(ui.prompts.size(), 5u);
    std::vector<std::string> want;
    for (const char* after : { "Help on filename resolves", "Help on filename resolves",
             "'a' is no answer.", "'att' is no answer." }) {
        want.insert(want.end(), round.begin(), round.end());
        want.push_back(after);
    }
    // The accepted answer adds no message, so the fifth round stands alone: four times five lines
    // plus four makes 24.
    want.insert(want.end(), round.begin(), round.end());
    EXPECT_EQ(ui.messages, want);
}

TEST_F(ResolveA, AnswersNeedTheirAction)
{
    // A cleared text and a newly built one both count as absent. The answer words themselves stay
    // set, so the refusals come from the missing actions.
    ra.theirA.Clear();
    ra.mergeA = Error();
    EXPECT_EQ(Run(CMS_SKIP, { "at", "am", "ay" }), CMS_YOURS);
    EXPECT_EQ(ui.prompts.size(), 3u);
    EXPECT_EQ(std::count(ui.messages.begin(), ui.messages.end(), "'at' is no answer."), 1);
    EXPECT_EQ(std::count(ui.messages.begin(), ui.messages.end(), "'am' is no answer."), 1);
}

TEST_F(ResolveA, TemplatesShownOnlyWhenPresent)
{
    ra.typeP.Clear();
    ra.yoursP.Clear();
    EXPECT_EQ(Run(CMS_THEIRS, { "" }), CMS_THEIRS);
    EXPECT_EQ(
        ui.messages, (std::vector<std::string> { " theirs: move to b", " merged: move to c" }));
}

TEST_F(ResolveA, PreviewShowsAndSkips)
{
    // The scripted "at" is left unused: a preview skips without asking, whatever is suggested.
    EXPECT_EQ(Run(CMS_THEIRS, { "at" }, 1), CMS_SKIP);
    EXPECT_TRUE(ui.prompts.empty());
    EXPECT_EQ(ui.messages, round);
}

TEST_F(ResolveA, MovedTargetNotices)
{
    Pack(ra.moveReaddIntegConflictIgnored, "re-added target ignored");
    EXPECT_EQ(Run(CMS_THEIRS, { "" }), CMS_THEIRS);
    // The notice fills the %default% slot of the prompt and is shown as a message ahead of the
    // four lines of round, hence five.
    ASSERT_EQ(ui.messages.size(), 5u);
    EXPECT_EQ(ui.messages[0], "Accept (at/ay/am) Skip (s) Help (?) (re-added target ignored): ");

    Pack(ra.moveReaddIntegConflictSkip, "re-added target: skipped");
    // The first notice is still set, so both appear, but the second ends the resolve before round
    // is shown or "at" is read.
    EXPECT_EQ(Run(CMS_THEIRS, { "at" }), CMS_SKIP);
    EXPECT_TRUE(ui.prompts.empty());
    EXPECT_EQ(ui.messages,
        (std::vector<std::string> {
            Prompt("re-added target ignored"), Prompt("re-added target: skipped") }));
}

TEST_F(ResolveA, NoUsableAnswerEndsWithSkip)
{
    ui.forever = "?!";
    ui.answerForever = true;
    EXPECT_EQ(Run(CMS_THEIRS, {}), CMS_SKIP);
    EXPECT_EQ(ui.prompts.size(), size_t(ResolveRounds::MaxUnusable));

    // Help for ever is bounded too.
    ui.forever = "?";
    // Help is a valid answer, so it runs up to MaxRounds and not to MaxUnusable.
    EXPECT_EQ(Run(CMS_THEIRS, {}), CMS_SKIP);
    EXPECT_EQ(ui.prompts.size(), size_t(ResolveRounds::MaxRounds));
}

TEST_F(ResolveA, Present)
{
    Error none;
    EXPECT_FALSE(ClientResolveA::Present(none));
    EXPECT_TRUE(ClientResolveA::Present(ra.type));
    // The copy is cleared so that ra.type keeps its text.
    Error cleared(ra.type);
    cleared.Clear();
    EXPECT_FALSE(ClientResolveA::Present(cleared));
}

} // namespace

// A ClientUser that does not answer resolves itself hands the object to its
// own dialogue, which asks through that same user.
TEST_F(ResolveA, DefaultClientUserRunsTheObjectsDialogue)
{
    ra.suggest = CMS_SKIP;
    ui.answers = { "ay" };
    Error e;
    // The qualified name bypasses virtual dispatch, so the base class version runs even if ui
    // overrides it.
    EXPECT_EQ(ui.ClientUser::Resolve(&ra, 0, &e), CMS_YOURS);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(ui.prompts, std::vector<std::string> { Prompt("s") });
}
