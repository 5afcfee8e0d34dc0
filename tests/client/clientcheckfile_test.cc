// File types and the file check: the type codes, the rule table that
// decides the type a new file is added as, and "client-CheckFile" end to
// end against the stand-in server over files made in a temporary
// directory.
#include "client/client.h"
#include "client/clientcheckfile.h"
#include "client/lookuptype.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/z9tunable.h"
#include "sys/enviro.h"
#include "tests/client/clienttest.h"
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using json = nlohmann::ordered_json;
using clienttest::Events;
using clienttest::Received;

// Copies the text out with its explicit length, so the returned string stays valid after the local
// buffer is gone and is not cut at an embedded zero byte.
std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return std::string(b.Text(), b.Length());
}

// Walks the type codes in order and asks for each of them in upper and lower case, so a shifted or
// missing table entry shows up under the character that hit it.
TEST(LookupType, EveryEntryOfTheTable)
{
    // The index is the value of the code character: 0 to 9 for the digits, then A as 10 up to Q as
    // 26. So K, index 20, must give FST_UTF8 and O, index 24, FST_UTF16. Codes such as G to J and
    // L hold FST_BINARY, and the test expects no error for them.
    const int table[27] = { FST_TEXT, FST_BINARY, FST_XTEXT, FST_XBINARY, FST_SYMLINK, FST_RESOURCE,
        FST_SYMLINK | FST_M_EXEC, FST_RESOURCE | FST_M_EXEC, FST_UNICODE, FST_RTEXT, FST_XUNICODE,
        FST_RXTEXT, FST_APPLETEXT, FST_APPLEFILE, FST_APPLETEXT | FST_M_EXEC, FST_XAPPLEFILE,
        FST_BINARY, FST_BINARY, FST_BINARY, FST_BINARY, FST_UTF8, FST_BINARY, FST_XUTF8, FST_BINARY,
        FST_UTF16, FST_BINARY, FST_XUTF16 };
    for (int i = 0; i < 27; ++i) {
        char c = i < 10 ? static_cast<char>('0' + i) : static_cast<char>('A' + i - 10);
        // Adding 32 turns an ASCII capital into its small letter, so index 20 is tried as K and as
        // k. A digit has no second form and is simply looked up twice.
        for (char k : { c, static_cast<char>(i < 10 ? c : c + 32) }) {
            Error e;
            StrBuf code;
            code.Append(&k, 1);
            EXPECT_EQ(LookupType(&code, &e), table[i]) << code.Text();
            EXPECT_FALSE(e.Test());
        }
    }
}

