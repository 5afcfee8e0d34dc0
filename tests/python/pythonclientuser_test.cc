// The Python callbacks, driven from C++ the way the client engine drives
// them: with the interpreter lock released, so each callback must take it.
#include "python/pythonclientuser.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientmerge.h"
#include "client/clientresolvea.h"
#include "msgs/msgclient.h"
#include "msgs/msgrpc.h"
#include "python/pythonclientprogress.h"
#include "python/pythondebug.h"
#include "python/specmgr.h"
#include "python/z9apimodule.h"
#include "support/strbufdict.h"
#include "sys/filesys.h"
#include "tests/python/embedded.h"
#include "tests/sys/tempdir.h"

using embedded::Lock;
using tempdir::Spew;
using tempdir::TempDir;

namespace {

// Test messages: informational and warning, one argument each.
const ErrorId InfoUrl = { 0x11030807, "Navigate to URL: %url%" };
// The tests rely on the low 16 bits of a code coming back as a message's msgid: 0x21050c09 &
// 0xffff is 0x0c09, or 3081. Its severity is 2, the number a handler sees for this warning.
const ErrorId WarnKept = { 0x21050c09, "Edited File %file% kept due to errors." };

// A merge whose files and automatic answer the test chooses.
class FakeMerge : public ClientMerge {
public:
    // Without a base, GetBaseFile returns null, which the Python side shows as a base_path of None
    // and a repr with no line for a base file. The other three files are present in either case.
    FakeMerge(ClientUser* ui, MergeStatus autoAnswer, bool withBase)
        : ClientMerge(ui), autoAnswer(autoAnswer)
    {
        yours.reset(FileSys::Create(FST_TEXT));
        theirs.reset(FileSys::Create(FST_TEXT));
        result.reset(FileSys::Create(FST_TEXT));
        yours->Set(StrRef("/ws/a.c"));
        theirs->Set(StrRef("/tmp/theirs"));
        result->Set(StrRef("/tmp/result"));
        if (withBase) {
            base.reset(FileSys::Create(FST_TEXT));
            base->Set(StrRef("/tmp/base"));
        }
    }
    // The answer ignores the force it is given. It reaches Python as merge_hint: CMS_THEIRS is
    // seen as 'at', CMS_MERGED as 'am'.
    MergeStatus AutoResolve(MergeForce) override { return autoAnswer; }
    MergeStatus Resolve(Error*) override { return CMS_SKIP; }
    MergeStatus DetectResolve() override { return CMS_QUIT; }
    int IsAcceptable() override { return 1; }
    FileSys* GetBaseFile() override { return base.get(); }
    FileSys* GetYourFile() override { return yours.get(); }
    FileSys* GetTheirFile() override { return theirs.get(); }
    FileSys* GetResultFile() override { return result.get(); }
    int GetYourChunks() override { return 0; }
    int GetTheirChunks() override { return 0; }
    int GetBothChunks() override { return 0; }
    int GetConflictChunks() override { return 0; }
    void Open(StrPtr*, Error*, CharSetCvt*, int) override { }
    void Write(StrPtr*, StrPtr*, Error*) override { }
    void Close(Error*) override { }
    void Select(MergeStatus, Error*) override { }
    // Declaring this Chmod hides the inherited functions of the same name; the using-declaration
    // at the end of the list makes them callable again.
    void Chmod(const char*, Error*) override { }
    void SetTheirModTime(StrPtr*) override { }
    using ClientMerge::Chmod;

    MergeStatus autoAnswer;
    // The merge owns its files and the getters lend raw pointers, so a path read through them is
    // good only as long as the merge object lives.
    std::unique_ptr<FileSys> yours, theirs, base, result;
};

// Adds a recorder of Python warnings to the base fixture. Its state, "catcher" and "caught", lives
// in the test's own namespace, so it starts empty for each test.
class PythonUser : public embedded::UserTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the user object and the namespace that the next two calls
        // work on.
        UserTest::SetUp();
        // The command name is also the key under which a form definition is kept;
        // TaggedRecordsAsDictsOrForms looks it up as "client".
        ui->SetCommand("client");
        // The context manager is entered by hand because it has to span the whole test rather than
        // a with block. With record=True, entering returns the list that warnings are appended to.
        // The 'always' filter matters because Python's default may show a repeated warning once,
        // while some tests expect the same text twice.
        Exec("import warnings\n"
             "catcher = warnings.catch_warnings(record=True)\n"
             "caught = catcher.__enter__()\n"
             "warnings.simplefilter('always')\n");
    }

    void TearDown() override
    {
        // Runs before the base class drops the namespace that holds the catcher. The interpreter
        // serves every test in the program, so filters left changed here would carry over into the
        // next one.
        Exec("catcher.__exit__(None, None, None)");
        UserTest::TearDown();
    }

    // Get reads the namespace without taking the lock itself, so the lock is taken here first. A
    // failed ASSERT leaves this helper but not the test that called it.
    void SetHandler(const char* name)
    {
        Lock lock;
        ASSERT_TRUE(ui->SetHandler(Get(name)));
    }

    // The texts of the warnings caught so far, joined by "|".
    std::string Warnings()
    {
        Lock lock;
        // Eval would give the repr, with quotes around the text, so the expression is run directly
        // and its string taken as it is.
        PyObject* r =
            PyRun_String("'|'.join(str(w.message) for w in caught)", Py_eval_input, ns, ns);
        std::string out = r ? PyUnicode_AsUTF8(r) : "?";
        Py_XDECREF(r);
        return out;
    }
};

