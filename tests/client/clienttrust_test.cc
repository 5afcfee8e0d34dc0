// The local trust command end to end: the stand-in peer in its TLS mode with
// certificates made by the openssl tool, a trust file in a temporary
// directory, and a ClientUser that records what the command shows.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/client.h"
#include "client/clienttrust.h"
#include "client/clientuser.h"
#include "i18n/charset.h"
#include "msgs/msgclient.h"
#include "msgs/msgclientlocal.h"
#include "msgs/msgrpc.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/errorlog.h"
#include "tests/net/sslcerts.h"
#include "tests/net/z9peerprocess.h"

namespace {

using ssltest::CertDir;

// Builds the string from the buffer's own length, so a message with an embedded null byte is
// compared whole.
std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return std::string(b.Text(), b.Length());
}

// The stand-in server on 127.0.0.1: TLS with the named certificate, or
// clear text when the name is empty.
class Peer : public ssltest::PeerProcess {
public:
    // The log is kept in the test's own directory, so a test can read it back after its commands
    // and check which of them reached the server.
    Peer(CertDir& d, const std::string& name)
        : PeerProcess({ "--timeout", "30", "--log", d.Path("peer.log") }, d.dir, name)
    {
    }
};

// Keeps what the command shows, and answers its question.
class Recorder : public ClientUser {
public:
    using ClientUser::OutputText;
    using ClientUser::Prompt;

    // The text and severity are taken out at once because the Error belongs to the caller, which
    // may clear or reuse it once this returns.
    void Message(Error* e) override
    {
        // The tag has to be sampled during the output call: by the time Run returns, the command
        // has put the former tag back. Each output overwrites the last sample, so the tag of the
        // last one remains.
        SeeTag();
        messages.push_back(Fmt(*e));
        severities.push_back(e->GetSeverity());
    }
    // Both reporting routes end in one list, so a test checks the number and order of messages
    // without caring which route the command took.
    void HandleError(Error* e) override { Message(e); }
    void OutputText(const char* data, int length) override
    {
        SeeTag();
        text.append(data, static_cast<size_t>(length));
    }
    // A null answer plays the end of input: the error is set to Eof and rsp stays untouched. Any
    // other answer, even an unsuitable one such as "YES", is handed over as typed and left for the
    // command to judge.
    void Prompt(const StrPtr& msg, StrBuf& rsp, int noEcho, int, Error* e) override
    {
        prompts.push_back(std::string(msg.Text(), msg.Length()));
        echoOff = noEcho;
        if (answer == nullptr)
            e->Set(MsgClient::Eof);
        else
            rsp.Set(answer);
    }
    void Finished() override { ++finished; }

    std::string text;
    std::vector<std::string> messages;
    std::vector<int> severities;
    std::vector<std::string> prompts;
    const char* answer = nullptr;
    // Stays at -1 while no question is asked. Run relies on this to tell "not asked" from "asked
    // with echo on", which is 0.
    int echoOff = -1;
    int finished = 0;
    std::string tag; // the error log's tag while the command reported

private:
    void SeeTag()
    {
        // The log may have no tag of its own; a null is recorded as a visible word rather than
        // passed to std::string, which must not be built from a null pointer.
        const char* t = AssertLog.GetTag();
        tag = t ? t : "(default)";
    }
};

// Carries the recorded values out of Run, whose Recorder is a local and is gone when Run returns.
struct Result {
    std::string text;
    std::vector<std::string> messages;
    std::vector<std::string> prompts;
    // A difference, not the running total: with 1 error counted before the command and 2 after it,
    // this is 1.
    int errors = 0; // added to the client's count by the command
    std::string tag;
};

