// Downloads and workspace file operations against the stand-in server,
// in a temporary workspace W beside an outside tree O, with the
// temporary path pointed at a third directory T.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/clientuser.h"
#include "support/error.h"
#include "support/handlers.h"
#include "support/z9tunable.h"
#include "sys/enviro.h"
#include "tests/client/clienttest.h"

namespace {

using clienttest::json;
namespace fs = std::filesystem;

// Yields "" for a missing or unreadable file as well as for an empty one, so a comparison with ""
// does not show that a file exists; the tests use Exists or Listing for that.
std::string ReadAll(const std::string& p)
{
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Creates the missing parents first, since opening a file for writing does not make directories.
// With writable false the file ends up 0444, the state the clobber checks treat as replaceable.
void WriteAll(const std::string& p, const std::string& data, bool writable = true)
{
    fs::create_directories(fs::path(p).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the data is on disk
    // before chmod takes the write permission away.
    std::ofstream(p, std::ios::binary) << data;
    chmod(p.c_str(), writable ? 0644 : 0444);
}

// Uses lstat so that a link counts as existing even when its target does not; stat would miss a
// dangling link left behind by a refused download.
bool Exists(const std::string& p)
{
    struct stat sb;
    return lstat(p.c_str(), &sb) == 0;
}

// Full paths of everything below dir, directories included. Links to directories are listed but
// not entered, which is the iterator's default.
std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code overload turns a directory that cannot be opened into an empty listing
    // instead of an exception.
    for (auto& e : fs::recursive_directory_iterator(dir, ec))
        names.push_back(e.path().string());
    // Directory order is unspecified, so the names are sorted to let tests compare whole vectors.
    std::sort(names.begin(), names.end());
    return names;
}

using clienttest::Hex;

// The peer's complaints, each as its detail: none means every answer came
// as scripted.
std::vector<std::string> Mismatches(const std::vector<json>& log)
{
    std::vector<std::string> got;
    for (const json& e : clienttest::Events(log, "mismatch"))
        got.push_back(e["want"].get<std::string>() + ": " + e["got"].get<std::string>() + " " +
            e["detail"].get<std::string>());
    return got;
}

// Hex keeps bytes such as NUL or 0xff intact, which a plain JSON string cannot be relied on to
// carry.
json Bytes(const std::string& s) { return json { { "hex", Hex(s) } }; }

// What the engine hands the program, with each difference it is asked to
// show and the progress it reports.
class RecordingUser : public clienttest::RecordingUser {
public:
    using ClientUser::Diff;
    // Both files are read here, during the callback, because the received text sits in a temporary
    // file that is gone by the time the command has ended. A null flags pointer is recorded as "".
    void Diff(FileSys* f1, FileSys* f2, int, char* flags, Error*) override
    {
        diffs.push_back({ ReadAll(f1->Path()->Text()), f2->Path()->Text(),
            ReadAll(f2->Path()->Text()), flags ? flags : "" });
    }

    using ClientUser::CreateProgress;
    ClientProgress* CreateProgress(int type) override
    {
        progress.push_back("create " + std::to_string(type));
        // The recorder appends to the same vector as the line above, so creation and later reports
        // stay in the order they happened. It holds a reference, so this user must outlive it.
        return new Recorder(progress);
    }

    class Recorder : public ClientProgress {
    public:
        explicit Recorder(std::vector<std::string>& log) : log(log) { }
        void Description(const StrPtr* d, int units) override
        {
            log.push_back(std::string("desc ") + d->Text() + " " + std::to_string(units));
        }
        void Total(long t) override { log.push_back("total " + std::to_string(t)); }
        // Updates are not logged, since their number depends on how the data is cut up; returning
        // 0 lets the transfer go on.
        int Update(long) override { return 0; }
        void Done(int fail) override { log.push_back("done " + std::to_string(fail)); }
        std::vector<std::string>& log;
    };

    // The errors without their closing newlines.
    std::vector<std::string> Errors() const { return clienttest::Stripped(errors); }

    struct DiffCall {
        std::string received, localPath, local, flags;
    };
    std::vector<DiffCall> diffs;
    std::vector<std::string> progress;
};

// The acknowledgement of the transfer (or request) under "sync": the
// answer must be the one named.
std::vector<json> Ack(bool ok, const char* handle = "sync")
{
    // Both possible answers are named in the request, so a wrong outcome arrives as the other
    // message and shows up as a mismatch instead of as silence.
    return {
        { { "send", "client-Ack" },
            { "vars", { { "handle", handle }, { "confirm", "dm-Ok" }, { "decline", "dm-No" } } } },
        { { "expect", ok ? "dm-Ok" : "dm-No" } }
    };
}

// Builds a single download step with defaults that suit most tests: three pieces and type "1". The
// path goes through Bytes too, so it may hold a NUL.
json Download(const std::string& path, const std::string& content, json more = json::object())
{
    json d = { { "path", Bytes(path) }, { "content", Bytes(content) }, { "pieces", 3 },
        { "type", "1" } };
    // Keys in more replace the defaults whole; nested objects are not merged. Passing { "pieces",
    // 1 } changes 3 to 1, and passing "open" sets that entire object.
    for (auto& [k, v] : more.items())
        d[k] = v;
    return { { "download", d } };
}

class ClientFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/clientfile.XXXXXX";
        // mkdtemp fills in the X characters in place and returns the same buffer, so the name is
        // copied into base before tmpl goes out of scope.
        base = mkdtemp(tmpl);
        W = base + "/w";
        O = base + "/o";
        T = base + "/t";
        for (const std::string& d : { W, O, T })
            fs::create_directories(d);
        // Both variables are set so that temporary files land in T, where a test can check that
        // none were left behind.
        home.Save("TEMP", T.c_str());
        home.Save("TMP", T.c_str());
        // The sentinel that no bounded operation may change; its content is compared again after
        // each case of the bound test.
        WriteAll(O + "/x", "outside");
    }
    void TearDown() override
    {
        // Tests may leave entries without write permission, and a directory in that state would
        // block the removal of its contents.
        std::error_code ec;
        for (auto& e : fs::recursive_directory_iterator(base, ec))
            chmod(e.path().c_str(), 0755);
        fs::remove_all(base, ec);
        // The tunables are set through static calls and outlast a single test, so they are put
        // back here, which also covers a test that stopped at a failed assertion.
        Z9Tunable::Set("lbr.verify.out=1");
        Z9Tunable::Set("filesys.client.nullsync=0");
    }