TEST(CheckFileType, RulesByLevelSizeAndForcedType)
{
    // The object serves to supply the path for the messages. The detected type is passed
    // separately, which is why one FST_BINARY object can stand behind rows for links, directories
    // and missing files.
    std::unique_ptr<FileSys> f(FileSys::Create(FST_BINARY));
    f->Set(StrRef("dir/f"));
    StrRef forced("binary+F"), wild("*.bin"), shownAs("ktext");
    // One call of the rule table with its expected answer. The members are not in the order of the
    // function's parameters, so a new row must follow this struct and not the call below.
    struct Case {
        int detected;
        // The level that decides which types may be used. FST_UNICODE, for example, falls back to
        // text at 4 and is kept as unicode at 5.
        int xfiles;
        // When set, the compressed variant is chosen where the row has one: FST_UNICODE at level 5
        // gives "unicode" with 0 and "unicode+C" with 1.
        int checkSize;
        // A forced type replaces the detected one, also for an empty file, but a symlink keeps its
        // own type.
        const StrPtr* force;
        // Appears in the message alone, in parentheses after the type, as in "binary+F (*.bin)".
        const StrPtr* wildType;
        // Changes the name shown to the user but not the result: the row with "ktext" in its
        // message still returns "text".
        const StrPtr* msgType;
        // Matters to the FST_CANTTELL rows, where it picks the reason given: 0 reports a disabled
        // content scan, 1024 an unreadable file. Both still assume text.
        int scan;
        // A null pointer means the file is refused. EXPECT_STREQ takes two null pointers as equal
        // and tells null from an empty string, so refusals can share the comparison with the
        // accepted types.
        const char* want;
        const char* msg;
    } cases[] = {
        { FST_TEXT, 0, 0, nullptr, nullptr, nullptr, -1, "text", "" },
        { FST_TEXT, 7, 1, nullptr, nullptr, nullptr, -1, "ctext", "" },
        { FST_TEXT, 7, 1, &forced, nullptr, nullptr, -1, "binary+F", "" },
        { FST_XTEXT, -1, 0, nullptr, nullptr, nullptr, -1, "text",
            "dir/f - using text instead of xtext" },
        { FST_XTEXT, 1, 1, nullptr, nullptr, nullptr, -1, "text+Cx", "" },
        { FST_BINARY, 0, 0, &forced, nullptr, nullptr, -1, "binary+F", "" },
        { FST_XBINARY, -1, 0, nullptr, nullptr, nullptr, -1, "binary",
            "dir/f - using binary instead of xbinary" },
        { FST_APPLEFILE, 3, 0, nullptr, nullptr, nullptr, -1, "binary",
            "dir/f - using binary instead of apple" },
        { FST_APPLEFILE, 4, 0, nullptr, nullptr, nullptr, -1, "apple", "" },
        { FST_CBINARY, 3, 0, nullptr, nullptr, nullptr, -1, "ubinary", "" },
        { FST_SYMLINK, 0, 0, nullptr, nullptr, nullptr, -1, nullptr,
            "dir/f - symlink file can't be added." },
        { FST_SYMLINK, 1, 0, nullptr, nullptr, nullptr, -1, "symlink", "" },
        // A forced type does not turn a link into something else.
        { FST_SYMLINK, 1, 0, &forced, nullptr, nullptr, -1, "symlink", "" },
        { FST_RESOURCE, 1, 0, nullptr, nullptr, nullptr, -1, nullptr,
            "dir/f - resource file can't be added." },
        { FST_DIRECTORY, 99, 0, nullptr, nullptr, nullptr, -1, nullptr,
            "dir/f - directory file can't be added." },
        { FST_SPECIAL, 99, 0, nullptr, nullptr, nullptr, -1, nullptr,
            "dir/f - special file can't be added." },
        { FST_MISSING, 0, 0, nullptr, nullptr, nullptr, -1, "text",
            "dir/f - missing, assuming text." },
        { FST_EMPTY, 0, 0, nullptr, nullptr, &shownAs, -1, "text",
            "dir/f - empty, assuming ktext." },
        { FST_EMPTY, 0, 0, &forced, &wild, nullptr, -1, "binary+F",
            "dir/f - empty, assuming binary+F (*.bin)." },
        { FST_CANTTELL, 0, 0, nullptr, nullptr, nullptr, 0, "text",
            "dir/f - content scan disabled, assuming text." },
        { FST_CANTTELL, 0, 0, nullptr, nullptr, nullptr, 1024, "text",
            "dir/f - unreadable, assuming text." },
        { FST_UNICODE, 4, 0, nullptr, nullptr, nullptr, -1, "text",
            "dir/f - using text instead of unicode" },
        { FST_UNICODE, 5, 0, nullptr, nullptr, nullptr, -1, "unicode", "" },
        { FST_UNICODE, 5, 1, nullptr, nullptr, nullptr, -1, "unicode+C", "" },
        { FST_XUNICODE, 6, 1, nullptr, nullptr, nullptr, -1, "xunicode+C", "" },
        { FST_UTF16, 5, 0, nullptr, nullptr, nullptr, -1, "binary",
            "dir/f - using binary instead of utf16" },
        { FST_XUTF16, 6, 1, nullptr, nullptr, nullptr, -1, "xutf16+C", "" },
        { FST_UTF8, 6, 0, nullptr, nullptr, nullptr, -1, "text",
            "dir/f - using text instead of utf8" },
        { FST_XUTF8, 7, 0, nullptr, nullptr, nullptr, -1, "xutf8", "" },
        // No row: the text rule.
        { FST_RTEXT, 7, 1, nullptr, nullptr, nullptr, -1, "ctext", "" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.detected) + " at " + std::to_string(k.xfiles));
        // Made anew for each row, so a message from one row cannot satisfy or spoil the next.
        Error e;
        // Here scan comes before the three type pointers, and wildType before force, unlike in the
        // rows. The three pointers have the same type, so the compiler would not notice a swap.
        const char* got = clientCheckFileType(f.get(), static_cast<FileSysType>(k.detected),
            k.xfiles, k.checkSize, k.scan, k.wildType, k.force, k.msgType, &e);
        EXPECT_STREQ(got, k.want);
        EXPECT_EQ(Fmt(e), k.msg);
        // Holds for refusals as well. A caller has to recognise a refused file by the null result,
        // since IsError stays false even when a message is set.
        EXPECT_FALSE(e.IsError());
    }
}

