// Move detection against the stand-in server: candidates found by digest
// and by lines in common, their claims, the size window and the worker
// threads, in a workspace W beside an outside tree O.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "client/clientmatch.h"
#include "client/clientuser.h"
#include "diff/diffflags.h"
#include "diff/sequence.h"
#include "i18n/charset.h"
#include "i18n/globalcharset.h"
#include "support/error.h"
#include "sys/enviro.h"
#include "sys/fileiobuffer.h"
#include "sys/filesys.h"
#include "tests/client/clienttest.h"

namespace {

using clienttest::json;
namespace fs = std::filesystem;

// Lines "<tag><k>" for k in [from, to).
std::string Lines(const std::string& tag, int from, int to)
{
    // The range is half open: Lines("l", 0, 3) gives "l0\nl1\nl2\n", and equal bounds give an
    // empty string. Two calls with the same tag share exactly the lines where their ranges
    // overlap, which is how the tests below set the number of lines in common.
    std::string s;
    for (int k = from; k < to; ++k)
        s += tag + std::to_string(k) + "\n";
    return s;
}

// Hex carries any byte through JSON, whose own strings can hold only Unicode text.
json Bytes(const std::string& s) { return json { { "hex", clienttest::Hex(s) } }; }

// The text-file objects the engine asks for record the threads that open
// them for reading; with a gate set, openers off the dispatching thread
// wait until that many of them are inside at once.
class WatchingUser : public clienttest::RecordingUser {
public:
    // Counts itself in and out around the base Open, so what is measured is threads inside Open,
    // not threads reading or comparing.
    class Watched : public FileIOBuffer {
    public:
        explicit Watched(WatchingUser* u) : FileIOBuffer(LineTypeRaw), user(u) { }
        void Open(FileOpenMode mode, Error* e) override
        {
            // Only read opens made off the dispatching thread count; writes and the dispatcher's
            // own reads pass straight through.
            bool off = mode == FOM_READ && std::this_thread::get_id() != user->dispatcher;
            if (off)
                user->Enter();
            FileIOBuffer::Open(mode, e);
            // Runs even when the open failed, since failure is reported in e and not thrown;
            // otherwise inside would stay too high.
            if (off)
                user->Leave();
        }
        WatchingUser* user;
    };

    // Masking the type first means a text type carrying extra flag bits is still watched. Other
    // base types get the ordinary object from ClientUser.
    FileSys* File(FileSysType type) override
    {
        if ((type & FST_MASK) == FST_TEXT)
            return new Watched(this);
        return ClientUser::File(type);
    }

    void Enter()
    {
        // One mutex guards all the counters, and the wait below gives it up so that further
        // threads can enter. With a gate of 32 the first 31 arrivals sleep, the 32nd sets the gate
        // to 0 and wakes them, and later arrivals find it 0 and do not wait at all.
        std::unique_lock<std::mutex> lock(mutex);
        ++offThread;
        ++inside;
        mostInside = std::max(mostInside, inside);
        if (gate && inside >= gate) {
            // Zero doubles as the "open" state that the wait tests, so a gate opens once and stays
            // open for the rest of the command.
            gate = 0;
            opened.notify_all();
        }
        // A safety net only: with the gate met nobody waits for the clock.
        opened.wait_for(lock, std::chrono::seconds(60), [&] { return gate == 0; });
    }
    void Leave()
    {
        // No notification is needed here: sleepers wait for the gate to reach 0, not for inside to
        // fall.
        std::lock_guard<std::mutex> lock(mutex);
        --inside;
    }