// The answer works as two bits: 1 drops the record from the output, 2 stops the command. So 3 does
// both, leaving the output empty and Alive false. -1 has both bits set but is treated as a
// failure: the record is kept, the command stops and no exception is pending. An answer that is no
// integer, or a handler that raises, also keeps the record and stops, with the exception held.
TEST_F(PythonUser, HandlerAnswersKeepDropOrStop)
{
    struct Case {
        const char* answer;
        bool kept;
        bool alive;
        const char* pending;
    } cases[] = {
        { "0", true, true, "" },
        { "1", false, true, "" },
        { "2", true, false, "" },
        { "3", false, false, "" },
        { "-1", true, false, "" },
        { "None", true, false, "TypeError: 'NoneType' object cannot be interpreted as an integer" },
        { "boom()", true, false, "ZeroDivisionError: division by zero" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Class, list and handler are made anew for each case, so "seen" holds just the one record
        // of that case.
        Exec(std::string("def boom(): return 1 / 0\n"
                         "class H(Z9.OutputHandler):\n"
                         "    def outputStat(self, stat):\n"
                         "        seen.append(stat)\n"
                         "        return ") +
            c.answer + "\nseen = []\nh = H()\n");
        SetHandler("h");
        {
            Lock lock;
            // Clears the stop left by the case before. It follows SetHandler, and the handler is
            // still expected to be called, so a reset has to leave the handler in place.
            ui->Reset();
        }
        StrBufDict record;
        // "func" is part of the record sent but is expected in neither the handler's dict nor the
        // output.
        record.SetVar("func", "client-FstatInfo");
        record.SetVar("depotFile", "//depot/a.c");
        ui->OutputStat(&record);
        Collect();
        EXPECT_EQ(Eval("seen"), "[{'depotFile': '//depot/a.c'}]");
        EXPECT_EQ(Eval("output"), c.kept ? "[{'depotFile': '//depot/a.c'}]" : "[]");
        EXPECT_EQ(ui->Alive(), c.alive);
        // A stop asked for by a handler is not a break; compare BreakCallable, where a refusal
        // does set this flag.
        EXPECT_FALSE(ui->BreakCancelled());
        EXPECT_EQ(PendingText(), c.pending);
    }
}

TEST_F(PythonUser, EveryOutputKindReachesItsHandlerMethod)
{
    Exec("class H(Z9.OutputHandler):\n"
         "    def outputText(self, t): seen.append(('text', t)); return 1\n"
         "    def outputBinary(self, b): seen.append(('binary', b)); return 1\n"
         "    def outputInfo(self, i): seen.append(('info', i)); return 0\n"
         "seen = []\nh = H()\n");
    SetHandler("h");
    // The length counts bytes: "café" and the newline are 6 bytes in UTF-8 and arrive as a str of
    // 5 characters. The binary data holds a NUL, so its length too must come from the argument,
    // and it arrives as bytes.
    ui->OutputText("caf\xc3\xa9\n", 6);
    ui->OutputBinary("\xff\x00", 2);
    ui->OutputInfo('1', "level one");
    Collect();
    EXPECT_EQ(
        Eval("seen"), "[('text', 'café\\n'), ('binary', b'\\xff\\x00'), ('info', 'level one')]");
    // Text and binary answered 1 and were dropped; the info line answered 0 and is the one entry
    // left. Its level '1' is not part of the text.
    EXPECT_EQ(Eval("output"), "['level one']");
}

TEST_F(PythonUser, CallbacksTakeTheLockFromAnyThread)
{
    // The engine calls from its own thread and from parallel-transfer
    // workers, never holding the interpreter lock.
    std::vector<std::thread> workers;
    // Four threads with 250 lines each give 1000 entries. Each text is unique, such as "2:17", so
    // the length shows that none was lost and the set that none was doubled. The test thread must
    // not hold the interpreter lock while it joins, or the workers could not finish.
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < 250; ++i) {
                std::string text = std::to_string(t) + ":" + std::to_string(i);
                ui->OutputInfo('0', text.c_str());
            }
        });
    for (auto& w : workers)
        w.join();
    Collect();
    EXPECT_EQ(Eval("len(output)"), "1000");
    EXPECT_EQ(Eval("len(set(output))"), "1000");
}

TEST_F(PythonUser, InputListsAreConsumedInOrderThenWarn)
{
    Exec("answers = ['a', 'b', 'c']");
    {
        Lock lock;
        ui->SetInput(Get("answers"));
    }
    std::vector<std::string> got;
    // One round more than there are answers. The fourth prompt leaves the response as it was and
    // sets no Error; the shortage is reported as a Python warning instead.
    for (int i = 0; i < 4; ++i) {
        StrBuf rsp("untouched");
        Error e;
        ui->Prompt(StrRef("Question? "), rsp, 0, &e);
        EXPECT_FALSE(e.Test());
        got.push_back(rsp.Text());
    }
    EXPECT_EQ(got, (std::vector<std::string> { "a", "b", "c", "untouched" }));
    EXPECT_EQ(Warnings(), "[Z9] Expected user input, found none. Missing call to Z9.input ?");
    // The caller's list is not consumed: the user object keeps its own rest.
    EXPECT_EQ(Eval("answers"), "['a', 'b', 'c']");
}

