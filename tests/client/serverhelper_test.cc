// Personal server creation: the setting checks as tables, and whole
// creations against the stand-in local server program (tests/peers/z9d),
// each in a child process of its own, since creation changes the working
// directory and the file-creation mask of the process.
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientapi.h"
#include "client/serverhelper.h"
#include "client/serverhelperapi.h"
#include "msgs/msgclient.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/strbufdict.h"
#include "tests/client/clienttest.h"
#include "tests/client/dvcstest.h"

namespace {

namespace fs = std::filesystem;
using clienttest::Fmt;
using clienttest::ReadFile;
using clienttest::WriteFile;
using json = nlohmann::ordered_json;

std::string S(const StrPtr& p) { return std::string(p.Text(), p.Length()); }

// ---- settings, without a server ----

// Constructing a helper stores Z9CONFIG in the environment file: keep it
// in a home of the test's own.
class ServerHelperSettings : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test and its members before the test body, so the home
    // is in place before the first helper is constructed and is not shared between tests.
    clienttest::TempHome home;
};

// The flag can be given as -C1 or as 1 and is kept in the -C form. The numbers 0 to 2 are taken,
// and one too long for an int is refused, not wrapped into range. Text with no number in it, such
// as abc or the empty string, ends up as -C0.
TEST_F(ServerHelperSettings, CaseFlag)
{
    struct Case {
        const char* value;
        const char* want; // null: refused
    } cases[] = {
        { "-C0", "-C0" },
        { "-C1", "-C1" },
        { "-C2", "-C2" },
        { "0", "-C0" },
        { "1", "-C1" },
        { "2", "-C2" },
        { "-C3", nullptr },
        { "3", nullptr },
        { "-1", nullptr },
        { "-C-1", nullptr },
        { "99999999999999999999", nullptr },
        { "abc", "-C0" },
        { "", "-C0" },
    };
    for (const Case& c : cases) {
        // The construction reports into ce and the setter into e, so a warning left by the
        // construction cannot be taken for a refused value.
        Error ce;
        ServerHelperApi api(&ce);
        Error e;
        api.SetCaseFlag(c.value, &e);
        if (c.want) {
            EXPECT_FALSE(e.Test()) << c.value << ": " << Fmt(e);
            EXPECT_EQ(S(api.GetCaseFlag()), c.want) << c.value;
        } else {
            EXPECT_TRUE(e.CheckId(MsgClient::InitCaseFlagUnset)) << c.value;
            EXPECT_EQ(Fmt(e), "CaseFlag must be set to -C0 or -C1\n");
            // A refused value must not be stored. The helper is new for each row, so an empty flag
            // here means still unset.
            EXPECT_EQ(api.GetCaseFlag().Length(), 0u) << c.value;
        }
    }
}

// A name is either bare, like dev, or a full path of exactly two levels. The wildcard and revision
// characters are refused in both forms, but two dots are no wildcard and pass. A line break is
// refused because the text behind it could be read as a form field of its own.
TEST_F(ServerHelperSettings, DefaultStream)
{
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        { "dev", true },
        { "//a/b", true },
        { "//depot/main", true },
        { "//a/b/c", false },
        { "//a", false },
        { "//a/", false },
        { "/a/b", false },
        { "///a/b", false },
        { "//a//b", false },
        { "dev@1", false },
        { "de%v", false },
        { "de*v", false },
        { "de#v", false },
        { "d...v", false },
        { "//a/b...", false },
        { "..", true },
        { "dev\nDescription: x", false },
        { "", false },
    };
    for (const Case& c : cases) {
        Error ce;
        ServerHelperApi api(&ce);
        ServerHelper* h = api.GetHelper();
        Error e;
        api.SetDefaultStream(c.name, &e);
        if (c.ok) {
            EXPECT_FALSE(e.Test()) << c.name << ": " << Fmt(e);
            EXPECT_EQ(S(h->GetDefaultStream()), c.name);
            // The mark tells a stream the caller chose from the built-in one. In the creations
            // below, switch gets -i alone when no stream was set, and -i //proj/dev when one was.
            EXPECT_EQ(h->GetDefaultStreamChanged(), 1);
        } else {
            EXPECT_TRUE(e.CheckId(MsgClient::NotValidStreamName)) << c.name;
            EXPECT_EQ(
                Fmt(e), std::string("'") + c.name + "' is not a valid mainline stream name.\n");
            // After a refusal the built-in stream is still in place and the mark is still 0, so
            // the helper acts as if the setter had not been called.
            EXPECT_EQ(S(h->GetDefaultStream()), "//stream/main") << c.name;
            EXPECT_EQ(h->GetDefaultStreamChanged(), 0);
        }
    }
    Error ce;
    ServerHelperApi api(&ce);
    Error e;
    // A null name is refused with the same message as a malformed one.
    api.SetDefaultStream(static_cast<const char*>(nullptr), &e);
    EXPECT_TRUE(e.CheckId(MsgClient::NotValidStreamName));
}

TEST_F(ServerHelperSettings, TextChecks)
{
    // The same path can pass or fail by exact alone: //a/b fits 2 levels when it must stop there,
    // and is refused when something has to follow them. With 0 levels the two leading slashes are
    // enough.
    struct Wide {
        const char* path;
        int levels, exact, want;
    } wides[] = {
        { "//a/b", 2, 1, 0 },
        { "//a/b/", 2, 1, 1 },
        { "//a", 2, 1, 1 },
        { "//a/b/c", 2, 0, 0 },
        { "//a/b/", 2, 0, 1 },
        { "//a/b", 2, 0, 1 },
        { "//depot/...", 2, 0, 1 },
        { "//d/s/...", 2, 0, 0 },
        { "//", 0, 0, 0 },
        { "/x", 0, 0, 1 },
        { "", 2, 0, 1 },
        { "///", 2, 0, 1 },
    };
    for (const Wide& w : wides)
        EXPECT_EQ(ServerHelper::TooWide(w.path, w.levels, w.exact), w.want)
            << w.path << " " << w.levels << " " << w.exact;

    // want is 1 for a single forbidden character and 2 for three dots. The leftmost match decides,
    // so x...@ gives 2 and @... gives 1. A negative count reads nothing and gives 0.
    struct Chars {
        const char* text;
        int n, want;
    } chars[] = {
        { "plain", 5, 0 },
        { "a@b", 3, 1 },
        { "a...", 4, 2 },
        { "a..", 3, 0 },
        // Only the first n bytes count.
        { "ab...", 2, 0 },
        { "ab#", 2, 0 },
        { "x...@", 5, 2 },
        { "@...", 4, 1 },
        { "", 0, 0 },
        { "abc", -1, 0 },
    };
    for (const Chars& c : chars)
        EXPECT_EQ(ServerHelper::InvalidChars(c.text, c.n), c.want) << c.text << " " << c.n;
}

