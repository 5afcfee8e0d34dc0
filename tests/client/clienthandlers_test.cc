// The dialogue handlers of the client's table, end to end: a real Client
// against the stand-in server (tests/peers), which checks each reply,
// digests included, with values it works out itself.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/clienthandlers.h"
#include "client/clientsso.h"
#include "client/clientuser.h"
#include "msgs/msgdm.h"
#include "support/digester.h"
#include "support/error.h"
#include "support/mangle.h"
#include "support/strbufdict.h"
#include "support/ticket.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"
#include "tests/client/clienttest.h"

namespace {

using json = nlohmann::ordered_json;

// Builds the string from pointer and length, not from a terminator, so zero bytes survive: the
// three bytes 00 ff 41 come back as a string of length 3.
std::string S(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return S(b);
}

// The text form of the MD5 of `s`, worked out on the test's side. It serves where a test needs the
// digest as a value of its own, as a password or a key, and not as a description for the peer.
std::string Md5(const std::string& s)
{
    MD5 m;
    m.Update(StrRef(s.data(), static_cast<unsigned>(s.size())));
    StrBuf out;
    m.Final(out);
    return S(out);
}

using clienttest::Events;

// What the server received from the client, past the RPC layer's own
// functions.
std::vector<json> Replies(const std::vector<json>& log)
{
    // Keeps just the functions the client sent in answer to the script. `rfind("user-", 0)` can
    // match at index 0 alone, so it is a prefix test: "user-run" gives 0 and is dropped, while
    // "dm-Reply" gives npos and is kept.
    std::vector<json> got;
    for (const json& e : Events(log, "recv")) {
        std::string f = e["func"];
        if (f != "protocol" && f.rfind("user-", 0) != 0 && f != "flush2" && f != "release2")
            got.push_back(e);
    }
    return got;
}

// Failures the user interface or the script raises on purpose. Each has its own code and text and
// takes no arguments, so the text found in `Ui::errors` tells which of them got through.
const ErrorId noInput = { ErrorOf(ES_CLIENT, 980, E_FAILED, 0, 0), "no input here" };
const ErrorId editorGaveUp = { ErrorOf(ES_CLIENT, 981, E_FAILED, 0, 0), "editor gave up" };
const ErrorId nothingTyped = { ErrorOf(ES_CLIENT, 982, E_FAILED, 0, 0), "nothing to type" };
const ErrorId packedFailure = { ErrorOf(ES_CLIENT, 983, E_FAILED, 0, 0), "packed failure" };

// Writes each call into a log it borrows, so the log must outlive the object. The destructor
// writes a line too: that is how a test sees that the client deleted the object, and at which
// point after Done.
class Progress : public ClientProgress {
public:
    explicit Progress(std::vector<std::string>* log) : log(log) { }
    ~Progress() override { log->push_back("destroyed"); }
    void Description(const StrPtr* d, int units) override
    {
        log->push_back("desc " + S(*d) + " " + std::to_string(units));
    }
    void Total(long t) override { log->push_back("total " + std::to_string(t)); }
    int Update(long p) override
    {
        log->push_back("update " + std::to_string(p));
        return 0;
    }
    void Done(int fail) override { log->push_back("done " + std::to_string(fail)); }
    std::vector<std::string>* log;
};

// A sign-on handler with a canned status and text. It notes what it was called with, so a test can
// check both directions: what the client hands over and what it makes of the answer.
class Sso : public ClientSSO {
public:
    ClientSSOStatus Authorize(StrDict& vars, int maxLength, StrBuf& result) override
    {
        seenMax = maxLength;
        StrPtr* d = vars.GetVar("data");
        seenData = d ? S(*d) : "<none>";
        StrPtr* port = vars.GetVar("Z9PORT");
        seenPort = port ? S(*port) : "<none>";
        seenConfirm = vars.GetVar("confirm") != nullptr;
        result.Set(text.c_str());
        return answer;
    }
    ClientSSOStatus answer = CSS_PASS;
    std::string text = "handler output";
    int seenMax = 0;
    std::string seenData, seenPort;
    // Starts as true so that a later check for false also proves that Authorize ran; with false as
    // the start, a handler that was never called would pass.
    bool seenConfirm = true;
};

// Records every callback; answers prompts from a queue.
class Ui : public ClientUser {
public:
    using ClientUser::OutputError;
    using ClientUser::OutputInfo;
    using ClientUser::OutputText;
    using ClientUser::Prompt;

    // Overriding one overload hides the base class's others of the same name; the using
    // declarations above keep them callable through Ui.
    void OutputError(const char* t) override { out.push_back(std::string("error: ") + t); }
    void OutputInfo(char level, const char* t) override
    {
        out.push_back(std::string("info") + level + ": " + t);
    }
    void OutputText(const char* t, int n) override { out.push_back("text: " + std::string(t, n)); }
    void OutputBinary(const char* t, int n) override
    {
        out.push_back("binary: " + std::string(t, n));
    }
    // Flattens a record to "name=value " pairs in the order they are stored, with a space after
    // the last one too, and leaves out "func", which is the name of the call and not part of the
    // record. The loop ends when GetVar finds no variable at index `i`.
    void OutputStat(StrDict* d) override
    {
        std::string rec;
        StrRef n, v;
        for (int i = 0; d->GetVar(i, n, v); ++i)
            if (S(n) != "func")
                rec += S(n) + "=" + S(v) + " ";
        out.push_back("stat: " + rec);
    }
    // Errors and messages go to separate lists, apart from `out`, so a test can tell which path a
    // text took. The order between the lists is not recorded.
    void HandleError(Error* e) override { errors.push_back(Fmt(*e)); }
    void Message(Error* e) override { messages.push_back(Fmt(*e)); }
    // Both Prompt forms log the question before they look for an answer, so a prompt that fails
    // still shows in `asked`. The suffix " [noecho]" records the flag the client passed.
    void Prompt(const StrPtr& msg, StrBuf& rsp, int noEcho, int, Error* e) override
    {
        asked.push_back(S(msg) + (noEcho ? " [noecho]" : ""));
        Answer(rsp, e);
    }
    void Prompt(Error* msg, StrBuf& rsp, int noEcho, int, Error* e) override
    {
        asked.push_back(Fmt(*msg) + (noEcho ? " [noecho]" : ""));
        Answer(rsp, e);
    }
    // The buffer is filled even when the call is to fail, so the client receives text and error
    // together and a test can see what it does with both.
    void InputData(StrBuf* buf, Error* e) override
    {
        buf->Set(input.c_str());
        if (inputFails)
            e->Set(noInput);
    }
    void ErrorPause(char* t, Error*) override { out.push_back(std::string("pause: ") + t); }
    void HandleUrl(const StrPtr* url) override { urls.push_back(S(*url)); }
    // Plays the editor: it notes the text it was given, then either fails without touching the
    // file or writes the text back with `editAppend` at the end. With an empty `editAppend` the
    // file is still rewritten, with the same content, which is the "unchanged" case.
    void Edit(FileSys* f, Error* e) override
    {
        StrBuf text;
        f->ReadFile(&text, e);
        edited.push_back(S(text));
        if (editFails) {
            e->Set(editorGaveUp);
            return;
        }
        StrBuf changed(text);
        changed.Append(editAppend.c_str());
        f->WriteFile(&changed, e);
    }
    // The caller becomes the owner of the object. It logs into the same list as this function, so
    // creation, updates and destruction appear in one sequence.
    ClientProgress* CreateProgress(int type) override
    {
        progress.push_back("create " + std::to_string(type));
        return new Progress(&progress);
    }

