// Reconcile: the handle and its trees on their own, then the edit, add and
// flush requests end to end against the stand-in server over small trees
// made in a temporary directory.
#include "client/clientreconcile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/client.h"
#include "diff/diffflags.h"
#include "diff/sequence.h"
#include "msgs/msgos.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/strbuf.h"
#include "support/z9debug.h"
#include "sys/enviro.h"
#include "sys/filesys.h"
#include "sys/pathsys.h"
#include "tests/client/clienttest.h"

namespace {

using json = nlohmann::ordered_json;
using clienttest::Events;
using clienttest::Received;
using clienttest::WriteFile;

// ---- the pieces ----

TEST(ReconcileTrees, Int64SetKeepsZeroAndFarApartNumbers)
{
    // Six inserts but five members, since 5 occurs twice and the second insert is neither an error
    // nor a new entry. The two values 2^40 and -2^40 are there because both have zero low 32 bits,
    // so a comparison cut down to 32 bits would merge them with 0.
    Z9INT64Tree t;
    Error e;
    const long long values[] = { 0, 5, -3, 1LL << 40, -(1LL << 40), 5 };
    for (long long v : values)
        t.Insert(v, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(t.Count(), 5);
    for (long long v : values)
        EXPECT_TRUE(t.Contains(v)) << v;
    // These absent numbers come close to the stored ones in a way that matters: -(2^32) has the
    // same low 32 bits as the stored 0, and 2^40 + 1 differs from a member only in its last bit.
    for (long long v : { 1LL, (1LL << 40) + 1, -(1LL << 32) })
        EXPECT_FALSE(t.Contains(v)) << v;
    // FirstNode is the smallest member, which shows that the order is signed: -(2^40) =
    // -1099511627776 comes before -3 and 0. Dump has to print it at full width.
    StrBuf b;
    t.Dump(t.FirstNode()->Value(), b);
    EXPECT_STREQ(b.Text(), "-1099511627776");
}

// A second Put under the same file name with Upsert replaces the digest instead of adding a node,
// so the count stays at 1 and the lookup gives D2. The lookup key carries a file name only, which
// shows that the digest takes no part in the comparison. Names differing in case are different
// keys: "a/b" does not find "a/B".
TEST(ReconcileTrees, DigestTreeByExactName)
{
    DigestTree t;
    StrStr k;
    k.fileName.Set("a/B");
    k.digest.Set("D1");
    t.Put(&k, nullptr, VVarTree::Upsert);
    k.digest.Set("D2");
    t.Put(&k, nullptr, VVarTree::Upsert);
    EXPECT_EQ(t.Count(), 1);
    StrStr key;
    key.fileName.Set("a/B");
    ASSERT_NE(t.Get(&key), nullptr);
    EXPECT_STREQ(static_cast<StrStr*>(t.Get(&key))->digest.Text(), "D2");
    key.fileName.Set("a/b");
    EXPECT_EQ(t.Get(&key), nullptr);
}

TEST(ReconcileTrees, SortedIndicesLeaveTheStringsInPlace)
{
    StrArray a;
    for (const char* s : { "b", "B", "a", "C" })
        a.Put()->Set(s);
    // A nonzero folding here selects plain byte order, with capitals first; zero selects the order
    // that ignores case. With the input b, B, a, C the first case visits the original positions 1,
    // 3, 2, 0.
    struct Case {
        int folding;
        std::vector<std::string> want;
    } cases[] = {
        { 1, { "B", "C", "a", "b" } },
        { 0, { "a", "b", "B", "C" } },
    };
    for (const Case& c : cases) {
        // The sorted object holds positions, not strings. OriginalIdx turns a rank in sorted order
        // into an index of the untouched array, so the text has to be fetched through that array.
        StrArraySortedIndices s(&a, c.folding);
        std::vector<std::string> got;
        for (int i = 0; i < s.Count(); ++i)
            got.push_back(a.Get(s.OriginalIdx(i))->Text());
        // Equal under folding: either order of b and B.
        if (!c.folding && got[1] == "B")
            std::swap(got[1], got[2]);
        EXPECT_EQ(got, c.want) << c.folding;
    }
    // Position 0 still holds the "b" that was put in first, although it sorts last in byte order.
    // Callers may therefore go on using indices they took before the sort.
    EXPECT_STREQ(a.Get(0)->Text(), "b");
    StrArray empty;
    StrArraySortedIndices none(&empty, 1);
    EXPECT_EQ(none.Count(), 0);
}

// Each backslash becomes one slash, and a doubled one stays doubled: the characters a\b\\c/d turn
// into a/b//c/d. The length does not change, which is what allows the conversion to work in place;
// hence a writable array here and not a pointer to a literal.
TEST(ReconcileTrees, ConvertSlash)
{
    char p[] = "a\\b\\\\c/d";
    convertSlash(p);
    EXPECT_STREQ(p, "a/b//c/d");
}

TEST(ReconcileTrees, SendDirSummaries)
{
    StrBuf cwd("/w");
    StrArray dirs;
    for (const char* d : { "/w/a", "/w/b", "/w/c" })
        dirs.Put()->Set(d);
    // The idx column is the cursor into the sorted directory list before the call, idxAfter the
    // cursor left behind for the next file. In the second case the search starts at 0, passes
    // "/w/a", matches "/w/b" at 1 and leaves 2. The third starts behind "/w/a", finds nothing in
    // the remaining two and ends at 3. With skip set the whole of cwd is summed up and the cursor
    // is not moved.
    struct Case {
        const char* file;
        int skip;
        int idx;
        int want;
        const char* path;
        int idxAfter;
    } cases[] = {
        { "/w/top.txt", 0, 0, 0, "/w", 0 },
        { "/w/b/x/y.txt", 0, 0, 1, "/w/b/...", 2 },
        // Directories behind the cursor are not tried again.
        { "/w/a/f", 0, 1, 0, "/w/a", 3 },
        { "/w/b/f", 1, 0, 1, "/w/...", 0 },
    };
    for (const Case& c : cases) {
        PathSysUPtr p(PathSys::Create());
        p->Set(c.file);
        int idx = c.idx;
        // The path is rewritten even when the result is 0: it then holds the file's directory,
        // "/w/a" for "/w/a/f". A caller that still needs the file name has to keep its own copy
        // before the call.
        EXPECT_EQ(SendDir(p.get(), &cwd, &dirs, idx, c.skip), c.want) << c.file;
        EXPECT_STREQ(p->Text(), c.path) << c.file;
        EXPECT_EQ(idx, c.idxAfter) << c.file;
    }
}

// A progress indicator that writes down every call.
class RecordingProgress : public ClientProgress {
public:
    // The log is borrowed. It belongs to the user object that made the indicator, so the lines can
    // still be read once the indicator itself is gone.
    explicit RecordingProgress(std::vector<std::string>* log) : log(log) { }
    void Description(const StrPtr* desc, int units) override
    {
        log->push_back("desc " + std::string(desc->Text()) + " " + std::to_string(units));
    }
    void Total(long total) override { log->push_back("total " + std::to_string(total)); }
    int Update(long position) override
    {
        log->push_back("update " + std::to_string(position));
        return 0;
    }
    void Done(int fail) override { log->push_back("done " + std::to_string(fail)); }
    std::vector<std::string>* log;
};

// Hands out a recording indicator for each stage and notes the type it was asked for. The
// using-declaration is needed because overriding one CreateProgress would otherwise hide any other
// overload of that name in the base class.
class ProgressUser : public clienttest::RecordingUser {
public:
    using ClientUser::CreateProgress;
    ClientProgress* CreateProgress(int type) override
    {
        types.push_back(type);
        return new RecordingProgress(&progress);
    }
    std::vector<int> types;
    std::vector<std::string> progress;
};

// A lookup that may not create returns null without raising an error, as the check of e at the end
// confirms. The first call with true installs the handle under "skipAdd", and later calls find
// that same object, so both passes share one skip list.
TEST(ReconcileHandleTest, InstalledOnceUnderSkipAdd)
{
    Client c;
    Error e;
    EXPECT_EQ(ReconcileHandle::GetOrCreate(&c, false, &e), nullptr);
    ReconcileHandle* h = ReconcileHandle::GetOrCreate(&c, true, &e);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ReconcileHandle::GetOrCreate(&c, true, &e), h);
    EXPECT_EQ(h->deleteOnRelease, 0);
    StrRef name("skipAdd");
    EXPECT_EQ(c.GetHandles()->Get(&name), h);
    // Without a ClientUser there is no report, and nothing fails.
    h->BeginStage(&c, "Reconcile Edit", 3);
    h->Increment(&c, 1);
    h->StageComplete(&c);
    EXPECT_EQ(h->progress, nullptr);
    // The handle has deleteOnRelease 0, so the test deletes it itself. After that the client no
    // longer finds it, which means no dangling entry may stay in the handler table. Everything
    // read from h has to come before this line.
    delete h;
    EXPECT_EQ(ReconcileHandle::Get(&c), nullptr);
    EXPECT_FALSE(e.Test());
}

TEST(ReconcileHandleTest, FullTableLeavesTheFailure)
{
    Client c;
    // Takes up every slot with distinct names h0, h1 and so on, so that the handle that follows
    // finds no room. The caller must then get both a null pointer and the TooMany error; null on
    // its own also stands for "not there and not to be created".
    for (int i = 0; i < Handlers::MaxHandlers; ++i) {
        StrBuf name;
        name << "h" << i;
        c.GetHandles()->Install(&name, new LastChance, nullptr);
    }
    Error e;
    EXPECT_EQ(ReconcileHandle::GetOrCreate(&c, true, &e), nullptr);
    EXPECT_TRUE(e.CheckId(MsgOs::TooMany));
}

// Move detection reads each path once for the whole reconcile.
TEST(ReconcileHandleTest, DigestsAndSequencesCachedPerPath)
{
    clienttest::TempHome home;
    std::string a = home.dir + "/a", gone = home.dir + "/gone";
    WriteFile(a, "one\ntwo\nthree\n");
    ReconcileHandle h;
    std::unique_ptr<FileSys> f(FileSys::Create(FST_TEXT));
    f->Set(StrRef(a.c_str()));
    StrBuf d1, d2;
    Error e;
    h.GetDigest(f.get(), d1, &e);
    // The content changes between the two calls while the path stays the same. An equal second
    // digest and a counter still at 1 show that the answer came from the cache; the counter counts
    // digests worked out, not calls.
    WriteFile(a, "changed\n");
    h.GetDigest(f.get(), d2, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_STREQ(d1.Text(), "DEED54B823522E0525693B090363F9DF");
    EXPECT_STREQ(d2.Text(), d1.Text());
    EXPECT_EQ(h.digestCounter, 1);

    // A failed digest is kept too: the file is not read again.
    std::unique_ptr<FileSys> g(FileSys::Create(FST_TEXT));
    g->Set(StrRef(gone.c_str()));
    Error ge;
    h.GetDigest(g.get(), d1, &ge);
    EXPECT_TRUE(ge.Test());
    // The error is cleared and the file created, so a fresh read would now succeed. The handle
    // still answers from the cached failure: d1, which held a real digest before, comes back
    // empty, and the counter stands at 2, one for each path.
    ge.Clear();
    WriteFile(gone, "now here\n");
    h.GetDigest(g.get(), d1, &ge);
    EXPECT_EQ(h.digestCounter, 2);
    EXPECT_EQ(d1.Length(), 0u);

    // Puts the three lines back first, because the sequence is read from the file now and does not
    // come from the digest cache.
    WriteFile(a, "one\ntwo\nthree\n");
    DiffFlags flags;
    Sequence* s1 = h.GetSequence(f.get(), flags, &e);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->Lines(), 3);
    // Gives back the caller's reference only. The handle keeps one of its own, which is why the
    // same pointer can be returned below for a different FileSys object on the same path: the
    // cache goes by path, not by object. Each GetSequence needs its own Release.
    s1->Release();
    std::unique_ptr<FileSys> again(FileSys::Create(FST_TEXT));
    again->Set(StrRef(a.c_str()));
    EXPECT_EQ(h.GetSequence(again.get(), flags, &e), s1);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(h.sequenceCounter, 1);
    s1->Release();

    EXPECT_FALSE(h.AlreadyMatched(7));
    h.SetMatch(7);
    // Zero counts as an ordinary number here, so the set of matches must not use it as a mark for
    // "none". 8 was never set and must not be found next to 7.
    h.SetMatch(0);
    EXPECT_TRUE(h.AlreadyMatched(7));
    EXPECT_TRUE(h.AlreadyMatched(0));
    EXPECT_FALSE(h.AlreadyMatched(8));
}

// Collects debug output in a string. The hook is a static function, so the object to write to
// arrives through the context pointer and has to outlive the installed configuration's use.
struct DebugLines {
    static void Hook(void* ctx, const StrPtr* line)
    {
        static_cast<DebugLines*>(ctx)->got += line->Text();
    }
    std::string got;
};

// The report is written when a handle is destroyed, so each handle gets its own block and the
// output is compared after the block ends. Two conditions are checked separately: "quiet" has a
// count but no perf level, "idle" has the level but no count, and neither prints anything.
TEST(ReconcileHandleTest, PerfStatsOnlyWhenAskedAndCounted)
{
    DebugLines lines;
    Z9DebugConfig cfg;
    cfg.hook = DebugLines::Hook;
    cfg.context = &lines;
    cfg.Install();
    {
        ReconcileHandle quiet;
        quiet.LogDigestTimer(4);
    }
    EXPECT_EQ(lines.got, "");
    Z9Debug::SetLevel("perf=1");
    {
        ReconcileHandle idle;
    }
    {
        ReconcileHandle h;
        // Two digest timings of 4 and 1 ms give "2+5", no sequence gives "0+0", and one diff of 7
        // ms gives "1+7".
        h.LogDigestTimer(4);
        h.LogDigestTimer(1);
        h.LogDiffTimer(7);
    }
    // The debug level is global to the process, so it is put back to 0 before the comparison,
    // where a failure cannot leave it on for later tests.
    Z9Debug::SetLevel("perf=0");
    EXPECT_EQ(lines.got,
        "Reconcile performance stats:\nDigest/Sequence/Diff count+time(ms):\n2+5 0+0 1+7\n");
}

// ---- end to end ----

class Reconcile : public ::testing::Test {
protected:
    // The temporary directory lies beside the workspace and not in it, so that a temporary file
    // made during a run cannot show up as a new file in the walk.
    void SetUp() override
    {
        ws = home.dir + "/ws";
        std::filesystem::create_directories(ws);
        std::filesystem::create_directories(home.dir + "/tmp");
        home.Save("TEMP", (home.dir + "/tmp").c_str());
    }