// The stream is the first two levels of the left side, found after a sign and an opening quote are
// passed over, and it counts only if a further level follows. For -"//depot/dev/a b" //x the
// stream is //depot/dev, and taking it off with its slash leaves a b.
TEST_F(ServerHelperSettings, StreamOfMappingLine)
{
    struct Case {
        const char* line;
        const char* stream;
        const char* share;
    } cases[] = {
        { "//depot/main/... //depot/main/...", "//depot/main", "..." },
        { "-//depot/main/x/... //depot/main/x/...", "//depot/main", "x/..." },
        { "+//depot/main/y/... //depot/main/y/...", "//depot/main", "y/..." },
        { "\"//depot/main/my dir/...\" \"//depot/main/my dir/...\"", "//depot/main", "my dir/..." },
        { "-\"//depot/dev/a b\" //x", "//depot/dev", "a b" },
        { "//depot/main", "", "" },
        { "//de", "", "" },
        { "//depot/", "", "" },
        { "", "", "" },
    };
    for (const Case& c : cases) {
        StrBuf stream;
        ServerHelper::GetStreamName(&stream, StrRef(c.line));
        EXPECT_EQ(S(stream), c.stream) << c.line;
        // Without a stream there is nothing to take off, so Trim is tried just on the rows that
        // name one.
        if (!stream.Length())
            continue;
        StrBuf share;
        ServerHelper::Trim(stream, StrRef(c.line), share);
        EXPECT_EQ(S(share), c.share) << c.line;
    }
    // A stream longer than the line leaves nothing to read.
    StrBuf share("x");
    // share comes in holding x, so the empty result shows that Trim clears its output even when it
    // finds nothing to put there.
    ServerHelper::Trim(StrRef("//depot/main/longer"), StrRef("//depot/main"), share);
    EXPECT_EQ(share.Length(), 0u);
}

// The switch that makes one stream takes every line of that stream,
// marked or quoted, and no line of a stream whose name merely starts alike.
TEST_F(ServerHelperSettings, SwitchArgsGroupLinesByStream)
{
    // The lines of //depot/main sit at 0, 2, 3 and 4 with another stream's line between them at 1.
    // The gathering therefore has to go on past a line that does not belong and cannot stop at the
    // first one.
    StrBufDict map;
    map.SetVar("DepotMap0", "//depot/main/... //depot/main/...");
    map.SetVar("DepotMap1", "//depot/mainline/... //depot/mainline/...");
    map.SetVar("DepotMap2", "-//depot/main/tmp/... //depot/main/tmp/...");
    map.SetVar("DepotMap3", "\"//depot/main/my dir/...\" \"//depot/main/my dir/...\"");
    map.SetVar("DepotMap4", "+//depot/main/x/... //depot/main/x/...");
    // first is the index of the line where the stream turns up first, and isFirst picks the
    // options: -i for the first stream made, -m -c for a later one. Each share follows a -s of its
    // own, in map order, and the stream's name closes the list.
    struct Case {
        int first;
        const char* stream;
        int isFirst;
        std::vector<std::string> want;
    } cases[] = {
        { 0, "//depot/main", 1,
            { "-i", "-s", "...", "-s", "tmp/...", "-s", "my dir/...", "-s", "x/...",
                "//depot/main" } },
        { 1, "//depot/mainline", 0, { "-m", "-c", "-s", "...", "//depot/mainline" } },
    };
    for (const Case& c : cases) {
        StrArray args;
        ServerHelper::SwitchArgs(map, c.first, StrRef(c.stream), c.isFirst, args);
        // The arguments are copied into a vector so that one comparison covers their number, their
        // order and their text.
        std::vector<std::string> got;
        for (int i = 0; i < args.Count(); ++i)
            got.push_back(S(*args.Get(i)));
        EXPECT_EQ(got, c.want) << c.stream;
    }
}

// A helper refers either to a remote server by port or to a local one by directory. Whichever is
// set first stands: the other setter returns 0, reports the mismatch and leaves its own value
// empty.
TEST_F(ServerHelperSettings, FacadeMismatches)
{
    Error ce;
    ServerHelperApi remote(&ce);
    Error e;
    EXPECT_EQ(remote.SetPort("127.0.0.1:1666", &e), 1);
    EXPECT_EQ(remote.SetDvcsDir("/tmp/x", &e), 0);
    EXPECT_TRUE(e.CheckId(MsgClient::RemoteLocalMismatch));
    EXPECT_EQ(Fmt(e), "ServerHelperApi already refers to a remote Tarnwick Server.\n");
    EXPECT_EQ(S(remote.GetDvcsDir()), "");
    EXPECT_EQ(S(remote.GetPort()), "127.0.0.1:1666");
    // A null port empties it, after which a directory is allowed.
    Error e2;
    // The bar depends on the port's present value and not on its having been set once, so emptying
    // the port frees the same object for a directory.
    EXPECT_EQ(remote.SetPort(static_cast<const char*>(nullptr), &e2), 1);
    EXPECT_EQ(remote.SetDvcsDir("/tmp/x", &e2), 1);
    // e still holds the mismatch from above. A separate e2 is needed for this test to speak for
    // the last two calls alone.
    EXPECT_FALSE(e2.Test());

    // The same rule from the other side, on a new object: the directory comes first and the port
    // is turned away.
    ServerHelperApi local(&ce);
    Error e3;
    EXPECT_EQ(local.SetDvcsDir("/tmp/y", &e3), 1);
    EXPECT_EQ(local.SetPort("127.0.0.1:1666", &e3), 0);
    EXPECT_TRUE(e3.CheckId(MsgClient::LocalRemoteMismatch));
    EXPECT_EQ(Fmt(e3), "ServerHelperApi already refers to a local Tarnwick Server.\n");
    EXPECT_EQ(S(local.GetPort()), "");
}