// The same link and level as in the table above, where the forced type was ignored. With the
// tunable at 1 the forced "binary" wins.
TEST(CheckFileType, SymlinkTypemapLetsAForcedTypeThrough)
{
    std::unique_ptr<FileSys> f(FileSys::Create(FST_BINARY));
    f->Set(StrRef("l"));
    StrRef forced("binary");
    // Tunables are set through a static call and outlive the test, so the value is put back at the
    // end. The check in between is an EXPECT, which lets the reset run even when it fails.
    Z9Tunable::Set("filesys.symlink.typemap=1");
    Error e;
    EXPECT_STREQ(clientCheckFileType(f.get(), FST_SYMLINK, 1, 0, -1, nullptr, &forced, nullptr, &e),
        "binary");
    Z9Tunable::Set("filesys.symlink.typemap=0");
}

// ---- end to end ----

int delegateAnswer = 0;
// Not reset between plays unless a test does it, so a test can count calls over several commands.
int delegateCalls = 0;
// Gets nothing but the client and the error, so the tests steer it and read its use through the
// two globals. Returning 1 says the agent has dealt with the file, 0 lets the local check go on.
int Delegate(Client*, Error*)
{
    ++delegateCalls;
    return delegateAnswer;
}

// Gives each test its own workspace and plays scripted commands against it. A test writes files,
// calls Play, then looks at the reply log, the user's messages and the error count.
class CheckFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The workspace is a subdirectory and not the home directory itself, which leaves room
        // beside it for files that count as outside.
        ws = home.dir + "/ws";
        std::filesystem::create_directories(ws + "/.tmp");
        // The temporary path is inside the bound too; /tmp would hold
        // the "outside" files.
        home.Save("TEMP", (ws + "/.tmp").c_str());
    }
    // The delegate is registered globally, so it is taken out here even if the test stopped early.
    // Otherwise later tests would be answered by it.
    void TearDown() override { clientSetAltSyncCheckFile(nullptr); }

    // Runs one command and replaces the log and the error count with those of this run. Messages
    // in ui pile up across calls, so a test that counts them has to clear them first. The client
    // is bound to the workspace through Z9CLIENTPATH before the steps run. The reference returned
    // is to the member and changes with the next call.
    const std::vector<json>& Play(json steps, const char* xfiles = "7")
    {
        log = clienttest::PlayCommand(
            { { "server2", "60" }, { "xfiles", xfiles } }, steps, &ui, home.dir + "/tickets",
            [this](Client& c) { c.GetEnviro()->Update("Z9CLIENTPATH", ws.c_str()); }, &errors);
        return log;
    }
    static json Send(json vars) { return { { "send", "client-CheckFile" }, { "vars", vars } }; }
    // The names in absent are fields the reply must not carry. The key is left out when there are
    // none.
    static json Expect(json vars, json absent = json::array())
    {
        json s = { { "expect", "dm-Checked" }, { "vars", vars } };
        if (!absent.empty())
            s["absent"] = absent;
        return s;
    }
    // Looks at the log of the latest Play, so it must be asked before the next one.
    bool Replied() const { return !Received(log, "dm-Checked").is_null(); }
    std::string P(const std::string& name) const { return ws + "/" + name; }

    clienttest::TempHome home;
    clienttest::RecordingUser ui;
    std::string ws;
    std::vector<json> log;
    int errors = 0;
};