    std::deque<std::string> replies;
    std::vector<std::string> out, errors, messages, asked, urls, edited, progress;
    std::string input;
    bool inputFails = false;
    bool editFails = false;
    std::string editAppend;

private:
    // Takes the next queued reply. An empty queue is an error and not an empty answer, so a prompt
    // the test did not plan for fails visibly. To type nothing, a test queues "".
    void Answer(StrBuf& rsp, Error* e)
    {
        if (replies.empty()) {
            e->Set(nothingTyped);
            return;
        }
        // The reply has to be read before pop_front, which destroys the string that c_str() points
        // into.
        rsp.Set(replies.front().c_str());
        replies.pop_front();
    }
};

// A step list for one command.
json Send(const char* func, json vars) { return { { "send", func }, { "vars", vars } }; }
// A step in which the peer waits for `func` from the client and checks its variables. `absent`
// names variables that must not be there and is left out when empty. Tests put null for a value
// they can't state beforehand, such as a cipher text, and then examine the received value
// themselves.
json Expect(const char* func, json vars = json::object(), json absent = json::array())
{
    json s = { { "expect", func }, { "vars", vars } };
    if (!absent.empty())
        s["absent"] = absent;
    return s;
}
// Computes nothing: it describes a digest that the peer works out from the parts. Descriptions
// nest, so Md5Of({ Md5Of({ "pw" }), "SALT" }) is the digest of the inner digest followed by SALT.
json Md5Of(json parts) { return { { "md5", parts } }; }
// Stands for the server's address inside a script. The script is written before the peer has a
// port, so the tests can't put the real address there.
const json serverAddr = { { "addr", "server" } };

// One command against a fresh peer and client, in a private home.
class Session {
public:
    // Relies on `home` being built before the constructor body runs. The tickets go into the
    // private home, so one test never finds another's.
    Session() { ticketFile = home.dir + "/tickets"; }

    // Plays the steps as the command "user-run" and runs it; `prepare`
    // sets the client up after Init.
    const std::vector<json>& Play(
        json steps, const char* level = "60", const std::function<void(Client&)>& prepare = nullptr)
    {
        // The level is announced as the protocol variable "server2". It is written into the
        // member, so capabilities a test put into `protocol` beforehand, such as "accessToken", go
        // out along with it.
        protocol["server2"] = level;
        json script = { { "protocol", protocol },
            { "commands", json::array({ { { "name", "user-run" }, { "steps", steps } } }) } };
        clienttest::Peer peer(script);
        EXPECT_NE(peer.port, 0);
        // Port, ticket file and user are set before Init, which opens the connection. `prepare`
        // comes after it, so what it sets, such as a password or a handle, meets a client that is
        // already connected.
        client.SetPort(peer.Port().c_str());
        client.SetTicketFile(ticketFile.c_str());
        client.SetUser("bob");
        Error e;
        client.Init(&e);
        EXPECT_FALSE(e.Test()) << Fmt(e);
        if (prepare)
            prepare(client);
        // "run" is the command the script holds as "user-run"; the two names have to agree.
        client.Run("run", &ui);
        // The client finishes with the connection before the peer is asked for its log, so the log
        // covers the whole exchange.
        client.Final(&e);
        log = peer.Finish();
        // This is where the Expect steps take effect: a reply that differed is a "mismatch" event
        // in the log and fails the test here. The tests themselves therefore check just what the
        // peer can't see, such as the user interface, the counters and the ticket file.
        for (const json& m : Events(log, "mismatch"))
            ADD_FAILURE() << m.dump();
        return log;
    }

    // First: the settings are in place before the client reads them.
    clienttest::TempHome home;
    // Declared after `home`, so it is also destroyed before it, while the directory still exists.
    Client client;
    Ui ui;
    std::vector<json> log;
    std::string ticketFile;
    // The server's capabilities beside its level.
    json protocol = json::object();
};

// Gives each test a Session of its own. Tests that run a table of cases use plain TEST and make
// one Session per case, so that no reply, error count or handle carries over from case to case.
class Dialogue : public ::testing::Test {
protected:
    Session s;
};

} // namespace

// ---- output, errors and tagged data ----

TEST_F(Dialogue, OutputRowsReachTheUserAndCountErrors)
{
    // An error travels as one marshalled string in "data"; the client has to unpack it before it
    // can format the text.
    Error packed;
    packed.Set(packedFailure);
    StrBuf marshalled;
    packed.Marshall0(marshalled);

    s.Play({ Send("client-OutputError", { { "data", "bad thing" } }),
        Send("client-OutputError", { { "data", "only a warning" }, { "warning", "" } }),
        Send("client-OutputInfo", { { "data", "hello" }, { "level", "2" } }),
        Send("client-OutputData", { { "data", "plain" } }),
        Send("client-OutputText", { { "data", "some text" } }),
        Send("client-OutputText", { { "data", "raw text" }, { "trans", "no" } }),
        Send("client-OutputBinary", { { "data", { { "hex", "00ff41" } } } }),
        Send("client-ErrorPause", { { "data", "wait here" } }),
        Send("client-HandleError", { { "data", S(marshalled) } }) });
    // The binary row is 11 bytes long, 8 for "binary: " and 3 of data, and needs the explicit
    // length because of the zero byte. The literal is split before "A" because A is a hex digit
    // and would otherwise become part of the \xff escape. Data sent without a level arrives as
    // info level 0.
    std::vector<std::string> want = { "error: bad thing", "error: only a warning", "info2: hello",
        "info0: plain", "text: some text", "text: raw text",
        std::string("binary: \0\xff"
                    "A",
            11),
        "pause: wait here" };
    EXPECT_EQ(s.ui.out, want);
    ASSERT_EQ(s.ui.errors.size(), 1u);
    EXPECT_EQ(s.ui.errors[0], "packed failure");
    // One for the error without "warning", one for the handled failure.
    EXPECT_EQ(s.client.GetErrors(), 2);
    // None of these calls is a question, so the client must not answer any of them.
    EXPECT_TRUE(Replies(s.log).empty());
}