TEST_F(PythonUser, InputOfOtherKinds)
{
    // A single value answers every request, so 'same' is given twice and 42 twice as "42", while a
    // tuple is used up item by item. Bytes pass through unchanged, even b'y\xff', which is not
    // valid UTF-8. An object whose str() raises gives an empty answer, an Error for the engine and
    // the ValueError held for the caller.
    struct Case {
        const char* input;
        std::vector<std::string> answers;
        const char* error;
    } cases[] = {
        { "'same'", { "same", "same" }, "" },
        { "('x', b'y\\xff')", { "x", "y\xff" }, "" },
        { "42", { "42", "42" }, "" },
        { "Unprintable()", { "", "" }, "Cannot convert input to a string" },
    };
    Exec("class Unprintable:\n    def __str__(self): raise ValueError('no text')\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Exec(std::string("value = ") + c.input);
        {
            Lock lock;
            ui->Reset();
            ui->SetInput(Get("value"));
        }
        for (const std::string& expected : c.answers) {
            StrBuf buf;
            Error e;
            ui->InputData(&buf, &e);
            EXPECT_EQ(buf.Text(), expected);
            StrBuf text;
            // An Error that was not set formats to an empty text, so the good and the failing
            // cases share one comparison.
            e.Fmt(text, EF_PLAIN);
            EXPECT_STREQ(text.Text(), c.error);
        }
        EXPECT_EQ(PendingText(), *c.error ? "ValueError: no text" : "");
    }
}

TEST_F(PythonUser, DictInputIsFormTextOfTheRequestsDefinition)
{
    StrBufDict request;
    // The definition names three fields, and View is a list of two-word lines. That is why its
    // value in the dict below is a Python list, and why its line appears in the form text after a
    // tab of its own.
    request.SetVar("specdef",
        "Client;code:301;rq;len:32;;Root;code:311;rq;len:64;;View;code:317;type:wlist;words:2;len:"
        "64;;");
    // The request is a local of this test while the user object lives until TearDown, so the list
    // is set back to null before the test ends.
    ui->SetVarList(&request);
    Exec("form = {'Client': 'ws', 'Root': '/home/ws', 'View': ['//d/... //ws/...']}");
    {
        Lock lock;
        ui->SetInput(Get("form"));
    }
    StrBuf buf;
    Error e;
    ui->InputData(&buf, &e);
    EXPECT_FALSE(e.Test());
    std::string text = buf.Text();
    // Fragments are looked for rather than the whole text, so the spacing between fields is left
    // open.
    EXPECT_NE(text.find("Client:\tws"), std::string::npos) << text;
    EXPECT_NE(text.find("Root:\t/home/ws"), std::string::npos) << text;
    EXPECT_NE(text.find("\t//d/... //ws/..."), std::string::npos) << text;
    ui->SetVarList(nullptr);
}

TEST_F(PythonUser, MessagesCarrySeverityGenericAndIds)
{
    Error warn, fail, info;
    warn.Set(WarnKept) << "/ws/a.c";
    fail.Set(MsgRpc::RateLimit) << "5";
    info.Set(InfoUrl) << "http://x";
    // Three severities are sent in one go. Each message lands in one list chosen by its severity
    // (output, warns or errors) and also in "messages", which keeps the order of arrival.
    for (Error* e : { &info, &warn, &fail })
        ui->Message(e);
    Collect();
    EXPECT_EQ(Eval("output"), "['Navigate to URL: http://x']");
    EXPECT_EQ(Eval("warns"), "['Edited File /ws/a.c kept due to errors.']");
    EXPECT_EQ(Eval("errors"), "['Command terminated by rate limit, try again in 5 seconds.']");
    // The expected numbers are built from the ids themselves, apart from the last msgid: 0x0c55 is
    // written out, so a changed RateLimit code would fail here.
    EXPECT_EQ(Eval("[(m.severity, m.generic, m.msgid) for m in messages]"),
        "[(1, " + std::to_string(InfoUrl.Generic()) + ", " + std::to_string(InfoUrl.code & 0xffff) +
            "), (" + std::to_string(WarnKept.Severity()) + ", " +
            std::to_string(WarnKept.Generic()) + ", " + std::to_string(WarnKept.code & 0xffff) +
            "), (3, " + std::to_string(MsgRpc::RateLimit.Generic()) + ", " +
            std::to_string(0x0c55) + ")]");
    // The message's arguments come back under the names used in its format.
    EXPECT_EQ(Eval("messages[2].dict"), "{'seconds': '5'}");
    EXPECT_EQ(Eval("str(messages[1])"), "'Edited File /ws/a.c kept due to errors.'");
    EXPECT_EQ(Eval("repr(messages[2])"),
        "'[Gen:" + std::to_string(MsgRpc::RateLimit.Generic()) +
            "/Sev:3]: Command terminated by rate limit, try again in 5 seconds.'");
    EXPECT_FALSE(ui->Results().Fatal());

    Error fatal;
    // An error of severity 3 left the result not fatal above; this one, passed through
    // HandleError, must mark it.
    fatal.Set(MsgClient::DevErr) << "x";
    ui->HandleError(&fatal);
    EXPECT_TRUE(ui->Results().Fatal());
}