    // Plays the steps as the command "sync"; the client path is W when
    // bounded is set.
    std::vector<json> Play(const std::vector<json>& steps, bool bounded = false,
        json protocol = { { "server2", "60" } }, std::function<void(Client&)> setup = {})
    {
        // Helpers return lists of steps of differing length, one for Download and two for Ack, so
        // the nested lists are joined into one sequence.
        json all = clienttest::Flatten(steps);
        json script = { { "protocol", protocol },
            { "commands", { { { "name", "user-sync" }, { "steps", all } } } } };
        clienttest::Peer peer(script);
        EXPECT_GT(peer.port, 0);
        Client c;
        c.SetPort(peer.Port().c_str());
        c.SetCharset("none");
        // The bound, like the caller's setup below, has to be in place before Init and Run.
        if (bounded)
            c.GetEnviro()->Update("Z9CLIENTPATH", W.c_str());
        if (setup)
            setup(c);
        Error e;
        c.Init(&e);
        EXPECT_FALSE(e.Test());
        c.Run("sync", &ui);
        c.Final(&e);
        // The peer's log is collected after Final, when the client has finished its side. EXPECT
        // is used because an ASSERT cannot return from a function with a result.
        std::vector<json> log = peer.Finish();
        EXPECT_EQ(Mismatches(log), std::vector<std::string> {});
        return log;
    }

    clienttest::TempHome home;
    std::string base, W, O, T;
    // Shared by all Play calls of one test, so errors pile up across them; a test that plays more
    // than once clears ui.errors when it wants to judge a run alone.
    RecordingUser ui;
};

