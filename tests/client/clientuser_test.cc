// ClientUser's terminal defaults through pipes and files standing in for
// the terminal, a pseudo-terminal for echo, and recording scripts on PATH
// standing in for the editor, diff, merge and pager programs.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "client/clientprogress.h"
#include "client/clientuser.h"
#include "msgs/msgclient.h"
#include "msgs/msgserver.h"
#include "support/strbufdict.h"
#include "sys/enviro.h"
#include "sys/filesys.h"
#include "tests/client/clienttest.h"

using namespace clienttest;

namespace {

// Runs f with standard input read from `input` and standard output and
// error collected.
struct Terminal {
    // Hold the output of the latest Run only; each call replaces them.
    std::string out, err;

    // The descriptors themselves are exchanged, not just the stdio streams, so a program started
    // by f inherits the files and its output is collected too.
    void Run(const std::string& input, const std::function<void()>& f)
    {
        // These are arrays and not pointers to literals because mkstemp writes the chosen name
        // over the X characters. The names are needed later for reading and unlinking.
        char in[] = "/tmp/z9cu.inXXXXXX", o[] = "/tmp/z9cu.outXXXXXX", e[] = "/tmp/z9cu.errXXXXXX";
        int fi = mkstemp(in), fo = mkstemp(o), fe = mkstemp(e);
        if (write(fi, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
            ADD_FAILURE() << "input not written";
        // Writing left the offset at the end, and dup2 shares that offset, so without the rewind f
        // would see an empty input.
        lseek(fi, 0, SEEK_SET);
        // Text already buffered by the test program must go to the real output before the
        // exchange, or it would turn up in the collected text.
        fflush(stdout);
        fflush(stderr);
        int saved[3] = { dup(0), dup(1), dup(2) };
        dup2(fi, 0);
        dup2(fo, 1);
        dup2(fe, 2);
        // An end of input reached in an earlier Run stays marked on the stream, and unread input
        // stays in its buffer. Both would hide the new file from f.
        clearerr(stdin);
        __fpurge(stdin);
        f();
        // What f printed may still sit in the stdio buffers; flushing after the descriptors are
        // put back would send it to the real output.
        fflush(stdout);
        fflush(stderr);
        for (int i = 0; i < 3; ++i) {
            dup2(saved[i], i);
            close(saved[i]);
        }
        // Input that f left unread must not be seen by a later reader of standard input.
        clearerr(stdin);
        __fpurge(stdin);
        out = ReadFile(o);
        err = ReadFile(e);
        for (int fd : { fi, fo, fe })
            close(fd);
        unlink(in);
        unlink(o);
        unlink(e);
    }
};

class ClientUserTest : public ::testing::Test {
protected:
    // Declared first because the two paths below are built from its directory, and members are
    // initialised in the order of their declaration.
    TempHome home;
    std::string bin = home.dir + "/bin";
    std::string record = home.dir + "/record";

    void SetUp() override
    {
        std::filesystem::create_directory(bin);
        // The directory of scripts comes first, so its scripts win over installed programs of the
        // same name, while the rest of PATH still supplies tools the scripts call, such as
        // basename and cat.
        std::string path = bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
        home.Save("PATH", path.c_str());
        home.Save("REC", record.c_str());
        // Each argument on a line of its own, after the program's name.
        Script("rec",
            "#!/bin/sh\necho \"$(basename \"$0\")\" >> \"$REC\"\n"
            "for a in \"$@\"; do echo \"$a\" >> \"$REC\"; done\n");
        // Stands in for a program that runs but reports failure through its exit status.
        Script("failing", "#!/bin/sh\nexit 3\n");
    }

    // The mode matters: without the execute bits the script could not be started as a program.
    void Script(const std::string& name, const std::string& text)
    {
        WriteFile(bin + "/" + name, text, 0755);
    }

    // The first line is the name of the program and the rest are its arguments, such as { "rec",
    // path }. An empty list means that no recording script ran.
    std::vector<std::string> Recorded()
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(record));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }

    // With an empty text nothing is written, so the object may name a file that does not exist,
    // which the missing-file cases use. The caller owns the object.
    std::unique_ptr<FileSys> File(
        const std::string& path, FileSysType type = FST_TEXT, const std::string& text = "")
    {
        if (!text.empty())
            WriteFile(path, text);
        std::unique_ptr<FileSys> f(FileSys::Create(type));
        f->Set(StrRef(path.c_str()));
        return f;
    }