    // Taken at construction, so the user must be built on the thread that will dispatch the
    // commands; otherwise the dispatcher's own reads would be counted as worker reads.
    std::thread::id dispatcher = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable opened;
    // Zero means no waiting. Set it before Play starts, because tests write it without holding the
    // mutex.
    int gate = 0;
    int inside = 0;
    // Highest value inside has reached. Tests read it without the lock, once Play has returned.
    int mostInside = 0;
    // Counts opens, not distinct threads: one worker opening two files adds two.
    int offThread = 0;
};

class MatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // T lies apart from W and O, so scratch files that follow TEMP or TMP do not mix with the
        // candidates.
        for (const std::string& d : { W, O, T })
            fs::create_directories(d);
        home.Save("TEMP", T.c_str());
        home.Save("TMP", T.c_str());
    }

    std::string Put(const std::string& name, const std::string& content)
    {
        // The path returned serves both as the name the server offers and as the toFile expected
        // back, so the two agree byte for byte.
        std::string p = W + "/" + name;
        clienttest::WriteFile(p, content);
        return p;
    }

    // Plays the steps as one command; the client path is W when bounded.
    std::vector<json> Play(const std::vector<json>& steps, clienttest::RecordingUser& user,
        bool bounded = false, const std::function<void(Client&)>& prepare = nullptr)
    {
        // Exact and Content each return a request together with its expectation, and flattening
        // joins them into one script for a single client. State such as claims therefore carries
        // from step to step within one Play, but not from one Play to the next.
        return clienttest::PlayCommand({ { "server2", "60" } }, clienttest::Flatten(steps), &user,
            home.dir + "/tickets", [&](Client& c) {
                if (bounded)
                    c.GetEnviro()->Update("Z9CLIENTPATH", W.c_str());
                // Runs after the client path is set, so a test's own preparation has the last
                // word.
                if (prepare)
                    prepare(c);
            });
    }
    std::vector<json> Play(const std::vector<json>& steps, bool bounded = false)
    {
        // Uses the fixture's ui, whose errors add up over the whole test. Tests that need counters
        // or errors of their own pass a separate user.
        return Play(steps, ui, bounded);
    }

    using Candidates = std::vector<std::pair<std::string, int>>;

    static json CandidateList(const Candidates& cands)
    {
        // Each entry is a pair of path and number. A negative index becomes JSON null, which
        // stands for a candidate sent without a number.
        json list = json::array();
        for (auto& [path, index] : cands)
            list.push_back(json::array({ Bytes(path), index < 0 ? json() : json(index) }));
        return list;
    }

    // An exact match for the digest of `content`, and the answer owed: the
    // candidate named, with or without its number, or none.
    static std::vector<json> Exact(const std::string& content, const Candidates& cands,
        const std::string& want, int wantIndex = -1)
    {
        // The total sent as count is the length of the list here; Content leaves it out unless the
        // caller adds one.
        json step = { { "exactmatch",
            { { "digest", { { "md5", Bytes(content) } } }, { "candidates", CandidateList(cands) },
                { "count", static_cast<int>(cands.size()) } } } };
        json expect = { { "expect", "dm-ExactMatch" } };
        if (want.empty()) {
            // Checking for absence matters as much as checking values: a stray toFile or index
            // would otherwise go unnoticed.
            expect["absent"] = { "toFile", "index" };
        } else {
            expect["vars"] = { { "toFile", Bytes(want) } };
            if (wantIndex >= 0)
                expect["vars"]["index"] = std::to_string(wantIndex);
            else
                expect["absent"] = { "index" };
        }
        return { step, expect };
    }

    // lower is the number of lines in common and upper the number of lines in the received
    // content, not in the candidate. A candidate of 300 lines sharing 140 with a received text of
    // 150 gives 140 and 150.
    struct Result {
        std::string toFile;
        int index, lower, upper;
    };

    // A content match of `content` against the candidates with the open's
    // further variables, and the acknowledgement owed.
    std::vector<json> Content(
        const std::string& content, const Candidates& cands, const json& more, const Result* want)
    {
        json m = { { "path", Bytes(W + "/gone") }, { "content", Bytes(content) },
            { "fromFile", "//depot/gone" }, { "key", "k1" }, { "candidates", CandidateList(cands) },
            { "pieces", 2 } };
        // Merged last, so a key in more replaces the default of the same name as well as adding
        // new ones.
        for (auto& [k, v] : more.items())
            m[k] = v;
        // fromFile and key must come back whether or not a match was found, since they tell the
        // server which request is being answered.
        json expect = { { "expect", "dm-AckMatch" },
            { "vars", { { "fromFile", "//depot/gone" }, { "key", "k1" } } } };
        if (want) {
            expect["vars"]["toFile"] = Bytes(want->toFile);
            expect["vars"]["index"] = std::to_string(want->index);
            expect["vars"]["lower"] = std::to_string(want->lower);
            expect["vars"]["upper"] = std::to_string(want->upper);
        } else {
            expect["absent"] = { "toFile", "index", "lower", "upper" };
        }
        return { { { "contentmatch", m } }, expect };
    }

    // Must stay ahead of W, O and T, whose initialisers read home.dir; members are initialised in
    // order of declaration.
    clienttest::TempHome home;
    std::string W = home.dir + "/w", O = home.dir + "/o", T = home.dir + "/t";
    clienttest::RecordingUser ui;
};