// Sends a digest with a named kind and a known type and expects just the comparison result:
// "same", "exists" for a file whose digest differs, or "missing".
TEST_F(CheckFile, DigestOnlyByKind)
{
    clienttest::WriteFile(P("a"), "hello\n");
    const json md5 = { { "md5", "hello\n" } };
    struct Case {
        const char* kind;
        json digest;
        const char* status;
    } cases[] = {
        { "md5", md5, "same" },
        { "md5", "00000000000000000000000000000000", "exists" },
        // SHA-256 of "hello\n"; the Git blob of it; an unknown kind is the
        // binary blob form.
        { "sha256", "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03", "same" },
        { "GitText", "ce013625030ba8dba906f756967f9e9ca394464a", "same" },
        { "GitBinary", "ce013625030ba8dba906f756967f9e9ca394464a", "same" },
        { "whatever", "ce013625030ba8dba906f756967f9e9ca394464a", "same" },
    };
    // The file stays the same through the loop, so a change in status comes from the digest or its
    // kind. A Git blob id is the SHA-1 of "blob 6", a zero byte and the six content bytes, which
    // is why it differs from a plain hash of the file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Play({ Send({ { "path", P("a") }, { "confirm", "dm-Checked" }, { "type", "0" },
                   { "digest", c.digest }, { "digestType", c.kind } }),
            Expect({ { "type", "0" }, { "status", c.status } }) });
    }
    // With no file there is nothing to compare, and "missing" is reported although a digest was
    // supplied.
    Play({ Send({ { "path", P("none") }, { "confirm", "dm-Checked" }, { "type", "0" },
               { "digest", md5 }, { "digestType", "md5" } }),
        Expect({ { "status", "missing" } }) });
}

TEST_F(CheckFile, KnownTypeExistenceDigestAndSize)
{
    // Six bytes, the "6" expected as fileSize below.
    clienttest::WriteFile(P("a"), "hello\n");
    Play({ Send({ { "path", P("a") }, { "confirm", "dm-Checked" }, { "type", "0" },
               { "sendDigest", "" }, { "sendFileSize", "" } }),
        Expect({ { "type", "0" }, { "status", "exists" },
            { "digest", { { "md5", json::array({ "hello\n" }) } } }, { "fileSize", "6" } }) });
    // The server's digest matches; its size is not echoed without
    // "sendFileSize".
    Play({ Send({ { "path", P("a") }, { "confirm", "dm-Checked" }, { "type", "0" },
               { "digest", { { "md5", "hello\n" } } }, { "fileSize", "6" } }),
        Expect({ { "status", "same" } }, { "fileSize" }) });
    // A size that differs: no digest is made.
    Play({ Send({ { "path", P("a") }, { "confirm", "dm-Checked" }, { "type", "0" },
               { "sendDigest", "" }, { "fileSize", "99" }, { "sendFileSize", "" } }),
        Expect({ { "status", "exists" }, { "fileSize", "6" } }, { "digest" }) });
    // The type the server named comes back even though there is no file to look at.
    Play({ Send({ { "path", P("gone") }, { "confirm", "dm-Checked" }, { "type", "1" } }),
        Expect({ { "status", "missing" }, { "type", "1" } }) });
}