// ---- downloads ----

TEST_F(ClientFileTest, DownloadWithDigestWritesExactBytesAndMakesParents)
{
    // Holds every byte value from 0 to 255, so a lost NUL or a translated line ending would change
    // the result.
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    std::string text = "one\ntwo\nthree\n";
    Play({ Download(W + "/a/b/bin", binary), Ack(true),
        Download(W + "/c/text", text, { { "type", "0" } }), Ack(true) });
    EXPECT_EQ(ui.Errors(), std::vector<std::string> {});
    EXPECT_EQ(ReadAll(W + "/a/b/bin"), binary);
    EXPECT_EQ(ReadAll(W + "/c/text"), text);
    // An empty T shows that no temporary file outlived the transfers.
    EXPECT_EQ(Listing(T), std::vector<std::string> {});
}

TEST_F(ClientFileTest, DigestMismatchKeepsOldContentAndDeclines)
{
    WriteAll(W + "/f", "old");
    std::string zeros(32, '0');
    Play({ Download(W + "/f", "new", { { "digest", zeros } }), Ack(false),
        Download(W + "/g", "new", { { "digest", zeros } }), Ack(false) });
    // The first digest is that of the received content "new", the second is the one the server
    // claimed. Both downloads carry the same content, so one text serves for both.
    std::string want = " corrupted during transfer (or bad on the server) "
                       "22AF645D1859CB5CA6DA0C484F1F37EA vs " +
        zeros;
    EXPECT_EQ(ui.Errors(), (std::vector<std::string> { W + "/f" + want, W + "/g" + want }));
    EXPECT_EQ(ReadAll(W + "/f"), "old");
    // /g had no earlier version and must not appear at all; the listing would also reveal a
    // leftover partial file beside /f.
    EXPECT_EQ(Listing(W), std::vector<std::string> { W + "/f" });
}

TEST_F(ClientFileTest, NoVerifyNoCommitAndSizeHint)
{
    // With verification off the first download below is accepted although its digest does not
    // match its content.
    Z9Tunable::Set("lbr.verify.out=0");
    WriteAll(W + "/long", "a much longer old content");
    // The uncommitted transfer is still confirmed: leaving out the commit discards the data but is
    // not a failure. The last download announces 1000 bytes and delivers 5, over an older, longer
    // file.
    Play({ Download(W + "/unverified", "data", { { "digest", std::string(32, '0') } }), Ack(true),
        Download(W + "/uncommitted", "data", { { "commit", false } }), Ack(true),
        Download(W + "/long", "short", { { "open", { { "fileSize", "1000" } } } }), Ack(true) });
    EXPECT_EQ(ui.Errors(), std::vector<std::string> {});
    EXPECT_EQ(ReadAll(W + "/unverified"), "data");
    EXPECT_FALSE(Exists(W + "/uncommitted"));
    // Exactly five bytes must remain, with neither a tail of the old content nor padding up to the
    // announced 1000.
    EXPECT_EQ(ReadAll(W + "/long"), "short");
    EXPECT_EQ(Listing(W), (std::vector<std::string> { W + "/long", W + "/unverified" }));
}

TEST_F(ClientFileTest, NoclobberRefusesWritableOverwritesReadOnly)
{
    WriteAll(W + "/rw", "mine");
    WriteAll(W + "/ro", "theirs", false);
    // The option counts by being present; its value is empty.
    json nc = { { "open", { { "noclobber", "" } } } };
    // /rw has mode 0644 and is taken for the user's own edit, so it is kept. /ro has mode 0444 and
    // may be replaced.
    Play({ Download(W + "/rw", "new", nc), Ack(false), Download(W + "/ro", "new", nc), Ack(true) });
    EXPECT_EQ(ui.Errors(), std::vector<std::string> { "Can't clobber writable file " + W + "/rw" });
    EXPECT_EQ(ReadAll(W + "/rw"), "mine");
    EXPECT_EQ(ReadAll(W + "/ro"), "new");
}