// ---- similarity ----

TEST_F(MatchTest, SimilarityIsTheLinesInCommonOnEitherThread)
{
    // The count is of lines in common in the same order. An inserted line costs nothing (10 of 10
    // remain), l3 to l7 give 5, and the reversed text gives only 1, because no two of its lines
    // keep their order.
    struct Case {
        std::string a, b;
        int want;
    } cases[] = {
        { Lines("l", 0, 10), Lines("l", 0, 10), 10 },
        { Lines("l", 0, 10), Lines("x", 0, 10), 0 },
        { Lines("l", 0, 10), Lines("l", 0, 5) + "new\n" + Lines("l", 5, 10), 10 },
        { Lines("l", 0, 10), Lines("l", 3, 8), 5 },
        { Lines("l", 0, 6), "l5\nl4\nl3\nl2\nl1\nl0\n", 1 },
        { "", Lines("l", 0, 3), 0 },
        // The last line without its newline is still a line.
        { "a\nb\nc", "a\nb\nc", 3 },
    };
    DiffFlags flags("");
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(n);
        std::string pa = Put("a" + std::to_string(n), k.a);
        std::string pb = Put("b" + std::to_string(n), k.b);
        ++n;
        // Only names the file; nothing is opened until a Sequence or a worker reads it.
        auto open = [](const std::string& p) {
            FileSys* f = FileSys::Create(FST_TEXT);
            f->Set(StrRef(p.c_str()));
            return f;
        };
        std::unique_ptr<FileSys> fa(open(pa));
        Error e;
        Sequence sa(fa.get(), flags, &e);
        ASSERT_FALSE(e.Test()) << clienttest::Fmt(e);

        FileSys* fb = open(pb);
        std::unique_ptr<Sequence> sb(new Sequence(fb, flags, &e));
        ASSERT_FALSE(e.Test());
        EXPECT_EQ(DiffMatchFiles(sa, fb, sb.get()), k.want);

        // The worker reads its own copy through its own file object.
        fb = open(pb);
        // The same Sequence object serves the second round, refilled from a new file object on the
        // same path.
        sb->Reuse(fb, &e);
        ASSERT_FALSE(e.Test());
        // No expected count is negative, so a worker that never stores its result fails the check
        // below.
        int res = -1;
        // std::thread copies its arguments, hence cref for the flags. sa, flags and res are only
        // pointed to, so they must outlive the worker; the join guarantees that and makes res safe
        // to read.
        std::thread w(DiffMatchFilesAsync, open(pa), &sa, fb, sb.get(), std::cref(flags), &res);
        w.join();
        EXPECT_EQ(res, k.want);
        // Comes after both rounds because each of them reads sa.
        sa.Release();
    }
}

// ---- exact match ----

TEST_F(MatchTest, ExactMatchAnswersTheFirstUnclaimedEqualCandidate)
{
    // Four files share one digest so that claims can be watched using them up. All requests run in
    // one Play because claims last only as long as the command.
    std::string same = "moved\ncontent\n";
    std::string other = Put("other", "something else\n");
    std::string b = Put("b", same), c = Put("c", same), d = Put("d", same), e = Put("e", same);
    std::string link = W + "/link";
    // The link leads to a file with the wanted content and is offered before it, so following it
    // would answer number 5 instead of 6.
    ASSERT_EQ(symlink(e.c_str(), link.c_str()), 0);
    std::string none = W + "/none";

    Play({
        Exact(same, { { other, 1 }, { b, 2 }, { c, 3 } }, b, 2),
        // 2 is taken now.
        Exact(same, { { other, 1 }, { b, 2 }, { c, 3 } }, c, 3),
        Exact(same, { { b, 2 }, { c, 3 } }, ""),
        // Without its number the candidate is named alone and not taken.
        Exact(same, { { d, -1 } }, d),
        Exact(same, { { d, -1 } }, d),
        // Missing, and a link where the server knows a text file: passed over.
        Exact(same, { { none, 7 }, { link, 5 }, { e, 6 } }, e, 6),
        Exact("not there\n", { { other, 8 } }, ""),
    });
    // Candidates that are missing or are links must be passed over without reporting an error.
    EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
}