    // Runs one command from its steps and replaces the log, which Entries, Files and BatchCounts
    // read; take their results before the next call. The error count is that of the latest run,
    // whereas ui is shared by all runs of a test and keeps what it collected. Z9CLIENTPATH is set
    // to the workspace, which makes any path outside it a refused one.
    const std::vector<json>& Play(json steps, json protocol = json::object())
    {
        protocol["server2"] = "60";
        protocol["xfiles"] = "7";
        log = clienttest::PlayCommand(
            protocol, steps, &ui, home.dir + "/tickets",
            [this](Client& c) { c.GetEnviro()->Update("Z9CLIENTPATH", ws.c_str()); }, &errors);
        return log;
    }

    // The "confirm" variable names the function the client answers with. Without it there is no
    // reply, so a step built here can be followed by EditReply.
    static json Edit(json vars)
    {
        vars["confirm"] = "dm-Edit";
        return { { "send", "client-ReconcileEdit" }, { "vars", vars } };
    }
    // "vars" lists what the reply must carry with these values, "absent" the names it must not
    // carry. A variable in neither list goes unchecked, so an empty object accepts any reply of
    // that function.
    static json EditReply(json vars, json absent = json::array())
    {
        json s = { { "expect", "dm-Edit" }, { "vars", vars } };
        if (!absent.empty())
            s["absent"] = absent;
        return s;
    }
    // The whole workspace is in view unless the case gives its own view,
    // or none at all.
    json Add(json vars, const std::string& dir = "", bool view = true) const
    {
        // A case that brings its own mapTable0 keeps it, since adding the whole workspace would
        // widen the view it wants to test. Passing false for view sends no view line at all.
        if (view && !vars.contains("mapTable0"))
            vars["mapTable0"] = ws + "/...";
        vars["dir"] = dir.empty() ? ws : dir;
        vars["confirm"] = "dm-Add";
        return { { "send", "client-ReconcileAdd" }, { "vars", vars } };
    }
    // "full" is the number of entries at which a batch counts as full and another one follows, 999
    // in full mode and 1000 in summary mode. Leaving counts out checks only that the exchange runs
    // through, for cases that look at the files themselves.
    static json Batches(int full, json counts = nullptr)
    {
        json b = { { "func", "dm-Add" }, { "full", full } };
        if (!counts.is_null())
            b["counts"] = counts;
        return { { "batches", b } };
    }