// Each test gets a fresh directory, two certificates and an environment pointing into that
// directory. Connect then makes the peer and the client, and Run sends one trust command through
// that client, so a test can issue several commands over the same client and look at the trust
// file between them.
class Trust : public ::testing::Test {
protected:
    void SetUp() override
    {
        Z9Tunable::Set("net.maxclosewait=20");
        trustPath = dir.Path("trust");
        // The last argument lets setenv replace a value inherited from the developer's shell, so
        // the tests work on files in the temporary directory and not on the user's own trust file.
        setenv("Z9TRUST", trustPath.c_str(), 1);
        setenv("Z9ENVIRO", dir.Path("enviro").c_str(), 1);
        setenv("Z9CONFIG", "none", 1);
        setenv("Z9CHARSET", "none", 1);
        // Both certificates are made with the same name, so swapping one for the other changes the
        // key and nothing that a name check would notice.
        ASSERT_TRUE(dir.SelfSigned("self", "localhost"));
        ASSERT_TRUE(dir.SelfSigned("other", "localhost"));
        fpSelf = dir.ToolFingerprint(dir.Path("self.pem"));
        fpOther = dir.ToolFingerprint(dir.Path("other.pem"));
        // The openssl tool prints a fingerprint as two-digit groups joined by colons: 20 groups
        // give 40 digits and 19 colons, 59 characters. An empty or cut-off tool output stops the
        // test here instead of confusing later comparisons.
        ASSERT_EQ(fpSelf.size(), 59u);
        ASSERT_NE(fpSelf, fpOther);
    }

    void TearDown() override
    {
        // The connection is closed while the test's tunables still hold. They are cleared
        // afterwards because they are process-wide and would otherwise carry over into the next
        // test.
        Disconnect();
        Z9Tunable::UnsetAll();
    }

    // Serves the certificate (clear text for "") and connects to it by
    // the given host; ssl says whether the port string asks for TLS.
    void Connect(const std::string& cert, const std::string& host = "127.0.0.1")
    {
        // Makes repeated calls possible: the former client and peer are gone before the members
        // are assigned again.
        Disconnect();
        peer = std::make_unique<Peer>(dir, cert);
        ASSERT_GT(peer->port, 0);
        std::string p = std::to_string(peer->port);
        numeric = "127.0.0.1:" + p;
        named = host + ":" + p;
        port = (cert.empty() ? "" : "ssl:") + named;
        client = std::make_unique<Client>();
        // The port has to be in place before Init. The same client then serves the following Run
        // calls until the next Connect or Disconnect.
        client->SetPort(port.c_str());
        Error e;
        client->Init(&e);
        ASSERT_FALSE(e.Test()) << Fmt(e);
    }

    void Disconnect()
    {
        // The check allows a call with nothing connected, as happens on the first Connect of a
        // test. What Final reports is dropped, since closing is not what these tests examine. The
        // client goes first so that its server is still there while the connection ends.
        if (client) {
            Error e;
            client->Final(&e);
        }
        client.reset();
        peer.reset();
    }

    // The arguments are those after the command's name. A new Recorder per call keeps the output
    // of one command apart from the next, and a null answer means end of input should the command
    // ask its question.
    Result Run(std::vector<const char*> args, const char* answer = nullptr)
    {
        Recorder ui;
        ui.answer = answer;
        // The client's count keeps growing over its life, so the command's own share is found by
        // subtracting.
        int before = client->GetErrors();
        // The array belongs to the by-value parameter and so stays valid for the whole call to
        // client->Run. An empty list passes a count of 0.
        client->SetArgv(static_cast<int>(args.size()), args.data());
        client->Run("trust", &ui);
        Result r;
        r.text = ui.text;
        r.messages = ui.messages;
        r.prompts = ui.prompts;
        r.tag = ui.tag;
        r.errors = client->GetErrors() - before;
        // The question is asked with echo on.
        EXPECT_EQ(ui.echoOff, ui.prompts.empty() ? -1 : 0);
        return r;
    }

    // Nothing to do: the key is already trusted.
    void ExpectEstablished(std::vector<const char*> args)
    {
        Result r = Run(args);
        EXPECT_EQ(r.text, "Trust already established.\n");
        EXPECT_EQ(r.messages.size(), 0u);
        EXPECT_EQ(r.errors, 0);
    }

    std::string File()
    {
        if (!std::filesystem::exists(trustPath))
            return "<none>";
        return ssltest::ReadFile(trustPath);
    }

    // Opening the stream discards the former content, and the temporary stream is destroyed at the
    // end of the statement, so the lines are written out before the next command reads the file.
    void Seed(const std::string& lines) { std::ofstream(trustPath) << lines; }