    // A ClientUser reading the process's settings afresh.
    Enviro env;
    // Settings are read when this is called, so home.Save has to come before it. The users refer
    // to the fixture's one env, which outlives them.
    std::unique_ptr<ClientUser> User()
    {
        env.Reload();
        auto u = std::make_unique<ClientUser>();
        u->SetEnviro(&env);
        return u;
    }
};

TEST_F(ClientUserTest, OutputDefaults)
{
    ClientUser ui;
    Terminal t;
    t.Run("", [&] {
        ui.OutputInfo('0', "zero");
        ui.OutputInfo('1', "one");
        ui.OutputInfo('2', "two");
        ui.OutputError("bad");
        ui.OutputText("raw", 3);
        ui.OutputBinary("\0b", 2);
    });
    // The length is given because of the null byte: 5 + 8 + 12 characters for the three info
    // lines, 3 for the text and 2 for the binary data make 30. Each level adds one "... " in
    // front.
    EXPECT_EQ(t.out, std::string("zero\n... one\n... ... two\nraw\0b", 30));
    EXPECT_EQ(t.err, "bad") << "no newline added";

    // After this call info output is suppressed; nothing may reach standard output.
    ui.SetQuiet();
    t.Run("", [&] { ui.OutputInfo('1', "hidden"); });
    EXPECT_EQ(t.out, "");
}

TEST_F(ClientUserTest, OutputStatLevels)
{
    ClientUser ui;
    Terminal t;
    StrBufDict only;
    only.SetVar("func", "client-FstatInfo");
    t.Run("", [&] { ui.OutputStat(&only); });
    // "func" is left out, and the newline that closes a record is printed even when no field
    // remains.
    EXPECT_EQ(t.out, "\n");

    StrBufDict rec;
    rec.SetVar("depotFile", "//a");
    rec.SetVar("func", "client-FstatInfo");
    rec.SetVar("otherOpen0", "bob");
    rec.SetVar("specFormatted", "");
    rec.SetVar("headRev", "3");
    t.Run("", [&] { ui.OutputStat(&rec); });
    // otherOpen0 is indented one level deeper than the ordinary fields, while func and
    // specFormatted do not appear. The fields keep the order in which they were set.
    EXPECT_EQ(t.out, "... depotFile //a\n... ... otherOpen0 bob\n... headRev 3\n\n");
}

TEST_F(ClientUserTest, HandleErrorAndMessageRoutes)
{
    ClientUser ui;
    Terminal t;
    Error info;
    info.Set(MsgServer::SpecNotCorrect);
    Error failed;
    // Two reports in one Error: the output below shows the later one first.
    failed.Set(MsgClient::Eof);
    failed.Set(MsgClient::NoMerger);
    t.Run("", [&] {
        ui.Message(&info);
        ui.Message(&failed);
    });
    // The route follows the severity: the informational message goes to standard output and the
    // failure to standard error.
    EXPECT_EQ(t.out, "Specification not corrected -- giving up.\n");
    EXPECT_EQ(
        t.err, "No merge program specified with $Z9MERGE or $MERGE.\nEOF reading terminal.\n");
}

// The 3000-character case covers the bound: the reply is cut to 2047 characters and the other 953
// are discarded up to the newline, so that they are not taken for the next answer.
TEST_F(ClientUserTest, PromptReadsOneBoundedLine)
{
    ClientUser ui;
    Terminal t;
    struct Case {
        std::string input, want;
        bool eof;
    } cases[] = {
        { "yes\nno\n", "yes", false },
        { "crlf\r\n", "crlf", false },
        { std::string(3000, 'x') + "\nnext\n", std::string(2047, 'x'), false },
        { "last", "last", false },
        { "", "", true },
    };
    for (const Case& c : cases) {
        StrBuf rsp;
        Error e;
        StrBuf second;
        t.Run(c.input, [&] {
            // Reads whatever the first prompt left. It has an Error of its own because many cases
            // have no second line, and that end of input must not count against the first prompt.
            ui.Prompt(StrRef("Say: "), rsp, 0, &e);
            Error e2;
            ui.Prompt(StrRef(""), second, 0, 1, &e2);
        });
        EXPECT_EQ(std::string(rsp.Text(), rsp.Length()), c.want);
        // Only an input with nothing in it is an end of input. "last" without a newline is still a
        // complete answer.
        EXPECT_EQ(e.CheckId(MsgClient::Eof), c.eof);
        EXPECT_EQ(t.out, "Say: ");
        if (c.input.find("next") != std::string::npos) {
            EXPECT_STREQ(second.Text(), "next") << "the rest of an overlong line is dropped";
        }
    }
}

TEST_F(ClientUserTest, PromptWithoutEchoOnATerminal)
{
    // The child uses the slave side as its terminal, and the test plays keyboard and screen on the
    // master side. A plain file would not do, since echo is a property of terminals.
    int master, slave;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    // A separate process can take the terminal as its descriptors 0 and 1 without disturbing the
    // test program. It leaves through _exit, so the copied test framework does not carry on in the
    // child.
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        dup2(slave, 0);
        dup2(slave, 1);
        ClientUser ui;
        StrBuf rsp;
        Error e;
        ui.Prompt(StrRef("Password: "), rsp, 1, &e);
        struct termios after;
        tcgetattr(0, &after);
        // Exit status: 0 when the reply arrived and echo came back.
        _exit(!strcmp(rsp.Text(), "s3cret") && (after.c_lflag & ECHO) && !e.Test() ? 0 : 1);
    }
    // While the parent held the slave side open, reading from the master would not end after the
    // child's exit, and the second loop below would wait forever.
    close(slave);
    std::string seen;
    char buf[256];
    // Wait for the prompt, so echo is off before the reply is typed.
    while (seen.find("Password: ") == std::string::npos) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        // A read may return only part of the prompt, so the pieces are collected before searching.
        seen.append(buf, n);
    }
    ASSERT_EQ(write(master, "s3cret\n", 7), 7);
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, n);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The terminal itself would have echoed the typed reply to the master side, so its absence
    // from everything read shows that echo was off in time.
    EXPECT_EQ(seen.find("s3cret"), std::string::npos) << seen;
}