    // Every entry of every batch of "dm-Add", its index stripped.
    std::vector<std::map<std::string, std::string>> Entries() const
    {
        std::vector<std::map<std::string, std::string>> got;
        for (const json& m : Events(log, "recv")) {
            if (m["func"] != "dm-Add")
                continue;
            const json& v = m["vars"];
            // Entries are numbered from 0 within each batch, so k starts again for each message
            // and the first missing file number ends it. A batch with no entries adds nothing.
            for (int k = 0; v.contains("file" + std::to_string(k)); ++k) {
                std::map<std::string, std::string> e;
                // A field that was not sent is left out of the map. Comparing a whole map
                // therefore also proves that none of these five fields came unasked, while reading
                // a missing one with [] gives an empty string.
                for (const char* n : { "file", "fileSize", "digest", "type", "time" }) {
                    std::string key = n + std::to_string(k);
                    if (v.contains(key))
                        e[n] = v[key].get<std::string>();
                }
                got.push_back(e);
            }
        }
        return got;
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> got;
        for (auto& e : Entries())
            got.push_back(e["file"]);
        return got;
    }
    std::vector<int> BatchCounts() const
    {
        std::vector<int> got;
        for (const json& b : Events(log, "batch"))
            got.push_back(b["entries"]);
        return got;
    }
    std::string P(const std::string& name) const { return ws + "/" + name; }