// FstatPartial adds its variables to a pending record; FstatInfo adds its own and shows the whole.
// The second FstatInfo comes out as "depotFile=//c" alone, which proves that the pending record
// was emptied when the first was shown.
TEST_F(Dialogue, PartialTaggedRecordsMergeIntoOne)
{
    s.Play({ Send("client-FstatPartial", { { "depotFile", "//a/b" } }),
        Send("client-FstatPartial", { { "rev", "3" } }),
        Send("client-FstatInfo", { { "type", "text" } }),
        Send("client-FstatInfo", { { "depotFile", "//c" } }),
        // A message in between drops what was pending.
        Send("client-FstatPartial", { { "lost", "1" } }),
        Send("client-OutputInfo", { { "data", "between" } }),
        Send("client-FstatInfo", { { "kept", "2" } }) });
    std::vector<std::string> want = { "stat: depotFile=//a/b rev=3 type=text ",
        "stat: depotFile=//c ", "info0: between", "stat: kept=2 " };
    EXPECT_EQ(s.ui.out, want);
}

// "noprompt" makes the client reuse the last reply without asking, which lets the script look at
// what is still stored. After the E_INFO message the reply is still "first"; after the E_FAILED
// one it is "".
TEST_F(Dialogue, MessageCountsSevereOnesAndClearsTheLastReply)
{
    // One reply for three prompts: if "noprompt" were ignored, the second prompt would find the
    // queue empty and fail.
    s.ui.replies = { "first" };
    s.Play({ Send("client-Prompt", { { "data", "Name: " }, { "confirm", "dm-Name" } }),
        Expect("dm-Name", { { "data", "first" } }),
        Send("client-Message",
            { { "code0", std::to_string(ErrorOf(ES_CLIENT, 9, E_INFO, 0, 0)) },
                { "fmt0", "just info" } }),
        Send("client-Prompt",
            { { "data", "Again: " }, { "confirm", "dm-Again" }, { "noprompt", "" } }),
        Expect("dm-Again", { { "data", "first" } }),
        Send("client-Message",
            { { "code0", std::to_string(ErrorOf(ES_CLIENT, 9, E_FAILED, 0, 1)) },
                { "fmt0", "failed %what%" }, { "what", "here" } }),
        Send("client-Prompt",
            { { "data", "Again: " }, { "confirm", "dm-Again" }, { "noprompt", "" } }),
        Expect("dm-Again", { { "data", "" } }) });
    std::vector<std::string> want = { "just info", "failed here" };
    EXPECT_EQ(s.ui.messages, want);
    // Of the two messages just the E_FAILED one is counted, though both are shown.
    EXPECT_EQ(s.client.GetErrors(), 1);
    EXPECT_EQ(s.ui.asked.size(), 1u);
}

// ---- prompts ----