TEST_F(ClientFileTest, SymlinkDownloadAndRefusedTargetLeavesNoLink)
{
    // For type "4" the content is the link's target followed by a newline, and the newline is not
    // part of the stored target.
    Play({ Download(W + "/link", "target\n", { { "type", "4" }, { "pieces", 1 } }), Ack(true) });
    EXPECT_EQ(fs::read_symlink(W + "/link").string(), "target");

    // The link itself would lie inside W; it is the target that is out of bounds, so the path
    // check alone would not catch this.
    Play({ Download(W + "/out", O + "/x\n", { { "type", "4" }, { "pieces", 1 } }), Ack(false) },
        true);
    EXPECT_EQ(ui.Errors(),
        std::vector<std::string> {
            "File " + O + "/x is not inside permitted filesystem path " + W });
    EXPECT_FALSE(Exists(W + "/out"));
    EXPECT_EQ(Listing(W), std::vector<std::string> { W + "/link" });

    // A target longer than a link may hold is refused before it is kept.
    ui.errors.clear();
    // Run without the bound, so the refusal comes from the length of the target and not from where
    // it points.
    Play({ Download(W + "/long", std::string(2000, 'x') + "\n", { { "type", "4" } }), Ack(false) });
    EXPECT_EQ(ui.Errors(), std::vector<std::string> { "Data received out of boundaries." });
    EXPECT_FALSE(Exists(W + "/long"));
}

TEST_F(ClientFileTest, OpenDiffShowsReceivedAgainstLocal)
{
    // The local file must come through unchanged, since this kind of transfer is shown and then
    // dropped.
    WriteAll(W + "/f", "local\n");
    Play({ Download(
               W + "/f", "server\n", { { "kind", "Diff" }, { "open", { { "diffFlags", "u" } } } }),
        Ack(true) });
    ASSERT_EQ(ui.diffs.size(), 1u);
    EXPECT_EQ(ui.diffs[0].received, "server\n");
    EXPECT_EQ(ui.diffs[0].localPath, W + "/f");
    EXPECT_EQ(ui.diffs[0].local, "local\n");
    EXPECT_EQ(ui.diffs[0].flags, "u");
    EXPECT_EQ(ReadAll(W + "/f"), "local\n");
    EXPECT_EQ(Listing(T), std::vector<std::string> {});
}

TEST_F(ClientFileTest, ProgressOfALargeDownload)
{
    std::string data(5000, 'p');
    Play({ Download(W + "/big", data, { { "open", { { "serverSize", "5000" } } } }), Ack(true) });
    // The total is not in bytes: 5000 is reported as 4, which is what whole units of 1024 give.
    // The final 0 is the fail argument of Done, meaning success.
    EXPECT_EQ(ui.progress,
        (std::vector<std::string> { "create 2", "desc " + W + "/big 3", "total 4", "done 0" }));
}

// A failed transfer's mark is answered by the acknowledgement; a new
// "sync" download forgets it, a download under another name does not.
TEST_F(ClientFileTest, FailureMarkAndTheSyncHandle)
{
    WriteAll(W + "/rw", "mine");
    json nc = { { "open", { { "noclobber", "" } } } };
    // Under "sync" the refused /rw sets the mark, the download of /ok clears it, and the answer is
    // dm-Ok. Under "h2" the mark survives the good download of /ok2, so the first acknowledgement
    // gets dm-No; giving that answer clears the mark, and the second gets dm-Ok.
    Play({ Download(W + "/rw", "new", nc), Download(W + "/ok", "fine"), Ack(true),
        Download(
            W + "/rw", "new", json { { "open", { { "noclobber", "" } } }, { "handle", "h2" } }),
        Download(W + "/ok2", "fine", { { "handle", "h2" } }), Ack(false, "h2"), Ack(true, "h2") });
    // One refusal for each of the two attempts on /rw; the acknowledgements add no messages of
    // their own.
    EXPECT_EQ(ui.errors.size(), 2u);
    EXPECT_EQ(ReadAll(W + "/ok"), "fine");
    EXPECT_EQ(ReadAll(W + "/ok2"), "fine");
}

