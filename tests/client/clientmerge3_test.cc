// Text merges: chunks into result, base and theirs, counts, markers,
// digests, automatic outcomes and the selection of the outcome.
#include "client/clientmerge3.h"

#include <sys/stat.h>

#include "client/clientmerge2.h"

#include <gtest/gtest.h>

#include "i18n/charcvt.h"
#include "tests/client/mergefixture.h"

using tempdir::Slurp;
using tempdir::Spew;

namespace {

// One row feeds its chunks through a whole merge and lists what must come out: the text of the
// result, base and theirs files, the four change counts, the number of marker lines, and the
// answers of AutoResolve for CMF_AUTO, CMF_SAFE and CMF_FORCE in that order.
struct ChunkCase {
    const char* name;
    bool showAll;
    std::vector<Chunk> chunks;
    const char* result;
    const char* base;
    const char* theirs;
    int yours, theirsCount, both, conflict, markers;
    MergeStatus autoRes, safeRes, forceRes;
};

// Two rows expect this same text. Conflict sends every piece with its newline, while
// MarkersStartOnNewLines leaves it off after a, o and y, so a newline has to be put in before the
// marker that follows each of them. Only the result gets it: that row's base stays "aoz" on one
// line. The four marker lines are the 4 in the markers column.
const char conflictResult[] = "a\n>>>> ORIGINAL base\no\n==== THEIRS theirs\nt\n"
                              "==== YOURS yours\ny\n<<<<\nz\n";

// The rows show where a chunk's text goes by its bits: 15 lands in all three checked files, 10 in
// theirs and the result, 12 in the result alone, 5 in base alone, and 3 in base and theirs. A
// replaced line counts once, so in TheirChangeOnly the old line under 5 and the new one under 10
// make 1 theirs. Later tests pick rows 0 and 1 by index, so new rows belong after them.
const ChunkCase chunkCases[] = {
    { "ChangesOnBothSides", false,
        { { 15, "a\n" }, { 10, "t\n" }, { 15, "b\n" }, { 12, "y\n" }, { 15, "c\n" } },
        "a\nt\nb\ny\nc\n", "a\nb\nc\n", "a\nt\nb\nc\n", 1, 1, 0, 0, 0, CMS_MERGED, CMS_SKIP,
        CMS_MERGED },
    { "Conflict", false,
        { { 15, "a\n" }, { 17, "o\n" }, { 26, "t\n" }, { 28, "y\n" }, { 15, "z\n" } },
        conflictResult, "a\no\nz\n", "a\nt\nz\n", 0, 0, 0, 1, 4, CMS_SKIP, CMS_SKIP, CMS_EDIT },
    { "MarkersStartOnNewLines", false,
        { { 15, "a" }, { 17, "o" }, { 26, "t\n" }, { 28, "y" }, { 15, "z\n" } }, conflictResult,
        "aoz\n", "at\nz\n", 0, 0, 0, 1, 4, CMS_SKIP, CMS_SKIP, CMS_EDIT },
    { "ShowAllMarksEveryChange", true,
        { { 15, "a\n" }, { 10, "t\n" }, { 15, "b\n" }, { 12, "y\n" }, { 15, "c\n" } },
        "a\n==== THEIRS theirs\nt\n<<<<\nb\n==== YOURS yours\ny\n<<<<\nc\n", "a\nb\nc\n",
        "a\nt\nb\nc\n", 1, 1, 0, 0, 4, CMS_SKIP, CMS_SKIP, CMS_EDIT },
    { "ShowAllSameChangeBothSides", true, { { 15, "a\n" }, { 14, "x\n" }, { 15, "c\n" } },
        "a\n==== BOTH theirs yours\nx\n<<<<\nc\n", "a\nc\n", "a\nx\nc\n", 0, 0, 1, 0, 2, CMS_THEIRS,
        CMS_THEIRS, CMS_EDIT },
    { "ShowAllCommonStartHasNoEnd", true, { { 15, "a\n" } }, "a\n", "a\n", "a\n", 0, 0, 0, 0, 0,
        CMS_THEIRS, CMS_THEIRS, CMS_EDIT },
    { "TheirChangeOnly", false, { { 15, "a\n" }, { 5, "old\n" }, { 10, "new\n" }, { 15, "b\n" } },
        "a\nnew\nb\n", "a\nold\nb\n", "a\nnew\nb\n", 0, 1, 0, 0, 0, CMS_THEIRS, CMS_THEIRS,
        CMS_THEIRS },
    { "YourChangeOnly", false, { { 15, "a\n" }, { 3, "old\n" }, { 12, "mine\n" }, { 15, "b\n" } },
        "a\nmine\nb\n", "a\nold\nb\n", "a\nold\nb\n", 1, 0, 0, 0, 0, CMS_YOURS, CMS_YOURS,
        CMS_YOURS },
    // A merge that opens with the user's own change keeps it.
    { "LeadingYourChange", false, { { 12, "mine\n" }, { 15, "a\n" } }, "mine\na\n", "a\n", "a\n", 1,
        0, 0, 0, 0, CMS_YOURS, CMS_YOURS, CMS_YOURS },
    { "LeadingConflict", false, { { 17, "o\n" }, { 26, "t\n" }, { 28, "y\n" }, { 15, "z\n" } },
        ">>>> ORIGINAL base\no\n==== THEIRS theirs\nt\n==== YOURS yours\ny\n<<<<\nz\n", "o\nz\n",
        "t\nz\n", 0, 0, 0, 1, 4, CMS_SKIP, CMS_SKIP, CMS_EDIT },
    // So does one whose change follows a chunk that came without bits.
    { "ChangeAfterChunkWithoutBits", false,
        { { 15, "a\n" }, { -1, "stray\n" }, { 12, "y\n" }, { 15, "b\n" } }, "a\ny\nb\n", "a\nb\n",
        "a\nb\n", 1, 0, 0, 0, 0, CMS_YOURS, CMS_YOURS, CMS_YOURS },
    { "EmptyChunkStillCounts", false, { { 15, "a\n" }, { 10, "" }, { 15, "b\n" }, { 12, "y\n" } },
        "a\nb\ny\n", "a\nb\n", "a\nb\n", 1, 1, 0, 0, 0, CMS_MERGED, CMS_SKIP, CMS_MERGED },
};

// GoogleTest finds this through the argument's type and prints the name for a failing row; without
// it the struct would be shown as raw bytes.
void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

// MergeFixture already brings in the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class ChunkSequence : public MergeFixture, public ::testing::WithParamInterface<ChunkCase> { };

TEST_P(ChunkSequence, FilesCountsAndOutcomes)
{
    const ChunkCase& c = GetParam();
    ClientMerge3* m = Feed(c.chunks, c.showAll);

    EXPECT_EQ(Content(m->GetResultFile()), c.result);
    EXPECT_EQ(Content(m->GetBaseFile()), c.base);
    EXPECT_EQ(Content(m->GetTheirFile()), c.theirs);
    // These count changes, not chunks or text. In Conflict the chunks 17, 26 and 28 make one
    // conflict and add nothing to yours or theirs, and in EmptyChunkStillCounts an empty 10 chunk
    // is 1 theirs although their file equals the base.
    EXPECT_EQ(m->GetYourChunks(), c.yours);
    EXPECT_EQ(m->GetTheirChunks(), c.theirsCount);
    EXPECT_EQ(m->GetBothChunks(), c.both);
    EXPECT_EQ(m->GetConflictChunks(), c.conflict);
    EXPECT_EQ(m->MarkersInFile(), c.markers);

    // The modes part when both sides changed: ChangesOnBothSides gives CMS_MERGED for auto and
    // force but CMS_SKIP for safe. With a conflict auto skips as well and force answers CMS_EDIT.
    // In the rows with showAll force answers CMS_EDIT too, even where no marker was written, as in
    // ShowAllCommonStartHasNoEnd.
    EXPECT_EQ(m->AutoResolve(CMF_AUTO), c.autoRes);
    EXPECT_EQ(m->AutoResolve(CMF_SAFE), c.safeRes);
    EXPECT_EQ(m->AutoResolve(CMF_FORCE), c.forceRes);
    // For the first row this reads "Diff chunks: 1 yours + 1 theirs + 0 both + 0 conflicting".
    std::string counts = "Diff chunks: " + std::to_string(c.yours) + " yours + " +
        std::to_string(c.theirsCount) + " theirs + " + std::to_string(c.both) + " both + " +
        std::to_string(c.conflict) + " conflicting";
    // One message for each AutoResolve call. The check is fatal because the next line indexes the
    // list.
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[0], counts);