TEST_F(ClientUserTest, InputDataWholeAndChained)
{
    ClientUser ui;
    Terminal t;
    StrBuf buf;
    Error e;
    // Without chaining the data runs to the end of the input, newlines included.
    t.Run("all\nof it\n", [&] { ui.InputData(&buf, &e); });
    EXPECT_STREQ(buf.Text(), "all\nof it\n");

    struct Case {
        std::string input, want;
    } cases[] = {
        { "a\n.\nb\n", "a\n" },
        { "a\n..\nb\n", "a\n..\nb\n" },
        { "a\n.", "a\n." },
        { ".\r\nrest\n", "" },
    };
    // With chaining on, a line holding only "." ends the data. The cases show that ".." does not,
    // that a final "." without a newline does not, and that "\r\n" after the dot is accepted.
    commandChaining = 1;
    for (const Case& c : cases) {
        // Starts with content to show that the data is appended to the buffer rather than
        // replacing it.
        StrBuf chained("kept:");
        t.Run(c.input, [&] { ui.InputData(&chained, &e); });
        EXPECT_EQ(std::string(chained.Text(), chained.Length()), "kept:" + c.want) << c.input;
    }
    // This is a global, so it has to be reset before other tests read input.
    commandChaining = 0;
}

TEST_F(ClientUserTest, SilentUserNeverWaitsOnTheTerminal)
{
    // The silent user keeps a pointer to this Error and puts reported errors into it, so it has to
    // outlive the user.
    Error held;
    ClientUserNULL silent(&held);
    Terminal t;
    StrBuf rsp, data;
    Error e1, e2;
    t.Run("typed\n", [&] {
        silent.Prompt(StrRef("Password: "), rsp, 1, &e1);
        silent.InputData(&data, &e2);
        silent.OutputInfo('0', "nothing");
        silent.OutputError("nothing");
        // What the silent user left unread is still there.
        StrBuf line;
        Error e3;
        // An ordinary user reads the same input afterwards. It would find an end of input if
        // either silent call had consumed the line.
        ClientUser().Prompt(StrRef(""), line, 0, 1, &e3);
        silent.OutputText(line.Text(), static_cast<int>(line.Length()));
        // The silent OutputText before this prints nothing, so "typed" is expected once and not
        // twice.
        fputs(line.Text(), stdout);
    });
    EXPECT_TRUE(e1.CheckId(MsgClient::Eof));
    EXPECT_TRUE(e2.CheckId(MsgClient::Eof));
    EXPECT_EQ(t.out, "typed");
    EXPECT_EQ(t.err, "");

    Error report;
    report.Set(MsgClient::NoMerger);
    silent.HandleError(&report);
    EXPECT_TRUE(held.CheckId(MsgClient::NoMerger));
    EXPECT_EQ(silent.GetApiVersion(), 101);
}