TEST_F(PythonUser, HandlerSeesMessagesAndInfoTexts)
{
    Exec("class H(Z9.OutputHandler):\n"
         "    def outputMessage(self, m): seen.append((m.severity, str(m))); return 1\n"
         "    def outputInfo(self, i): seen.append(i); return 0\n"
         "seen = []\nh = H()\n");
    SetHandler("h");
    Error warn, info;
    warn.Set(WarnKept) << "/ws/a.c";
    info.Set(InfoUrl) << "http://x";
    // The warning goes to outputMessage as an object, and its answer of 1 keeps it out of both
    // warns and messages. The informational message goes to outputInfo as plain text, and its
    // answer of 0 keeps it in the output. With a handler set it is not added to "messages", unlike
    // in the test before.
    ui->Message(&warn);
    ui->Message(&info);
    Collect();
    EXPECT_EQ(Eval("seen"),
        "[(2, 'Edited File /ws/a.c kept due to errors.'), 'Navigate to URL: http://x']");
    EXPECT_EQ(Eval("warns"), "[]");
    EXPECT_EQ(Eval("messages"), "[]");
    EXPECT_EQ(Eval("output"), "['Navigate to URL: http://x']");
}

TEST_F(PythonUser, RefusedAttemptsMessagesAreHeldAndDropped)
{
    Exec("answers = ['x']");
    {
        Lock lock;
        ui->SetInput(Get("answers"));
        // Opens a run in which a rate-limited attempt may be repeated. Finished ends one attempt,
        // EndRun the whole run.
        ui->StartRun(true);
    }
    Error limit, later, ok;
    limit.Set(MsgRpc::RateLimit) << "1";
    later.Set(WarnKept) << "/ws/a.c";
    ok.Set(InfoUrl) << "http://ok";

    StrBuf first, second;
    Error e;
    ui->Prompt(StrRef("? "), first, 0, &e);
    ui->Message(&limit);
    // This warning arrives after the refusal within the same attempt and has to vanish with it: in
    // the end "messages" holds one entry, from the second attempt.
    ui->Message(&later);
    ui->Finished();
    // The retry reads the same answers again.
    ui->Prompt(StrRef("? "), second, 0, &e);
    ui->Message(&ok);
    ui->Finished();
    {
        Lock lock;
        // The last attempt went well, so closing the run must not bring back the refusal held from
        // the first.
        ui->EndRun();
    }
    Collect();
    EXPECT_STREQ(first.Text(), "x");
    EXPECT_STREQ(second.Text(), "x");
    EXPECT_EQ(Eval("output"), "['Navigate to URL: http://ok']");
    EXPECT_EQ(Eval("errors + warns"), "[]");
    EXPECT_EQ(Eval("len(messages)"), "1");
}

TEST_F(PythonUser, LastRefusedAttemptIsReportedOnceAfterTheRun)
{
    {
        Lock lock;
        ui->StartRun(true);
    }
    Error limit;
    limit.Set(MsgRpc::RateLimit) << "9";
    ui->Message(&limit);
    ui->Finished();
    Collect();
    EXPECT_EQ(Eval("errors"), "[]");
    {
        Lock lock;
        ui->EndRun();
    }
    // No second Collect is needed: the namespace holds the result's own error list, so what EndRun
    // adds to it shows up here.
    EXPECT_EQ(Eval("errors"), "['Command terminated by rate limit, try again in 9 seconds.']");
}

TEST_F(PythonUser, TrackingOutput)
{
    struct Case {
        std::string data;
        const char* track;
        const char* output;
    } cases[] = {
        { "--- a\n--- b\n", "['a', 'b']", "[]" },
        { "--- a\n\n", "[]", "['--- a\\n\\n']" },
        { "--- a\n--- b", "['a']", "[]" },
        // Every line needs its own prefix, and no line reads past the end.
        { "--- a\nplain text\n", "[]", "['--- a\\nplain text\\n']" },
        { "--- a\n--", "[]", "['--- a\\n--']" },
        { "--- \n", "[]", "['--- \\n']" },
        { "plain\n", "[]", "['plain\\n']" },
    };
    // Set once before the loop, so tracking has to survive the Reset made for each case.
    ui->SetTrack(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        {
            Lock lock;
            ui->Reset();
        }
        ui->OutputText(c.data.data(), static_cast<int>(c.data.size()));
        Collect();
        EXPECT_EQ(Eval("track"), c.track);
        EXPECT_EQ(Eval("output"), c.output);
    }
}