TEST_F(CheckFile, DetectedTypes)
{
    clienttest::WriteFile(P("text"), "plain words\n");
    // The length is given because the data starts with a zero byte; built from the bare literal
    // the string would be empty.
    clienttest::WriteFile(P("bin"), std::string("\0\1\2\3\xff\xfe", 6));
    // The literal is split after the byte order mark because a hex escape takes in every hex digit
    // that follows, and the c and a of the next word would be read as part of it.
    clienttest::WriteFile(P("utf8"),
        "\xef\xbb\xbf"
        "caf\xc3\xa9 au lait\n");
    // Two bytes of little-endian byte order mark and three characters of two bytes each make 8.
    // The length is explicit because of the zero bytes.
    clienttest::WriteFile(P("utf16"), std::string("\xff\xfeh\0i\0\n\0", 8));
    clienttest::WriteFile(P("empty"), "");
    // The target is relative, so it resolves to the text file in the link's own directory. The
    // type must still come out as that of the link and not of its target.
    ASSERT_EQ(symlink("text", P("link").c_str()), 0);
    struct Case {
        const char* name;
        const char* xfiles;
        const char* type;
        // How many messages the user sees: one where the type is a fallback or a guess, such as
        // utf8 at level 6 or the empty file, and none where the detected type is used.
        int messages;
    } cases[] = {
        { "text", "7", "text", 0 },
        { "bin", "7", "binary", 0 },
        { "utf8", "7", "utf8", 0 },
        { "utf8", "6", "text", 1 },
        { "utf16", "7", "utf16", 0 },
        { "utf16", "5", "binary", 1 },
        { "empty", "7", "text", 1 },
        { "link", "7", "symlink", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + c.xfiles);
        ui.messages.clear();
        Play({ Send({ { "path", P(c.name) }, { "confirm", "dm-Checked" } }),
                 Expect({ { "type", c.type }, { "status", "exists" } }) },
            c.xfiles);
        EXPECT_EQ(static_cast<int>(ui.messages.size()), c.messages);
    }
    // A link at a level that cannot hold one: refused, counted, no reply.
    ui.messages.clear();
    // Level "0" is below the 1 that the rule table needs for a symlink, so the null result of the
    // type check ends the command without a reply.
    Play({ Send({ { "path", P("link") }, { "confirm", "dm-Checked" } }) }, "0");
    EXPECT_FALSE(Replied());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], P("link") + " - symlink file can't be added.\n");
    EXPECT_EQ(errors, 1);
    // A text file larger than the server's size is compressed text.
    Play({ Send({ { "path", P("text") }, { "confirm", "dm-Checked" }, { "fileSize", "3" },
               { "sendFileSize", "" } }),
        Expect({ { "type", "ctext" }, { "fileSize", "12" } }) });
}

TEST_F(CheckFile, IgnoreRules)
{
    // The rule file has to lie in the workspace under the same name as the Z9IGNORE setting, since
    // that setting is what leads the client to it.
    clienttest::WriteFile(ws + "/.z9ignore", "*.o\n");
    home.Save("Z9IGNORE", ".z9ignore");
    clienttest::WriteFile(P("x.o"), "obj");
    clienttest::WriteFile(P("x.c"), "src");
    Play({ Send({ { "path", P("x.o") }, { "confirm", "dm-Checked" }, { "ignore", "" } }) });
    EXPECT_FALSE(Replied());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], P("x.o") + " - ignored file can't be added.\n");
    // "client-Ack": confirmed at once, nothing else checked or sent.
    Play({ Send({ { "path", P("x.c") }, { "confirm", "dm-Checked" }, { "ignore", "client-Ack" } }),
        Expect(json::object(), { "type", "status" }) });
    // Without the ack the check goes on.
    Play({ Send({ { "path", P("x.c") }, { "confirm", "dm-Checked" }, { "ignore", "" } }),
        Expect({ { "type", "text" } }) });
}

// The link walk starts below the directory given as checkLinks. For via/f it must stop at via and
// name that link in the message, not the file itself.
TEST_F(CheckFile, SymbolicLinkOnThePath)
{
    std::filesystem::create_directories(P("real"));
    clienttest::WriteFile(P("real/f"), "x");
    ASSERT_EQ(symlink("real", P("via").c_str()), 0);
    Play({ Send({ { "path", P("via/f") }, { "confirm", "dm-Checked" }, { "checkLinks", ws } }) });
    EXPECT_FALSE(Replied());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(
        ui.messages[0], P("via/f") + " - symlink at '" + P("via") + "', file can't be added.\n");
    // The path itself a link to a directory.
    ui.messages.clear();
    Play({ Send({ { "path", P("via") }, { "confirm", "dm-Checked" }, { "checkLinks", ws } }) });
    EXPECT_FALSE(Replied());
    ASSERT_EQ(ui.messages.size(), 1u);
    // No link on the way: the check goes on.
    Play({ Send({ { "path", P("real/f") }, { "confirm", "dm-Checked" }, { "checkLinks", ws } }),
        Expect({ { "status", "exists" } }) });
}