TEST_F(ClientUserTest, EditedFormIsKeptOrRemovedByTheNextMessage)
{
    // The recording script leaves the form as it is, so what becomes of the file depends only on
    // the message that follows.
    home.Save("Z9EDITOR", "rec");
    // An error of the test's own, different from the messages the other cases use; an unfamiliar
    // failure has to keep the form.
    const ErrorId other = { 0x30002002, "Something else failed." };
    struct Case {
        const ErrorId* id;
        bool kept;
    } cases[] = {
        { &MsgServer::SpecNotCorrect, true },
        { &MsgClient::GotoUrl, false }, // informational: the server took it
        { &MsgServer::ErrorInSpec, false },
        { &other, true },
    };
    for (const Case& c : cases) {
        auto ui = User();
        std::string path = home.dir + "/form.txt";
        auto f = File(path, FST_TEXT, "Field: value\n");
        f->SetDeleteOnClose();
        Error e;
        Terminal t;
        t.Run("", [&] { ui->EditForm(f.get(), &e); });
        EXPECT_FALSE(e.Test()) << Fmt(e);
        EXPECT_EQ(ui->GetEditFile(), StrRef(path.c_str()));
        Error msg;
        msg.Set(*c.id) << "x";
        t.Run("", [&] { ui->Message(&msg); });
        // The object f still exists at this point, so a missing file was removed while the message
        // was handled and not by f going out of scope.
        EXPECT_EQ(std::filesystem::exists(path), c.kept) << c.id->fmt;
        EXPECT_EQ(
            t.err.find("Edited File " + path + " kept due to errors.") != std::string::npos, c.kept)
            << t.err;
        // The path is forgotten in either case, so a later message cannot act on the same file
        // again.
        EXPECT_EQ(ui->GetEditFile().Length(), 0u);
        std::filesystem::remove(path);
    }
}

TEST_F(ClientUserTest, EditingAWorkspaceFileNeverDeletesIt)
{
    home.Save("Z9EDITOR", "rec");
    auto ui = User();
    std::string path = home.dir + "/workspace.c";
    auto f = File(path, FST_TEXT, "int x;\n");
    Error e;
    Terminal t;
    // Edit, unlike EditForm, must not register the file for removal: the informational message
    // below is the kind that removes a form in the test above.
    t.Run("", [&] { ui->Edit(f.get(), &e); });
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(Recorded(), (std::vector<std::string> { "rec", path }));
    Error info;
    info.Set(MsgClient::GotoUrl) << "u";
    t.Run("", [&] { ui->Message(&info); });
    Error pauseErr;
    char text[] = "pause\n";
    // The newline in the input answers the pause, which would otherwise meet an end of input.
    t.Run("\n", [&] { ui->ErrorPause(text, &pauseErr); });
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(t.err, "pause\n");
    EXPECT_EQ(t.out, "Hit return to continue...");
}