TEST_F(PythonUser, TaggedRecordsAsDictsOrForms)
{
    const char* def = "Client;code:301;rq;len:32;;Root;code:311;rq;len:64;;";
    // Three shapes of record: without a definition it becomes a plain dict; with "specdef" and
    // "data" the form text is parsed; with "specFormatted" the fields are already separate
    // variables. The marker variables do not appear in the resulting forms.
    StrBufDict plain, parsed, formatted;
    plain.SetVar("func", "client-FstatInfo");
    plain.SetVar("depotFile", "//d/a");
    parsed.SetVar("specdef", def);
    parsed.SetVar("data", "Client:\tws\n\nRoot:\t/r\n");
    formatted.SetVar("specdef", def);
    formatted.SetVar("specFormatted", "");
    formatted.SetVar("Client", "ws2");
    ui->OutputStat(&plain);
    ui->OutputStat(&parsed);
    ui->OutputStat(&formatted);
    Collect();
    EXPECT_EQ(Eval("[type(o).__name__ for o in output]"), "['dict', 'Spec', 'Spec']");
    EXPECT_EQ(Eval("output[0]"), "{'depotFile': '//d/a'}");
    EXPECT_EQ(Eval("output[1]"), "{'Client': 'ws', 'Root': '/r'}");
    EXPECT_EQ(Eval("output[2]"), "{'Client': 'ws2'}");
    // The form's field map goes from the lower-case name to the spelling in the definition.
    EXPECT_EQ(Eval("output[1].fields"), "{'client': 'Client', 'root': 'Root'}");
    // The definition now belongs to the command's form type.
    const StrPtr* kept = specMgr->GetSpecDef("client");
    ASSERT_TRUE(kept);
    EXPECT_STREQ(kept->Text(), def);
}

TEST_F(PythonUser, ProgressTotalsPastThirtyOneBits)
{
    Exec("class P(Z9.Progress):\n"
         "    def init(self, t): calls.append(('init', t))\n"
         "    def setDescription(self, d, u): calls.append(('desc', d, u))\n"
         "    def setTotal(self, t): calls.append(('total', t))\n"
         "    def update(self, p): calls.append(('update', p)); return p == 11\n"
         "    def done(self, f): calls.append(('done', f))\n"
         "calls = []\np = P()\n");
    {
        Lock lock;
        ASSERT_TRUE(ui->SetProgress(Get("p")));
    }
    EXPECT_EQ(ui->ProgressIndicator(), 1);
    EXPECT_EQ(ui->CanParallelProgress(), 1);
    std::unique_ptr<ClientProgress> progress(ui->CreateProgress(3));
    ASSERT_TRUE(progress);
    StrRef desc("sync");
    progress->Description(&desc, 3);
    // 5000000000 does not fit in 32 bits and would be cut to 705032704. The 4000000000 below would
    // fit unsigned but is past the signed limit of 2147483647.
    progress->Total(5000000000L);
    EXPECT_EQ(progress->Update(4000000000L), 0);
    EXPECT_FALSE(ui->BreakCancelled());
    // The Python method answers True for 11, yet the return value stays 0; the stop shows in the
    // user object's state, checked at the end.
    EXPECT_EQ(progress->Update(11), 0);
    progress->Done(0);
    EXPECT_EQ(Eval("calls"),
        "[('init', 3), ('desc', 'sync', 3), ('total', 5000000000), ('update', 4000000000), "
        "('update', 11), ('done', 0)]");
    // An update answering True cancels the command as a break.
    EXPECT_FALSE(ui->Alive());
    EXPECT_TRUE(ui->BreakCancelled());
}

TEST_F(PythonUser, ProgressThatRaisesStopsAndIsNotCalledAgain)
{
    Exec("class P(Z9.Progress):\n"
         "    def update(self, p): calls.append(p); raise KeyError('stop')\n"
         "calls = []\np = P()\n");
    {
        Lock lock;
        ASSERT_TRUE(ui->SetProgress(Get("p")));
    }
    std::unique_ptr<ClientProgress> progress(ui->CreateProgress(1));
    // The raising call returns 1. The next returns 0 without reaching Python, so "calls" holds the
    // first position alone. Unlike an answer of True, an exception stops the command without
    // counting as a break.
    EXPECT_EQ(progress->Update(1), 1);
    EXPECT_EQ(progress->Update(2), 0);
    progress->Done(2);
    EXPECT_EQ(Eval("calls"), "[1]");
    EXPECT_FALSE(ui->Alive());
    EXPECT_FALSE(ui->BreakCancelled());
    EXPECT_EQ(PendingText(), "KeyError: 'stop'");
}

TEST_F(PythonUser, WrongHandlerAndProgressTypes)
{
    // Held for the whole test, as it calls the Python C API directly throughout.
    Lock lock;
    PyObject* number = PyLong_FromLong(3);
    EXPECT_FALSE(ui->SetHandler(number));
    PyObject *t, *v, *tb;
    // Fetching also clears the error indicator, so the refusal of the progress object below is
    // examined on its own.
    PyErr_Fetch(&t, &v, &tb);
    ASSERT_TRUE(v);
    EXPECT_STREQ(PyUnicode_AsUTF8(PyObject_Str(v)), "Iterator must be an instance of Z9.Iterator.");
    Py_XDECREF(t);
    Py_XDECREF(v);
    Py_XDECREF(tb);
    EXPECT_FALSE(ui->SetProgress(number));
    PyErr_Fetch(&t, &v, &tb);
    ASSERT_TRUE(v);
    EXPECT_STREQ(PyUnicode_AsUTF8(PyObject_Str(v)), "Progress must be an instance of Z9.Progress.");
    Py_XDECREF(t);
    Py_XDECREF(v);
    Py_XDECREF(tb);
    Py_DECREF(number);
    // None is accepted where a number was refused. With no progress object set, the indicator is 0
    // and CreateProgress gives null.
    EXPECT_TRUE(ui->SetHandler(Py_None));
    EXPECT_EQ(ui->ProgressIndicator(), 0);
    EXPECT_EQ(ui->CreateProgress(1), nullptr);
}