// An open that fails after its file object exists (a plain file where a
// directory should be) is followed by writes and a close that must not
// touch it.
TEST_F(ClientFileTest, CloseAfterAFailedOpen)
{
    WriteAll(W + "/file", "plain");
    // The second download reuses the "sync" handle, which shows that the failed one left nothing
    // behind that blocks it.
    Play({ Download(W + "/file/x", "data"), Ack(false), Download(W + "/after", "ok"), Ack(true) });
    EXPECT_EQ(ui.Errors(),
        std::vector<std::string> { "open for write: " + W + "/file/x: Not a directory" });
    EXPECT_EQ(ReadAll(W + "/file"), "plain");
    EXPECT_EQ(ReadAll(W + "/after"), "ok");
}

TEST_F(ClientFileTest, NullSyncWritesNothing)
{
    Z9Tunable::Set("filesys.client.nullsync=1");
    // The server still gets its confirmation, so a client in this mode looks the same to it as one
    // that wrote the file.
    Play({ Download(W + "/f", "data"), Ack(true) });
    Z9Tunable::Set("filesys.client.nullsync=0");
    EXPECT_EQ(ui.Errors(), std::vector<std::string> {});
    EXPECT_EQ(Listing(W), std::vector<std::string> {});
}

// ---- the workspace bound ----

struct BoundCase {
    const char* name;
    std::string path; // "W" and "O" stand for the two trees
    bool bounded;
    const char* type;
    std::string content;
    std::string want; // the message, "" for an accepted download
};

// Takes s by value and edits the copy. It works on std::string throughout, so a NUL inside the
// path survives.
std::string Expand(std::string s, const std::string& W, const std::string& O, const std::string& T)
{
    for (auto [from, to] :
        { std::pair<const char*, const std::string*> { "W", &W }, { "O", &O }, { "T", &T } }) {
        // Three is the length of a mark such as "{W}". The position then moves past the inserted
        // path, so the inserted text is not searched again for the same mark.
        for (size_t at = 0; (at = s.find(std::string("{") + from + "}", at)) != std::string::npos;)
            s.replace(at, 3, *to), at += to->size();
    }
    return s;
}