    std::string Entry(const std::string& key, const char* marker, const std::string& fp)
    {
        return key + "=" + marker + ":" + fp + "\n";
    }

    std::string PortText(const std::string& addr) { return "'" + port + "' (" + addr + ")"; }

    // This verdict is expected in Recorder::text, as ordinary output, whereas the text from
    // Mismatch is expected among the messages.
    std::string Unknown(const std::string& addr, const std::string& fp)
    {
        return "The fingerprint of the server of your Z9PORT setting\n" + PortText(addr) +
            " is not known.\nThat fingerprint is " + fp + "\n";
    }

    std::string Added(const std::string& addr)
    {
        return "Added trust for Z9PORT " + PortText(addr) + "\n";
    }

    // Contains the numeric address without the "ssl:" prefix and ends without a newline, because
    // it is compared with a formatted Error and not with output text.
    std::string Mismatch(const std::string& fp)
    {
        return "******* WARNING Z9PORT IDENTIFICATION HAS CHANGED! *******\n"
               "It is possible that someone is intercepting your connection\n"
               "to the Tarnwick Z9PORT '" +
            numeric +
            "'\nIf this is not a scheduled key change, then you should contact\n"
            "your Tarnwick administrator.\n"
            "The fingerprint for the mismatched key sent to your client is\n" +
            fp;
    }

    // Ends in a newline, and the refused-option cases add another before the reason, so the reason
    // stands after a blank line.
    const std::string usage = "z9 [ -p port ] trust [ -y -n -d -l -f -r -i <fingerprint> ]\n"
                              "\tOnly one of -y -n -d -l -i is allowed.\n"
                              "\tUse z9 trust -h for detailed help.\n";
    const std::string question = "Are you sure you want to establish trust (yes/no)? ";

    // Members are destroyed in reverse order: the client first, then the peer, and the directory
    // last, after the process that uses its files.
    CertDir dir;
    std::string trustPath, fpSelf, fpOther, numeric, named, port;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<Client> client;
};

TEST_F(Trust, ClearTextConnectionNeedsNoTrust)
{
    // Even with -y there is no key to accept. The remark arrives as a message, but it does not
    // raise the error count and no trust file is created.
    Connect("");
    Result r = Run({ "-y" });
    EXPECT_EQ(r.text, "");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "Only SSL connections require trust");
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(File(), "<none>");
}

TEST_F(Trust, RefusedOptionsLeaveTheFileAlone)
{
    Connect("self");
    // The seeded key differs from the server's. If a refused command still went on to look at the
    // key, a mismatch warning or a changed file would give it away.
    Seed(Entry(numeric, "**++**", fpOther));
    struct Case {
        std::vector<const char*> args;
        std::string message;
    } cases[] = {
        { { "-d", "-y" }, usage + "\nToo many options on command!" },
        { { "-l", "-h" }, usage + "\nToo many options on command!" },
        { { "-n", "-i", "AA:BB" }, usage + "\nToo many options on command!" },
        { { "--yes", "--delete" }, usage + "\nToo many options on command!" },
        { { "extra" }, usage + "\nUnexpected arguments." },
        { { "-y", "extra" }, usage + "\nUnexpected arguments." },
        { { "-x" }, usage + "\nInvalid option: -x." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Result r = Run(c.args);
        EXPECT_EQ(r.text, "");
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0], c.message);
        EXPECT_EQ(r.errors, 1);
        EXPECT_EQ(File(), Entry(numeric, "**++**", fpOther));
    }
}