TEST_F(PythonUser, BreakCallable)
{
    // The answer is not a plain truth test: None, which a function without a return gives, lets
    // the command go on, while 0 and False stop it. A callable that raises stops it too.
    struct Case {
        const char* body;
        bool alive;
        const char* pending;
    } cases[] = {
        { "return True", true, "" },
        { "return 1", true, "" },
        { "return 'stop?'", true, "" },
        { "return None", true, "" },
        { "return 0", false, "" },
        { "return False", false, "" },
        { "raise RuntimeError('broken')", false, "RuntimeError: broken" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Exec(std::string("def brk():\n    ") + c.body + "\n");
        {
            Lock lock;
            ui->Reset();
            ui->SetKeepAlive(Get("brk"));
        }
        EXPECT_TRUE(ui->HasKeepAlive());
        EXPECT_EQ(ui->IsAlive(), c.alive ? 1 : 0);
        // Any stop through this callable counts as a break, the raising case included.
        EXPECT_EQ(ui->BreakCancelled(), !c.alive);
        {
            Lock lock;
            // The exception stays with the callable's holder until this call hands it to the user
            // object, where PendingText finds it.
            ui->TakeKeepAliveException();
        }
        EXPECT_EQ(PendingText(), c.pending);
    }
    {
        Lock lock;
        ui->Reset();
        ui->SetKeepAlive(Py_None);
    }
    EXPECT_FALSE(ui->HasKeepAlive());
    EXPECT_EQ(ui->IsAlive(), 1);
}

TEST_F(PythonUser, OnlyTheFirstBreakExceptionIsKept)
{
    // The count sits in a list so that the function can change it without a global statement. Each
    // exception carries its call's number, which tells the first from the second.
    Exec("n = [0]\ndef brk():\n    n[0] += 1\n    raise ValueError(n[0])\n");
    PythonKeepAlive keepAlive;
    {
        Lock lock;
        keepAlive.Set(Get("brk"));
    }
    EXPECT_EQ(keepAlive.IsAlive(), 0);
    EXPECT_EQ(keepAlive.IsAlive(), 0);
    EXPECT_EQ(Eval("n[0]"), "2");
    Lock lock;
    PyObject *type, *value, *tb;
    // The three references now belong to the test, which releases them below.
    keepAlive.TakeException(&type, &value, &tb);
    ASSERT_TRUE(type);
    PyErr_NormalizeException(&type, &value, &tb);
    PyObject* text = PyObject_Str(value);
    EXPECT_STREQ(PyUnicode_AsUTF8(text), "1");
    Py_DECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(tb);
    // The lock was declared after keepAlive and so is released before keepAlive is destroyed. The
    // callable is therefore dropped here, while the lock is still held.
    keepAlive.Set(Py_None);
}

TEST_F(PythonUser, PendingExceptionsChainNewestLast)
{
    Exec("class H(Z9.OutputHandler):\n"
         "    def outputText(self, t): raise KeyError(t)\n"
         "h = H()\n");
    SetHandler("h");
    ui->OutputText("one", 3);
    // The handler is still called after its first exception. The newer one becomes the pending
    // exception and the older one its __context__, where the chain ends.
    ui->OutputText("two", 3);
    EXPECT_EQ(PendingText(), "KeyError: 'two'");
    EXPECT_EQ(Eval("repr(pending.__context__)"), "\"KeyError('one')\"");
    EXPECT_EQ(Eval("pending.__context__.__context__"), "None");
}

class Resolver : public PythonUser {
protected:
    // Splices the answer in as the expression after "return", so it is evaluated when the resolver
    // is called: "1 / 0" raises inside resolve, not here. "seen" copies the values while the data
    // is valid; "kept" holds the data objects themselves, for tests that look at them after the
    // resolve.
    void Answer(const std::string& answer)
    {
        Exec("class R:\n"
             "    def resolve(self, d):\n"
             "        kept.append(d); seen.append((d.your_name, d.merge_hint, d.your_path, "
             "d.base_path, repr(d)))\n"
             "        return " +
            answer +
            "\n"
            "    def actionResolve(self, d):\n"
            "        kept.append(d); seen.append((d.merge_action, d.type, d.merge_hint, d.info, "
            "repr(d)))\n"
            "        return " +
            answer + "\nkept = []\nseen = []\nr = R()\n");
        Lock lock;
        ui->Reset();
        ui->SetResolver(Get("r"));
    }
};

TEST_F(Resolver, FileMergeAnswers)
{
    // An answer that is not a known code, or not a str, gives a warning and CMS_QUIT. Bytes are
    // refused here, although ActionAnswers accepts them.
    struct Case {
        const char* answer;
        int status;
        const char* warning;
    } cases[] = {
        { "'ay'", CMS_YOURS, "" },
        { "'at'", CMS_THEIRS, "" },
        { "'am'", CMS_MERGED, "" },
        { "'ae'", CMS_EDIT, "" },
        { "'s'", CMS_SKIP, "" },
        { "'q'", CMS_QUIT, "" },
        { "'zz'", CMS_QUIT, "[Z9::Resolve] Illegal response : 'zz', skipping resolve" },
        { "b'ay'", CMS_QUIT, "[Z9::Resolve] Illegal response : Expected String" },
        { "5", CMS_QUIT, "[Z9::Resolve] Illegal response : Expected String" },
    };
    StrBufDict vars;
    vars.SetVar("yourName", "//ws/a.c");
    vars.SetVar("theirName", "//d/a.c#3");
    ui->SetVarList(&vars);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Empties the list in place, since the recorder goes on appending to that same object.
        Exec("caught.clear()");
        Answer(c.answer);
        FakeMerge merge(ui.get(), CMS_THEIRS, false);
        Error e;
        EXPECT_EQ(ui->Resolve(&merge, &e), c.status);
        EXPECT_EQ(Warnings(), c.warning);
        EXPECT_EQ(Eval("seen[0][:4]"), "('//ws/a.c', 'at', '/ws/a.c', None)");
        EXPECT_EQ(Eval("seen[0][4]"),
            "'Z9MergeData\\n\\tyourName: //ws/a.c\\n\\ttheirName: //d/a.c#3\\n"
            "\\tyourFile: /ws/a.c\\n\\ttheirFile: /tmp/theirs\\n\\tresultFile: /tmp/result\\n'");
    }
    ui->SetVarList(nullptr);
}