TEST_F(ClientFileTest, BoundRefusesWithExactMessagesAndTouchesNothing)
{
    // The length of 7 is needed because construction from a plain literal would stop at the NUL:
    // three characters for {W}, then "/", "x", the NUL and "y". The message shows the NUL as %00.
    std::string nul("{W}/x\0y", 7);
    // The refusals of "..", of NUL and of the protected name hold without the bound too. A
    // relative link target is resolved from the link's own directory, so ../o/x in W becomes
    // {O}/x. T is permitted even under the bound, because temporary files go there.
    const BoundCase cases[] = {
        { "outside", "{O}/x", true, "1", "bad",
            "File {O}/x is not inside permitted filesystem path {W}" },
        { "dotdot", "{W}/../o/x", false, "1", "bad",
            "Relative paths (., ..) not allowed in '{W}/../o/x'." },
        { "dotdot bounded", "{W}/../o/x", true, "1", "bad",
            "Relative paths (., ..) not allowed in '{W}/../o/x'." },
        { "nul", nul, false, "1", "bad", "Embedded null bytes not allowed - '{W}/x%00y'." },
        { "parent link", "{W}/link/x", true, "1", "bad",
            "File {W}/link/x is not inside permitted filesystem path {W}" },
        { "link target", "{W}/sym", true, "4", "{O}/x\n",
            "File {O}/x is not inside permitted filesystem path {W}" },
        { "relative link target", "{W}/sym", true, "4", "../o/x\n",
            "File {O}/x is not inside permitted filesystem path {W}" },
        { "protected", "{W}/.z9config", false, "1", "bad",
            "File {W}/.z9config is protected by 'Z9_SYSTEMIGNORE'" },
        { "under W", "{W}/ok", true, "1", "good", "" },
        { "under T", "{T}/ok", true, "1", "good", "" },
        { "anywhere unbounded", "{O}/ok", false, "1", "good", "" },
        { "link unbounded", "{W}/sym", false, "4", "{O}/x\n", "" },
    };
    // Without a check of the resolved parent, a write to {W}/link/x would pass a plain prefix test
    // and land on {O}/x.
    fs::create_directory_symlink(O, W + "/link");
    for (const BoundCase& k : cases) {
        SCOPED_TRACE(k.name);
        ui.errors.clear();
        // Taken afresh for each case, so a refused case is compared with the state just before it.
        std::vector<std::string> before = Listing(O);
        std::string path = Expand(k.path, W, O, T);
        std::string content = Expand(k.content, W, O, T);
        Play({ Download(path, content, { { "type", k.type }, { "pieces", 1 } }),
                 Ack(k.want.empty()) },
            k.bounded);
        EXPECT_EQ(ReadAll(O + "/x"), "outside");
        if (k.want.empty()) {
            EXPECT_EQ(ui.Errors(), std::vector<std::string> {});
            // read_symlink gives the target without the newline that the transfer carried, so it
            // is added back for the comparison.
            if (*k.type == '4')
                EXPECT_EQ(fs::read_symlink(path).string() + "\n", content);
            else
                EXPECT_EQ(ReadAll(path), content);
            // Removes the link and not its target. Without this cleanup the refused cases could
            // not expect W to hold just the one link.
            fs::remove(path);
        } else {
            EXPECT_EQ(ui.Errors(), std::vector<std::string> { Expand(k.want, W, O, T) });
            EXPECT_EQ(Listing(O), before);
            // The listing does not descend through the link, so the contents of O do not appear
            // here.
            EXPECT_EQ(Listing(W), std::vector<std::string> { W + "/link" });
        }
    }
}

// A transfer name that holds some other object is a missing transfer:
// the command ends, the object is left as it was.
TEST_F(ClientFileTest, ForeignHandleIsMissingToWriteAndClose)
{
    struct Other : LastChance {
        int canary = 12345;
    };
    Other* other = new Other;
    for (const char* func : { "client-WriteFile", "client-CloseFile" }) {
        ui.errors.clear();
        // One set of variables serves both functions; what matters is that "merge" names an object
        // that is not a transfer.
        json vars = { { "handle", "merge" }, { "data", "x" }, { "commit", "" } };
        // No acknowledgement follows, because the error is fatal and the command ends before one
        // could be answered.
        Play({ json { { "send", func }, { "vars", vars } } }, false, { { "server2", "60" } },
            [&](Client& c) {
                Error e;
                StrRef name("merge");
                c.GetHandles()->Install(&name, other, &e);
                // The handle table holds the object from here on, so the test gives up its pointer
                // and must not delete it.
                other = nullptr;
            });
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_NE(ui.Errors()[0].find("merge: no such handle!"), std::string::npos);
        EXPECT_NE(ui.Errors()[0].find("Fatal client error; disconnecting!"), std::string::npos);
        // Each pass installs its own object. The one made after the last pass is never installed,
        // which is why it is deleted below.
        other = new Other;
    }
    delete other;
}

// ---- delete, move, chmod, re-encode ----

std::vector<json> Request(const char* func, json vars, bool ok)
{
    vars["handle"] = "sync";
    vars["confirm"] = "dm-Ok";
    vars["decline"] = "dm-No";
    return { { { "send", func }, { "vars", vars } }, { { "expect", ok ? "dm-Ok" : "dm-No" } } };
}