    EXPECT_EQ(m->GetTheirDigest()->Text(), DigestOf(m->GetTheirFile()));
    // A result with markers has no digest to offer, even without a conflict:
    // ShowAllMarksEveryChange has 0 conflicts but 4 markers and expects null.
    if (c.markers || c.conflict) {
        EXPECT_EQ(m->GetMergeDigest(), nullptr);
    } else {
        ASSERT_NE(m->GetMergeDigest(), nullptr);
        EXPECT_EQ(m->GetMergeDigest()->Text(), DigestOf(m->GetResultFile()));
    }
}

// The row name becomes the last part of the test name, as in
// Merge3/ChunkSequence.FilesCountsAndOutcomes/Conflict, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Merge3, ChunkSequence, ::testing::ValuesIn(chunkCases),
    [](const ::testing::TestParamInfo<ChunkCase>& i) { return std::string(i.param.name); });

using Merge3 = MergeFixture;

// Creates the merge by hand instead of through Feed, so that no names are set. Each missing name
// leaves its separating space behind: BOTH, which takes two names, ends in two spaces, the other
// named markers in one, and the end marker has no name at all.
TEST_F(Merge3, MarkersWithoutNames)
{
    // The cast is unchecked and holds because Create returns a ClientMerge3 for CMT_3WAY, which
    // the MergeFactory test confirms with dynamic_cast.
    merge.reset(static_cast<ClientMerge3*>(ClientMerge::Create(&ui, FST_TEXT, FST_TEXT, CMT_3WAY)));
    StrBuf path(ws.c_str());
    Error e;
    merge->Open(&path, &e);
    ASSERT_FALSE(e.Test());
    EXPECT_STREQ(merge->GetMarker(ClientMerge3::MARKER_ORIGINAL).Text(), ">>>> ORIGINAL ");
    EXPECT_STREQ(merge->GetMarker(ClientMerge3::MARKER_THEIRS).Text(), "==== THEIRS ");
    EXPECT_STREQ(merge->GetMarker(ClientMerge3::MARKER_YOURS).Text(), "==== YOURS ");
    EXPECT_STREQ(merge->GetMarker(ClientMerge3::MARKER_BOTH).Text(), "==== BOTH  ");
    EXPECT_STREQ(merge->GetMarker(ClientMerge3::MARKER_END).Text(), "<<<<");
}