// A non-empty directory in the place of a moved file blocks the revert. The message names the file
// from revertmovecheck, not the local path.
TEST_F(CheckFile, RevertMoveDirectory)
{
    std::filesystem::create_directories(P("d"));
    clienttest::WriteFile(P("d/moved"), "x");
    Play({ Send(
        { { "path", P("d") }, { "confirm", "dm-Checked" }, { "revertmovecheck", "a/b" } }) });
    EXPECT_FALSE(Replied());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("Can't revert moved file a/b"), std::string::npos);
    EXPECT_EQ(errors, 1);
    ui.messages.clear();
    Play({ Send({ { "path", P("d") }, { "confirm", "dm-Checked" }, { "revertmovecheck", "a/b" },
        { "revertmovedirnotempty", P("d") } }) });
    EXPECT_FALSE(Replied());
    // The additional variable brings a second message, and both are counted as errors.
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(errors, 2);
    // An empty directory is no obstacle.
    std::filesystem::remove(P("d/moved"));
    Play({ Send({ { "path", P("d") }, { "confirm", "dm-Checked" }, { "revertmovecheck", "a/b" },
               { "type", "0" } }),
        Expect({ { "status", "exists" } }) });
}

TEST_F(CheckFile, PathOutsideTheWorkspaceIsNeverRead)
{
    // Beside the workspace under the same home directory, hence outside the Z9CLIENTPATH bound
    // though it exists and could be read.
    std::string outside = home.dir + "/outside";
    std::filesystem::create_directories(outside);
    clienttest::WriteFile(outside + "/f", "secret");
    // Each step that would touch the path: counting, link walk, type
    // detection, digest.
    for (json extra : { json { { "checkLinks", "/" } }, json { { "revertmovecheck", "x" } },
             json::object(), json { { "type", "0" }, { "sendDigest", "" } } }) {
        SCOPED_TRACE(extra.dump());
        // Cleared for each variant so that exactly one error is proved for each. This refusal
        // arrives in ui.errors, unlike the "can't be added" texts, which are looked up in
        // ui.messages.
        ui.errors.clear();
        json vars = { { "path", outside + "/f" }, { "confirm", "dm-Checked" } };
        vars.update(extra);
        Play({ Send(vars) });
        EXPECT_FALSE(Replied()) << vars.dump() << Received(log, "dm-Checked").dump();
        ASSERT_EQ(ui.errors.size(), 1u);
        EXPECT_NE(ui.errors[0].find("is not inside permitted filesystem path"), std::string::npos)
            << ui.errors[0];
    }
}

// Plays the same request with no agent, with one that answers and with one that declines, to show
// that the answer 0 behaves like having no agent.
TEST_F(CheckFile, AltSyncAgentAnswersOrTheLocalCheckGoesOn)
{
    clienttest::WriteFile(P("a"), "x");
    json vars = { { "path", P("a") }, { "confirm", "dm-Checked" }, { "altSync", "1" } };
    // No agent: the local reply.
    Play({ Send(vars), Expect({ { "status", "exists" } }) });
    clientSetAltSyncCheckFile(Delegate);
    // The agent answered (a virtual file): nothing local.
    delegateAnswer = 1;
    delegateCalls = 0;
    Play({ Send(vars) });
    EXPECT_EQ(delegateCalls, 1);
    EXPECT_FALSE(Replied());
    // The agent said the file exists: the local reply follows.
    delegateAnswer = 0;
    Play({ Send(vars), Expect({ { "status", "exists" }, { "type", "text" } }) });
    // The counter was not reset after the previous play, so 2 means one call for each of the two
    // commands with an agent.
    EXPECT_EQ(delegateCalls, 2);
}

} // namespace
