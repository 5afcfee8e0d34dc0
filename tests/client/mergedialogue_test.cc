// The terminal dialogues of the text merge and the yes/no question, driven
// by a scripted ClientUser.
#include <gtest/gtest.h>

#include "client/clientmerge3.h"
#include "tests/client/mergefixture.h"

using tempdir::Slurp;
using tempdir::Spew;

namespace {

// One change on each side without overlap: Resolve counts 1 yours and 1 theirs and suggests "am".
const std::vector<Chunk> bothSides = { { 15, "a\n" }, { 10, "t\n" }, { 15, "b\n" }, { 12, "y\n" },
    { 15, "c\n" } };
// Both sides change the same place, so the result starts with change markers in it. The dialogue
// then suggests "e", and "ae", "am" and "at" each need a confirmation.
const std::vector<Chunk> conflict = { { 15, "a\n" }, { 17, "o\n" }, { 26, "t\n" }, { 28, "y\n" },
    { 15, "z\n" } };
// Yours brings no change of its own, so "at" is suggested and goes through without a question.
const std::vector<Chunk> theirsOnly = { { 15, "a\n" }, { 5, "o\n" }, { 10, "t\n" } };

// The whole prompt line is compared, so a wrong suggestion shows up as a wrong prompt:
// Prompt("am") ends in "Help(?) [am]: ".
std::string Prompt(const char* suggestion)
{
    return std::string("Accept(a) Edit(e) Diff(d) Merge (m) Skip(s) Help(?) [") + suggestion +
        "]: ";
}

// Asked when "at" would drop changes made in yours.
const char confirmTheirs[] = "This overrides your changes: confirm accept (y/n)? ";
// Asked when "ae" is chosen while the result file still has markers.
const char confirmMarkers[] = "There are still change markers: confirm accept (y/n)? ";
// Asked when "am" is chosen on a merge that had conflicts.
const char confirmEdit[] = "Use 'ae' to indicate original edits: confirm accept merge (y/n)? ";

class Dialogue : public MergeFixture {
protected:
    // Feeds a new merge and plays the answers through Resolve. Messages are cleared after Feed, so
    // what remains comes from Resolve. Prompts and calls are kept from one Run to the next: a test
    // that runs twice clears them or looks at the end of the list. The merge stays in the fixture
    // for later checks, until the next Feed replaces it.
    MergeStatus Run(const std::vector<Chunk>& chunks, std::deque<std::string> answers)
    {
        ClientMerge3* m = Feed(chunks);
        ui.messages.clear();
        ui.answers = std::move(answers);
        Error e;
        MergeStatus s = m->Resolve(&e);
        EXPECT_FALSE(e.Test());
        return s;
    }
    // Lets a braced list stand inside EXPECT_EQ: the parentheses of the call keep the macro from
    // splitting the list at its commas.
    std::vector<std::string> P(std::initializer_list<std::string> l) { return l; }
};

TEST_F(Dialogue, EmptyAnswerTakesTheSuggestion)
{
    EXPECT_EQ(Run(bothSides, { "" }), CMS_MERGED);
    EXPECT_EQ(ui.prompts, P({ Prompt("am") }));
    EXPECT_EQ(ui.messages, P({ "Diff chunks: 1 yours + 1 theirs + 0 both + 0 conflicting" }));
}

TEST_F(Dialogue, SuggestionsByOutcome)
{
    EXPECT_EQ(Run(theirsOnly, { "" }), CMS_THEIRS);
    EXPECT_EQ(ui.prompts.back(), Prompt("at"));
    EXPECT_EQ(Run({ { 15, "a\n" }, { 12, "y\n" } }, { "" }), CMS_YOURS);
    EXPECT_EQ(ui.prompts.back(), Prompt("ay"));
    // A conflict: edit the file with its markers first.
    EXPECT_EQ(Run(conflict, { "", "s" }), CMS_SKIP);
    // The conflict run asks twice, first before the edit and then for the "s", so its first prompt
    // is the last but one.
    EXPECT_EQ(ui.prompts[ui.prompts.size() - 2], Prompt("e"));
    EXPECT_EQ(ui.calls.back(), "edit " + std::string(merge->GetResultFile()->Path()->Text()));
}

TEST_F(Dialogue, AcceptAnswers)
{
    // The longest row, step by step: "at" raises the question, "x" and "" repeat it, "n" goes back
    // to the main prompt, and the second "at" with "Yes" accepts theirs. That makes six answers
    // and six prompts.
    struct {
        std::vector<Chunk> chunks;
        std::deque<std::string> answers;
        MergeStatus want;
        std::vector<std::string> prompts;
    } cases[] = {
        { bothSides, { "ay" }, CMS_YOURS, { Prompt("am") } },
        { bothSides, { "ayes" }, CMS_YOURS, { Prompt("am") } },
        { bothSides, { "s" }, CMS_SKIP, { Prompt("am") } },
        { bothSides, { "a" }, CMS_MERGED, { Prompt("am") } },
        { bothSides, { "am" }, CMS_MERGED, { Prompt("am") } },
        { bothSides, { "ae" }, CMS_EDIT, { Prompt("am") } },
        { theirsOnly, { "at" }, CMS_THEIRS, { Prompt("at") } },
        { theirsOnly, { "a" }, CMS_THEIRS, { Prompt("at") } },
        // Their file over your changes, only when confirmed; only y or n
        // ends the question.
        { bothSides, { "at", "x", "", "n", "at", "Yes" }, CMS_THEIRS,
            { Prompt("am"), confirmTheirs, confirmTheirs, confirmTheirs, Prompt("am"),
                confirmTheirs } },
        { conflict, { "ae", "N", "ae", "y" }, CMS_EDIT,
            { Prompt("e"), confirmMarkers, Prompt("e"), confirmMarkers } },
        { conflict, { "a", "y" }, CMS_EDIT, { Prompt("e"), confirmMarkers } },
        { conflict, { "am", "y" }, CMS_MERGED, { Prompt("e"), confirmEdit } },
        { conflict, { "at", "n", "s" }, CMS_SKIP, { Prompt("e"), confirmTheirs, Prompt("e") } },
        // End of input, also inside a confirmation, quits.
        { bothSides, {}, CMS_QUIT, { Prompt("am") } },
        { bothSides, { "at" }, CMS_QUIT, { Prompt("am"), confirmTheirs } },
    };
    for (auto& c : cases) {
        ui.prompts.clear();
        EXPECT_EQ(Run(c.chunks, c.answers), c.want) << c.answers.size();
        EXPECT_EQ(ui.prompts, c.prompts);
        // Answers left over would mean that the dialogue ended too early.
        EXPECT_TRUE(ui.answers.empty());
    }
}

TEST_F(Dialogue, DiffCommandsWithFlags)
{
    ClientMerge3* m = Feed(bothSides);
    StrBuf flags("du");
    m->SetDiffFlags(&flags);
    ui.answers = { "d", "dm", "dt", "dy", "s" };
    Error e;
    EXPECT_EQ(m->Resolve(&e), CMS_SKIP);
    std::string y = ws, b = m->GetBaseFile()->Path()->Text(), t = m->GetTheirFile()->Path()->Text(),
                r = m->GetResultFile()->Path()->Text();
    // The calls follow the order of the answers: "d" compares yours with the result, while "dm",
    // "dt" and "dy" compare the base with the result, theirs and yours.
    EXPECT_EQ(ui.calls,
        P({ "diff " + y + " " + r + " 1 du", "diff " + b + " " + r + " 1 du",
            "diff " + b + " " + t + " 1 du", "diff " + b + " " + y + " 1 du" }));
    // Each diff leads back to the prompt, and "s" ends the fifth round.
    EXPECT_EQ(ui.prompts.size(), 5u);
}

TEST_F(Dialogue, EditCommandsAndHelp)
{
    ClientMerge3* m = Feed(bothSides);
    ui.answers = { "et", "ey", "?", "h", "s" };
    Error e;
    EXPECT_EQ(m->Resolve(&e), CMS_SKIP);
    EXPECT_EQ(
        ui.calls, P({ "edit " + std::string(m->GetTheirFile()->Path()->Text()), "edit " + ws }));
    ASSERT_EQ(ui.helps.size(), 2u);
    // Must stop the test on a mismatch, since fixed lines up to index 27 are read below.
    ASSERT_EQ(ui.helps[0].size(), 28u);
    EXPECT_EQ(ui.helps[0][0], "Three-way merge options:");
    EXPECT_EQ(
        ui.helps[0][21], "            m               Run '$Z9MERGE base theirs yours merged'.");
    EXPECT_EQ(ui.helps[0][26], "The autoselected 'accept' option is shown in []'s on the prompt.");
    EXPECT_EQ(ui.helps[0][27], "");
    EXPECT_EQ(ui.helps[1], ui.helps[0]);
    // The edits changed nothing: the suggestion stays.
    EXPECT_EQ(
        ui.prompts, P({ Prompt("am"), Prompt("am"), Prompt("am"), Prompt("am"), Prompt("am") }));
}

TEST_F(Dialogue, UnknownAnswer)
{
    EXPECT_EQ(Run(bothSides, { "zz", "s" }), CMS_SKIP);
    EXPECT_EQ(ui.messages.back(), "Unknown flag.  Try ? for help.");
    EXPECT_EQ(ui.prompts.size(), 2u);
}

TEST_F(Dialogue, EditingTheResultChangesTheOutcome)
{
    // In each row the first empty answer takes "e", the hook replaces the result, and the next
    // suggestion depends on the new content. "a\nt\nz\n" equals theirs, so "at" is suggested and
    // still has to be confirmed. "a\nt\ny\nz\n" is the received merge without its markers and
    // gives "am" with no question.
    struct {
        const char* edited;
        std::deque<std::string> answers;
        std::vector<std::string> prompts;
        MergeStatus want;
    } cases[] = {
        // Markers resolved by hand: accept the edit, no question.
        { "a\nmine and theirs\nz\n", { "", "" }, { Prompt("e"), Prompt("ae") }, CMS_EDIT },
        // Markers still there.
        { "a\n>>>> ORIGINAL base\nz\n", { "", "ae", "y" },
            { Prompt("e"), Prompt("e"), confirmMarkers }, CMS_EDIT },
        // The result now equals theirs, yours or the merge as received.
        { "a\nt\nz\n", { "", "", "y" }, { Prompt("e"), Prompt("at"), confirmTheirs }, CMS_THEIRS },
        { "a\ny\nz\n", { "", "" }, { Prompt("e"), Prompt("ae") }, CMS_EDIT },
        { "a\nt\ny\nz\n", { "", "" }, { Prompt("e"), Prompt("am") }, CMS_MERGED },
    };
    for (auto& c : cases) {
        ui.prompts.clear();
        // The hook refers to the current row, so it is set anew in each round before Run calls it.
        ui.onEdit = [&](FileSys* f, Error*) { Spew(f->Path()->Text(), c.edited); };
        EXPECT_EQ(Run(conflict, c.answers), c.want) << c.edited;
        EXPECT_EQ(ui.prompts, c.prompts) << c.edited;
    }
}

TEST_F(Dialogue, MergeProgramOnAllFour)
{
    ClientMerge3* m = Feed(conflict);
    // The same hook also serves the "m" command: its text has no markers, which moves the
    // suggestion from "e" to "ae".
    ui.onEdit = [](FileSys* f, Error*) { Spew(f->Path()->Text(), "a\nty\nz\n"); };
    ui.answers = { "m", "" };
    Error e;
    EXPECT_EQ(m->Resolve(&e), CMS_EDIT);
    // The order is base, theirs, yours, result, as the help text gives it for $Z9MERGE.
    EXPECT_EQ(ui.calls,
        P({ "merge " + std::string(m->GetBaseFile()->Path()->Text()) + " " +
            m->GetTheirFile()->Path()->Text() + " " + ws + " " +
            m->GetResultFile()->Path()->Text() }));
    EXPECT_EQ(ui.prompts, P({ Prompt("e"), Prompt("ae") }));
    EXPECT_EQ(m->MarkersInFile(), 0);
    EXPECT_TRUE(m->IsAcceptable());
}

TEST_F(Dialogue, FailedCommandIsShownAndAskedAgain)
{
    // Writes theirs' content before failing. If the file were looked at again, the second prompt
    // would suggest "at" instead of "e".
    ui.onEdit = [](FileSys* f, Error* e) {
        Spew(f->Path()->Text(), "a\nt\nz\n");
        e->Set(MsgClient::CantEdit) << "x";
    };
    EXPECT_EQ(Run(conflict, { "e", "s" }), CMS_SKIP);
    EXPECT_EQ(ui.messages.back(), "x - can't edit this type of file!");
    // A failed edit does not look at the file again.
    EXPECT_EQ(ui.prompts, P({ Prompt("e"), Prompt("e") }));
}

// A program that never gives a usable answer gets the file skipped.
TEST_F(Dialogue, NoUsableAnswerEndsWithSkip)
{
    // The first answers are used up, then the last one repeats without end. In the second row "at"
    // takes one prompt and the confirmation takes the rest, hence the 1 added. "d" is a valid
    // command, so the larger count of rounds stops it and not the count of unusable answers.
    struct {
        std::deque<std::string> first;
        const char* forever;
        size_t maxPrompts;
    } cases[] = {
        { {}, "what?", ResolveRounds::MaxUnusable },
        { { "at" }, "maybe", 1 + ResolveRounds::MaxUnusable },
        { {}, "d", ResolveRounds::MaxRounds },
    };
    for (auto& c : cases) {
        ui.prompts.clear();
        ui.forever = c.forever;
        ui.answerForever = true;
        EXPECT_EQ(Run(bothSides, c.first), CMS_SKIP) << c.forever;
        EXPECT_EQ(ui.prompts.size(), c.maxPrompts) << c.forever;
    }
}

using Verify = MergeFixture;

TEST_F(Verify, YesNoQuestion)
{
    // Verify is called directly, without Resolve, so the prompts counted here are those of the
    // question alone.
    ClientMerge3* m = Feed(bothSides);
    Error q;
    q.Set(MsgClient::Confirm);
    // Case does not matter and a word starting with y is enough: "ok" is asked again, then "yep"
    // gives 1. End of input returns 0 like "n", and the error tells the two apart.
    struct {
        std::deque<std::string> answers;
        int want;
        size_t prompts;
        bool error;
    } cases[] = {
        { { "y" }, 1, 1, false },
        { { "YES" }, 1, 1, false },
        { { "n" }, 0, 1, false },
        { { "", "x", "No" }, 0, 3, false },
        { { "ok", "yep" }, 1, 2, false },
        { {}, 0, 1, true },
    };
    for (auto& c : cases) {
        ui.prompts.clear();
        ui.answers = c.answers;
        Error e;
        EXPECT_EQ(m->Verify(&q, &e), c.want);
        EXPECT_EQ(e.Test(), c.error);
        ASSERT_EQ(ui.prompts.size(), c.prompts);
        EXPECT_EQ(ui.prompts[0], confirmTheirs);
    }
    // Endless unusable answers count as no, without an error, unlike end of input.
    ui.prompts.clear();
    ui.forever = "perhaps";
    ui.answerForever = true;
    Error e;
    EXPECT_EQ(m->Verify(&q, &e), 0);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(ui.prompts.size(), size_t(ResolveRounds::MaxUnusable));
}

} // namespace