TEST_F(Merge3, TemporaryFilesBesideTheWorkspaceFileGoWithTheObject)
{
    ClientMerge3* m = Feed({ { 15, "a\n" }, { 12, "y\n" } });
    for (FileSys* f : { m->GetBaseFile(), m->GetTheirFile(), m->GetResultFile() })
        EXPECT_EQ(std::filesystem::path(f->Path()->Text()).parent_path(), dir.path);
    // The workspace file plus one temporary file each for base, theirs and result.
    EXPECT_EQ(Names().size(), 4u);
    EXPECT_STREQ(m->GetYourFile()->Path()->Text(), ws.c_str());
    // Destroying the merge without a Select removes the three temporary files but must not touch
    // the workspace file, which the merge also holds as its your file.
    merge.reset();
    EXPECT_EQ(Names(), std::vector<std::string> { "file.txt" });
    EXPECT_EQ(Slurp(ws), "yours on disk\n");
}

// DetectResolve goes by what the result file holds at the moment of the call, so each rewrite
// changes the answer. The workspace file says "yours on disk", yet a, b, y, c is what gives
// CMS_YOURS: yours means the text put together from the chunks, not the content of the workspace
// file.
TEST_F(Merge3, DetectResolveReadsTheResultAsItNowIs)
{
    ClientMerge3* m = Feed(chunkCases[0].chunks);
    const std::string result = m->GetResultFile()->Path()->Text();
    EXPECT_EQ(m->DetectResolve(), CMS_MERGED);
    Spew(result, "a\nt\nb\nc\n");
    EXPECT_EQ(m->DetectResolve(), CMS_THEIRS);
    Spew(result, "a\nb\ny\nc\n");
    EXPECT_EQ(m->DetectResolve(), CMS_YOURS);
    Spew(result, "something else\n");
    EXPECT_EQ(m->DetectResolve(), CMS_EDIT);
    // A result that is gone gets the same answer as one with unknown content.
    std::remove(result.c_str());
    EXPECT_EQ(m->DetectResolve(), CMS_EDIT);
}