// The three ways to decide are an option, an answer and no answer at all. "yes" and "y" are taken
// while "YES" is not, so the comparison minds the case.
TEST_F(Trust, UnknownKeyAcceptedOrRefused)
{
    struct Case {
        std::vector<const char*> args;
        const char* answer;
        bool asked;
        bool installed;
    } cases[] = {
        { { "-y" }, nullptr, false, true }, { { "--yes" }, nullptr, false, true },
        { { "-n" }, nullptr, false, false }, { {}, "yes", true, true }, { {}, "y", true, true },
        { {}, "no", true, false }, { {}, "YES", true, false },
        { {}, nullptr, true, false }, // end of input at the question
    };
    Connect("self");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args.empty() ? "(none)" : c.args[0]) + " " +
            (c.answer ? c.answer : "(eof)"));
        // An earlier case may have installed the key, and the command would then report
        // established trust instead of showing the fingerprint.
        std::filesystem::remove(trustPath);
        Result r = Run(c.args, c.answer);
        // The streamed part is evaluated only when the check fails, and then the list has at least
        // one element, so the index is valid.
        EXPECT_EQ(r.messages.size(), 0u) << r.messages[0];
        EXPECT_EQ(r.prompts,
            c.asked ? std::vector<std::string> { question } : std::vector<std::string> {});
        if (c.installed) {
            EXPECT_EQ(r.text, Unknown(numeric, fpSelf) + Added(numeric));
            EXPECT_EQ(r.errors, 0);
            EXPECT_EQ(File(), Entry(numeric, "**++**", fpSelf));
        } else {
            EXPECT_EQ(r.text, Unknown(numeric, fpSelf));
            // Declining shows no message of its own, yet the command still counts as failed; a
            // script can tell from the error count that no trust was given.
            EXPECT_EQ(r.errors, 1);
            EXPECT_EQ(File(), "<none>");
        }
    }

    // Once installed, a second run has nothing to do.
    ASSERT_EQ(Run({ "-y" }).errors, 0);
    ExpectEstablished({ "-y" });
    EXPECT_EQ(File(), Entry(numeric, "**++**", fpSelf));
}

TEST_F(Trust, ChangedKeyNeedsForce)
{
    Connect("self");
    // Composed after Connect, because the entry's key contains the port of the peer just started.
    std::string old = Entry(numeric, "**++**", fpOther);
    struct Case {
        std::vector<const char*> args;
        const char* answer;
        std::string text;
        int errors;
        std::string file;
    } cases[] = {
        { { "-y" }, nullptr, "Can't trust mismatched Z9PORT key without the '-f' force option.\n",
            1, old },
        { {}, "yes", "Can't trust mismatched Z9PORT key without the '-f' force option.\n", 1, old },
        { { "-f", "-n" }, nullptr, "", 1, old },
        { { "-f" }, "no", "", 1, old },
        { { "-f", "-y" }, nullptr, Added(numeric), 0, Entry(numeric, "**++**", fpSelf) },
        { { "--force", "--yes" }, nullptr, Added(numeric), 0, Entry(numeric, "**++**", fpSelf) },
        { { "-f" }, "y", Added(numeric), 0, Entry(numeric, "**++**", fpSelf) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            std::string(c.args.empty() ? "(none)" : c.args[0]) + " " + (c.answer ? c.answer : ""));
        // The successful cases overwrite the entry, so each case starts again from the mismatched
        // one.
        Seed(old);
        Result r = Run(c.args, c.answer);
        ASSERT_EQ(r.messages.size(), 1u);
        // The warning is shown in each case, with or without -f and whatever the answer. Only the
        // combination of -f and acceptance replaces the entry; -f with a refusal leaves it and
        // adds no text.
        EXPECT_EQ(r.messages[0], Mismatch(fpSelf));
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(File(), c.file);
    }
}

TEST_F(Trust, ReplacementIsPromotedByTheNextConnection)
{
    Connect("self");
    ASSERT_EQ(Run({ "-y" }).errors, 0);
    // With -r the given fingerprint is stored on a second line for the same address and the
    // trusted entry stays as it is. The server's present key still matches that entry, so no
    // warning appears.
    Result r = Run({ "-r", "-i", fpOther.c_str() });
    EXPECT_EQ(r.text, Added(numeric));
    EXPECT_EQ(r.messages.size(), 0u);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(File(), Entry(numeric, "**++**", fpSelf) + Entry(numeric, "++++++", fpOther));

    // Combined with -r the list shows the replacement entry alone; fpSelf, the trusted one, is
    // absent.
    Result listed = Run({ "-l", "-r" });
    EXPECT_EQ(listed.text, numeric + " " + fpOther + "\n");

    // The server changes its key to the announced one. The new peer has a
    // new port: the entries written above move to its address.
    std::string written = File(), oldNumeric = numeric;
    Connect("other");
    for (size_t at; (at = written.find(oldNumeric)) != std::string::npos;)
        written.replace(at, oldNumeric.size(), numeric);
    Seed(written);

    // No option, question or answer is involved: the new key fails against the trusted entry but
    // matches the replacement. The file then holds a single line, with fpOther moved to the
    // trusted marker and fpSelf gone.
    ExpectEstablished({});
    EXPECT_EQ(File(), Entry(numeric, "**++**", fpOther));
}