TEST(Prompt, RepliesByEchoDigestAndCipherRules)
{
    // 26 characters, longer than the 16 that "truncate" keeps, so a digest of the whole would
    // differ from one of "abcdefghijklmnop".
    const std::string longReply = "abcdefghijklmnopqrstuvwxyz";
    // One row for each way a reply is encoded. A prompt containing "password" in any case, or
    // "noecho", gets the MD5 of the reply. With "digest", a value is hashed in after that, and at
    // level 60 the server's address as well: for "pw" and SALT, md5(md5(md5(pw) SALT) address).
    // Levels 28 and 20 stop before the address. An empty reply stays empty in every form, so the
    // server can tell it from a typed one.
    struct Case {
        const char* name;
        const char* level;
        json vars;
        std::string typed;
        json want; // the reply's "data", as the peer works it out
        bool daddr;
    } cases[] = {
        { "plain", "60", { { "data", "Name: " } }, "bob", "bob", false },
        { "password text", "60", { { "data", "Enter PassWord: " } }, "secret", Md5Of({ "secret" }),
            false },
        { "no echo", "60", { { "data", "Token: " }, { "noecho", "" } }, "tok", Md5Of({ "tok" }),
            false },
        { "empty password", "60", { { "data", "Password: " } }, "", "", false },
        { "digest, new level", "60", { { "data", "Password: " }, { "digest", "" } }, "pw",
            Md5Of({ Md5Of({ "pw" }), serverAddr }), true },
        { "digest with value", "60", { { "data", "Password: " }, { "digest", "SALT" } }, "pw",
            Md5Of({ Md5Of({ Md5Of({ "pw" }), "SALT" }), serverAddr }), true },
        { "digest, old level", "28", { { "data", "Password: " }, { "digest", "SALT" } }, "pw",
            Md5Of({ Md5Of({ "pw" }), "SALT" }), true },
        { "digest, truncated", "20",
            { { "data", "Password: " }, { "digest", "" }, { "truncate", "" } }, longReply,
            Md5Of({ longReply.substr(0, 16) }), true },
        { "digest, short reply not cut", "20",
            { { "data", "Password: " }, { "digest", "" }, { "truncate", "" } }, "short",
            Md5Of({ "short" }), true },
        { "digest, empty reply", "60", { { "data", "Password: " }, { "digest", "" } }, "", "",
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.ui.replies = { c.typed };
        json vars = c.vars;
        vars["confirm"] = "dm-Reply";
        // "daddr" goes with a digest reply, at the old levels too, though the digest there does
        // not include the address. In the other cases, the empty digest reply among them, it must
        // be absent and not merely empty.
        json absent = c.daddr ? json::array() : json::array({ "daddr" });
        json expectVars = { { "data", c.want }, { "confirm", "dm-Reply" } };
        if (c.daddr)
            expectVars["daddr"] = serverAddr;
        s.Play({ Send("client-Prompt", vars), Expect("dm-Reply", expectVars, absent) }, c.level);
        ASSERT_EQ(s.ui.asked.size(), 1u);
        // The no-echo flag comes from the variable alone. The word "password" in the text changes
        // how the reply is sent, not how the prompt is shown.
        bool noecho = c.vars.contains("noecho");
        EXPECT_EQ(s.ui.asked[0], std::string(c.vars["data"]) + (noecho ? " [noecho]" : ""));
    }
}

// With "mangle" the reply travels enciphered and not digested, so the original can be recovered.
// The test does so with a key it derives itself: the MD5 of "M1" followed by "bob".
TEST(Prompt, MangledReplyDecipheresWithTheAgreedKey)
{
    Session s;
    s.ui.replies = { "topsecret" };
    s.Play({ Send("client-Prompt",
                 { { "data", "Password: " }, { "mangle", "M1" }, { "user", "bob" },
                     { "confirm", "dm-Reply" } }),
        Expect("dm-Reply", { { "data", nullptr } }) });
    std::vector<json> replies = Replies(s.log);
    ASSERT_EQ(replies.size(), 1u);
    std::string sent = replies[0]["vars"]["data"];
    EXPECT_NE(sent, "topsecret");
    // The key: MD5 of the mangle value and the user; no digest was kept.
    std::string key = Md5("M1bob");
    Mangle m;
    StrBuf plain;
    Error e;
    m.Out(StrRef(sent.c_str()), StrRef(key.c_str()), plain, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(S(plain), "topsecret");
}

// Two prompts against one queued reply. The first has no "data" and is formatted from its message
// code and variables; the second finds the queue empty, so the user interface reports an error.
TEST(Prompt, ErrorFormAndFailures)
{
    Session s;
    s.ui.replies = { "yes" };
    s.Play({ // No "data": the prompt is a message built from the variables.
        Send("client-Prompt",
            { { "code0", std::to_string(ErrorOf(ES_CLIENT, 7, E_INFO, 0, 1)) },
                { "fmt0", "Really delete %name%?" }, { "name", "x.c" },
                { "confirm", "dm-Reply" } }),
        Expect("dm-Reply", { { "data", "yes" } }),
        // The user interface fails: no reply, the command ends.
        Send("client-Prompt", { { "data", "More: " }, { "confirm", "dm-More" } }),
        Send("client-OutputInfo", { { "data", "after" } }) });
    std::vector<std::string> want = { "Really delete x.c?", "More: " };
    EXPECT_EQ(s.ui.asked, want);
    // Just the first prompt was answered. The failed one sends nothing back, not even an empty
    // reply, and since the failure is fatal the "after" line is never shown.
    ASSERT_EQ(Replies(s.log).size(), 1u);
    ASSERT_FALSE(s.ui.errors.empty());
    EXPECT_NE(s.ui.errors.back().find("Fatal client error; disconnecting!"), std::string::npos);
    EXPECT_TRUE(s.ui.out.empty());
}

// ---- the login challenge ----

TEST(Crypto, TokenDigestsFromThePassword)
{
    // A password that already has the form of an MD5 digest is used as it stands. Hashing it again
    // would give a token that does not match the row "already a digest".
    const std::string hexPassword = Md5("already");
    const std::string longPassword = "abcdefghijklmnopqrstuvwxyz";
    // The token is md5(challenge md5(password)), and at level 60 md5 of that with the server's
    // address. With "pw" and T0K, level 28 sends md5(T0K md5(pw)) and level 60 sends md5(md5(T0K
    // md5(pw)) address). "truncate" cuts the password to 16 characters before the inner digest.
    // Without a password the token is empty, yet "daddr" is still sent.
    struct Case {
        const char* name;
        const char* level;
        std::string password;
        json vars;
        json token;
    } cases[] = {
        { "plain", "60", "pw", json::object(),
            Md5Of({ Md5Of({ "T0K", Md5Of({ "pw" }) }), serverAddr }) },
        { "old level", "28", "pw", json::object(), Md5Of({ "T0K", Md5Of({ "pw" }) }) },
        { "already a digest", "60", hexPassword, json::object(),
            Md5Of({ Md5Of({ "T0K", hexPassword }), serverAddr }) },
        { "truncated", "28", longPassword, { { "truncate", "" } },
            Md5Of({ "T0K", Md5Of({ longPassword.substr(0, 16) }) }) },
        { "no password", "60", "", json::object(), "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        json vars = c.vars;
        vars["token"] = "T0K";
        vars["confirm"] = "dm-Login";
        vars["serverAddress"] = "srv:1";
        s.Play({ Send("client-Crypto", vars),
                   Expect("dm-Login", { { "token", c.token }, { "daddr", serverAddr } },
                       { "token2", "confirm", "serverAddress" }) },
            c.level, [&](Client& cl) { cl.SetPassword(c.password.c_str()); });
        // The client takes "serverAddress" from the challenge as the server's identity. It does
        // not send the variable back.
        EXPECT_EQ(S(s.client.ServerID()), "srv:1");
    }
}

// An access token travels enciphered with a key made from the challenge;
// with no password the token digest is made from the placeholder word.
TEST(Crypto, AccessTokenIsEnciphered)
{
    Session s;
    // The server's announcement that it takes access tokens. It has to be in place before Play,
    // which copies `protocol` into the script.
    s.protocol["accessToken"] = "";
    s.Play(
        { Send("client-Crypto", { { "token", "T0K" }, { "confirm", "dm-Login" } }),
            Expect("dm-Login",
                { { "accessToken", nullptr },
                    { "token", Md5Of({ Md5Of({ "T0K", Md5Of({ "blank" }) }), serverAddr }) } }) },
        "60", [](Client& c) {
            c.SetPassword("");
            StrBuf token("AT-secret-1");
            c.SetAccessToken(&token);
        });
    std::vector<json> replies = Replies(s.log);
    ASSERT_EQ(replies.size(), 1u);
    std::string sent = replies[0]["vars"]["accessToken"];
    // First the token must not be readable in the message; then deciphering has to give it back.
    // Either check alone would pass for a value that was sent plainly or garbled.
    EXPECT_EQ(sent.find("AT-secret"), std::string::npos);
    // The key is the SHA-256 of the three bytes T0K, the challenge itself, with no password or
    // user in it.
    Sha256Digester sha;
    sha.Update(StrRef("T0K"));
    StrBuf key, plain;
    sha.Final(key);
    Mangle m;
    Error e;
    m.Out(StrRef(sent.c_str()), key, plain, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(S(plain), "AT-secret-1");
}

// Through an intermediate server: the client also vouches for the
// address it was reached at.
TEST(Crypto, ExtraAddressCase)
{
    // The proof "dhash0" covers the name, the password, the challenge and the server's address in
    // that order: md5(Edge epw T0K address). It is sent even though the user's own password is
    // empty, in which case "token" is empty too.
    Session s;
    s.Play({ Send("client-Crypto", { { "token", "T0K" }, { "confirm", "dm-Login" } }),
               Expect("dm-Login",
                   { { "caddr", "10.1.2.3" }, { "svrname0", "Edge" }, { "daddr0", serverAddr },
                       { "dhash0", Md5Of({ "Edge", "epw", "T0K", serverAddr }) },
                       { "serverType0", "edge" }, { "token", "" } },
                   { "listenAddr", "token2" }) },
        "60", [](Client& c) {
            c.SetPassword("");
            c.SetEVar(StrRef("ipaddr"), StrRef("10.1.2.3"));
            c.SetEVar(StrRef("svrname"), StrRef("Edge"));
            c.SetEVar(StrRef("password"), StrRef("epw"));
            c.SetEVar(StrRef("serverType"), StrRef("edge"));
        });
}

// ---- tickets ----

TEST(SetPassword, TicketsOnlyForThisServer)
{
    // Four calls, one for each way a ticket can go. Without an address it is stored under the
    // client's port; with a foreign address it is refused; with the address of the server's
    // identity it is stored under that address; with "output" it is shown as a message.
    Session s;
    std::string port;
    s.Play({ Send("client-SetPassword", { { "data", "TICKET1" }, { "data2", "login" } }),
               Send("client-SetPassword",
                   { { "data", "EVIL" }, { "data2", "login" }, { "serverAddress", "other:1666" },
                       { "user", "root" } }),
               Send("client-SetPassword",
                   { { "data", "TICKET2" }, { "data2", "login" }, { "user", "Ann" },
                       { "serverAddress", "srv:2" } }),
               Send("client-SetPassword", { { "data", "SHOWN" }, { "output", "" } }),
               Send("client-OutputInfo", { { "data", "done" } }) },
        "60", [&](Client& c) {
            // Sets the identity that the third call names. Without it "srv:2" would be as foreign
            // as "other:1666".
            c.ServerID().Set("srv:2");
            // Taken here because the peer gets its port inside Play, and the ticket file is
            // searched by that port afterwards.
            port = S(c.GetPort());
        });
    StrBuf path(s.ticketFile.c_str());
    Ticket t(&path);
    // A ticket that came without "user" is filed under "******" and not under the client's user
    // "bob".
    char* got = t.GetTicket(StrRef(port.c_str()), StrRef("******"));
    EXPECT_STREQ(got ? got : "<none>", "TICKET1");
    got = t.GetTicket(StrRef("srv:2"), StrRef("Ann"));
    EXPECT_STREQ(got ? got : "<none>", "TICKET2");
    EXPECT_EQ(t.GetTicket(StrRef("other:1666"), StrRef("root")), nullptr);
    // The refusal is an ordinary error that names the address. The command goes on, as the two
    // later calls and the "done" line show.
    ASSERT_EQ(s.ui.errors.size(), 1u);
    EXPECT_NE(s.ui.errors[0].find("other:1666"), std::string::npos);
    EXPECT_EQ(s.ui.messages, std::vector<std::string> { "SHOWN" });
    EXPECT_EQ(s.ui.out, std::vector<std::string> { "info0: done" });
    EXPECT_TRUE(Replies(s.log).empty());
}

TEST(SetPassword, LogoutAndDigestedTicket)
{
    Session s;
    std::string port;
    // The server sends the ticket combined with a pad made from the
    // client's password.
    const std::string digest = "0123456789ABCDEF0123456789ABCDEF";
    // XOR is its own inverse. The test combines the ticket with a pad made from the digest and
    // md5("pw"); a client that builds the same pad from its own password and combines again gets
    // the ticket back. A wrong pad would leave other text in the ticket file.
    const std::string ticket = "FEDCBA9876543210FEDCBA9876543210";
    Mangle m;
    StrBuf pad, combined(ticket.c_str());
    Error e;
    m.DoIt(StrRef(digest.c_str()), StrRef(Md5("pw").c_str()), pad, 0, 1, &e);
    m.XOR(combined, pad, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);

    // The ticket for "carl" is first stored and then removed by "logout" with empty data, so its
    // absence at the end comes from the removal. The one for "bob" must survive it.
    s.Play({ Send("client-SetPassword",
                 { { "data", S(combined) }, { "digest", digest }, { "data2", "login" },
                     { "user", "bob" } }),
               Send("client-SetPassword",
                   { { "data", "OLD" }, { "data2", "login" }, { "user", "carl" } }),
               Send("client-SetPassword",
                   { { "data", "" }, { "data2", "logout" }, { "user", "carl" } }) },
        "60", [&](Client& c) {
            c.SetPassword("pw");
            port = S(c.GetPort());
        });
    StrBuf path(s.ticketFile.c_str());
    Ticket t(&path);
    char* got = t.GetTicket(StrRef(port.c_str()), StrRef("bob"));
    EXPECT_STREQ(got ? got : "<none>", ticket.c_str());
    EXPECT_EQ(t.GetTicket(StrRef(port.c_str()), StrRef("carl")), nullptr);
    EXPECT_TRUE(s.ui.errors.empty());
}

// ---- single sign-on ----

TEST(SingleSignon, HandlerOutcomesPerServerLevel)
{
    // How the handler's answer becomes a reply. CSS_EXIT depends on the level: at 60 it is sent as
    // "exit" with no text, at 45 as "fail" with a text that says so. Passing and failing keep the
    // handler's text, while CSS_UNSET drops it. A status outside the enum sends the text without
    // any "status".
    struct Case {
        ClientSSOStatus answer;
        const char* level;
        const char* status; // null: none sent
        const char* sso;
    } cases[] = {
        { CSS_PASS, "60", "pass", "handler output" },
        { CSS_FAIL, "60", "fail", "handler output" },
        { CSS_UNSET, "60", "unset", "" },
        { CSS_EXIT, "60", "exit", "" },
        { CSS_EXIT, "45", "fail", "Client aborted SSO" },
        { CSS_SKIP, "60", "unset", "" }, // on to Z9LOGINSSO, which is unset
        { static_cast<ClientSSOStatus>(7), "60", nullptr, "handler output" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + " at " + c.level);
        Session s;
        Sso sso;
        sso.answer = c.answer;
        s.ui.SetSSOHandler(&sso);
        // "ssoArgs" comes back unchanged with every outcome, whatever the handler did.
        json want = { { "sso", c.sso }, { "ssoArgs", "x" } };
        json absent = json::array();
        if (c.status)
            want["status"] = c.status;
        else
            absent.push_back("status");
        s.Play(
            { Send("client-SSO", { { "confirm", "dm-SSO" }, { "data", "D1" }, { "ssoArgs", "x" } }),
                Expect("dm-SSO", want, absent) },
            c.level);
        // The handler sees the server's "data" and also the client's port as Z9PORT. "confirm" is
        // taken out first, since it names the reply function and is no concern of the handler.
        EXPECT_EQ(sso.seenData, "D1");
        EXPECT_EQ(sso.seenPort, S(s.client.GetPort()));
        EXPECT_EQ(sso.seenMax, 131072);
        EXPECT_FALSE(sso.seenConfirm);
        // `sso` is declared after `s` and so destroyed first; the user interface must not keep a
        // pointer to it.
        s.ui.SetSSOHandler(nullptr);
    }
}

// The shell prints its first argument and the argument count, so a value that was split or run as
// code would show. "a b; touch PWNED" has to arrive as one argument, with a count of 1. The
// newline that echo adds is not part of "sso", and an exit code other than 0 gives "fail" with the
// output still sent. The setting "unset" means that there is no command.
TEST(SingleSignon, CommandGetsServerValuesAsWholeArguments)
{
    struct Case {
        const char* setting;
        json vars;
        const char* status;
        const char* sso;
    } cases[] = {
        // No %data%: the data goes to standard input.
        { "/bin/sh -c 'cat; printf \" [%s] [%s]\" \"$1\" \"$#\"' sh %ssoArgs%",
            { { "data", "IN" }, { "ssoArgs", "a b; touch PWNED" } }, "pass",
            "IN [a b; touch PWNED] [1]" },
        // ssoArgs absent: one empty argument.
        { "/bin/sh -c 'printf \"[%s] [%s]\" \"$1\" \"$#\"' sh %ssoArgs%", json::object(), "pass",
            "[] [1]" },
        { "/bin/sh -c 'echo \"$1\"' sh %data%", { { "data", "$(touch PWNED)" } }, "pass",
            "$(touch PWNED)" },
        { "/bin/sh -c 'echo nope; exit 3'", json::object(), "fail", "nope" },
        { "unset", json::object(), "unset", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Session s;
        // Saved before Play, so the setting is there when the client looks it up.
        s.home.Save("Z9LOGINSSO", c.setting);
        json vars = c.vars;
        vars["confirm"] = "dm-SSO";
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        // If a value were executed, `touch PWNED` would write to the current directory. That is
        // made the private home, where the check below looks for the file.
        ASSERT_EQ(chdir(s.home.dir.c_str()), 0);
        s.Play({ Send("client-SSO", vars),
            Expect("dm-SSO", { { "status", c.status }, { "sso", c.sso } }) });
        EXPECT_FALSE(std::filesystem::exists(s.home.dir + "/PWNED"));
        // The working directory belongs to the whole process and this home to one case, so it is
        // put back before the case ends.
        ASSERT_EQ(chdir(cwd), 0);
    }
}

// ---- progress, URLs, ping, acknowledgements ----

TEST_F(Dialogue, ProgressLivesUnderItsHandleUntilDone)
{
    s.Play({ Send("client-Progress",
                 { { "handle", "p1" }, { "type", "2" }, { "desc", "Copying" }, { "units", "1" },
                     { "total", "100" } }),
        Send("client-Progress", { { "handle", "p1" }, { "update", "40" } }),
        Send("client-Progress", { { "handle", "p1" }, { "done", "0" } }),
        Send("client-Progress", { { "handle", "p2" }, { "type", "1" }, { "done", "1" } }),
        Send("client-OutputInfo", { { "data", "end" } }) });
    // Done receives the variable's value plus one: "done" 0 gives "done 1", and 1 gives "done 2".
    // The object is deleted right after. The second handle is created and finished by one message,
    // which shows that "type" is handled before "done" within a call.
    std::vector<std::string> want = { "create 2", "desc Copying 1", "total 100", "update 40",
        "done 1", "destroyed", "create 1", "done 2", "destroyed" };
    EXPECT_EQ(s.ui.progress, want);
    StrBuf p1("p1");
    // The handle's entry may stay in the table after the object is gone, so both no entry and an
    // entry without an object are accepted.
    Handler* h = s.client.GetHandles()->Find(&p1);
    EXPECT_TRUE(!h || !h->lastChance);
}

// The refused URL is counted as an error but does not end the command: the third one is still
// opened.
TEST_F(Dialogue, UrlsOnlyOverHttp)
{
    s.Play({ Send("client-OpenUrl", { { "url", "https://example.invalid/a" } }),
        Send("client-OpenUrl", { { "url", "ftp://example.invalid/b" } }),
        Send("client-OpenUrl", { { "url", "http://example.invalid/c" } }) });
    std::vector<std::string> want = { "https://example.invalid/a", "http://example.invalid/c" };
    EXPECT_EQ(s.ui.urls, want);
    ASSERT_EQ(s.ui.errors.size(), 1u);
    EXPECT_EQ(s.ui.errors[0], "Can't navigate to URL: protocol must either be http or https!");
    EXPECT_EQ(s.client.GetErrors(), 1);
}

// "desc" is filled with as many "b" as "fileSize" asks for, up to 1000000: 5000000 gives a
// million, 10 gives ten, and -4 gives an empty string. "fileSize" itself goes back uncapped.
// Without it there is no "desc" at all, and "time" comes back just when it was sent.
TEST_F(Dialogue, PingPayloadSizes)
{
    s.Play({ Send("client-Ping", { { "fileSize", "5000000" }, { "time", "77" } }),
        Expect("dm-Ping",
            { { "desc", { { "repeat", "b" }, { "times", 1000000 } } }, { "fileSize", "5000000" },
                { "time", "77" } }),
        Send("client-Ping", { { "fileSize", "10" }, { "token", "t" }, { "tag", "g" } }),
        Expect(
            "dm-Ping", { { "desc", "bbbbbbbbbb" }, { "token", "t" }, { "tag", "g" } }, { "time" }),
        Send("client-Ping", { { "fileSize", "-4" } }), Expect("dm-Ping", { { "desc", "" } }),
        Send("client-Ping", { { "value", "v" }, { "blockCount", "3" } }),
        Expect("dm-Ping", { { "value", "v" }, { "blockCount", "3" } },
            { "desc", "time", "fileSize" }) });
    EXPECT_EQ(Replies(s.log).size(), 4u);
}

// The sync time is reported once: the first acknowledgement carries 1234 and the second has none.
// Other variables such as "x" are passed back.
TEST_F(Dialogue, AckReportsSyncTimeOrDeclinesAFailedHandle)
{
    s.Play(
        { Send("client-Ack", { { "confirm", "dm-Ok" }, { "x", "1" } }),
            Expect("dm-Ok", { { "syncTime", "1234" }, { "x", "1" } }),
            Send("client-Ack", { { "confirm", "dm-Ok" } }),
            Expect("dm-Ok", json::object(), { "syncTime" }),
            Send("client-Ack",
                { { "confirm", "dm-Ok" }, { "decline", "dm-No" }, { "handle", "bad" } }),
            Expect("dm-No", json::object(), { "syncTime" }),
            // The failure was reset by the decline.
            Send("client-Ack", { { "confirm", "dm-Ok" }, { "handle", "bad" } }), Expect("dm-Ok") },
        "60", [](Client& c) {
            c.SetSyncTime(1234);
            Error e;
            StrBuf bad("bad");
            // Marks the handle as failed without any transfer. The third acknowledgement then goes
            // to "decline", which also clears the mark, so the fourth one for the same handle is
            // confirmed.
            c.GetHandles()->SetError(&bad, &e);
        });
    EXPECT_EQ(s.client.GetSyncTime(), 0);
}

// ---- variables sent in pieces ----

json Piece(const char* handle, const std::string& data, long long offset, long long size,
    int sequence, int count)
{
    // Numbers travel as decimal text. `offset` and `size` are long long here so that a test can
    // send values that do not fit into 32 bits.
    return Send("client-WriteVarPartial",
        { { "handle", handle }, { "data", data }, { "offset", std::to_string(offset) },
            { "size", std::to_string(size) }, { "sequence", std::to_string(sequence) },
            { "count", std::to_string(count) } });
}

// Finds the variable the client collected under this handle. Gives null when there is no such
// handle or its object is of another kind. The pointer is borrowed and stays with the client's
// table.
ClientVarHandle* VarHandle(Client& c, const char* name)
{
    StrBuf n(name);
    Handler* h = c.GetHandles()->Find(&n);
    return h ? dynamic_cast<ClientVarHandle*>(h->lastChance) : nullptr;
}

// The first piece fills bytes 0 to 5 and the second starts at 6 and ends at 11, exactly the
// announced size, so the upper bound is inclusive. "w" has 2 of its 4 bytes and counts as
// unfinished, not as failed.
TEST(WriteVarPartial, PiecesAssembleWithinBounds)
{
    Session s;
    s.Play({ Piece("v", "hello ", 0, 11, 0, 2), Piece("v", "world", 6, 11, 1, 2),
        // "sequence" may equal "count".
        Piece("w", "ab", 0, 4, 2, 2), Send("client-OutputInfo", { { "data", "end" } }) });
    ClientVarHandle* v = VarHandle(s.client, "v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(S(v->memStore), "hello world");
    EXPECT_EQ(v->partsRecved, 2u);
    EXPECT_EQ(v->bytesRecved, 11u);
    EXPECT_EQ(v->bytes, 11u);
    ClientVarHandle* w = VarHandle(s.client, "w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(S(w->memStore), "ab");
    EXPECT_EQ(w->isError, 0);
    EXPECT_TRUE(s.ui.errors.empty());
    EXPECT_EQ(s.ui.out, std::vector<std::string> { "info0: end" });
}

TEST(WriteVarPartial, OutOfBoundsPiecesEndTheCommand)
{
    // Each row breaks one limit. In the first, offset 0 plus 4 bytes exceeds a size of 3; in the
    // fourth, sequence 3 exceeds a count of 2; 4294967296 is 2 to the 32nd. The two pieces of the
    // last row fit their size of 9 and follow each other, so the count of 0 is what they violate.
    struct Case {
        const char* name;
        json first;
        json second; // null: none
    } cases[] = {
        { "past the end by one", Piece("v", "abcd", 0, 3, 0, 1), nullptr },
        { "negative offset", Piece("v", "a", -1, 3, 0, 1), nullptr },
        { "negative sequence", Piece("v", "a", 0, 3, -1, 1), nullptr },
        { "sequence past count", Piece("v", "a", 0, 3, 3, 2), nullptr },
        { "size beyond 32 bits", Piece("v", "a", 0, 4294967296LL, 0, 1), nullptr },
        // A hole would make the store hold more than arrived.
        { "hole", Piece("v", "a", 2, 4000000000LL, 0, 2), nullptr },
        { "too many pieces", Piece("v", "a", 0, 9, 0, 0), Piece("v", "b", 1, 9, 0, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        json steps = { c.first };
        if (!c.second.is_null())
            steps.push_back(c.second);
        // Shows whether the command went on after the bad piece. It must not: the violation is
        // fatal, so the text never reaches the user.
        steps.push_back(Send("client-OutputInfo", { { "data", "not shown" } }));
        s.Play(steps);
        ASSERT_FALSE(s.ui.errors.empty());
        EXPECT_NE(s.ui.errors.back().find("Data received out of boundaries."), std::string::npos);
        EXPECT_NE(s.ui.errors.back().find("Fatal client error; disconnecting!"), std::string::npos);
        EXPECT_TRUE(s.ui.out.empty());
        EXPECT_EQ(s.client.GetFatals(), 1);
    }
}

// A handle that failed (on an earlier command of the connection) ignores
// later pieces without a word.
TEST(WriteVarPartial, FailedHandleIgnoresLaterPieces)
{
    Session s;
    s.Play({ Piece("v", "x", 0, 3, 0, 1), Send("client-OutputInfo", { { "data", "shown" } }) },
        "60", [](Client& c) {
            // Size and count agree with the piece sent below, so `isError` is the one reason for
            // ignoring it. Install hands the object to the client's table, and the test does not
            // delete it.
            auto* failed = new ClientVarHandle;
            failed->isError = 1;
            failed->bytes = 3;
            failed->parts = 1;
            StrBuf name("v");
            Error e;
            c.GetHandles()->Install(&name, failed, &e);
            // ASSERT_FALSE returns from the lambda, not from the test, so after a failure here the
            // command would still run.
            ASSERT_FALSE(e.Test());
        });
    EXPECT_TRUE(s.ui.errors.empty());
    EXPECT_EQ(s.ui.out, std::vector<std::string> { "info0: shown" });
    ClientVarHandle* v = VarHandle(s.client, "v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->memStore.Length(), 0u);
    EXPECT_EQ(v->partsRecved, 0u);
}

// ---- required variables ----

TEST(Required, MissingVariableIsFatalWithoutReply)
{
    // Each step lacks a variable its handler can't do without. "type" is needed just for a handle
    // that is not known yet, hence the name "new"; an update to an existing one does without it,
    // as the progress test shows.
    struct Case {
        json step;
        const char* missing;
    } cases[] = {
        { Send("client-Prompt", { { "data", "Name: " } }), "confirm" },
        { Send("client-Ack", { { "decline", "dm-No" } }), "confirm" },
        { Send("client-InputData", json::object()), "confirm" },
        { Send("client-SSO", { { "data", "x" } }), "confirm" },
        { Send("client-Crypto", { { "confirm", "dm-Login" } }), "token" },
        { Send("client-Progress", { { "type", "1" } }), "handle" },
        { Send("client-Progress", { { "handle", "new" } }), "type" },
        { Send("client-OpenUrl", json::object()), "url" },
        { Send("client-SetPassword", { { "data2", "login" } }), "data" },
        { Send("client-EditData", { { "confirm", "dm-Edit" } }), "data" },
        { Send("client-OutputBinary", json::object()), "data" },
        { Send("client-OutputInfo", json::object()), "data" },
        { Send("client-ErrorPause", json::object()), "data" },
        { Send("client-WriteVarPartial",
              { { "handle", "v" }, { "data", "a" }, { "size", "1" }, { "sequence", "0" },
                  { "count", "1" } }),
            "offset" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.dump());
        Session s;
        // A reply is waiting, so the prompt without "confirm" can't fail for want of an answer.
        s.ui.replies = { "typed" };
        s.Play({ c.step, Send("client-OutputInfo", { { "data", "not shown" } }) });
        EXPECT_TRUE(Replies(s.log).empty());
        // One error holds both the missing name and the disconnect text, so the cause is reported
        // together with the consequence and not as a second error.
        ASSERT_EQ(s.ui.errors.size(), 1u);
        EXPECT_NE(
            s.ui.errors[0].find(std::string("Required parameter '") + c.missing + "' not set!"),
            std::string::npos)
            << s.ui.errors[0];
        EXPECT_NE(s.ui.errors[0].find("Fatal client error; disconnecting!"), std::string::npos);
        EXPECT_TRUE(s.ui.out.empty());
        EXPECT_EQ(s.client.GetFatals(), 1);
    }
}

// ---- input and editing ----

TEST_F(Dialogue, InputDataRepliesAlsoAfterAFailure)
{
    s.ui.input = "typed input";
    s.Play({ Send("client-InputData", { { "confirm", "dm-Input" }, { "x", "1" } }),
        Expect("dm-Input", { { "data", "typed input" }, { "x", "1" } }) });
    EXPECT_TRUE(s.ui.errors.empty());

    // A failing input, in a second session so that the first one's results don't mix in. The error
    // is shown, but the reply is sent all the same with empty data and the command goes on; the
    // server is not left waiting.
    Session t;
    t.ui.input = "";
    t.ui.inputFails = true;
    t.Play({ Send("client-InputData", { { "confirm", "dm-Input" } }),
        Expect("dm-Input", { { "data", "" } }), Send("client-OutputInfo", { { "data", "on" } }) });
    EXPECT_EQ(t.ui.errors, std::vector<std::string> { "no input here" });
    EXPECT_EQ(t.ui.out, std::vector<std::string> { "info0: on" });
}

TEST(EditData, EditedFormGoesBackWithItsComparison)
{
    // The reply goes to "confirm" with the edited text and "diff" or "same", depending on whether
    // the file changed. When the editor fails it goes to "decline" with empty data and no
    // comparison, so a form that was only partly edited is not taken for a result.
    struct Case {
        const char* name;
        std::string append;
        bool fails;
        const char* replyTo;
        json compare;
    } cases[] = {
        { "changed", "Extra: 1\n", false, "dm-Edit", "diff" },
        { "unchanged", "", false, "dm-Edit", "same" },
        { "editor fails", "", true, "dm-NoEdit", nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.ui.editAppend = c.append;
        s.ui.editFails = c.fails;
        json want = { { "data", c.fails ? "" : "Form: a\n" + c.append } };
        if (!c.compare.is_null())
            want["compare"] = c.compare;
        s.Play({ Send("client-EditData",
                     { { "data", "Form: a\n" }, { "confirm", "dm-Edit" },
                         { "decline", "dm-NoEdit" }, { "compare", "" } }),
            Expect(c.replyTo, want), Send("client-OutputInfo", { { "data", "after" } }) });
        EXPECT_EQ(s.ui.edited, std::vector<std::string> { "Form: a\n" });
        EXPECT_EQ(s.ui.out, std::vector<std::string> { "info0: after" });
        // The editor's failure is shown to the user once and is not fatal: the "after" line
        // appears in all three cases.
        EXPECT_EQ(s.ui.errors.size(), c.fails ? 1u : 0u);
    }
}

// ---- the zero-sync trigger ----

TEST(ZeroSync, TriggerRunsWithServerValuesAsWholeArguments)
{
    // The trigger writes its first argument and the argument count to the file named by its
    // second. A domain name passed whole gives a count of 2; had "ws; touch PWNED" been split at
    // its spaces, the count would be higher.
    Session s;
    std::string outFile = s.home.dir + "/trigger.out";
    std::string trigger =
        "/bin/sh -c 'printf \"[%s] [%s]\" \"$1\" \"$#\" > \"$2\"' sh %domainName% " + outFile;
    s.home.Save("Z9ZEROSYNC", trigger.c_str());
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    ASSERT_EQ(chdir(s.home.dir.c_str()), 0);
    json saved = { { "code0", std::to_string(MsgDm::DomainSave.code) },
        { "fmt0", "%domainType% %domainName% saved." }, { "domainType", "Client" },
        { "domainName", "ws; touch PWNED" }, { "zerosync", "1" } };
    // Same text, same variables and same "zerosync" flag; the message code alone differs. Both are
    // shown to the user, which is why the same line is expected twice.
    json notSaved = saved;
    notSaved["code0"] = std::to_string(ErrorOf(ES_CLIENT, 9, E_INFO, 0, 2));
    s.Play({ Send("client-Message", saved), Send("client-Message", notSaved) });
    ASSERT_EQ(chdir(cwd), 0);
    std::ifstream f(outFile);
    // Reads the whole file, spaces included. The extra parentheses around the first iterator keep
    // the line from being parsed as a function declaration.
    std::string got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A second run would have found a message of another kind: one line only.
    EXPECT_EQ(got, "[ws; touch PWNED] [2]");
    EXPECT_FALSE(std::filesystem::exists(s.home.dir + "/PWNED"));
    std::vector<std::string> want = { "Client ws; touch PWNED saved.",
        "Client ws; touch PWNED saved." };
    EXPECT_EQ(s.ui.messages, want);
}

// Three messages are expected: the two that were sent, then the failure. A fourth would mean that
// the trigger also ran for the message without "zerosync". The output of the command goes into the
// text without its final newline.
TEST(ZeroSync, FailingTriggerIsShownAsAMessage)
{
    Session s;
    s.home.Save("Z9ZEROSYNC", "/bin/sh -c 'echo broken; exit 4'");
    json saved = { { "code0", std::to_string(MsgDm::DomainSave.code) },
        { "fmt0", "%domainType% %domainName% saved." }, { "domainType", "Client" },
        { "domainName", "ws" }, { "zerosync", "1" } };
    json withoutFlag = saved;
    withoutFlag.erase("zerosync");
    s.Play({ Send("client-Message", withoutFlag), Send("client-Message", saved) });
    ASSERT_EQ(s.ui.messages.size(), 3u);
    EXPECT_EQ(s.ui.messages[2], "Zero-sync trigger failed: broken");
}

// ---- the last reply stays out of every trace ----

namespace {
// Collects the trace in one string, so a text can be searched for across all calls. The hook is
// static because it is called as a plain function, with the object passed as its context.
struct TraceLines {
    std::string all;
    static void Hook(void* ctx, const StrPtr* line)
    {
        static_cast<TraceLines*>(ctx)->all += S(*line);
    }
};
} // namespace

TEST(Prompt, TypedSecretNeverReachesTheTrace)
{
    TraceLines trace;
    Z9DebugConfig cfg;
    cfg.hook = TraceLines::Hook;
    cfg.context = &trace;
    cfg.Install();
    // Turns every debug area up to 5 before the Session is made, so that connecting and the first
    // exchange are traced as well.
    for (int i = 0; i < DT_LAST; ++i)
        z9debugOverride[i] = 5;
    Session s;
    s.ui.replies = { "Hunter2-typed-secret" };
    // Sends the same typed text by two routes, as a digest and then, through "noprompt", as a
    // cipher made from the stored reply. The peer's copy of the data is not checked here; the
    // subject is the trace.
    s.Play({ Send("client-Prompt",
                 { { "data", "Password: " }, { "digest", "" }, { "confirm", "dm-Reply" } }),
        Expect("dm-Reply"),
        Send("client-Prompt",
            { { "data", "Password: " }, { "mangle", "M" }, { "noprompt", "" },
                { "confirm", "dm-Reply" } }),
        Expect("dm-Reply") });
    // The overrides are global to the process; left at 5 they would also apply to the tests that
    // run after this one.
    for (int i = 0; i < DT_LAST; ++i)
        z9debugOverride[i] = -1;
    // The trace was on: it shows the dialogue, never the typed text.
    EXPECT_NE(trace.all.find("client-Prompt"), std::string::npos);
    EXPECT_EQ(trace.all.find("Hunter2"), std::string::npos);
    // The client still holds the typed text, so its absence from the trace does not come from its
    // having been dropped.
    EXPECT_EQ(S(s.client.PBuf()), "Hunter2-typed-secret");
}