// The chunks arrive as UTF-8 and the files are written in ISO 8859-1, so c3 a9 becomes the single
// byte e9. DetectResolve must still recognise the sides from the converted file: the untouched
// result equals theirs, and with the text of the 10 chunk taken out it equals yours.
TEST_F(Merge3, ConvertedTextIsDigestedAsReceived)
{
    std::unique_ptr<CharSetCvt> cvt(CharSetCvt::FindCvt(CharSetApi::UTF_8, CharSetApi::ISO8859_1));
    ASSERT_TRUE(cvt);
    ClientMerge3* m = Feed({ { 15, "caf\xc3\xa9\n" }, { 10, "na\xc3\xafve\n" } }, false, CMT_3WAY,
        FST_UNICODE, cvt.get());
    EXPECT_EQ(Content(m->GetResultFile()), "caf\xe9\nna\xefve\n");
    EXPECT_EQ(Content(m->GetTheirFile()), "caf\xe9\nna\xefve\n");
    EXPECT_EQ(Content(m->GetBaseFile()), "caf\xe9\n");
    EXPECT_EQ(m->DetectResolve(), CMS_THEIRS);
    Spew(m->GetResultFile()->Path()->Text(), "caf\xe9\n");
    EXPECT_EQ(m->DetectResolve(), CMS_YOURS);
}

TEST_F(Merge3, MarkersLeftInTheResult)
{
    ClientMerge3* m = Feed(chunkCases[1].chunks);
    const std::string result = m->GetResultFile()->Path()->Text();
    Error e;
    EXPECT_TRUE(m->CheckForMarkers(m->GetResultFile(), &e));
    EXPECT_FALSE(m->IsAcceptable());

    // A marker counts only as a whole line, exactly as this merge would write it: five angle
    // brackets, THEIRS without its name, or extra text after the base name are ordinary content.
    // The last line may lack its newline. BOTH is found too, although this merge wrote no such
    // marker.
    struct {
        const char* text;
        bool acceptable;
    } cases[] = {
        { "a\nt\ny\nz\n", true },
        { "a\n<<<<<\n==== THEIRS\n>>>> ORIGINAL base x\n", true },
        { "", true },
        { "a\n==== YOURS yours\nz\n", false },
        { "a\n<<<<", false },
        { "x\n==== BOTH theirs yours\n", false },
    };
    for (const auto& c : cases) {
        Spew(result, c.text);
        EXPECT_EQ(m->IsAcceptable(), c.acceptable) << c.text;
    }
    // An empty result was acceptable above, a missing one is not.
    std::remove(result.c_str());
    EXPECT_FALSE(m->IsAcceptable());

    // Without markers written the file is not searched.
    ClientMerge3* clean = Feed(chunkCases[0].chunks);
    Spew(clean->GetResultFile()->Path()->Text(), "<<<<\n");
    EXPECT_TRUE(clean->IsAcceptable());
}