TEST_F(Trust, GivenFingerprintOnAnUnknownServer)
{
    Connect("self");
    Result r = Run({ "--input-file", "11:22:33" });
    // The server's own key is shown, the given one installed.
    EXPECT_EQ(r.text, Unknown(numeric, fpSelf) + Added(numeric));
    EXPECT_EQ(r.errors, 0);
    // The value is stored exactly as given; three groups are accepted although a fingerprint from
    // the tool has twenty.
    EXPECT_EQ(File(), Entry(numeric, "**++**", "11:22:33"));

    // Over a mismatch the warning comes first.
    Result m = Run({ "-i", fpOther.c_str() });
    ASSERT_EQ(m.messages.size(), 1u);
    EXPECT_EQ(m.messages[0], Mismatch(fpSelf));
    // The file now holds 11:22:33, which does not match the server. Naming a fingerprint with -i
    // replaces it all the same, without -f and without a question.
    EXPECT_EQ(m.text, Added(numeric));
    EXPECT_EQ(File(), Entry(numeric, "**++**", fpOther));

    // A fingerprint that would split the file's lines is refused.
    Result bad = Run({ "-i", "AA\nevil=**++**:BB" });
    // Two messages are expected: the file still holds fpOther, so the mismatch warning precedes
    // the refusal of the value.
    ASSERT_EQ(bad.messages.size(), 2u);
    EXPECT_EQ(bad.messages[0], Mismatch(fpSelf));
    EXPECT_EQ(bad.messages[1], "Non-printable characters not allowed in 'ticket'.");
    EXPECT_EQ(bad.text, "");
    EXPECT_EQ(bad.errors, 1);
    EXPECT_EQ(File(), Entry(numeric, "**++**", fpOther));
}

TEST_F(Trust, UnusableTrustFileIsNoSuccess)
{
    Connect("self");
    // A directory at the path makes storing fail whoever runs the test; taking away write
    // permission would not stop root.
    std::filesystem::create_directory(trustPath);
    Result r = Run({ "-y" });
    // The fingerprint is shown as usual, but the "Added" line must be missing, since it may only
    // follow an entry that was really stored.
    EXPECT_EQ(r.text, Unknown(numeric, fpSelf));
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "write: " + trustPath + ": the entry was not stored");
    EXPECT_EQ(r.errors, 1);
    EXPECT_TRUE(std::filesystem::is_directory(trustPath));
}

TEST_F(Trust, ArgumentThatCannotBeConvertedRunsNothing)
{
    Connect("self");
    ASSERT_EQ(Run({ "-y" }).errors, 0);
    client->SetTrans(CharSetApi::SHIFTJIS, -2, -2, -2);
    // In Shift-JIS the byte 0x81 begins a two-byte character, and here nothing follows it, so it
    // cannot be converted. The -d before it is valid on its own, which is why the unchanged file
    // shows that the command did not start.
    Result r = Run({ "-d", "\x81" });
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "No Translation for parameter 'arg' value '\x81'!");
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(File(), Entry(numeric, "**++**", fpSelf));

    // The refusal is not held over for the next command.
    client->SetTrans(0, 0, 0, 0);
    ExpectEstablished({});
}