TEST_F(ClientFileTest, DeleteGuardsAndPruning)
{
    WriteAll(W + "/edited", "changed");
    WriteAll(W + "/rw", "mine");
    WriteAll(W + "/a/b/c/f", "x");
    WriteAll(W + "/r/s/t/f", "x");
    // The digest given for /edited is that of "new" while the file holds "changed", so it counts
    // as modified. Removing a/b/c/f prunes c, b and a in turn. For r/s/t/f the clientRoot ends the
    // pruning at r/s, so just t goes.
    Play({ Request("client-DeleteFile",
               { { "path", W + "/edited" }, { "digestType", "md5" },
                   { "digest", "22AF645D1859CB5CA6DA0C484F1F37EA" } },
               false),
             Request("client-DeleteFile", { { "path", W + "/rw" }, { "noclobber", "" } }, false),
             Request("client-DeleteFile", { { "path", W + "/a/b/c/f" }, { "rmdir", "" } }, true),
             Request("client-DeleteFile",
                 { { "path", W + "/r/s/t/f" }, { "rmdir", "" }, { "clientRoot", W + "/r/s" } },
                 true) },
        true);
    EXPECT_EQ(ui.Errors(),
        (std::vector<std::string> { "Can't delete modified file " + W + "/edited",
            "Can't clobber writable file " + W + "/rw" }));
    EXPECT_EQ(ReadAll(W + "/edited"), "changed");
    EXPECT_EQ(ReadAll(W + "/rw"), "mine");
    EXPECT_TRUE(fs::is_directory(W));
    EXPECT_FALSE(Exists(W + "/a"));
    // r/s is empty by now and would be pruned as well if clientRoot did not stop it.
    EXPECT_TRUE(fs::is_directory(W + "/r/s"));
    EXPECT_FALSE(Exists(W + "/r/s/t"));
}

TEST_F(ClientFileTest, DeleteRevertMoveRefusesOccupiedDirectory)
{
    WriteAll(W + "/d/moved", "x");
    WriteAll(W + "/d/other", "y");
    // Once /d/moved is gone the directory would still hold /d/other, so the request is refused up
    // front and the file stays in place.
    Play({ Request("client-DeleteFile",
        { { "path", W + "/d/moved" }, { "revertmovermdir", W + "/d" } }, false) });
    EXPECT_EQ(ui.Errors(), std::vector<std::string> { "Directory " + W + "/d is not empty." });
    EXPECT_TRUE(Exists(W + "/d/moved"));
}

TEST_F(ClientFileTest, MoveWithAndWithoutForce)
{
    WriteAll(W + "/src", "s");
    WriteAll(W + "/a", "1");
    WriteAll(W + "/b", "2");
    WriteAll(W + "/sub/gone", "g");
    // The first move has to create /new. The second names no decline and expects no answer, so its
    // refusal shows in the error alone; it leaves /a in place for the third, which succeeds with
    // force. The last empties /sub, and rmdir removes it.
    Play({ Request(
               "client-MoveFile", { { "path", W + "/src" }, { "path2", W + "/new/dst" } }, true),
        { { { "send", "client-MoveFile" },
            { "vars", { { "path", W + "/a" }, { "path2", W + "/b" }, { "confirm", "dm-Ok" } } } } },
        Request("client-MoveFile", { { "path", W + "/a" }, { "path2", W + "/b" }, { "force", "" } },
            true),
        Request("client-MoveFile",
            { { "path", W + "/sub/gone" }, { "path2", W + "/here" }, { "rmdir", "" } }, true) });
    EXPECT_EQ(ui.Errors(), std::vector<std::string> { W + "/b - can't overwrite existing file." });
    EXPECT_EQ(ReadAll(W + "/new/dst"), "s");
    // The content "1" came from /a, so the forced move replaced the old "2".
    EXPECT_EQ(ReadAll(W + "/b"), "1");
    EXPECT_FALSE(Exists(W + "/a"));
    EXPECT_EQ(ReadAll(W + "/here"), "g");
    EXPECT_FALSE(Exists(W + "/sub"));
}