// Select moves the temporary result over the workspace file and gives up the result object, so
// GetResultFile is null afterwards. The your file keeps the workspace path.
TEST_F(Merge3, SelectMergedMovesTheResultIntoPlace)
{
    ClientMerge3* m = Feed(chunkCases[0].chunks);
    Error e;
    m->Select(CMS_MERGED, &e);
    ASSERT_FALSE(e.Test()) << tempdir::Fmt(e);
    EXPECT_EQ(Slurp(ws), "a\nt\nb\ny\nc\n");
    EXPECT_STREQ(m->GetYourFile()->Path()->Text(), ws.c_str());
    EXPECT_EQ(m->GetResultFile(), nullptr);
    EXPECT_TRUE(tempdir::ModeOf(ws) & S_IWUSR);
    // Once moved, the file is no longer a temporary one: destroying the merge clears the others
    // away but leaves it in place.
    merge.reset();
    EXPECT_EQ(Names(), std::vector<std::string> { "file.txt" });
    EXPECT_EQ(Slurp(ws), "a\nt\nb\ny\nc\n");
}

// The workspace file gets their text alone, so the y line from the 12 chunk is gone. Here it is
// the their file object that is given up, while the result goes away with the merge.
TEST_F(Merge3, SelectTheirsMovesTheirsIntoPlaceWritable)
{
    ClientMerge3* m = Feed(chunkCases[0].chunks);
    Error e;
    m->Select(CMS_THEIRS, &e);
    ASSERT_FALSE(e.Test()) << tempdir::Fmt(e);
    EXPECT_EQ(Slurp(ws), "a\nt\nb\nc\n");
    EXPECT_TRUE(tempdir::ModeOf(ws) & S_IWUSR);
    EXPECT_EQ(m->GetTheirFile(), nullptr);
    merge.reset();
    EXPECT_EQ(Names(), std::vector<std::string> { "file.txt" });
}

// None of these answers moves a file, so the result object survives Select and its file is removed
// only with the merge. Each pass needs its own Feed because the reset destroys the object m points
// to.
TEST_F(Merge3, SelectOthersLeaveTheWorkspaceFile)
{
    for (MergeStatus s : { CMS_QUIT, CMS_SKIP, CMS_YOURS }) {
        ClientMerge3* m = Feed(chunkCases[0].chunks);
        Error e;
        m->Select(s, &e);
        EXPECT_FALSE(e.Test());
        EXPECT_NE(m->GetResultFile(), nullptr);
        merge.reset();
        EXPECT_EQ(Names(), std::vector<std::string> { "file.txt" });
        EXPECT_EQ(Slurp(ws), "yours on disk\n");
    }
}

// Removing the temporary result first makes the move fail. Select must then leave its objects as
// they were, with the same result pointer and the same workspace path, so that a caller can ask
// again and select once more.
TEST_F(Merge3, FailedSelectLeavesTheObjects)
{
    ClientMerge3* m = Feed(chunkCases[0].chunks);
    FileSys* result = m->GetResultFile();
    std::remove(result->Path()->Text());
    Error e;
    m->Select(CMS_EDIT, &e);
    EXPECT_TRUE(e.Test());
    EXPECT_EQ(m->GetResultFile(), result);
    EXPECT_STREQ(m->GetYourFile()->Path()->Text(), ws.c_str());
    EXPECT_EQ(Slurp(ws), "yours on disk\n");
}