TEST_F(Trust, ListAndDelete)
{
    Connect("self");
    // No trust file exists yet; listing treats that as an empty list and not as an error.
    Result empty = Run({ "-l" });
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.errors, 0);

    ASSERT_EQ(Run({ "-y" }).errors, 0);
    // The argument is read completely before Seed opens the file and empties it, so the entry just
    // installed is kept in front of the two added ones.
    Seed(ssltest::ReadFile(trustPath) + Entry("10.0.0.9:1666", "**++**", "AB:CD") +
        Entry("10.0.0.9:1666", "++++++", "EF:01"));
    Result listed = Run({ "--status" });
    // Without -r only the trusted entries are listed: AB:CD appears and the replacement EF:01 does
    // not. Entries of other servers are included.
    EXPECT_EQ(listed.text, numeric + " " + fpSelf + "\n10.0.0.9:1666 AB:CD\n");
    EXPECT_EQ(listed.messages.size(), 0u);

    Result del = Run({ "-d" });
    EXPECT_EQ(del.text, "Removed trust for Z9PORT " + PortText(numeric) + "\n");
    EXPECT_EQ(del.errors, 0);
    // Only the line for the connected server goes. Both lines for the other address stay, in their
    // order.
    EXPECT_EQ(File(),
        Entry("10.0.0.9:1666", "**++**", "AB:CD") + Entry("10.0.0.9:1666", "++++++", "EF:01"));

    // Deleting where nothing is trusted: the verdict, then the removal.
    Result again = Run({ "-d" });
    EXPECT_EQ(again.text,
        Unknown(numeric, fpSelf) + "Removed trust for Z9PORT " + PortText(numeric) + "\n");
}

TEST_F(Trust, DetailedHelp)
{
    Connect("self");
    Result r = Run({ "-h" });
    ASSERT_EQ(r.messages.size(), 1u);
    const std::string& h = r.messages[0];
    EXPECT_EQ(h,
        "\n"
        "\ttrust -- Establish trust of an SSL connection\n"
        "\n"
        "\tz9 trust [ -l -y -n -d -f -r -i <fingerprint> ]\n"
        "\n"
        "\tEstablish trust of an SSL connection.  This client command manages\n"
        "\tthe z9 trust file.  This file contains fingerprints of the keys\n"
        "\treceived on ssl connections.  When an SSL connection is made, this\n"
        "\tfile is examined to determine if the SSL connection has been used\n"
        "\tbefore and if the key is the same as a previously seen key for that\n"
        "\tconnection.  Establishing trust with a connection prevents undetected\n"
        "\tcommunication interception (man-in-the-middle) attacks.\n"
        "\n"
        "\tMost options are mutually exclusive.  Only the -r and -f options\n"
        "\tcan be combined with the others.\n"
        "\n"
        "\tThe -l flag lists existing known fingerprints.\n"
        "\n"
        "\tWithout options, this command will make a connection to a server\n"
        "\tand examine the key if present, if one cannot be found this command\n"
        "\twill show a fingerprint and ask if this connection should be trusted.\n"
        "\tIf a fingerprint exists and does not match, an error that a possible\n"
        "\tsecurity problems exists will be displayed.\n"
        "\n"
        "\tThe -y flag will cause prompts to be automatically accepted.\n"
        "\n"
        "\tThe -n flag will cause prompts to be automatically refused.\n"
        "\n"
        "\tThe -d flag will remove an existing trusted fingerprint.\n"
        "\n"
        "\tThe -f flag will force the replacement of a mismatched fingerprint.\n"
        "\n"
        "\tThe -i flag will allow a specific fingerprint to be installed.\n"
        "\n"
        "\tThe -r flag specifies that a replacement fingerprint is to be\n"
        "\taffected.  Replacement fingerprints can be used in anticipation\n"
        "\tof a server replacing its key.  If a replacement fingerprint\n"
        "\texists for a connection and the primary fingerprint does not match\n"
        "\twhile the replacement fingerprint does, the replacement fingerprint\n"
        "\twill replace the primary.  This flag can be combined with -l, -i,\n"
        "\tor -d.\n");
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.errors, 0);
    // Asking for help neither examines the key nor creates a trust file.
    EXPECT_EQ(File(), "<none>");

    // The same text through a plain terminal user.
    Error e;
    // The Error is filled beforehand so that the checks below show that it comes back empty, not
    // merely that no new error was added.
    e.Set(MsgRpc::HostKeyUnknown) << "x"
                                  << "y";
    // This call has no Recorder in its path and prints to standard output, so the text is captured
    // there. A newline follows it that the message itself does not have.
    testing::internal::CaptureStdout();
    clientTrustHelp(&e);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(e.GetSeverity(), E_EMPTY);
    EXPECT_EQ(out, h + "\n");
}