    clienttest::TempHome home;
    clienttest::RecordingUser ui;
    std::string ws;
    std::vector<json> log;
    int errors = 0;
};

// The MD5 of the six bytes "hello\n", which is the content most tests here write. Changing that
// text means changing this digest and the size of 6 together.
const char* const helloMd5 = "B1946AC92492D2347C6235B4D2611184";

TEST_F(Reconcile, EditCases)
{
    WriteFile(P("a"), "hello\n");
    // The link leads to the same content as "a", so a digest taken through it would agree. Only
    // the check for the kind of file can tell the two apart.
    ASSERT_EQ(symlink("a", P("link").c_str()), 0);
    ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
    struct stat sb;
    ASSERT_EQ(stat(P("a").c_str(), &sb), 0);
    const std::string mtime = std::to_string(sb.st_mtime);
    const std::string wrong = "00000000000000000000000000000000";
    // Each row names the request and the expected status; "reply" adds variables to that status
    // and "absent" lists those that must not come. The rows check what decides first: a size of 7
    // against the real 6 gives "exists" although the digest is right, and an equal time gives
    // "same" although it is wrong. The time comes back for a match by plain digest but not for one
    // that names its digestType.
    struct Case {
        const char* name;
        json vars;
        const char* status;
        json reply; // further reply variables
        json absent;
    } cases[] = {
        { "missing", { { "path", P("gone") } }, "missing", json::object(), { "time" } },
        { "no digest", { { "path", P("a") } }, "exists", json::object(), json::array() },
        { "by kind", { { "path", P("a") }, { "digest", helloMd5 }, { "digestType", "md5" } },
            "same", json::object(), { "time" } },
        { "by kind, other content",
            { { "path", P("a") }, { "digest", wrong }, { "digestType", "md5" } }, "exists",
            json::object(), json::array() },
        { "sha256",
            { { "path", P("a") },
                { "digest", "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03" },
                { "digestType", "sha256" } },
            "same", json::object(), json::array() },
        // The time alone decides: the wrong digest is never compared.
        { "same time", { { "path", P("a") }, { "digest", wrong }, { "time", mtime } }, "same",
            json::object(), json::array() },
        { "md5 sends the time", { { "path", P("a") }, { "digest", helloMd5 } }, "same",
            { { "time", mtime } }, json::array() },
        { "size differs", { { "path", P("a") }, { "digest", helloMd5 }, { "fileSize", "7" } },
            "exists", json::object(), { "time" } },
        { "size agrees", { { "path", P("a") }, { "digest", helloMd5 }, { "fileSize", "6" } },
            "same", json::object(), json::array() },
        { "local link, server text", { { "path", P("link") }, { "digest", helloMd5 } }, "exists",
            json::object(), json::array() },
        // Never opened: nothing may be writing to it.
        { "pipe", { { "path", P("pipe") }, { "digest", helloMd5 } }, "exists", json::object(),
            { "time" } },
        { "local file, server link",
            { { "path", P("a") }, { "type", "4" }, { "digest", helloMd5 } }, "exists",
            json::object(), json::array() },
    };
    // Each row runs as a command of its own, so what one row puts on the skip list has no effect
    // on the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json reply = { { "status", c.status } };
        reply.update(c.reply);
        Play({ Edit(c.vars), EditReply(reply, c.absent) });
        EXPECT_EQ(errors, 0);
    }
}

TEST_F(Reconcile, EditTypeEchoedAndMissingConfirmIsNoReply)
{
    WriteFile(P("a"), "x");
    // The file holds plain text, yet the reply repeats the "binary" it was sent: the requested
    // type is echoed, not detected. With no type in the request the reply says "text".
    Play({ Edit({ { "path", P("a") }, { "type", "binary" } }),
        EditReply({ { "type", "binary" }, { "status", "exists" } }) });
    Play({ Edit({ { "path", P("a") } }), EditReply({ { "type", "text" } }) });
    Play({ { { "send", "client-ReconcileEdit" }, { "vars", { { "path", P("a") } } } } });
    EXPECT_TRUE(Received(log, "dm-Edit").is_null());
    // A path outside the workspace: refused, no reply.
    Play({ Edit({ { "path", home.dir + "/outside" } }) });
    EXPECT_TRUE(Received(log, "dm-Edit").is_null());
    EXPECT_EQ(errors, 1);
}