TEST_F(ClientUserTest, EditOfABinaryFileIsRefused)
{
    auto ui = User();
    auto f = File(home.dir + "/b.bin", FST_BINARY, "\x01\x02");
    Error e;
    ui->EditForm(f.get(), &e);
    EXPECT_TRUE(e.CheckId(MsgClient::CantEdit));
    EXPECT_NE(Fmt(e).find("b.bin - can't edit this type of file!"), std::string::npos);
    // The path is remembered even though the edit was refused, but the editor is not started, as
    // the empty record shows.
    EXPECT_EQ(ui->GetEditFile(), StrRef(f->Path()->Text()));
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(ClientUserTest, DiffProgramGetsServerPathsAsSingleWords)
{
    // Names a hostile server could choose: each must stay one argument.
    std::string left = home.dir + "/a b;touch " + home.dir + "/pwned1";
    std::string right = home.dir + "/$(touch " + home.dir + "/pwned2)'\"`x`";
    // A setting with placeholders gets just what it names, so the flag is missing where %diffFlag%
    // is not used. A setting without any, as in the last case, gets the flag and both paths
    // appended.
    struct Case {
        const char* setting;
        bool paged;
        std::vector<std::string> want;
    } cases[] = {
        { "rec %leftPath% %rightPath%", true, { "rec", left, right } },
        { "rec %quote%%leftPath%%quote% '%rightPath%' %diffFlag%", false,
            { "rec", left, right, "-u" } },
        { "rec \"L=%leftPath%\" %leftName%", false, { "rec", "L=" + left, "srv;name" } },
        { "rec", false, { "rec", "-u", left, right } },
    };
    for (const Case& c : cases) {
        home.Save("Z9DIFF", c.setting);
        // This pager exits with 3, and the paged case must still end without an error.
        home.Save("Z9PAGER", "failing");
        // The scripts append to the record, so the arguments of the previous case have to go
        // first.
        std::filesystem::remove(record);
        auto ui = User();
        StrBufDict vars;
        // Variables from this list can be used as placeholders too; the value with a semicolon
        // must also arrive as one argument.
        vars.SetVar("leftName", "srv;name");
        ui->SetVarList(&vars);
        auto f1 = File(left, FST_TEXT, "1\n");
        auto f2 = File(right, FST_TEXT, "2\n");
        Error e;
        // Given without a dash: the expected argument "-u" shows that Diff puts it in front.
        char flags[] = "u";
        Terminal t;
        t.Run("", [&] { ui->Diff(f1.get(), f2.get(), c.paged, flags, &e); });
        EXPECT_FALSE(e.Test()) << c.setting << ": " << Fmt(e);
        EXPECT_EQ(Recorded(), c.want) << c.setting;
        EXPECT_FALSE(std::filesystem::exists(home.dir + "/pwned1"));
        EXPECT_FALSE(std::filesystem::exists(home.dir + "/pwned2"));
    }
}

TEST_F(ClientUserTest, DiffThroughThePager)
{
    // Prints its arguments, so the text that should arrive at the pager is known exactly: the two
    // paths, one to a line.
    Script("show", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done\n");
    // Saves its standard input, which proves that the external program's output was piped to it.
    Script("pager", "#!/bin/sh\ncat > \"$REC.paged\"\n");
    home.Save("Z9DIFF", "show");
    home.Save("Z9PAGER", "pager");
    auto ui = User();
    auto f1 = File(home.dir + "/x.txt", FST_TEXT, "1\n");
    auto f2 = File(home.dir + "/y.txt", FST_TEXT, "2\n");
    Error e;
    Terminal t;
    t.Run("", [&] { ui->Diff(f1.get(), f2.get(), 1, nullptr, &e); });
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(t.out, "") << "the program's output went to the pager";
    EXPECT_EQ(ReadFile(record + ".paged"), home.dir + "/x.txt\n" + home.dir + "/y.txt\n");
}

TEST_F(ClientUserTest, BuiltInDiff)
{
    auto ui = User();
    auto f1 = File(home.dir + "/x.txt", FST_TEXT, "same\n1\n");
    auto f2 = File(home.dir + "/y.txt", FST_TEXT, "same\n2\n");
    Error e;
    Terminal t;
    char unified[] = "u";
    t.Run("", [&] { ui->Diff(f1.get(), f2.get(), 0, unified, &e); });
    EXPECT_FALSE(e.Test()) << Fmt(e);
    // The "u" flag selects the unified form with - and +; the null flags below give the classic
    // form with < and >.
    EXPECT_NE(t.out.find("-1\n+2\n"), std::string::npos) << t.out;

    t.Run("", [&] { ui->Diff(f1.get(), f2.get(), 0, nullptr, &e); });
    EXPECT_NE(t.out.find("< 1\n---\n> 2\n"), std::string::npos) << t.out;

    // Paged: the pager is given the file that holds the difference.
    Script("pager", "#!/bin/sh\ncat \"$1\" > \"$REC.paged\"\n");
    home.Save("Z9PAGER", "pager");
    // The pager was set after the first user was made, so a new one is created to read the
    // setting.
    auto paged = User();
    t.Run("", [&] { paged->Diff(f1.get(), f2.get(), 1, unified, &e); });
    EXPECT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(t.out, "");
    EXPECT_NE(ReadFile(record + ".paged").find("-1\n+2\n"), std::string::npos);

    // A missing second file in unified mode: the whole first file goes.
    auto gone = File(home.dir + "/missing.txt", FST_TEXT);
    auto plain = User();
    Error e2;
    t.Run("", [&] { plain->Diff(f1.get(), gone.get(), 0, unified, &e2); });
    EXPECT_FALSE(e2.Test()) << Fmt(e2);
    EXPECT_NE(t.out.find("-same\n-1\n"), std::string::npos) << t.out;
    Error e3;
    t.Run("", [&] { plain->Diff(f1.get(), gone.get(), 0, nullptr, &e3); });
    EXPECT_TRUE(e3.Test()) << "outside unified mode a missing file is an error";
}

TEST_F(ClientUserTest, BinaryFilesOnlySayTheyDiffer)
{
    auto ui = User();
    auto a = File(home.dir + "/a.bin", FST_BINARY, std::string("\0\1", 2));
    // The same content as a.bin under another name, so silence in the first comparison comes from
    // comparing the bytes and not the paths.
    auto b = File(home.dir + "/b.bin", FST_BINARY, std::string("\0\1", 2));
    auto c = File(home.dir + "/c.bin", FST_BINARY, std::string("\0\2", 2));
    Error e;
    Terminal t;
    t.Run("", [&] { ui->Diff(a.get(), b.get(), 0, nullptr, &e); });
    EXPECT_EQ(t.out, "");
    t.Run("", [&] { ui->Diff(a.get(), c.get(), 0, nullptr, &e); });
    EXPECT_EQ(t.out, "(... files differ ...)\n");
    EXPECT_FALSE(e.Test()) << Fmt(e);
}

TEST_F(ClientUserTest, MergeProgramChoiceAndArguments)
{
    std::string d = home.dir;
    auto base = File(d + "/base", FST_TEXT, "b\n");
    auto theirs = File(d + "/theirs", FST_TEXT, "t\n");
    auto yours = File(d + "/yours.c", FST_TEXT, "y\n");
    auto result = File(d + "/result", FST_TEXT, "r\n");

    auto ui = User();
    Error e;
    ui->Merge(base.get(), theirs.get(), yours.get(), result.get(), &e);
    // Neither variable is set yet, so there is no program to choose and the call ends in an error
    // without starting anything.
    EXPECT_TRUE(e.CheckId(MsgClient::NoMerger));

    struct Case {
        const char* name;
        const char* value;
        std::vector<std::string> want;
    } cases[] = {
        { "MERGE", "rec", { "rec", d + "/base", d + "/theirs", d + "/yours.c", d + "/result" } },
        { "Z9MERGE.c", "rec %resultPath% %basePath%", { "rec", d + "/result", d + "/base" } },
    };
    for (const Case& c : cases) {
        home.Save(c.name, c.value);
        std::filesystem::remove(record);
        Error e2;
        auto u = User();
        u->Merge(base.get(), theirs.get(), yours.get(), result.get(), &e2);
        EXPECT_FALSE(e2.Test()) << Fmt(e2);
        EXPECT_EQ(Recorded(), c.want) << c.name;
    }

    home.Save("Z9MERGE.c", "failing");
    Error e3;
    User()->Merge(base.get(), theirs.get(), yours.get(), result.get(), &e3);
    EXPECT_TRUE(e3.Test()) << "a merge program's non-zero exit is a failure";
}

bool sawOurs = false;
void OurHandler(int) { sawOurs = true; }

TEST_F(ClientUserTest, RunCmdPutsTheProgramsInterruptHandlerBack)
{
    struct sigaction mine { };
    mine.sa_handler = OurHandler;
    sigemptyset(&mine.sa_mask);
    // The extra signal in the mask and the flag below make the handler distinctive: putting back
    // only the function pointer would fail the checks on mask and flags.
    sigaddset(&mine.sa_mask, SIGUSR2);
    mine.sa_flags = SA_NODEFER;
    struct sigaction before;
    ASSERT_EQ(sigaction(SIGINT, &mine, &before), 0);

    Error e;
    ClientUser::RunCmd("true", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &e);
    EXPECT_FALSE(e.Test()) << Fmt(e);
    struct sigaction after;
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, OurHandler);
    EXPECT_TRUE(sigismember(&after.sa_mask, SIGUSR2));
    EXPECT_TRUE(after.sa_flags & SA_NODEFER);

    Error missing;
    // A program that cannot be found must show up in the Error rather than look like a successful
    // run.
    ClientUser::RunCmd(
        "no-such-program-z9", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &missing);
    EXPECT_NE(Fmt(missing).find("Execution Failed"), std::string::npos) << Fmt(missing);
    // Returns the handler that was there before the test, since signal handling is shared by the
    // whole process.
    sigaction(SIGINT, &before, nullptr);
}

TEST_F(ClientUserTest, HandleUrlTellsTheUser)
{
    home.Save("Z9USEBROWSER", "No");
    auto ui = User();
    Terminal t;
    StrRef url("https://example.invalid/x");
    t.Run("", [&] { ui->HandleUrl(&url); });
    // With the browser turned off by the setting, the address is printed to standard error for the
    // user to open.
    EXPECT_EQ(t.err, "Navigate to URL: https://example.invalid/x\n");
}

TEST(ClientProgressText, DrawsAndFinishes)
{
    Terminal t;
    t.Run("", [] {
        ClientProgressText p(3);
        EXPECT_TRUE(ClientProgressText::InUse);
        StrRef desc("sync");
        p.Description(&desc, PRU_FILES);
        p.Total(200);
        p.Update(50);
        p.Update(100);
        p.Done(1);
        EXPECT_FALSE(ClientProgressText::InUse);
        EXPECT_EQ(p.GetProgressType(), 3);
        // An update after Done draws nothing, so the expected text ends with the closing word.
        p.Update(150);
    });
    // 50 of 200 is 25%, and 100 of 200 is 50%. The five backspaces go back over "25% |", and the
    // single one before the closing word goes over the turning bar.
    EXPECT_EQ(t.out, "sync 25% |\b\b\b\b\b50% /\bfinishing\n");

    t.Run("", [] {
        ClientProgressText p(1);
        StrRef desc("count");
        p.Description(&desc, PRU_ITEMS);
        // No total was given, so the plain count is drawn instead of a percentage. Done(2) then
        // writes "failed!" where Done(1) writes "finishing".
        p.Update(7);
        p.Done(2);
    });
    EXPECT_EQ(t.out, "count 7 |\bfailed!\n");
}

class Counting : public ClientUser {
public:
    using ClientUser::CreateProgress;
    // Counts calls and supplies no indicator. The using declaration above is needed because this
    // override would otherwise hide the two-argument form that the test calls.
    ClientProgress* CreateProgress(int) override
    {
        ++calls;
        return nullptr;
    }
    int calls = 0;
};

TEST(ClientUserProgress, OneTextIndicatorAtATime)
{
    Counting c;
    c.CreateProgress(1, 1023);
    EXPECT_EQ(c.calls, 0);
    // The two-argument form asks for an indicator from a size of 1024 upwards; 1023 is still too
    // small.
    c.CreateProgress(1, 1024);
    EXPECT_EQ(c.calls, 1);

    ClientUserProgress ui;
    EXPECT_EQ(ui.ProgressIndicator(), 1);
    std::unique_ptr<ClientProgress> first(ui.CreateProgress(2));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ui.CreateProgress(2), nullptr);
    // While the first indicator exists a second request gets null. Destroying it frees the place
    // even though Done was not called.
    first.reset();
    std::unique_ptr<ClientProgress> again(ui.CreateProgress(2));
    EXPECT_NE(again, nullptr);
    // A version given to the constructor is kept as it is, while -1 selects the default of 101.
    EXPECT_EQ(ClientUser(0, 77).GetApiVersion(), 77);
    EXPECT_EQ(ClientUser(0, -1).GetApiVersion(), 101);
}

} // namespace