TEST_F(Trust, NameSettings)
{
    ASSERT_TRUE(dir.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(dir.Signed("named", "ca", "localhost", "DNS:localhost"));
    std::string fpNamed = dir.ToolFingerprint(dir.Path("named.pem"));
    // The authority is known, so the certificate is not taken for a
    // self-signed one; the connection does not check the chain, so trust
    // has to come from the file.
    Z9Tunable::Set("ssl.client.ca.path", dir.Path("ca.pem").c_str());
    Z9Tunable::Set("ssl.client.cert.validate=0");
    struct Case {
        const char* setting;
        const char* cert;
        const char* host;
        // Among these cases the name is shown when the setting is not 0, the certificate is signed
        // by the known authority and its subject matches the host that was connected to.
        bool byName; // the port text shows the host name
        // The lines expected in the file after -y. Setting 1 with a matching name writes both,
        // setting 2 the name alone, and the remaining cases the numeric address alone.
        bool numericEntry, nameEntry;
    } cases[] = {
        { "0", "named", "localhost", false, true, false },
        { "1", "named", "localhost", true, true, true },
        { "1", "self", "localhost", false, true, false },
        { "1", "named", "127.0.0.1", false, true, false }, // subject names another host
        { "2", "named", "localhost", true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + c.cert + " " + c.host);
        std::filesystem::remove(trustPath);
        // Set before Connect, so that the connection and its client are created under the setting
        // of this case.
        Z9Tunable::Set((std::string("ssl.client.trust.name=") + c.setting).c_str());
        Connect(c.cert, c.host);
        std::string fp = std::string(c.cert) == "named" ? fpNamed : fpSelf;
        std::string shown = c.byName ? named : numeric;
        Result r = Run({ "-y" });
        EXPECT_EQ(r.messages.size(), 0u) << r.messages[0];
        EXPECT_EQ(r.text, Unknown(shown, fp) + Added(shown));
        EXPECT_EQ(r.errors, 0);
        // When both lines are written, the numeric one comes first.
        std::string want = (c.numericEntry ? Entry(numeric, "**++**", fp) : "") +
            (c.nameEntry ? Entry(named, "**++**", fp) : "");
        EXPECT_EQ(File(), want);

        ExpectEstablished({ "-y" });

        Result del = Run({ "-d" });
        EXPECT_EQ(del.text, "Removed trust for Z9PORT " + PortText(shown) + "\n");
        EXPECT_EQ(del.errors, 0);
        EXPECT_EQ(File(), "");
    }
}

TEST_F(Trust, NameOnlyRefusesWhatCannotBeTrustedByName)
{
    ASSERT_TRUE(dir.SelfSigned("ca", "Test Authority", "", true));
    ASSERT_TRUE(dir.Signed("named", "ca", "other.test", "DNS:other.test"));
    Z9Tunable::Set("ssl.client.ca.path", dir.Path("ca.pem").c_str());
    // Under this setting the numeric address is no fallback: where the name cannot be used, the
    // command ends with an error and shows no fingerprint.
    Z9Tunable::Set("ssl.client.trust.name=2");
    struct Case {
        const char* cert;
        std::string message;
    } cases[] = {
        { "self", "Cannot trust self-signed certificate by hostname!" },
        { "named", "Certificate's subject (other.test) doesn't match Z9PORT (localhost)." },
    };
    // The first certificate fails for being self-signed although its name fits. The second has a
    // known signer but names other.test while the connection goes to localhost.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cert);
        Connect(c.cert, "localhost");
        // Deleting is refused as well as adding, with the same message, because both first need
        // the name under which the entry would be kept.
        for (std::vector<const char*> args :
            { std::vector<const char*> { "-y" }, std::vector<const char*> { "-d" } }) {
            Result r = Run(args);
            EXPECT_EQ(r.text, "");
            ASSERT_EQ(r.messages.size(), 1u);
            EXPECT_EQ(r.messages[0], c.message);
            EXPECT_EQ(r.errors, 1);
            EXPECT_EQ(File(), "<none>");
        }
    }
}