// What the edit pass saw, the add pass leaves out: files compared by
// digest and link mismatches, not files answered without a digest.
TEST_F(Reconcile, EditPassFeedsTheSkipListUntilFlushed)
{
    for (const char* n : { "known", "nodigest", "new" })
        WriteFile(P(n), "hello\n");
    ASSERT_EQ(symlink("known", P("link").c_str()), 0);
    // One request value is used twice in a single command, because the skip list lives only as
    // long as the client. The first add leaves out "known" and "link" and reports 2 files; after
    // the flush the same request reports all 4. The link is first asked about without a digest,
    // which does not list it, and then with one, which does.
    json add = Add({ { "traverse", "" } });
    Play({ Edit({ { "path", P("known") }, { "digest", helloMd5 } }), EditReply({}),
        Edit({ { "path", P("nodigest") } }), EditReply({}), Edit({ { "path", P("link") } }),
        EditReply({}), Edit({ { "path", P("link") }, { "digest", helloMd5 } }), EditReply({}), add,
        Batches(999, { 2 }), { { "send", "client-ReconcileFlush" } }, add, Batches(999, { 4 }) });
    // Files runs through the batches of both adds in order, so the first two names belong to the
    // add before the flush and the last four to the one after it.
    std::vector<std::string> want = { P("new"), P("nodigest"), P("known"), P("link"), P("new"),
        P("nodigest") };
    EXPECT_EQ(Files(), want);
}

// The flush comes first, before any edit or add has made a handle. It has to pass without an
// error, and the add over the empty workspace still answers with one empty batch.
TEST_F(Reconcile, FlushWithoutHandleDoesNothing)
{
    Play({ { { "send", "client-ReconcileFlush" } }, Add({}), Batches(999, { 0 }) });
    EXPECT_EQ(errors, 0);
}

TEST_F(Reconcile, FullModeEntries)
{
    WriteFile(P("t.txt"), "hello\n");
    // The length is given because the content starts with a zero byte; built from the literal
    // alone the string would be empty and the file would no longer test as binary.
    WriteFile(P("b.bin"), std::string("\0\1\2\3\xff", 5));
    std::filesystem::create_directories(P("sub"));
    WriteFile(P("sub/deep"), "hello\n");
    struct stat sb;
    ASSERT_EQ(stat(P("t.txt").c_str(), &sb), 0);
    Play({ Add({ { "traverse", "" }, { "sendFileSize", "" }, { "sendDigest", "" },
               { "sendType", "" }, { "sendTime", "" } }),
        Batches(999, { 3 }) });
    auto got = Entries();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["file"], P("b.bin"));
    EXPECT_EQ(got[0]["type"], "binary");
    EXPECT_EQ(got[0]["fileSize"], "5");
    EXPECT_EQ(got[1]["file"], P("sub/deep"));
    EXPECT_EQ(got[2]["file"], P("t.txt"));
    EXPECT_EQ(got[2]["digest"], helloMd5);
    // Text is added compressed at this level.
    EXPECT_EQ(got[2]["type"], "ctext");
    EXPECT_EQ(got[2]["fileSize"], "6");
    EXPECT_EQ(got[2]["time"], std::to_string(sb.st_mtime));

    // Without "traverse" the subdirectory stays unread; without the
    // flags only names.
    Play({ Add({}), Batches(999, { 2 }) });
    got = Entries();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (std::map<std::string, std::string> { { "file", P("b.bin") } }));
}