// Works through ClientMerge, since the binary kind is a ClientMerge2 and does not fit the
// fixture's merge pointer.
TEST_F(Merge3, TheirTimeAndPermissionsEveryKind)
{
    for (MergeType kind : { CMT_BINARY, CMT_3WAY, CMT_2WAY }) {
        std::unique_ptr<ClientMerge> m(ClientMerge::Create(&ui, FST_TEXT, FST_TEXT, kind));
        StrBuf when("1000000000"), path(ws.c_str()), data("t\n"), bits("10");
        // The time is handed over before Open but checked after Close, since writing the text
        // would itself move the file's time on.
        m->SetTheirModTime(&when);
        Error e;
        m->Open(&path, &e);
        m->Write(&data, &bits, &e);
        m->Close(&e);
        ASSERT_FALSE(e.Test()) << kind;
        struct stat sb;
        ASSERT_EQ(stat(m->GetTheirFile()->Path()->Text(), &sb), 0);
        EXPECT_EQ(sb.st_mtime, 1000000000);

        // Chmod acts on the workspace file, without any Select before it. Both "ro" and "r" clear
        // every write bit, and "rw" gives at least the owner's back.
        m->Chmod("ro", &e);
        EXPECT_FALSE(tempdir::ModeOf(ws) & 0222);
        m->Chmod("rw", &e);
        EXPECT_TRUE(tempdir::ModeOf(ws) & S_IWUSR);
        // An array rather than a literal, so that the call is also made with a non-const char
        // pointer.
        char rw[] = "rw";
        m->Chmod("r", &e);
        EXPECT_FALSE(tempdir::ModeOf(ws) & 0222);
        EXPECT_EQ(m->Chmod(rw, &e), 0);
        EXPECT_TRUE(tempdir::ModeOf(ws) & S_IWUSR);
        EXPECT_FALSE(e.Test());
    }
}

// Temporary files are made in the directory of the workspace file, so a path in a directory that
// does not exist fails already in Open.
TEST_F(Merge3, OpenFailsWhereNoTemporaryFileCanBeMade)
{
    std::string missing = dir / "no/such/dir/file.txt";
    merge.reset(static_cast<ClientMerge3*>(ClientMerge::Create(&ui, FST_TEXT, FST_TEXT, CMT_3WAY)));
    StrBuf path(missing.c_str());
    Error e;
    merge->Open(&path, &e);
    EXPECT_TRUE(e.Test());
}

// The third type is the one for theirs, so this merge has no usable file for their text. Open
// reports it, and the calls after it must still be answered: Write sets an error and Resolve
// returns CMS_SKIP.
TEST_F(Merge3, FileTypeWithoutFileClass)
{
    merge.reset(static_cast<ClientMerge3*>(
        ClientMerge::Create(&ui, FST_TEXT, FST_TEXT, FST_MISSING, FST_TEXT, CMT_3WAY)));
    StrBuf path(ws.c_str()), data("x\n"), bits("10");
    Error e;
    merge->Open(&path, &e);
    EXPECT_TRUE(e.Test());
    // A fresh Error, so that the failure seen after Write is its own and not left over from Open.
    Error we;
    merge->Write(&data, &bits, &we);
    EXPECT_TRUE(we.Test());
    EXPECT_EQ(merge->Resolve(&we), CMS_SKIP);
}

// With no common base there is a single count of differences in place of the four in ChunkCase.
struct TwoWayCase {
    std::vector<Chunk> chunks;
    bool showAll;
    int theirs;
    MergeStatus autoRes, safeRes, forceRes;
};