TEST_F(MatchTest, ExactMatchWithoutDigestAnswersNothing)
{
    // The request names a candidate but no digest to compare with. An answer is still owed, so
    // that the server hears back about every request.
    std::string b = Put("b", "x\n");
    std::vector<json> steps = {
        { { "exactmatch", { { "candidates", CandidateList({ { b, 1 } }) } } } },
        { { "expect", "dm-ExactMatch" }, { "absent", { "toFile", "index" } } }
    };
    Play(steps);
}

TEST_F(MatchTest, CandidatesOutsideTheBoundAreNeverRead)
{
    // The outside file equals the wanted content and is offered first in both requests, so reading
    // it would change both answers: number 72 in the first, and 20 lines in common instead of 10
    // in the second.
    std::string same = Lines("s", 0, 20);
    std::string outside = O + "/same";
    clienttest::WriteFile(outside, same);
    std::string inside = Put("same", same);
    std::string part = Put("part", Lines("s", 0, 10) + Lines("x", 0, 10));

    Result partial { part, 71, 10, 20 };
    Play({ Exact(same, { { outside, 72 }, { inside, 73 } }, inside, 73),
             Content(same, { { outside, 70 }, { part, 71 } }, json::object(), &partial) },
        true);
    // One refusal for each request that names the outside file. Neither stops the command, as both
    // requests still get an answer from a later candidate.
    ASSERT_EQ(ui.errors.size(), 2u);
    for (const std::string& err : ui.errors)
        EXPECT_NE(err.find("not inside permitted filesystem path"), std::string::npos) << err;
}

// ---- content match ----

TEST_F(MatchTest, ALinkIsNotReadThroughForContent)
{
    // The link itself lies inside W, so a check of its own path against the bound would let it
    // pass. Reading through it would give 20 of 20 lines and beat part, which has 5.
    std::string same = Lines("s", 0, 20);
    std::string outside = O + "/secret";
    clienttest::WriteFile(outside, same);
    std::string link = W + "/link";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    std::string part = Put("part", Lines("s", 0, 5));
    Result partial { part, 2, 5, 20 };
    Play({ Content(same, { { link, 1 }, { part, 2 } }, json::object(), &partial),
             Content(same, { { link, 3 } }, { { "threads", "4" } }, nullptr) },
        true);
    // Unlike a path outside the bound, a link is skipped without an error.
    EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
}

TEST_F(MatchTest, MostLinesInCommonWinsTiesToTheLowerCandidateWithAndWithoutThreads)
{
    // Lines in common with the received text are 10, 15, 15 and 0. c1 and c2 tie, and c1 wins as
    // the one listed first with the lower number.
    std::string received = Lines("l", 0, 20);
    std::string c0 = Put("c0", Lines("l", 0, 10) + Lines("x", 0, 10));
    std::string c1 = Put("c1", Lines("l", 0, 15));
    std::string c2 = Put("c2", Lines("l", 5, 20));
    std::string c3 = Put("c3", Lines("y", 0, 20));
    Candidates cands = { { c0, 10 }, { c1, 11 }, { c2, 12 }, { c3, 13 } };
    Result want { c1, 11, 15, 20 };

    // A null threads leaves the variable out. Absent, zero, one and negative values keep the work
    // on the dispatching thread; from 2 upwards workers do the reading, even when more threads are
    // asked for than there are candidates.
    struct Case {
        json threads;
        bool offThread;
    } cases[] = { { json(), false }, { "0", false }, { "1", false }, { "-3", false }, { "2", true },
        { "3", true }, { "100", true } };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.threads.dump());
        // A new user per round starts offThread at 0, and a new command means no claim from the
        // round before can remove c1.
        WatchingUser user;
        json more = json::object();
        if (!k.threads.is_null())
            more["threads"] = k.threads;
        Play({ Content(received, cands, more, &want) }, user);
        EXPECT_EQ(user.offThread > 0, k.offThread);
        EXPECT_TRUE(user.errors.empty());
    }
}