TEST_F(Trust, FirstCommandPassesOnceTrusted)
{
    Connect("self");
    Recorder refused;
    int errors = client->GetErrors();
    // The key is unknown at this point, so an ordinary command fails with advice to use the trust
    // command.
    client->Run("info", &refused);
    EXPECT_EQ(client->GetErrors(), errors + 1);
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(refused.messages[0],
        "The authenticity of '" + numeric +
            "' can't be established,\nthis may be your first attempt to connect to this "
            "Z9PORT.\nThe fingerprint for the key sent to your client is\n" +
            fpSelf + "\nTo allow connection use the 'z9 trust' command.");

    ASSERT_EQ(Run({ "-y" }).errors, 0);
    Recorder ui;
    errors = client->GetErrors();
    // The same client is used again without a new Connect, so the entry stored by the trust
    // command has to take effect for the commands that follow it.
    client->Run("info", &ui);
    EXPECT_EQ(client->GetErrors(), errors);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages[0];
    std::string log = ssltest::ReadFile(dir.Path("peer.log"));
    // Only the command run once trusted reached the server, and the trust
    // command itself never did.
    const std::string command = "\"event\": \"command\", \"name\": \"user-info\"";
    size_t at = log.find(command);
    EXPECT_NE(at, std::string::npos) << log;
    // The second search starts one character past the first hit, so finding nothing proves that
    // the command was logged exactly once.
    EXPECT_EQ(log.find(command, at + 1), std::string::npos) << log;
    EXPECT_EQ(log.find("\"user-trust\""), std::string::npos) << log;
}

TEST_F(Trust, PendingCommandsStayPendingAndHearNothing)
{
    Connect("self");
    ASSERT_EQ(Run({ "-y" }).errors, 0);
    Recorder first, pending;
    client->Run("info", &first);
    // Past the first dispatch a command stays pending after RunTag.
    client->RunTag("info", &pending);
    ASSERT_EQ(client->PendingCount(), 1);
    Recorder trust;
    // Clears any arguments, so that the trust command runs without options.
    client->SetArgv(0, nullptr);
    client->RunTag("trust", &trust);
    EXPECT_EQ(trust.text, "Trust already established.\n");
    // The trust command must finish without delivering the other command's outcome. The checks
    // cover both the waiting user and the client's count.
    EXPECT_EQ(pending.text, "");
    EXPECT_EQ(pending.finished, 0);
    EXPECT_EQ(client->PendingCount(), 1);
    // Only now is the waiting command completed, so its Finished call arrives here. The Recorder
    // objects have to live until this point because RunTag was given their addresses.
    client->WaitTag(nullptr);
    EXPECT_EQ(pending.finished, 1);
    EXPECT_EQ(client->PendingCount(), 0);
}

TEST_F(Trust, LogTagIsRestored)
{
    Connect("self");
    // The log is sent to a file and given a tag of the test's own, so that a tag left behind by
    // the command would differ from the expected one.
    std::string logPath = dir.Path("errors.log");
    AssertLog.SetLog(logPath.c_str());
    AssertLog.SetTag("tool");
    struct Case {
        std::vector<const char*> args;
        const char* tagWhileReporting;
    } cases[] = {
        { { "-y" }, "trust" },
        { { "-h" }, "trust" },
        // Shown by the engine once the command has ended.
        { { "-d", "-y" }, "tool" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(Run(c.args).tag, c.tagWhileReporting);
        EXPECT_STREQ(AssertLog.GetTag(), "tool");
    }
    Error e;
    e.Set(MsgRpc::HostKeyUnknown) << "h"
                                  << "k";
    AssertLog.Report(&e);
    // With a start position of 0, rfind can match only at the very beginning, so this checks that
    // the first line starts with the restored tag.
    EXPECT_EQ(ssltest::ReadFile(logPath).rfind("tool ", 0), 0u) << ssltest::ReadFile(logPath);
    // AssertLog is a global that outlives the test, so it is set up anew instead of being left
    // with a log in this test's directory.
    AssertLog.init();
}

} // namespace