// A difference makes auto and safe skip, and only force goes on, with CMS_THEIRS or, under
// showAll, CMS_EDIT. The row with one common chunk and no difference gets CMS_THEIRS in every
// mode.
TEST_F(Merge3, TwoWayOutcomes)
{
    const TwoWayCase cases[] = {
        { { { 15, "a\n" }, { 10, "t\n" } }, false, 1, CMS_SKIP, CMS_SKIP, CMS_THEIRS },
        { { { 15, "a\n" } }, false, 0, CMS_THEIRS, CMS_THEIRS, CMS_THEIRS },
        { { { 15, "a\n" }, { 10, "t\n" } }, true, 1, CMS_SKIP, CMS_SKIP, CMS_EDIT },
        { { { 10, "t\n" } }, false, 1, CMS_SKIP, CMS_SKIP, CMS_THEIRS },
    };
    for (const TwoWayCase& c : cases) {
        // The user object lives through all rows, and the first message checked below has to come
        // from this row's first AutoResolve call.
        ui.messages.clear();
        ClientMerge3* m = Feed(c.chunks, c.showAll, CMT_2WAY);
        ASSERT_NE(dynamic_cast<ClientMerge32*>(m), nullptr);
        EXPECT_EQ(m->AutoResolve(CMF_AUTO), c.autoRes);
        EXPECT_EQ(m->AutoResolve(CMF_SAFE), c.safeRes);
        EXPECT_EQ(m->AutoResolve(CMF_FORCE), c.forceRes);
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_EQ(ui.messages[0],
            "Diff chunks: " + std::to_string(c.theirs) +
                " between yours and theirs (no common base)");
    }
}

// The long form of Create takes its types in the order yours, result, theirs, base; the short form
// takes base, then theirs. The types within a call differ so that a swapped pair would show.
TEST(MergeFactory, KindsAndFileTypes)
{
    ScriptedUser ui;
    // A binary merge has no base, so the fourth type goes unused and only two file objects are
    // made.
    std::unique_ptr<ClientMerge> bin(ClientMerge::Create(
        &ui, FST_BINARY, FST_TEXT, static_cast<FileSysType>(FST_CBINARY), FST_UTF8, CMT_BINARY));
    EXPECT_NE(dynamic_cast<ClientMerge2*>(bin.get()), nullptr);
    EXPECT_EQ(bin->ui, &ui);
    EXPECT_EQ(bin->GetYourFile()->type, FST_BINARY);
    EXPECT_EQ(bin->GetTheirFile()->type, FST_CBINARY);
    EXPECT_EQ(bin->GetBaseFile(), nullptr);

    std::unique_ptr<ClientMerge> three(ClientMerge::Create(
        &ui, FST_TEXT, FST_XTEXT, static_cast<FileSysType>(FST_RTEXT), FST_UNICODE, CMT_3WAY));
    EXPECT_NE(dynamic_cast<ClientMerge3*>(three.get()), nullptr);
    EXPECT_EQ(dynamic_cast<ClientMerge32*>(three.get()), nullptr);
    EXPECT_EQ(three->GetYourFile()->type, FST_TEXT);
    EXPECT_EQ(three->GetResultFile()->type, FST_XTEXT);
    EXPECT_EQ(three->GetTheirFile()->type, FST_RTEXT);
    EXPECT_EQ(three->GetBaseFile()->type, FST_UNICODE);

    std::unique_ptr<ClientMerge> two(
        ClientMerge::Create(&ui, FST_UTF8, FST_UNICODE, static_cast<MergeType>(2)));
    EXPECT_NE(dynamic_cast<ClientMerge32*>(two.get()), nullptr);
    EXPECT_EQ(two->GetTheirFile()->type, FST_UNICODE);
    EXPECT_EQ(two->GetBaseFile()->type, FST_UTF8);

    // The value 7 gets a plain three-way merge. The second check is needed because a ClientMerge32
    // would pass the first one as well.
    std::unique_ptr<ClientMerge> other(
        ClientMerge::Create(&ui, FST_TEXT, FST_TEXT, static_cast<MergeType>(7)));
    EXPECT_NE(dynamic_cast<ClientMerge3*>(other.get()), nullptr);
    EXPECT_EQ(dynamic_cast<ClientMerge32*>(other.get()), nullptr);

    // Every file object came from the ClientUser's factory.
    EXPECT_EQ(ui.made.size(), 2u + 4 + 4 + 4);
}

} // namespace