TEST_F(MatchTest, ANameGivenTwiceIsComparedOnce)
{
    std::string received = Lines("l", 0, 20);
    std::string c1 = Put("c1", Lines("l", 0, 15));
    std::string c2 = Put("c2", Lines("l", 0, 5));
    // The name given twice answers with its first number, 11, not 13.
    Result want { c1, 11, 15, 20 };
    WatchingUser user;
    Play({ Content(
             received, { { c1, 11 }, { c2, 12 }, { c1, 13 } }, { { "threads", "4" } }, &want) },
        user);
    // One worker per candidate compared.
    EXPECT_EQ(user.offThread, 2);
}

TEST_F(MatchTest, HundredThreadsRunAsThirtyTwo)
{
    // Candidate i shares i + 1 lines, so the last one, number 139, wins with 40 of 50. Forty
    // candidates are more than the expected 32 workers, which leaves some work queued when all of
    // them are busy.
    std::string received = Lines("l", 0, 50);
    Candidates cands;
    for (int i = 0; i < 40; ++i)
        cands.push_back({ Put("c" + std::to_string(i), Lines("l", 0, i + 1)), 100 + i });
    Result want { cands.back().first, 139, 40, 50 };

    WatchingUser user;
    user.gate = 32;
    Play({ Content(received, cands, { { "threads", "100" } }, &want) }, user);
    // The gate makes 32 simultaneous opens certain if that many workers exist. Fewer would sit out
    // the timeout and leave a lower peak; a 33rd thread inside at the same time would raise it.
    EXPECT_EQ(user.mostInside, 32);
    EXPECT_EQ(user.offThread, 40);
}

TEST_F(MatchTest, LineCountsOutsideTheWindowAreNotCompared)
{
    // 150 lines at 50 per cent: only candidates of 75 to 300 lines count.
    std::string received = Lines("l", 0, 150);
    // The names give the line counts. a74 shares 74 lines and c301 all 150, both more than the
    // candidates expected to win, so only leaving them out by length explains the answers.
    std::string a74 = Put("a74", Lines("l", 0, 74));
    std::string b75 = Put("b75", Lines("l", 0, 60) + Lines("x", 0, 15));
    std::string c301 = Put("c301", Lines("l", 0, 150) + Lines("x", 0, 151));
    std::string d300 = Put("d300", Lines("l", 0, 140) + Lines("x", 0, 160));
    json half = { { "matchlines", "50" } };

    // 60 of 150 is 40 per cent, under the 50 asked for, and is still answered: the percentage
    // limits which lengths are compared, not which result is reported.
    Result b { b75, 2, 60, 150 };
    Result d { d300, 13, 140, 150 };
    Result a { a74, 20, 74, 150 };
    Play({
        Content(received, { { a74, 0 }, { c301, 1 } }, half, nullptr),
        Content(received, { { a74, 3 }, { b75, 2 }, { c301, 4 } }, half, &b),
        Content(received, { { a74, 10 }, { b75, 11 }, { c301, 12 }, { d300, 13 } }, half, &d),
        // Without a percentage nothing is left out.
        Content(received, { { a74, 20 } }, json::object(), &a),
    });
}

TEST_F(MatchTest, AcknowledgementClaimsAtTheAskedPercentage)
{
    // 80 of 100 lines in common.
    std::string received = Lines("l", 0, 100);
    // 85 lines fall inside the length window at both 80 and 81 per cent, so the two requests
    // differ only in whether 80 of 100 is enough for a claim.
    std::string content = Lines("l", 0, 80) + Lines("x", 0, 5);
    std::string k = Put("k", content);
    std::string again = Put("again", received);

    Result at80 { k, 50, 80, 100 };
    // The match is reported at 81 per cent too but not claimed, so the digest request after it can
    // still take number 51. Claims go by candidate number: the file k, taken as 50, is free again
    // when offered as 51, which is why steps that reuse a file give it a new number.
    Result at81 { k, 51, 80, 100 };
    Result notAgain { k, 61, 80, 100 };
    Play({
        Content(received, { { k, 50 } }, { { "matchlines", "80" } }, &at80),
        Exact(content, { { k, 50 } }, ""),
        Content(received, { { k, 51 } }, { { "matchlines", "81" } }, &at81),
        Exact(content, { { k, 51 } }, k, 51),
        // A candidate taken by its digest is not compared again.
        Exact(received, { { again, 60 } }, again, 60),
        Content(received, { { again, 60 }, { k, 61 } }, json::object(), &notAgain),
    });
}