TEST_F(ServerHelperSettings, FacadeForwards)
{
    Error ce;
    ServerHelperApi api(&ce);
    api.SetUser("u");
    api.SetClient("c");
    api.SetPassword("p");
    api.SetProg("prog");
    api.SetVersion("9.9");
    api.SetServerExecutable("/opt/z9d");
    api.SetUnicode(1);
    // Four different numbers, so that two of them swapped on the way to the helper show up in the
    // comparison below.
    api.SetTrans(1, 2, 3, 4);
    api.SetQuiet();
    EXPECT_EQ(S(api.GetUser()), "u");
    EXPECT_EQ(S(api.GetClient()), "c");
    EXPECT_EQ(S(api.GetPassword()), "p");
    EXPECT_EQ(S(api.GetProg()), "prog");
    EXPECT_EQ(S(api.GetVersion()), "9.9");
    EXPECT_EQ(S(api.GetServerExecutable()), "/opt/z9d");
    EXPECT_EQ(api.GetUnicode(), 1);
    EXPECT_EQ(api.GetQuiet(), 1);
    int o, c, f, d;
    EXPECT_EQ(api.GetHelper()->GetTrans(o, c, f, d), 1);
    EXPECT_EQ(std::vector<int>({ o, c, f, d }), std::vector<int>({ 1, 2, 3, 4 }));
    // Null works as a way to unset: the name set above has to be gone and not merely kept.
    api.SetUser(static_cast<const char*>(nullptr));
    EXPECT_EQ(S(api.GetUser()), "");

    ServerHelperApi fresh(&ce);
    // The result 0 says that no translations were set, so o, c, f and d are not looked at here.
    // After SetTrans the same call gives 1.
    EXPECT_EQ(fresh.GetHelper()->GetTrans(o, c, f, d), 0);
    EXPECT_EQ(S(fresh.GetProg()), "z9api");
    EXPECT_EQ(S(fresh.GetServerExecutable()), "z9d");
    // -1 stands for not yet decided, apart from 0 and 1. InitLocalServer refuses to start with it,
    // as PreconditionsWriteNothing shows.
    EXPECT_EQ(fresh.GetUnicode(), -1);
    // Release, platform and change number.
    std::string v = S(fresh.GetVersion());
    EXPECT_EQ(std::count(v.begin(), v.end(), '/'), 2) << v;
}

// The warning of an unwritable environment file, left in the same error
// by the construction, does not keep the client from being made.
TEST_F(ServerHelperSettings, GetClientAfterAWarning)
{
    Error e;
    ServerHelperApi api(&e);
    // The warning is put there by hand, so the case holds no matter what the construction itself
    // reported on this machine.
    e.Set(MsgSupp::NoUnixReg);
    api.SetPort("127.0.0.1:1", &e);
    std::unique_ptr<ClientApi> client(api.GetClient(&e));
    // A client comes back even though its connection failed. A caller therefore has to look at the
    // error as well, since a pointer that is not null does not mean connected.
    ASSERT_TRUE(client);
    EXPECT_EQ(S(client->GetPort()), "127.0.0.1:1");
    // Nothing listens there: the failure is the connection's.
    EXPECT_GE(e.GetSeverity(), E_FAILED);
}

// A character set that names no known set stops a step before it connects.
TEST_F(ServerHelperSettings, UnknownCharset)
{
    Error ce, e;
    ServerHelperApi api(&ce), remote(&ce);
    api.SetCharset("nosuchset");
    remote.SetPort("127.0.0.1:1", &e);
    // Connecting to this port would give a connection error. The exact text expected below shows
    // that the character set was looked at first, and the state of 0 that no step had begun.
    EXPECT_EQ(api.CopyConfiguration(&remote, nullptr, &e), 0);
    EXPECT_EQ(Fmt(e), "Unknown Z9CHARSET nosuchset.\n");
    EXPECT_EQ(api.GetHelper()->GetState(), 0);
}