// A case-insensitive server counts any existing target as another file,
// even the same name (which on it may differ from the source only in
// case); a case-sensitive one lets a file be moved onto its own name.
TEST_F(ClientFileTest, MoveOnCaseInsensitiveServerNeedsForce)
{
    // The two names must be separate files, so this test needs a case-sensitive file system under
    // /tmp.
    WriteAll(W + "/f", "lower");
    WriteAll(W + "/F", "upper");
    auto move = [&](const std::string& to) {
        return json { { "send", "client-MoveFile" },
            { "vars", { { "path", W + "/f" }, { "path2", to }, { "confirm", "dm-Ok" } } } };
    };
    json nocase = { { "server2", "60" }, { "nocase", "" } };
    // Neither move is answered when refused, so an acknowledgement under the unused handle "none"
    // follows; its dm-Ok shows that the client has worked through both and still responds.
    Play({ move(W + "/F"), move(W + "/f"), Ack(true, "none") }, false, nocase);
    EXPECT_EQ(ui.Errors(),
        (std::vector<std::string> { W + "/F - can't overwrite existing file.",
            W + "/f - can't overwrite existing file." }));
    EXPECT_EQ(ReadAll(W + "/f"), "lower");
    EXPECT_EQ(ReadAll(W + "/F"), "upper");

    ui.errors.clear();
    // The same move onto its own name, now under the default protocol without nocase, is confirmed
    // and keeps the content.
    Play({ move(W + "/f"), { { "expect", "dm-Ok" } } });
    EXPECT_EQ(ui.Errors(), std::vector<std::string> {});
    EXPECT_EQ(ReadAll(W + "/f"), "lower");
}

TEST_F(ClientFileTest, ChmodWithTime)
{
    WriteAll(W + "/f", "x");
    Play({ Request("client-ChmodFile",
        { { "path", W + "/f" }, { "perms", "ro" }, { "time", "1000000000" } }, true) });
    EXPECT_EQ(ui.Errors(), std::vector<std::string> {});
    struct stat sb;
    ASSERT_EQ(stat((W + "/f").c_str(), &sb), 0);
    // Read-only means that all three write bits, for owner, group and others, are cleared.
    EXPECT_EQ(sb.st_mode & 0222, 0u);
    // The time is taken as seconds since the epoch and must hold after the mode change as well.
    EXPECT_EQ(sb.st_mtime, 1000000000);
}

TEST_F(ClientFileTest, ChmodDoesNotFollowALinkOut)
{
    chmod((O + "/x").c_str(), 0644);
    fs::create_symlink(O + "/x", W + "/l");
    // The request is confirmed although the target is left alone, and the bound is not set, so the
    // protection does not depend on it.
    Play({ Request("client-ChmodFile", { { "path", W + "/l" }, { "perms", "ro" } }, true) });
    struct stat sb;
    ASSERT_EQ(stat((O + "/x").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0644u);
}

TEST_F(ClientFileTest, ConvertUtf8ToLatin1AndToAnUnknownSet)
{
    // In UTF-8 the accented letter takes two bytes, c3 a9; in Latin-1 it is the single byte e9, so
    // the converted file is one byte shorter.
    WriteAll(W + "/latin", "caf\xc3\xa9\n");
    WriteAll(W + "/same", "caf\xc3\xa9\n");
    auto convert = [&](const std::string& p, const char* to) {
        return json { { "send", "client-ConvertFile" },
            { "vars",
                { { "path", p }, { "type", "8" }, { "perms", "rw" }, { "charset1", "utf8" },
                    { "charset2", to } } } };
    };
    // The conversions ask for no confirmation, so the acknowledgement under the unused handle
    // marks the point where both are done.
    Play({ convert(W + "/latin", "iso8859-1"), convert(W + "/same", "no-such-set"),
        Ack(true, "none") });
    EXPECT_EQ(ui.Errors(), std::vector<std::string> {});
    EXPECT_EQ(ReadAll(W + "/latin"), "caf\xe9\n");
    // An unknown character set leaves the file as it was and, as checked above, reports no error.
    EXPECT_EQ(ReadAll(W + "/same"), "caf\xc3\xa9\n");
    // Shows that converting left no working copy beside the two files.
    EXPECT_EQ(Listing(W), (std::vector<std::string> { W + "/latin", W + "/same" }));
}

} // namespace