// Nothing may be writing to a pipe: opening it would wait for ever.
TEST_F(MatchTest, APipeIsNeverOpened)
{
    std::string same = Lines("p", 0, 10);
    std::string pipe = W + "/pipe";
    // The owner may read the pipe, so permissions are not what keeps it from being opened. It is
    // offered first in both requests, once to the digest stage and once with worker threads.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string b = Put("b", same);
    Result r { b, 4, 10, 10 };
    Play({ Exact(same, { { pipe, 1 }, { b, 2 } }, b, 2),
        Content(same, { { pipe, 3 }, { b, 4 } }, { { "threads", "2" } }, &r) });
    EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
}

TEST_F(MatchTest, ZeroPercentComparesEveryLengthAndClaimsAnyResult)
{
    // One line against a hundred would fall outside the window at 50 per cent, which runs from 50
    // to 200 lines. At 0 it is compared, and its single common line is enough to claim number 70,
    // so the digest request that follows finds nothing.
    std::string received = Lines("l", 0, 100);
    std::string one = Put("one", Lines("l", 0, 1));
    Result r { one, 70, 1, 100 };
    Play({ Content(received, { { one, 70 } }, { { "matchlines", "0" } }, &r),
        Exact(Lines("l", 0, 1), { { one, 70 } }, "") });
}

TEST_F(MatchTest, NothingInCommonAcknowledgesTheRequestAlone)
{
    // Two ways to end without a match: a candidate that shares no line, and an empty list. Zero
    // lines in common does not count as a result, so neither names a file.
    std::string c = Put("c", Lines("x", 0, 5));
    Play({ Content(Lines("l", 0, 5), { { c, 1 } }, { { "threads", "4" } }, nullptr),
        Content(Lines("l", 0, 5), {}, json::object(), nullptr) });
}

TEST_F(MatchTest, DiffFlagsChooseHowLinesCompare)
{
    // Spacing differs on every line: equal only when whitespace is ignored.
    std::string received = "a b\nc d\ne f\n";
    // Two files with equal content and different numbers, so a claim on the first cannot be the
    // reason the second request finds nothing. That request gives no flags, which also shows that
    // flags do not carry over from the one before.
    std::string spaced = Put("spaced", "a  b\nc\td\ne   f\n");
    std::string spacedToo = Put("spaced2", "a  b\nc\td\ne   f\n");
    Result all { spaced, 1, 3, 3 };
    Play({ Content(received, { { spaced, 1 } }, { { "diffFlags", "w" } }, &all),
        Content(received, { { spacedToo, 2 } }, json::object(), nullptr) });
}

// Progress of the two stages, with the totals the server gives.
class ProgressUser : public clienttest::RecordingUser {
public:
    class Recorder : public ClientProgress {
    public:
        // Keeps a reference to the user's log, so both stages write into one ordered list and the
        // user must outlive its recorders.
        explicit Recorder(std::vector<std::string>& log) : log(log) { }
        void Description(const StrPtr* d, int units) override
        {
            log.push_back(std::string(d->Text()) + " " + std::to_string(units));
        }
        void Total(long t) override { log.push_back("total " + std::to_string(t)); }
        int Update(long p) override
        {
            log.push_back("at " + std::to_string(p));
            // Zero lets the operation go on; any other value would ask for it to be cancelled.
            return 0;
        }
        void Done(int fail) override { log.push_back("done " + std::to_string(fail)); }
        std::vector<std::string>& log;
    };

    using ClientUser::CreateProgress;
    // Declaring this override alone would hide the base class's other overloads, hence the using
    // line above.
    ClientProgress* CreateProgress(int type) override
    {
        log.push_back("create " + std::to_string(type));
        return new Recorder(log);
    }
    std::vector<std::string> log;
};