TEST_F(Reconcile, SizesSentOnceFilesWentMissing)
{
    WriteFile(P("new"), "hello\n");
    // A size nobody asked for is sent once an edit in the same command has found a file missing.
    // If digests are asked for, the digest goes out and the size does not. The maps are compared
    // whole, so an extra field fails the case as surely as a missing one.
    struct Case {
        const char* name;
        bool missingFirst;
        json flags;
        std::map<std::string, std::string> want;
    } cases[] = {
        { "nothing missing", false, json::object(), { { "file", P("new") } } },
        { "after a missing file", true, json::object(),
            { { "file", P("new") }, { "fileSize", "6" } } },
        { "digests asked", true, { { "sendDigest", "" } },
            { { "file", P("new") }, { "digest", helloMd5 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json steps = json::array();
        if (c.missingFirst) {
            steps.push_back(Edit({ { "path", P("gone") } }));
            steps.push_back(EditReply({ { "status", "missing" } }));
        }
        steps.push_back(Add(c.flags));
        steps.push_back(Batches(999, { 1 }));
        Play(steps);
        auto got = Entries();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], c.want);
    }
}

void MakeFiles(const std::string& dir, int n)
{
    std::filesystem::create_directories(dir);
    for (int i = 0; i < n; ++i) {
        char name[32];
        // The numbers are padded to four digits so that the order by name is the order by number,
        // up to 9999 files. The checks on the first and the last reported file rely on it.
        snprintf(name, sizeof name, "/f%04d", i);
        WriteFile(dir + name, "x");
    }
}

TEST_F(Reconcile, BatchSizesOfBothModes)
{
    // A batch that is exactly full is followed by another, even if that one is empty, since only a
    // batch that is not full marks the end. Thus 998 files make one batch and 999 make 999 and 0
    // in full mode; in summary mode the same step lies between 999 and 1000.
    struct Case {
        const char* name;
        int files;
        bool summary;
        std::vector<int> counts;
    } cases[] = {
        { "full 998", 998, false, { 998 } },
        { "full 999", 999, false, { 999, 0 } },
        { "full 1000", 1000, false, { 999, 1 } },
        { "summary 999", 999, true, { 999 } },
        { "summary 1000", 1000, true, { 1000, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fourth case has fewer files than the third, so leftovers would spoil its count.
        std::filesystem::remove_all(P("many"));
        MakeFiles(P("many"), c.files);
        json flags = c.summary ? json { { "summary", "" } } : json::object();
        Play({ Add(flags, P("many")), Batches(c.summary ? 1000 : 999, c.counts) });
        EXPECT_EQ(BatchCounts(), c.counts);
        std::vector<std::string> files = Files();
        // The total together with the first and last name shows that no file is lost or sent twice
        // where one batch ends and the next begins.
        ASSERT_EQ(static_cast<int>(files.size()), c.files);
        EXPECT_EQ(files.front(), P("many/f0000"));
        char last[16];
        snprintf(last, sizeof last, "many/f%04d", c.files - 1);
        EXPECT_EQ(files.back(), P(last));
    }
}

// A known top-level directory gives its new file's summary; an unknown
// one is summed up at its first file in view; a file of the reconciled
// directory itself is reported by name.
TEST_F(Reconcile, SummaryOfNewFilesAndDirectories)
{
    std::filesystem::create_directories(P("known/deep"));
    std::filesystem::create_directories(P("fresh/x"));
    std::filesystem::create_directories(P("same"));
    for (const char* n :
        { "known/a", "known/deep/b", "fresh/x/1", "fresh/x/2", "same/s", "top", "old" })
        WriteFile(P(n), "x");
    // Directories are named relative to the reconciled one, files by full path. Against these
    // lists "fresh" is unknown and its two files give a single entry, "known" has the new file
    // deep/b, and "top" is new at the top level. "same" and "old" are fully known and stay silent,
    // which leaves 3 entries.
    json depot = { { "summary", "" }, { "traverse", "" }, { "depotDirs0", "known" },
        { "depotDirs1", "same" }, { "depotFiles0", P("known/a") }, { "depotFiles1", P("old") },
        { "depotFiles2", P("same/s") } };
    Play({ Add(depot), Batches(1000, { 3 }) });
    EXPECT_EQ(Files(), (std::vector<std::string> { P("fresh/..."), P("known/..."), P("top") }));

    // Everything known: nothing but the empty batch.
    depot["depotFiles3"] = P("known/deep/b");
    depot["depotFiles4"] = P("top");
    depot["depotDirs2"] = "fresh";
    depot["depotFiles5"] = P("fresh/x/1");
    depot["depotFiles6"] = P("fresh/x/2");
    // The lists need not come sorted.
    Play({ Add(depot), Batches(1000, { 0 }) });

    // "skipCurrent": the first new file anywhere ends the walk.
    WriteFile(P("same/t"), "x");
    // With this flag the answer is a single entry for the whole reconciled directory, whether the
    // new file lies in a known subdirectory (same/t) or at the top (zz), where it would otherwise
    // be reported by name.
    depot["skipCurrent"] = "";
    Play({ Add(depot), Batches(1000, { 1 }) });
    EXPECT_EQ(Files(), (std::vector<std::string> { P("...") }));
    std::filesystem::remove(P("same/t"));
    WriteFile(P("zz"), "x");
    Play({ Add(depot), Batches(1000, { 1 }) });
    EXPECT_EQ(Files(), (std::vector<std::string> { P("...") }));
    // Nothing new: no entry even with "skipCurrent".
    std::filesystem::remove(P("zz"));
    Play({ Add(depot), Batches(1000, { 0 }) });
}

TEST_F(Reconcile, MapTableMarkers)
{
    std::filesystem::create_directories(P("in/out"));
    for (const char* n : { "in/a", "in/out/b", "in/out/keep", "elsewhere" })
        WriteFile(P(n), "x");
    // Lines apply in order and a later one overrides an earlier one. In the third case in/a comes
    // from the first line, in/out/b is taken out by "-", and "&" brings back in/out/keep alone. A
    // "+" line adds its file to what the earlier lines map.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> want;
    } cases[] = {
        { "include", { ws + "/in/..." }, { P("in/a"), P("in/out/b"), P("in/out/keep") } },
        { "exclude", { ws + "/in/...", "-" + ws + "/in/out/..." }, { P("in/a") } },
        { "include marker after exclude",
            { ws + "/in/...", "-" + ws + "/in/out/...", "&" + ws + "/in/out/keep" },
            { P("in/a"), P("in/out/keep") } },
        { "overlay", { ws + "/in/a", "+" + ws + "/elsewhere" }, { P("elsewhere"), P("in/a") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json vars = { { "traverse", "" } };
        for (size_t i = 0; i < c.lines.size(); ++i)
            vars["mapTable" + std::to_string(i)] = c.lines[i];
        Play({ Add(vars), Batches(999) });
        EXPECT_EQ(Files(), c.want);
    }
    // In summary mode the view filters too.
    Play({ Add({ { "summary", "" }, { "mapTable0", ws + "/elsewhere" } }), Batches(1000, { 1 }) });
    EXPECT_EQ(Files(), (std::vector<std::string> { P("elsewhere") }));
}

TEST_F(Reconcile, IgnoreFilesAndTheConfigurationFile)
{
    // The ignore patterns cover x.o and build/out. The configuration file is left out without any
    // pattern naming it, while the ignore file itself is reported like any new file. "skipIgnore"
    // turns off both effects, so all five files appear.
    home.Save("Z9IGNORE", ".z9ignore");
    home.Save("Z9CONFIG", ".z9config");
    WriteFile(P(".z9ignore"), "*.o\nbuild/\n");
    WriteFile(P(".z9config"), "Z9CLIENT=x\n");
    std::filesystem::create_directories(P("build"));
    for (const char* n : { "x.o", "x.c", "build/out" })
        WriteFile(P(n), "x");
    Play({ Add({ { "traverse", "" } }), Batches(999) });
    EXPECT_EQ(Files(), (std::vector<std::string> { P(".z9ignore"), P("x.c") }));
    Play({ Add({ { "traverse", "" }, { "summary", "" } }), Batches(1000) });
    EXPECT_EQ(Files(), (std::vector<std::string> { P(".z9ignore"), P("x.c") }));
    Play({ Add({ { "traverse", "" }, { "skipIgnore", "" } }), Batches(999) });
    EXPECT_EQ(Files(),
        (std::vector<std::string> {
            P(".z9config"), P(".z9ignore"), P("build/out"), P("x.c"), P("x.o") }));
}

// Only what a view line maps is reported: without lines nothing is, but
// a single file given as "dir" needs no view.
TEST_F(Reconcile, NoViewLinesNothingInView)
{
    std::filesystem::create_directories(P("sub"));
    for (const char* n : { "a", "sub/b" })
        WriteFile(P(n), "x");
    // Both modes are run, since each must apply the view. An empty view is no error: the answer is
    // one empty batch and the error count stays at 0.
    for (json flags :
        { json { { "traverse", "" } }, json { { "traverse", "" }, { "summary", "" } } }) {
        SCOPED_TRACE(flags.dump());
        Play({ Add(flags, "", false), Batches(999, { 0 }) });
        EXPECT_EQ(errors, 0);
        Play({ Add(flags, P("a"), false), Batches(999, { 1 }) });
        EXPECT_EQ(Files(), (std::vector<std::string> { P("a") }));
    }
}

TEST_F(Reconcile, SingleFileAsDirWithoutViewCheck)
{
    WriteFile(P("one"), "hello\n");
    // The view maps only another directory, yet the file is reported, because a single file named
    // as "dir" is not checked against the view. Summary mode also gives its plain name and no
    // "..." entry.
    json vars = { { "mapTable0", ws + "/other/..." }, { "sendDigest", "" } };
    Play({ Add(vars, P("one")), Batches(999, { 1 }) });
    auto got = Entries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["file"], P("one"));
    EXPECT_EQ(got[0]["digest"], helloMd5);
    vars["summary"] = "";
    Play({ Add(vars, P("one")), Batches(1000, { 1 }) });
    EXPECT_EQ(Files(), (std::vector<std::string> { P("one") }));
    // Not there: nothing.
    Play({ Add(vars, P("none")), Batches(1000, { 0 }) });
}

TEST_F(Reconcile, DirOutsideTheBoundIsRefused)
{
    std::string outside = home.dir + "/outside";
    MakeFiles(outside, 3);
    for (json flags : { json::object(), json { { "summary", "" } } }) {
        SCOPED_TRACE(flags.dump());
        // ui keeps its messages from one run to the next, so they are cleared to leave exactly the
        // one of this run.
        ui.errors.clear();
        Play({ Add(flags, outside), Batches(999, { 0 }) });
        ASSERT_EQ(ui.errors.size(), 1u);
        // An empty batch alone would prove little, as files outside the view give one too. The
        // text of the message shows that the path was refused by the bound.
        EXPECT_NE(ui.errors[0].find("is not inside permitted filesystem path"), std::string::npos)
            << ui.errors[0];
        EXPECT_EQ(errors, 1);
        // A ".." way out is refused as well.
        Play({ Add(flags, ws + "/../outside"), Batches(999, { 0 }) });
        EXPECT_EQ(errors, 1);
    }
}

TEST_F(Reconcile, LinksAreReportedNotFollowed)
{
    std::string outside = home.dir + "/outside";
    MakeFiles(outside, 2);
    // Following this link would report outside/f0000 and outside/f0001 from beyond the workspace.
    // Three entries in all mean that the links themselves were reported, including the one whose
    // target does not exist.
    ASSERT_EQ(symlink(outside.c_str(), P("dirlink").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/f0000").c_str(), P("filelink").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", P("dangling").c_str()), 0);
    Play({ Add({ { "traverse", "" }, { "sendType", "" }, { "sendDigest", "" } }), Batches(999) });
    auto got = Entries();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]["file"], P("dangling"));
    EXPECT_EQ(got[1]["file"], P("dirlink"));
    EXPECT_EQ(got[2]["file"], P("filelink"));
    for (auto& e : got)
        EXPECT_EQ(e["type"], "symlink") << e["file"];
    // A view that takes directories ending in "/" sees the link to one.
    Play({ Add({ { "traverse", "" }, { "mapTable0", ws + "/dirlink/" } }), Batches(999) });
    EXPECT_EQ(Files(), (std::vector<std::string> { P("dirlink") }));
}

// A pipe is never opened: nobody may be writing to it, and the walk would
// wait for ever.
TEST_F(Reconcile, SpecialFilesAreNotRead)
{
    WriteFile(P("a"), "hello\n");
    ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
    // Finding a digest and finding a type each need the content, so each is asked for on its own;
    // either one could block on the pipe if it were opened.
    for (json flags : { json { { "sendDigest", "" } }, json { { "sendType", "" } } }) {
        SCOPED_TRACE(flags.dump());
        flags["sendFileSize"] = "";
        Play({ Add(flags), Batches(999, { 2 }) });
        auto got = Entries();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0]["fileSize"], "6");
        EXPECT_EQ(got[1]["file"], P("pipe"));
        // Holds both for a size sent empty and for one not sent, since [] gives an empty string
        // for a missing field.
        EXPECT_EQ(got[1]["fileSize"], "");
    }
}