// There are two degrees of strictness. A value with shellWord 0 may hold blanks and bytes above
// ASCII, but no quote, backslash or control character. With shellWord 1 it must be a single plain
// word, because the server program and the debug flags stand unquoted in the Z9PORT command. An
// empty word is refused there, while an empty plain value is accepted.
TEST_F(ServerHelperSettings, SafeValues)
{
    struct Case {
        const char* value;
        int shellWord;
        bool ok;
    } cases[] = {
        { "/home/a b/dir", 0, true },
        { "caf\xc3\xa9", 0, true },
        { "it's", 0, false },
        { "say \"x\"", 0, false },
        { "back\\slash", 0, false },
        { "new\nline", 0, false },
        { "tab\there", 0, false },
        { "z9d", 1, true },
        { "/opt/z9-2026.1/bin/z9d", 1, true },
        { "rpc=3,net=1", 1, true },
        { "z9d x", 1, false },
        { "z9d;rm", 1, false },
        { "$(z9d)", 1, false },
        { "z9d|x", 1, false },
        { "a&b", 1, false },
        { "`x`", 1, false },
        { "", 1, false },
        { "", 0, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerHelper::SafeValue(StrRef(c.value), c.shellWord), c.ok)
            << c.value << " " << c.shellWord;
}

// ---- whole creations ----

using dvcstest::Args;
using dvcstest::InChild;
using dvcstest::Received;
using dvcstest::Scratch;

// What a creation did, as the child saw it.
struct Steps {
    // The path is relative, so the helper has to make it absolute itself: FreshDirectory expects
    // the full path under the scratch base back from GetDvcsDir.
    std::string dir = "pserver";
    // Null leaves the user unset, and the creation then falls back to the name of the system user.
    // A null client likewise leads to a generated name.
    const char* user = nullptr;
    const char* client = nullptr;
    // Null skips SetCaseFlag altogether, which is how a creation without the flag is tried.
    const char* caseFlag = "0";
    int unicode = 0;
    // Runs in the child after the directory, user and client are set and before Exists, so what it
    // changes in the helper or the environment is in place for the first check.
    std::function<void(ServerHelperApi&)> prepare;
};

// Runs Exists and then InitLocalServer in a child process and hands back what the child saw as
// JSON. The child asserts nothing itself, because a gtest failure counted there would not reach
// the parent's result.
json Create(const Scratch& s, const Steps& st)
{
    return InChild(s, [&]() {
        json out;
        // The mask can be read only by setting it, so it is replaced for a moment and put back at
        // once. The same is done after the creation, to show that the caller's mask was restored.
        mode_t before = umask(022);
        umask(before);
        Error ce;
        ServerHelperApi api(&ce);
        out["constructError"] = Fmt(ce);
        clienttest::RecordingUser ui;
        Error e;
        api.SetDvcsDir(st.dir.c_str(), &e);
        if (st.user)
            api.SetUser(st.user);
        if (st.client)
            api.SetClient(st.client);
        if (st.prepare)
            st.prepare(api);
        // Exists also changes into the directory, and that can fail. It then returns 0, the same
        // as for no tree found, so the condition below has to ask the error as well.
        out["exists"] = api.Exists(&ui, &e);
        out["existsError"] = Fmt(e);
        // Taken here and again after the creation, to give the range in which the seconds of a
        // generated client name must lie.
        out["timeBefore"] = static_cast<long long>(time(nullptr));
        // As the Python layer does: a failed check ends the creation.
        if (!out["exists"].get<int>() && !e.Test()) {
            if (st.caseFlag)
                api.SetCaseFlag(st.caseFlag, &e);
            api.SetUnicode(st.unicode);
            out["init"] = api.InitLocalServer(&ui, &e);
            // A second call on the same helper and error. After a finished or a failed creation it
            // returns 0. When a setting was missing it is refused afresh and its message is added
            // to the first.
            out["again"] = api.InitLocalServer(&ui, &e);
        }
        out["timeAfter"] = static_cast<long long>(time(nullptr));
        out["error"] = Fmt(e);
        out["errorSeverity"] = e.GetSeverity();
        out["state"] = api.GetHelper()->GetState();
        out["user"] = S(api.GetUser());
        out["client"] = S(api.GetClient());
        out["dir"] = S(api.GetDvcsDir());
        char cwd[PATH_MAX];
        out["cwd"] = getcwd(cwd, sizeof cwd) ? cwd : "";
        mode_t after = umask(022);
        umask(after);
        out["umaskBefore"] = before;
        out["umaskAfter"] = after;
        out["messages"] = ui.messages;
        out["severities"] = ui.severities;
        out["outputErrors"] = ui.outputErrors;
        out["info"] = ui.info;
        return out;
    });
}

// Looks up the real user id. An id without a password entry gives an empty name, and the caller
// has to stop then, because the expected client name and configuration are built from it.
std::string OsUser()
{
    struct passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

// The seven lines that a creation writes to a new ignore file or adds to an existing one. They are
// compared as one text, so their order and the last newline count.
const char kIgnoreLines[] = ".z9config\n.z9ignore\n.svn\n.git\n.DS_Store\n.z9root\n*.swp\n";

// The configuration expected from a creation without debug flags. $configdir stays unexpanded in
// the file, and the server starts in FreshDirectory show it replaced by the real directory.
// charset is none for unicode 0 and auto for unicode 1, even when the caller chose utf8, as
// UnicodeUsers does. The umask in the command keeps the files a started server makes to their
// owner.
std::string ConfigText(const std::string& user, const std::string& client, const char* charset)
{
    return "Z9IGNORE=.z9ignore\nZ9CHARSET=" + std::string(charset) +
        "\nZ9INITROOT=$configdir\nZ9USER=" + user +
        "\nZ9PORT=rsh:/bin/sh -c \"umask 077 && exec z9d -i -J off -r "
        "'$configdir/.z9root'\"\nZ9CLIENT=" +
        client + "\n";
}

TEST(ServerHelperCreate, FreshDirectory)
{
    Scratch s;
    json out = Create(s, Steps {});
    const std::string dir = s.base + "/pserver";
    ASSERT_EQ(out["error"], "") << out.dump(2);
    EXPECT_EQ(out["constructError"], "");
    EXPECT_EQ(out["exists"], 0);
    EXPECT_EQ(out["init"], 0);
    EXPECT_EQ(out["again"], 0);
    EXPECT_EQ(out["state"], ServerHelper::CREATED_SUCCESS);
    EXPECT_EQ(out["dir"], dir);
    EXPECT_EQ(out["cwd"], dir);
    EXPECT_EQ(out["umaskAfter"], out["umaskBefore"]);

    const std::string user = OsUser();
    ASSERT_FALSE(user.empty());
    EXPECT_EQ(out["user"], user);
    std::string client = out["client"];
    std::string prefix = user + "-dvcs-";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. It has to hold before substr cuts the prefix off.
    ASSERT_EQ(client.rfind(prefix, 0), 0u) << client;
    // What follows the prefix is the time of the creation in seconds: for user ann at second 1000
    // the name would be ann-dvcs-1000. stoll throws if no number is there.
    long long secs = std::stoll(client.substr(prefix.size()));
    EXPECT_GE(secs, out["timeBefore"].get<long long>());
    EXPECT_LE(secs, out["timeAfter"].get<long long>());

    EXPECT_EQ(ReadFile(dir + "/.z9config"), ConfigText(user, client, "none"));
    // It names the command that starts the server: the owner's alone.
    struct stat cs;
    ASSERT_EQ(stat((dir + "/.z9config").c_str(), &cs), 0);
    EXPECT_EQ(cs.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(dir + "/.z9root/server.id"), client + "\n");
    EXPECT_EQ(ReadFile(dir + "/.z9ignore"), kIgnoreLines);
    EXPECT_FALSE(fs::exists(dir + "/db.check"));
    // The creating process stored where configuration files are found.
    EXPECT_NE(ReadFile(s.home + "/.z9enviro").find("Z9CONFIG=.z9config"), std::string::npos);

    std::vector<json> init = s.Log("init");
    ASSERT_EQ(init.size(), 1u);
    std::vector<std::string> argv = init[0]["argv"];
    // -xnn goes with unicode 0. With unicode 1 the option is -xn, or -xne when the user's name had
    // to be encoded, as UnicodeUsers shows.
    EXPECT_EQ(argv,
        std::vector<std::string>(
            { "-r", dir + "/.z9root", "-xnn", "-u", user, "-C0", "-q", "-Joff" }));
    EXPECT_EQ(init[0]["cwd"], dir);
    // The server program ran with group and others shut out, while umaskAfter above shows the
    // caller's own mask back in place. The narrow mask thus lasts no longer than the creation.
    EXPECT_EQ(init[0]["umask"], 077);
    // The init run recorded this itself, so server.id was already there while the program was
    // running.
    EXPECT_EQ(init[0]["serverid"], client + "\n");

    // Two connections, each through the Z9PORT line of the new file.
    std::vector<json> starts;
    for (const json& j : s.Log("service"))
        if (j["event"] == "start")
            starts.push_back(j);
    ASSERT_EQ(starts.size(), 2u);
    for (const json& j : starts) {
        std::vector<std::string> a = j["argv"];
        // The quotes are gone and the path is complete: by now the variable has been expanded and
        // the shell has split the Z9PORT command into arguments.
        EXPECT_EQ(a, std::vector<std::string>({ "-i", "-J", "off", "-r", dir + "/.z9root" }));
    }
    // Every connection asks for tagged output and streams.
    std::vector<json> protocols = Received(s, "protocol");
    ASSERT_EQ(protocols.size(), 2u);
    for (const json& p : protocols) {
        EXPECT_TRUE(p["vars"].contains("tag")) << p.dump();
        EXPECT_TRUE(p["vars"].contains("enableStreams")) << p.dump();
    }
    std::vector<json> server = Received(s, "user-server");
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(Args(server[0]), std::vector<std::string>({ "-i" }));
    std::vector<json> form = Received(s, "dm-InputData");
    ASSERT_EQ(form.size(), 1u);
    // The ServerID must be the text stored in server.id, which is the client's name. With a
    // different one, the spec would not be that of the server just made.
    EXPECT_EQ(form[0]["vars"]["data"],
        "\nServerID: " + client +
            "\nType: server\nServices: local\nDescription:\n\tDVCS local personal repo\n");
    std::vector<json> sw = Received(s, "user-switch");
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(Args(sw[0]), std::vector<std::string>({ "-i" }));
    // The user and client of the new configuration file reach the server.
    EXPECT_EQ(sw[0]["vars"]["user"], user);
    EXPECT_EQ(sw[0]["vars"]["client"], client);
}

// A name of plain letters and digits is passed as it is. Otherwise its special bytes are written
// as % and two hex digits, and -xne replaces -xn: the dot, byte 2E, becomes %2E, and the two UTF-8
// bytes C3 B6 become %C3%B6. The configuration file keeps the name unencoded in each case.
TEST(ServerHelperCreate, UnicodeUsers)
{
    struct Case {
        const char* user;
        std::vector<std::string> userArgs;
    } cases[] = {
        { "abc123", { "-xn", "-u", "abc123" } },
        { "a.b", { "-xne", "-u", "a%2Eb" } },
        { "j\xc3\xb6rg", { "-xne", "-u", "j%C3%B6rg" } },
    };
    for (const Case& c : cases) {
        Scratch s;
        Steps st;
        st.user = c.user;
        st.client = "ws";
        st.caseFlag = "-C1";
        st.unicode = 1;
        st.prepare = [](ServerHelperApi& api) { api.SetCharset("utf8"); };
        json out = Create(s, st);
        const std::string dir = s.base + "/pserver";
        ASSERT_EQ(out["error"], "") << c.user << "\n" << out.dump(2);
        EXPECT_EQ(out["state"], ServerHelper::CREATED_SUCCESS);
        EXPECT_EQ(ReadFile(dir + "/.z9config"), ConfigText(c.user, "ws", "auto"));
        std::vector<json> init = s.Log("init");
        ASSERT_EQ(init.size(), 1u);
        // The user's options belong between the root and the case flag. The whole list is
        // compared, so their place counts too.
        std::vector<std::string> want = { "-r", dir + "/.z9root" };
        want.insert(want.end(), c.userArgs.begin(), c.userArgs.end());
        for (const char* a : { "-C1", "-q", "-Joff" })
            want.push_back(a);
        std::vector<std::string> argv = init[0]["argv"];
        EXPECT_EQ(argv, want) << c.user;
        EXPECT_EQ(ReadFile(dir + "/.z9root/server.id"), "ws\n");
    }
}

// A charset setting in the directory decides Unicode before it is set.
TEST(ServerHelperCreate, CharsetOfTheDirectory)
{
    struct Case {
        const char* value;
        int unicode;
    } cases[] = { { "auto", 1 }, { "none", 0 }, { "NONE", 0 }, { "utf8", 1 } };
    for (const Case& c : cases) {
        Scratch s;
        fs::create_directories(s.base + "/pserver");
        WriteFile(s.base + "/pserver/.z9config", std::string("Z9CHARSET=") + c.value + "\n", 0600);
        json out = InChild(s, [&]() {
            Error ce, e;
            ServerHelperApi api(&ce);
            api.SetDvcsDir("pserver", &e);
            json o;
            // A new helper answers -1 for Unicode, so the 0 or 1 read next was found by Exists in
            // the directory's configuration. none means 0 in either letter case; the other values
            // here mean 1.
            o["exists"] = api.Exists(nullptr, &e);
            o["unicode"] = api.GetUnicode();
            o["error"] = Fmt(e);
            return o;
        });
        EXPECT_EQ(out["exists"], 0) << c.value;
        EXPECT_EQ(out["unicode"], c.unicode) << c.value;
        EXPECT_EQ(out["error"], "");
    }
}

TEST(ServerHelperCreate, ExistingRoot)
{
    // A tree counts as existing when .z9root is in the directory, or when Z9INITROOT is set there.
    // The third row makes no root at all, so the setting alone is enough. Being quiet drops the
    // message but not the result of 1.
    struct Case {
        const char* config; // in the directory, or null
        bool makeRoot;
        bool quiet;
        std::vector<std::string> messages;
    } cases[] = {
        { nullptr, true, false, { "Nothing to do - existing dvcs tree at .z9root\n" } },
        { nullptr, true, true, {} },
        { "Z9INITROOT=/some/where\n", false, false,
            { "Nothing to do - existing dvcs tree at /some/where\n" } },
    };
    for (const Case& c : cases) {
        Scratch s;
        const std::string dir = s.base + "/pserver";
        fs::create_directories(dir);
        if (c.makeRoot)
            fs::create_directories(dir + "/.z9root");
        if (c.config)
            WriteFile(dir + "/.z9config", c.config, 0600);
        Steps st;
        if (c.quiet)
            st.prepare = [](ServerHelperApi& api) { api.SetQuiet(); };
        json out = Create(s, st);
        EXPECT_EQ(out["exists"], 1);
        EXPECT_EQ(out["error"], "");
        // Create skips InitLocalServer once Exists has returned 1. The state of 0, the empty log
        // and the missing ignore file therefore say that Exists changed nothing by itself.
        EXPECT_EQ(out["state"], 0);
        std::vector<std::string> messages = out["messages"];
        EXPECT_EQ(messages, c.messages);
        EXPECT_TRUE(s.Log().empty());
        EXPECT_FALSE(fs::exists(dir + "/.z9ignore"));
    }
}

TEST(ServerHelperCreate, FailingServerProgram)
{
    const std::string failText = "\nz9d server failed to initialize.  A 2015.1 or later z9d "
                                 "server\nmust be in your path and runable.\n";
    // The rows are a program that prints and exits with 3, one that fails where both files were
    // there beforehand, and one that cannot be found. The exit code comes back as the result of
    // InitLocalServer; for the missing program the script sets no code, so any non-zero one will
    // do.
    struct Case {
        const char* name;
        json script;
        const char* exe;    // server program, null for z9d
        const char* config; // existing configuration file, or null
        const char* ignore; // existing ignore file, or null
        int status;         // 0: any non-zero
        const char* shown;  // the program's output as a message, or null
    } cases[] = {
        { "exit", { { "init", { { "exit", 3 }, { "print", "  no room\n" } } } }, nullptr, nullptr,
            nullptr, 3, "no room\n" },
        { "appended", { { "init", { { "exit", 1 } } } }, nullptr, "Z9FOO=bar\nZ9BAZ=1", "keep\n", 1,
            nullptr },
        { "missing", json::object(), "z9d-not-there", nullptr, nullptr, 0, nullptr },
    };
    for (const Case& c : cases) {
        Scratch s;
        s.Script(c.script);
        const std::string dir = s.base + "/pserver";
        fs::create_directories(dir);
        // The existing text ends without a newline. An append has to add one first, so restoring
        // the file means taking back that newline as well as the new settings.
        if (c.config)
            WriteFile(dir + "/.z9config", c.config, 0600);
        if (c.ignore)
            WriteFile(dir + "/.z9ignore", c.ignore);
        Steps st;
        if (c.exe)
            st.prepare = [&](ServerHelperApi& api) { api.SetServerExecutable(c.exe); };
        json out = Create(s, st);
        if (c.status)
            EXPECT_EQ(out["init"], c.status) << c.name;
        else
            EXPECT_NE(out["init"], 0) << c.name;
        // The newest message first: the failure, then any system error.
        std::string err = out["error"];
        EXPECT_EQ(err.substr(0, failText.size()), failText) << c.name;
        EXPECT_EQ(out["state"], ServerHelper::CREATED_FAIL) << c.name;
        EXPECT_EQ(out["again"], 0);
        // Nothing the creation made is left; what was there is as it was.
        if (c.config)
            EXPECT_EQ(ReadFile(dir + "/.z9config"), c.config) << c.name;
        else
            EXPECT_FALSE(fs::exists(dir + "/.z9config")) << c.name;
        EXPECT_FALSE(fs::exists(dir + "/.z9root")) << c.name;
        if (c.ignore)
            EXPECT_EQ(ReadFile(dir + "/.z9ignore"), c.ignore) << c.name;
        else
            EXPECT_FALSE(fs::exists(dir + "/.z9ignore")) << c.name;
        std::vector<std::string> messages = out["messages"];
        if (c.shown) {
            ASSERT_FALSE(messages.empty()) << c.name;
            // The program's output is passed on ahead of the failure, as information and without
            // its leading blanks: two blanks and no room come out as no room.
            EXPECT_EQ(messages[0], c.shown);
            EXPECT_EQ(out["severities"][0], E_INFO);
        }
        // The failure reached the caller's Message too.
        ASSERT_FALSE(messages.empty()) << c.name;
        EXPECT_EQ(messages.back(), err) << c.name;
        // Once the init run has failed, no connection may be tried, since there is no server for
        // the spec.
        EXPECT_TRUE(Received(s, "user-server").empty()) << c.name;
    }
}

TEST(ServerHelperCreate, AppendsAfterExistingLines)
{
    // A file whose last line is open gets a newline first; without it Z9FOO=bar and the first new
    // setting would run together in one line. An ignore file that already lists .z9root is left
    // exactly as it was, in the third row even without its last newline.
    struct Case {
        const char* config;
        const char* ignore;
        const char* ignoreWant; // null: the existing text plus the seven lines
    } cases[] = {
        { "Z9FOO=bar", "build", nullptr },
        { "Z9FOO=bar\n", "build\n", nullptr },
        { "Z9FOO=bar\n", "a\n.z9root\nb", "a\n.z9root\nb" },
    };
    for (const Case& c : cases) {
        Scratch s;
        const std::string dir = s.base + "/pserver";
        fs::create_directories(dir);
        WriteFile(dir + "/.z9config", c.config, 0600);
        WriteFile(dir + "/.z9ignore", c.ignore);
        Steps st;
        st.user = "ann";
        st.client = "ws1";
        json out = Create(s, st);
        ASSERT_EQ(out["error"], "") << out.dump(2);
        EXPECT_EQ(out["state"], ServerHelper::CREATED_SUCCESS);
        std::string config = c.config;
        // back() needs a text that is not empty, so a row with an empty config or ignore file
        // would need its own handling here and below.
        if (config.back() != '\n')
            config += "\n";
        EXPECT_EQ(ReadFile(dir + "/.z9config"), config + ConfigText("ann", "ws1", "none"));
        std::string ignore = c.ignore;
        if (ignore.back() != '\n')
            ignore += "\n";
        EXPECT_EQ(ReadFile(dir + "/.z9ignore"), c.ignoreWant ? c.ignoreWant : ignore + kIgnoreLines)
            << c.ignore;
    }
}

// Nothing was written under the scratch's base directory but the listed
// paths.
std::vector<std::string> LeftIn(const Scratch& s)
{
    std::vector<std::string> left;
    // The iterator promises no order, so a list of two or more paths would have to be sorted
    // before comparing. The present callers expect none or one.
    for (const auto& entry : fs::recursive_directory_iterator(s.base))
        left.push_back(entry.path().string());
    return left;
}

// Just the start of the message and a phrase from it are compared, since the refused value printed
// between them can hold quotes and line breaks. State 0 says the creation had not begun, as
// opposed to CREATED_FAIL for one that broke off.
void ExpectRefused(const json& out, const char* name, const char* shown)
{
    std::string err = out["error"];
    EXPECT_EQ(err.rfind(std::string(shown) + " '", 0), 0u) << name << ": " << err;
    EXPECT_NE(err.find("holds a character"), std::string::npos) << name;
    EXPECT_EQ(out["state"], 0) << name;
}

TEST(ServerHelperCreate, UnsafeValuesRefused)
{
    // These values end up in the configuration file and in the command it holds. A line break
    // there would start a setting of its own: ann, a newline and Z9PORT=x would be read as two
    // lines. Blanks, semicolons and $( in the program or the debug flags would be taken up by the
    // shell.
    struct Case {
        const char* name;
        std::string dir;
        const char* user;
        const char* client;
        const char* exe;
        const char* debug;
        const char* shown; // the refused value in the message
    } cases[] = {
        { "dir quote", "it's", nullptr, nullptr, nullptr, nullptr, "Directory" },
        { "dir dquote", "say\"x", nullptr, nullptr, nullptr, nullptr, "Directory" },
        { "dir newline", "a\nb", nullptr, nullptr, nullptr, nullptr, "Directory" },
        { "user quote", "p", "o'neil", nullptr, nullptr, nullptr, "User" },
        { "user newline", "p", "ann\nZ9PORT=x", nullptr, nullptr, nullptr, "User" },
        { "client newline", "p", "ann", "ws\nZ9PORT=x", nullptr, nullptr, "Client" },
        { "client backslash", "p", "ann", "w\\s", nullptr, nullptr, "Client" },
        { "exe blank", "p", "ann", nullptr, "z9d; touch x", nullptr, "Server program" },
        { "debug", "p", "ann", nullptr, nullptr, "rpc=3$(id)", "Debug flags" },
    };
    for (const Case& c : cases) {
        Scratch s;
        Steps st;
        st.dir = c.dir;
        st.user = c.user;
        st.client = c.client;
        // c is held by reference, which works because Create has run the function before the loop
        // moves on to the next row.
        st.prepare = [&](ServerHelperApi& api) {
            if (c.exe)
                api.SetServerExecutable(c.exe);
            if (c.debug) {
                StrBuf d(c.debug);
                api.SetDebug(&d);
            }
        };
        json out = Create(s, st);
        ExpectRefused(out, c.name, c.shown);
        // Refused before the directory was made.
        EXPECT_TRUE(LeftIn(s).empty()) << c.name;
        EXPECT_TRUE(s.Log().empty()) << c.name;
    }
}

// Values the settings give are known once the directory is there: it is
// all that is left.
TEST(ServerHelperCreate, UnsafeSettingsRefused)
{
    struct Case {
        const char* variable;
        const char* value;
        const char* shown;
    } cases[] = {
        { "Z9USER", "o'neil", "User" },
        { "Z9IGNORE", ".z9ignore\nZ9PORT=rsh:/bin/true", "Ignore setting" },
        { "Z9IGNORE", "a\rb", "Ignore setting" },
    };
    for (const Case& c : cases) {
        Scratch s;
        Steps st;
        st.dir = "p";
        // prepare runs in the child, so the variable ends with that process and does not reach the
        // next row. The 1 makes it replace a value already in the environment.
        st.prepare = [&](ServerHelperApi&) { setenv(c.variable, c.value, 1); };
        json out = Create(s, st);
        ExpectRefused(out, c.variable, c.shown);
        EXPECT_EQ(LeftIn(s), std::vector<std::string>({ s.base + "/p" })) << c.variable;
        EXPECT_TRUE(s.Log().empty()) << c.variable;
    }
}

TEST(ServerHelperCreate, ServerRefusalsDoNotFail)
{
    Scratch s;
    s.Script({ { "refuse", { "server", "switch" } } });
    Steps st;
    st.user = "ann";
    json out = Create(s, st);
    EXPECT_EQ(out["error"], "") << out.dump(2);
    EXPECT_EQ(out["state"], ServerHelper::CREATED_SUCCESS);
    std::vector<std::string> errors = out["outputErrors"];
    EXPECT_EQ(errors,
        std::vector<std::string>({ "server refused by the stand-in server.\n",
            "switch refused by the stand-in server.\n" }));
    // The ignore file is written after the server spec, so finding it complete shows that the
    // creation went on past the refusal.
    EXPECT_EQ(ReadFile(s.base + "/pserver/.z9ignore"), kIgnoreLines);
}

// A server that dies while taking the server spec fails the creation; the
// configuration and the root stay, the ignore file is not written.
TEST(ServerHelperCreate, ConnectionLostInServerSpec)
{
    Scratch s;
    s.Script({ { "drop", { "server" } } });
    Steps st;
    st.user = "ann";
    json out = Create(s, st);
    const std::string dir = s.base + "/pserver";
    std::string err = out["error"];
    EXPECT_NE(err, "") << out.dump(2);
    // Here the error does reach the creation, unlike a refused command: the connection itself is
    // gone, InitLocalServer returns 1 and no switch is sent.
    EXPECT_GE(out["errorSeverity"].get<int>(), E_FAILED);
    EXPECT_EQ(out["init"], 1);
    EXPECT_EQ(out["state"], ServerHelper::CREATED_FAIL);
    // The init run had already succeeded when the connection broke, so its results are not taken
    // back. FailingServerProgram covers the earlier failure, where they are.
    EXPECT_TRUE(fs::exists(dir + "/.z9config"));
    EXPECT_TRUE(fs::exists(dir + "/.z9root/server.id"));
    EXPECT_FALSE(fs::exists(dir + "/.z9ignore"));
    EXPECT_TRUE(Received(s, "user-switch").empty());
    // The position of the failure among the messages is left open; what matters is that the
    // caller's Message was given the same text as the error.
    std::vector<std::string> messages = out["messages"];
    EXPECT_NE(std::find(messages.begin(), messages.end(), err), messages.end()) << err;
}

TEST(ServerHelperCreate, PreconditionsWriteNothing)
{
    // Each row leaves one setting undone. Null makes Create skip SetCaseFlag, and -1 is the value
    // Unicode has before anyone sets it.
    struct Case {
        const char* caseFlag;
        int unicode;
        const char* want;
    } cases[] = {
        { nullptr, 0, "CaseFlag must be set to -C0 or -C1\n" },
        { "0", -1, "Unicode must be set to 0 or 1\n" },
    };
    for (const Case& c : cases) {
        Scratch s;
        Steps st;
        st.caseFlag = c.caseFlag;
        st.unicode = c.unicode;
        json out = Create(s, st);
        // Twice: the second attempt is refused again, not skipped.
        EXPECT_EQ(out["error"], std::string(c.want) + c.want);
        // A refusal returns 0 just as a success does. To tell them apart a caller has to look at
        // the error or the state, which is CREATED_SUCCESS only after a finished creation.
        EXPECT_EQ(out["init"], 0);
        EXPECT_EQ(out["state"], 0);
        EXPECT_FALSE(fs::exists(s.base + "/pserver/.z9config"));
        EXPECT_TRUE(s.Log().empty());
    }
}

TEST(ServerHelperCreate, DefaultStreamAndDebugReachTheServer)
{
    Scratch s;
    Steps st;
    st.user = "ann";
    st.prepare = [](ServerHelperApi& api) {
        // This error is dropped when the function ends. A stream refused here would still be
        // noticed below, where the switch would lack //proj/dev.
        Error e;
        api.SetDefaultStream("//proj/dev", &e);
        // d is gone when this function returns, and the creation runs later. The helper must
        // therefore keep its own copy of the text for -vrpc=1 to appear in the file.
        StrBuf d("rpc=1");
        api.SetDebug(&d);
    };
    json out = Create(s, st);
    ASSERT_EQ(out["error"], "") << out.dump(2);
    const std::string dir = s.base + "/pserver";
    std::string config = ReadFile(dir + "/.z9config");
    // The debug flags take the place of -J off in the command, which is why ConfigText cannot be
    // used for this case.
    EXPECT_NE(config.find("Z9PORT=rsh:/bin/sh -c \"umask 077 && exec z9d -i -vrpc=1 -r "
                          "'$configdir/.z9root'\"\n"),
        std::string::npos)
        << config;
    std::vector<json> sw = Received(s, "user-switch");
    ASSERT_EQ(sw.size(), 1u);
    EXPECT_EQ(Args(sw[0]), std::vector<std::string>({ "-i", "//proj/dev" }));
}

TEST(ServerHelperCreate, GetClientOfTheNewServer)
{
    Scratch s;
    json out = InChild(s, [&]() {
        json o;
        Error ce, e;
        ServerHelperApi api(&ce);
        // No directory: no server to connect to.
        std::unique_ptr<ClientApi> none(api.GetClient(&e));
        o["none"] = none == nullptr;
        o["noneError"] = Fmt(e);
        // Removes the failure just expected. Left in place, it would show up in createError and
        // could stop the steps that follow.
        e.Clear();
        api.SetDvcsDir("pserver", &e);
        api.SetUser("ann");
        // Its result is not needed for a new directory, but the call is: it brings the process
        // into the directory before InitLocalServer works there. A null user interface is accepted
        // by both.
        api.Exists(nullptr, &e);
        api.SetCaseFlag("0", &e);
        api.SetUnicode(0);
        api.InitLocalServer(nullptr, &e);
        o["createError"] = Fmt(e);
        api.SetProtocol("app", "1");
        std::unique_ptr<ClientApi> c(api.GetClient(&e));
        o["clientError"] = Fmt(e);
        o["port"] = c ? S(c->GetPort()) : "";
        o["user"] = c ? S(c->GetUser()) : "";
        return o;
    });
    EXPECT_TRUE(out["none"].get<bool>());
    EXPECT_EQ(out["noneError"], "No server root found\n");
    EXPECT_EQ(out["createError"], "");
    EXPECT_EQ(out["clientError"], "");
    EXPECT_EQ(out["user"], "ann");
    EXPECT_EQ(out["port"].get<std::string>().rfind("rsh:/bin/sh -c", 0), 0u) << out["port"];
    // The client's connection reached the new server.
    std::vector<json> starts;
    for (const json& j : s.Log("service"))
        if (j["event"] == "start")
            starts.push_back(j);
    // Two connections belong to the creation, as in FreshDirectory, and the third is the client's
    // own.
    EXPECT_EQ(starts.size(), 3u);
}

// A user that does not convert to UTF-8 stops the creation before the
// server runs, and the configuration file written for it goes again.
TEST(ServerHelperCreate, UntranslatableUser)
{
    Scratch s;
    json out = InChild(s, [&]() {
        json o;
        Error ce, e;
        ServerHelperApi api(&ce);
        api.SetDvcsDir("pserver", &e);
        // In Shift-JIS, 81 is the first byte of a two-byte character. The name ends right after
        // it, so the second byte is missing and the conversion has to fail.
        api.SetUser("ab\x81");
        api.SetClient("ws");
        api.SetCharset("shiftjis");
        api.Exists(nullptr, &e);
        api.SetCaseFlag("0", &e);
        api.SetUnicode(1);
        o["init"] = api.InitLocalServer(nullptr, &e);
        o["convertFailed"] = e.CheckId(MsgSupp::ConvertFailed);
        // One message and no more: the conversion failure stands alone, without the text about a
        // server that failed to initialize.
        o["count"] = e.GetErrorCount();
        o["state"] = api.GetHelper()->GetState();
        return o;
    });
    EXPECT_EQ(out["init"], 1);
    EXPECT_TRUE(out["convertFailed"].get<bool>());
    EXPECT_EQ(out["count"], 1);
    EXPECT_EQ(out["state"], ServerHelper::CREATED_FAIL);
    EXPECT_FALSE(fs::exists(s.base + "/pserver/.z9config"));
    EXPECT_FALSE(fs::exists(s.base + "/pserver/.z9root"));
    EXPECT_TRUE(s.Log().empty());
}

// An environment file that cannot be written leaves a warning from the
// construction; creation goes on through the same error and keeps it.
TEST(ServerHelperCreate, UnwritableEnvironmentFile)
{
    Scratch s;
    json out = InChild(s, [&]() {
        json o;
        // This has to come before the helper is made, because the construction is what writes the
        // file. Its directory does not exist, so the write fails whatever rights the test runs
        // with.
        setenv("Z9ENVIRO", (s.root + "/no/such/dir/.z9enviro").c_str(), 1);
        Error e;
        ServerHelperApi api(&e);
        o["constructSeverity"] = e.GetSeverity();
        o["noUnixReg"] = e.CheckId(MsgSupp::NoUnixReg);
        api.SetDvcsDir("pserver", &e);
        api.SetUser("ann");
        o["exists"] = api.Exists(nullptr, &e);
        api.SetCaseFlag("0", &e);
        api.SetUnicode(0);
        o["init"] = api.InitLocalServer(nullptr, &e);
        // Still a warning, and still the single message from the construction. A step that took
        // any message in the error for a failure would have stopped the creation before this
        // point.
        o["severity"] = e.GetSeverity();
        o["error"] = Fmt(e);
        o["state"] = api.GetHelper()->GetState();
        return o;
    });
    EXPECT_EQ(out["constructSeverity"], E_WARN);
    EXPECT_TRUE(out["noUnixReg"].get<bool>());
    EXPECT_EQ(out["exists"], 0);
    EXPECT_EQ(out["init"], 0);
    EXPECT_EQ(out["state"], ServerHelper::CREATED_SUCCESS) << out["error"];
    EXPECT_EQ(out["severity"], E_WARN);
    EXPECT_EQ(out["error"], "Can't set registry on UNIX.\n");
    // The ignore file comes late in a creation, so its full text shows that the warning cut
    // nothing short.
    EXPECT_EQ(ReadFile(s.base + "/pserver/.z9ignore"), kIgnoreLines);
}

TEST(ServerHelperCreate, DirectoryMadeOrRefused)
{
    {
        Scratch s;
        Steps st;
        // None of the three levels exists beforehand, so the parents have to be made along with
        // the directory itself.
        st.dir = "deep/er/pserver";
        st.user = "ann";
        json out = Create(s, st);
        EXPECT_EQ(out["error"], "") << out.dump(2);
        EXPECT_EQ(out["cwd"], s.base + "/deep/er/pserver");
        EXPECT_TRUE(fs::exists(s.base + "/deep/er/pserver/.z9root/server.id"));
    }
    {
        // A plain file where the directory should be.
        Scratch s;
        WriteFile(s.base + "/pserver", "x");
        json out = Create(s, Steps {});
        const std::string want = "Failed to change to direcitory '" + s.base + "/pserver'.\n";
        // 0 means that no tree was found and not that all went well. It is the error that makes
        // Create leave out InitLocalServer here.
        EXPECT_EQ(out["exists"], 0);
        EXPECT_EQ(out["existsError"], want);
        // The failed change leaves the process in the directory it started from.
        EXPECT_EQ(out["cwd"], s.base);
        std::vector<std::string> messages = out["messages"];
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0], want);
    }
}

} // namespace