TEST_F(MatchTest, StagesReportTheFilesMatched)
{
    // The totals come from count, not from the list: 2 in the first request and 5 in the second,
    // though both offer two candidates. The 2 after each description is the units argument, not a
    // number of files.
    std::string content = Lines("l", 0, 4);
    std::string a = Put("a", content), b = Put("b", "other\n");
    Result found { a, 2, 4, 4 };
    ProgressUser user;
    Play({ Exact(content, { { b, 0 }, { a, 1 } }, a, 1),
             Content(content, { { b, 3 }, { a, 2 } }, { { "count", "5" } }, &found) },
        user);
    // The digest stage ends unfinished (one of two files matched) when the
    // content stage begins.
    std::vector<std::string> want = { "create 3", "Matching digest 2", "total 2", "at 1", "done 1",
        "create 3", "Matching content 2", "total 5", "at 1" };
    // Guards the iterator arithmetic below. Only the beginning of the log is compared; what
    // follows the last "at 1" is left open.
    ASSERT_GE(user.log.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(user.log.begin(), user.log.begin() + want.size()), want);
}

TEST_F(MatchTest, AcknowledgementNeedsAContentMatch)
{
    std::string c = Put("c", "x\n");
    // Opens an ordinary transfer, so that the handle "plain" exists but has no content match
    // behind it.
    json plainOpen = { { "send", "client-OpenFile" },
        { "vars", { { "path", Bytes(W + "/plain") }, { "handle", "plain" } } } };
    struct Case {
        std::vector<json> before;
        std::string handle;
    } cases[] = {
        // The reconcile handle is no transfer.
        { Exact("x\n", { { c, 1 } }, c, 1), "skipAdd" },
        // Nor is a download that is not a match.
        { { plainOpen }, "plain" },
        { {}, "nothing" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.handle);
        clienttest::RecordingUser user;
        std::vector<json> steps = k.before;
        // Sent raw instead of through Content, because no match precedes it. The confirmation it
        // names must not reach the server.
        steps.push_back({ { "send", "client-AckMatch" },
            { "vars", { { "handle", k.handle }, { "confirm", "dm-AckMatch" } } } });
        std::vector<json> log = Play(steps, user);
        std::vector<std::string> funcs = clienttest::Funcs(log);
        EXPECT_EQ(std::count(funcs.begin(), funcs.end(), "dm-AckMatch"), 0);
        ASSERT_FALSE(user.errors.empty());
        EXPECT_NE(user.errors.back().find("Fatal client error"), std::string::npos)
            << user.errors.back();
    }
}

TEST_F(MatchTest, TranslatedNamesOpenTheLocalFileAndAnswerTheServersName)
{
    // The server speaks UTF-8; the workspace names are Latin-1.
    std::string content = Lines("l", 0, 10);
    // On disk the name ends in the single Latin-1 byte e9, while requests and answers carry the
    // UTF-8 pair c3 a9. Both stages must convert to open the file and still answer with the name
    // they were sent.
    std::string local = Put("caf\xe9", content);
    std::string sent = W + "/caf\xc3\xa9";
    Result want { sent, 5, 10, 10 };
    Play({ Exact(content, { { sent, 4 } }, sent, 4),
             Content(content, { { sent, 5 } }, json::object(), &want) },
        ui, false, [](Client& c) { c.SetTrans(CharSetApi::ISO8859_1); });
    // The character set is global to the process, so it is put back here to keep it from affecting
    // later tests.
    GlobalCharSet::Set(0);
    EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
}

TEST_F(MatchTest, CloseWithoutAnOpenMatchIsRefused)
{
    // A diff transfer closed as a match carries no request.
    clienttest::RecordingUser user;
    // The handle "m" does exist, so the refusal has to come from the kind of transfer and not from
    // a failed lookup.
    std::vector<json> steps = {
        { { "send", "client-OpenDiff" },
            { "vars", { { "path", Bytes(W + "/d") }, { "handle", "m" } } } },
        { { "send", "client-CloseMatch" }, { "vars", { { "handle", "m" } } } },
    };
    Play(steps, user);
    ASSERT_FALSE(user.errors.empty());
    // The errors are joined because the one naming clientCloseMatch need not be first or last.
    std::string all;
    for (const std::string& e : user.errors)
        all += e;
    EXPECT_NE(all.find("clientCloseMatch"), std::string::npos) << all;
}

} // namespace