TEST_F(Reconcile, TranslatedNamesCarryTheRightFilesFacts)
{
    // On disk the names are single Latin-1 bytes, while the messages carry UTF-8: the byte E9
    // becomes C3 A9. The files must be opened by the local name and reported by the translated
    // one. The two differ in size, digest and type, so facts attached to the wrong name would
    // show.
    home.Save("Z9CHARSET", "iso8859-1");
    std::string latin = P("caf\xe9.txt");
    WriteFile(latin, "hello\n");
    WriteFile(P("b\xe4r.bin"), std::string("\0\1\2", 3));
    Play({ Add({ { "sendFileSize", "" }, { "sendDigest", "" }, { "sendType", "" } }),
        Batches(999, { 2 }) });
    auto got = Entries();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["file"], ws + "/b\xc3\xa4r.bin");
    EXPECT_EQ(got[0]["type"], "binary");
    EXPECT_EQ(got[0]["fileSize"], "3");
    EXPECT_EQ(got[0]["digest"], "B95F67F61EBB03619622D798F45FC2D3");
    EXPECT_EQ(got[1]["file"], ws + "/caf\xc3\xa9.txt");
    EXPECT_EQ(got[1]["digest"], helloMd5);
    EXPECT_EQ(got[1]["type"], "ctext");
    EXPECT_EQ(got[1]["fileSize"], "6");
    EXPECT_EQ(errors, 0);
    // The edit pass finds the file under its translated name.
    Play({ Edit({ { "path", ws + "/caf\xc3\xa9.txt" }, { "digest", helloMd5 } }),
        EditReply({ { "status", "same" } }) });
}