TEST_F(Resolver, MergeDataAfterItsResolve)
{
    StrBufDict vars;
    vars.SetVar("yourName", "//ws/a.c");
    ui->SetVarList(&vars);
    Answer("'am'");
    {
        // The inner scope destroys the merge while Python still holds its data object in "kept".
        FakeMerge merge(ui.get(), CMS_MERGED, true);
        Error e;
        EXPECT_EQ(ui->Resolve(&merge, &e), CMS_MERGED);
    }
    // The merge object is gone; the kept data must not reach it.
    EXPECT_EQ(Eval("(kept[0].your_name, kept[0].base_name, kept[0].merge_hint)"),
        "('//ws/a.c', '', 'am')");
    for (const char* expr : { "kept[0].your_path", "kept[0].their_path", "kept[0].base_path",
             "kept[0].result_path", "kept[0].run_merge()" }) {
        SCOPED_TRACE(expr);
        // "got" is set to 'no error' only if the expression did not raise. An exception of another
        // type is not caught and fails the test in Exec.
        Exec(std::string("try:\n    ") + expr +
            "\n    got = 'no error'\nexcept Z9.Z9Exception as x:\n    got = str(x)\n");
        EXPECT_EQ(Eval("got"), "'Z9MergeData is only valid during its resolve'");
    }
    EXPECT_EQ(Eval("repr(kept[0])"), "'Z9MergeData\\n\\tyourName: //ws/a.c\\n'");
    ui->SetVarList(nullptr);
}

TEST_F(Resolver, RaisingResolverQuitsAndIsPending)
{
    Answer("1 / 0");
    // The merge suggests a skip, so the CMS_QUIT expected below comes from the failed resolver and
    // not from the hint.
    FakeMerge merge(ui.get(), CMS_SKIP, false);
    Error e;
    EXPECT_EQ(ui->Resolve(&merge, &e), CMS_QUIT);
    EXPECT_FALSE(ui->Alive());
    EXPECT_EQ(PendingText(), "ZeroDivisionError: division by zero");
}

TEST_F(Resolver, NoResolverAndNoInputWarnsAndQuits)
{
    FakeMerge merge(ui.get(), CMS_SKIP, false);
    ClientResolveA action(ui.get());
    Error e;
    // Both overloads are tried, for a file merge and for an action, and each must give its own
    // warning, hence the text twice.
    EXPECT_EQ(ui->Resolve(&merge, &e), CMS_QUIT);
    EXPECT_EQ(ui->Resolve(&action, 0, &e), CMS_QUIT);
    const std::string w =
        "[Z9::Resolve] Resolve called with no resolver and no input -> skipping resolve";
    EXPECT_EQ(Warnings(), w + "|" + w);
}