// The skip list holds local paths, the walk reports UTF-8 names: a file
// the edit pass saw stays out however the walk reaches it. "a/x" comes
// before "a.\xe9" in the walk but after it in the skip list, so only the
// merge after the walk can leave it out.
TEST_F(Reconcile, TranslatedNamesLeaveOutWhatTheEditPassSaw)
{
    // By bytes "." (2E) comes before "/" (2F), which puts "a.\xe9" ahead of "a/x" in a list sorted
    // by name.
    home.Save("Z9CHARSET", "iso8859-1");
    std::filesystem::create_directories(P("a"));
    WriteFile(P("a/x"), "hello\n");
    WriteFile(P("a.\xe9"), "hello\n");
    json edit = Edit({ { "path", ws + "/a.\xc3\xa9" }, { "digest", helloMd5 } });
    json same = EditReply({ { "status", "same" } });
    Play({ edit, same, Add({ { "traverse", "" } }), Batches(999, { 1 }) });
    EXPECT_EQ(Files(), (std::vector<std::string> { P("a/x") }));
    // The same holds for summary mode: a/x is known to the server and the other file was seen by
    // the edit pass, so nothing is left to report.
    Play({ edit, same,
        Add({ { "traverse", "" }, { "summary", "" }, { "depotDirs0", "a" },
            { "depotFiles0", P("a/x") } }),
        Batches(1000, { 0 }) });
    EXPECT_EQ(errors, 0);
}

// Summaries are built from the reconciled directory's reported name.
TEST_F(Reconcile, TranslatedNamesInTheReconciledDirectory)
{
    home.Save("Z9CHARSET", "iso8859-1");
    // The two spellings of one directory: "local" is for touching the disk, "sent" for everything
    // in a request or a reply. The known file is listed in the sent form and has to match sub/f on
    // disk, so the first run reports nothing.
    std::string local = P("d\xe9p"), sent = ws + "/d\xc3\xa9p";
    std::filesystem::create_directories(local + "/sub");
    WriteFile(local + "/sub/f", "x");
    json vars = { { "traverse", "" }, { "summary", "" }, { "depotDirs0", "sub" },
        { "depotFiles0", sent + "/sub/f" } };
    Play({ Add(vars, sent), Batches(1000, { 0 }) });
    WriteFile(local + "/sub/g", "x");
    vars["skipCurrent"] = "";
    Play({ Add(vars, sent), Batches(1000, { 1 }) });
    EXPECT_EQ(Files(), (std::vector<std::string> { sent + "/..." }));
    EXPECT_EQ(errors, 0);
}

TEST_F(Reconcile, HybridCaseModeOutlivesTheViewCheck)
{
    WriteFile(P("A.txt"), "x");
    // Both values are static and shared by the whole process, so they are saved here and put back
    // below. The checks in between are EXPECTs, which go on after a failure, so that the restore
    // is reached.
    StrPtr::CaseUse before = StrPtr::caseUse;
    bool folding = StrPtr::foldingSet;
    StrPtr::SetCaseFolding(StrPtr::ST_HYBRID);
    Play({ Add({ { "mapTable0", ws + "/..." } }), Batches(999, { 1 }) });
    // The mode set before the command must still be in force after it, so a change made while the
    // view is matched has to be undone.
    EXPECT_EQ(StrPtr::caseUse, StrPtr::ST_HYBRID);
    EXPECT_TRUE(StrPtr::foldingSet);
    StrPtr::caseUse = before;
    StrPtr::foldingSet = folding;
    EXPECT_EQ(Files(), (std::vector<std::string> { P("A.txt") }));
}

TEST_F(Reconcile, StagesReportProgress)
{
    WriteFile(P("a"), "x");
    ProgressUser pui;
    // Calls PlayCommand directly because Play is tied to the fixture's own ui, and this case needs
    // the user that records progress.
    log = clienttest::PlayCommand({ { "server2", "60" } },
        { Edit({ { "path", P("a") }, { "count", "2" } }), EditReply({}),
            Edit({ { "path", P("b") }, { "count", "2" } }), EditReply({}), Add({}),
            Batches(999, { 1 }) },
        &pui, home.dir + "/tickets",
        [this](Client& c) { c.GetEnviro()->Update("Z9CLIENTPATH", ws.c_str()); });
    // One indicator is made per stage, not per file. The edit stage ends at "update 2" although
    // "b" does not exist: a missing file counts towards the announced 2 like any other. The add
    // stage reports no total, only the one file it found.
    EXPECT_EQ(pui.types, (std::vector<int> { 3, 6 }));
    EXPECT_EQ(pui.progress,
        (std::vector<std::string> { "desc Reconcile Edit 2", "total 2", "update 2", "done 0",
            "desc Reconcile Add 7", "update 1", "done 0" }));
}

} // namespace