TEST_F(Resolver, ActionAnswers)
{
    struct Case {
        const char* answer;
        int status;
        const char* warning;
    } cases[] = {
        { "'ay'", CMS_YOURS, "" },
        { "b'at'", CMS_THEIRS, "" },
        { "'am'", CMS_MERGED, "" },
        { "'s'", CMS_SKIP, "" },
        { "'q'", CMS_QUIT, "" },
        { "'ae'", CMS_QUIT, "[Z9::Resolve] Illegal response : 'ae', skipping resolve" },
        { "[]", CMS_QUIT, "[Z9::Resolve] Illegal response : Expected String" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Exec("caught.clear()");
        Answer(c.answer);
        {
            Lock lock;
            // "info" is expected to be the tagged record already in the output, so one is put
            // there by hand. This follows Answer, which resets the user object.
            PyObject* record = PyDict_New();
            PyDict_SetItemString(record, "resolveType", PyUnicode_FromString("move"));
            ui->Results().AddOutput(record);
        }
        ClientResolveA action(ui.get());
        // InfoUrl serves merely as a format with one argument, which is why the expected texts
        // begin with "Navigate to URL:". The two actions left unset appear as empty entries in the
        // repr.
        action.mergeA.Set(InfoUrl) << "merge-act";
        action.type.Set(InfoUrl) << "move";
        action.suggest = CMS_THEIRS;
        Error e;
        EXPECT_EQ(ui->Resolve(&action, 1, &e), c.status);
        EXPECT_EQ(Warnings(), c.warning);
        EXPECT_EQ(Eval("seen[0][:4]"),
            "('Navigate to URL: merge-act', 'Navigate to URL: move', 'at', "
            "{'resolveType': 'move'})");
        EXPECT_EQ(Eval("seen[0][4]"),
            "'Z9ActionMergeData\\n\\tmergeAction: \\tNavigate to URL: merge-act\\n"
            "\\ttheirAction: \\n\\tyoursAction: \\n\\ttype: \\tNavigate to URL: move\\n"
            "\\thint: at\\n'");
    }
    // After its resolve only the hint and the info answer.
    Exec("try:\n    kept[0].merge_action\n    got = 'no error'\n"
         "except Z9.Z9Exception as x:\n    got = str(x)\n");
    EXPECT_EQ(Eval("got"), "'Z9ActionMergeData is only valid during its resolve'");
    EXPECT_EQ(Eval("kept[0].info"), "{'resolveType': 'move'}");
}

TEST_F(PythonUser, DiffOfTextFilesThroughATemporaryFile)
{
    // The second directory serves as TEMP alone, so finding it empty afterwards shows that Diff
    // removed its temporary file.
    TempDir dir, temp;
    const char* oldTemp = getenv("TEMP");
    // Copied before setenv, which may invalidate the pointer from getenv. The pointer itself is
    // later tested only for null, to tell an unset variable from an empty one.
    std::string savedTemp = oldTemp ? oldTemp : "";
    setenv("TEMP", temp.path.c_str(), 1);
    Spew(dir / "a", "one\ntwo\nthree\n");
    Spew(dir / "b", "one\n2\nthree\n");
    std::unique_ptr<FileSys> a(FileSys::Create(FST_TEXT)), b(FileSys::Create(FST_TEXT));
    a->Set(StrRef((dir / "a").c_str()));
    b->Set(StrRef((dir / "b").c_str()));
    Error e;
    // A writable array, as Diff takes its flags as a char pointer that is not const.
    char flags[] = "";
    ui->Diff(a.get(), b.get(), 0, flags, &e);
    EXPECT_FALSE(e.Test());
    Collect();
    EXPECT_EQ(Eval("output"), "['2c2', '< two', '---', '> 2']");
    // The temporary file is gone.
    EXPECT_TRUE(std::filesystem::is_empty(temp.path));
    if (oldTemp)
        setenv("TEMP", savedTemp.c_str(), 1);
    else
        unsetenv("TEMP");

    // The same two files opened as binary: the type decides, not the content, and the output is a
    // single notice instead of the differing lines.
    std::unique_ptr<FileSys> x(FileSys::Create(FST_BINARY)), y(FileSys::Create(FST_BINARY));
    x->Set(StrRef((dir / "a").c_str()));
    y->Set(StrRef((dir / "b").c_str()));
    {
        Lock lock;
        ui->Reset();
    }
    ui->Diff(x.get(), y.get(), 0, flags, &e);
    Collect();
    EXPECT_EQ(Eval("output"), "['(... files differ ...)']");
}

} // namespace

namespace {

TEST_F(PythonUser, TraceLinesByDebugLevel)
{
    Exec("class Log:\n"
         "    def debug(self, text): lines.append(text)\n"
         "lines = []\nlog = Log()\n");
    {
        Lock lock;
        debug->setLogger(Get("log"));
        // At level 3 each callback logs its name and then a detail line; at level 2, set further
        // down, just the name. That makes 2 + 2 + 2 + 1 = 7 lines. The bracketed figure is the
        // info level for OutputInfo and the byte count for OutputText.
        debug->setDebug(3);
    }
    ui->OutputInfo('1', "x");
    ui->OutputText("abc", 3);
    Error warn;
    warn.Set(WarnKept) << "/f";
    ui->Message(&warn);
    {
        Lock lock;
        debug->setDebug(2);
    }
    ui->OutputInfo('0', "quiet");
    EXPECT_EQ(Eval("lines"),
        "['[Z9] OutputInfo()', '... [1] x', '[Z9] OutputText()', '... [3] abc', '[Z9] Message()', "
        "'[E_WARN] Edited File /f kept due to errors.', '[Z9] OutputInfo()']");
    // TearDown does not destroy the debug object; it goes with the fixture, after TearDown's lock
    // is released. The logger is therefore let go here, under the lock.
    Lock lock;
    debug->setDebug(0);
    debug->setLogger(Py_None);
}

} // namespace
