// Form conversions of the Python layer in an embedded interpreter: the
// built-in definitions, tagged variables into dicts and form objects, and
// form text from mappings.
#include "python/specmgr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "python/pythondebug.h"
#include "support/error.h"
#include "support/spec.h"
#include "support/strbufdict.h"
#include "tests/python/pyerror.h"

namespace {

// Drives SpecMgr through its conversions: tagged variables into dicts and forms, form text into
// dicts, and mappings back into form text. Results are mostly compared as repr() text, where a
// null result shows up as the pending exception, so one string comparison covers success and
// failure alike. One interpreter serves the whole test program, started before the first test and
// finalized after the last. Each test gets its own SpecMgr, so added definitions and encodings do
// not carry over, but a pending exception would, and the fixture clears it.
class Interpreter : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The None entry in sys.modules makes a later import of that name raise
        // ModuleNotFoundError, even where the package is installed, so the expected results do not
        // depend on the machine.
        Py_InitializeEx(0);
        // Without the companion package a plain dict stands in for forms.
        PyRun_SimpleString("import sys; sys.modules['Z9'] = None");
    }
    void TearDown() override { Py_FinalizeEx(); }
};

// The initializer runs before main, which registers the environment in time for the test run.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const interpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

// repr() of an object, or "<null>: " and the pending exception's text
// (cleared).
std::string Repr(PyObject* o)
{
    // Passing null on purpose is also how tests read and clear the pending exception after a call
    // that returned only a status.
    if (!o)
        return "<null>: " + TakePythonError();
    PyObject* r = PyObject_Repr(o);
    // The UTF-8 buffer belongs to r, so it is copied into out before r is released.
    std::string out = r ? PyUnicode_AsUTF8(r) : "<repr failed>";
    Py_XDECREF(r);
    return out;
}

// Variables in the given order.
void Fill(StrBufDict& vars, const std::vector<std::pair<const char*, const char*>>& items)
{
    for (const auto& [name, value] : items)
        vars.SetVar(name, value);
}

class SpecMgrTest : public ::testing::Test {
protected:
    void TearDown() override { PyErr_Clear(); }

    // Converts the variables in one go and returns the repr of the dict, or the exception text if
    // the conversion gave null; Py_XDECREF accepts that null.
    std::string ToDict(const std::vector<std::pair<const char*, const char*>>& items)
    {
        StrBufDict vars;
        Fill(vars, items);
        PyObject* dict = mgr.StrDictToDict(&vars);
        std::string out = Repr(dict);
        Py_XDECREF(dict);
        return out;
    }

    // Places a single variable, returning 0 on success and -1 with a Python exception pending.
    // Calling it repeatedly allows the same name twice, which a StrBufDict would not keep.
    int Insert(PyObject* dict, const char* name, const char* value)
    {
        StrRef n(name), v(value);
        return mgr.InsertItem(dict, &n, &v);
    }

    // Declared before mgr, which receives its address: members are built in this order and
    // destroyed in reverse, so debug outlives mgr.
    PythonDebug debug;
    z9py::SpecMgr mgr { &debug };
};

TEST_F(SpecMgrTest, BuiltInDefinitionsParseWithTheirFieldsInOrder)
{
    // The rows stand in the same order as speclist, since the loop pairs them by position. A
    // definition added to the table needs its row at the same place here, with the field tags in
    // definition order.
    const std::vector<std::pair<const char*, const char*>> expected = {
        { "branch", "Branch Update Access Owner Description Options View" },
        { "change",
            "Change Date Client User Status Type ImportedBy Identity Description JobStatus "
            "Jobs Stream Files" },
        { "client",
            "Client Update Access Owner Host Description Root AltRoots Options SubmitOptions "
            "LineEnd Stream StreamAtChange ServerID Type Backup View ChangeView LimitView" },
        { "depot", "Depot Owner Date Description Type Address Suffix StreamDepth Map SpecMap" },
        { "group",
            "Group Description MaxResults MaxScanRows MaxLockTime MaxOpenFiles MaxMemory "
            "MaxCost CostThreshold MaxCommands Timeout IdleTimeout PasswordTimeout LdapConfig "
            "LdapSearchQuery LdapUserAttribute LdapUserDNAttribute Subgroups Owners Users" },
        { "hotfiles", "HotFiles" },
        { "job", "Job Status User Date Description" },
        { "label", "Label Update Access Owner Description Options Revision ServerID View" },
        { "ldap",
            "Name Host Port Encryption BindMethod Options SimplePattern SearchBaseDN "
            "SearchFilter SearchScope SearchBindDN SearchPasswd SaslRealm GroupBaseDN "
            "GroupSearchFilter GroupSearchScope AttributeUid AttributeName AttributeEmail" },
        { "protect", "SubPath Update Protections" },
        { "remote",
            "RemoteID Address Owner RemoteUser Options Update Access Description LastFetch "
            "LastPush DepotMap ArchiveLimits RemoteCharset" },
        { "repo",
            "Repo Owner Created Pushed ForkedFrom Description DefaultBranch MirroredFrom "
            "Options RuvexMirrorServerId RuvexMirrorSecretToken RuvexMirrorStatus "
            "RuvexMirrorExcludedBranches RuvexMirrorHideFetchUrl" },
        { "server",
            "ServerID Type Name Address ExternalAddress Services Options ReplicatingFrom "
            "Description User AllowedAddresses UpdateCachedRepos ClientDataFilter "
            "RevisionDataFilter ArchiveDataFilter DistributedConfig" },
        { "spec", "Fields Words Formats Values Presets Openable Maxwords Comments" },
        { "stream",
            "Stream Update Access Owner Name Parent Type Description Options ParentView "
            "Components Paths Remapped Ignored View ChangeView" },
        { "triggers", "Triggers" },
        { "typemap", "TypeMap" },
        { "user", "User Type Email Update Access FullName JobView Password AuthMethod Reviews" },
    };
    size_t rows = 0;
    // The table has no count; a row with a null type ends it.
    for (const z9py::specdata* row = z9py::speclist; row->type; ++row, ++rows) {
        // Stops before expected is indexed past its end when the table is longer; the count after
        // the loop catches a table that is shorter.
        ASSERT_LT(rows, expected.size());
        EXPECT_STREQ(row->type, expected[rows].first);
        Error e;
        Spec spec(row->spec, "", &e);
        EXPECT_FALSE(e.Test()) << row->type;
        std::string fields;
        for (int i = 0; i < spec.Count(); ++i)
            fields += (i ? " " : "") + std::string(spec.Get(i)->tag.Text());
        EXPECT_EQ(fields, expected[rows].second) << row->type;
        EXPECT_TRUE(mgr.HaveSpecDef(row->type));
    }
    EXPECT_EQ(rows, expected.size());
}

TEST_F(SpecMgrTest, LatestDefinitionWinsUntilReset)
{
    // Copied into a std::string, so the later comparison does not lean on a buffer that the added
    // definitions may replace.
    const std::string builtIn = mgr.GetSpecDef("job")->Text();
    mgr.AddSpecDef("job", "Job;code:101;;");
    mgr.AddSpecDef("widget", "Widget;code:1;;");
    mgr.AddSpecDef("job", "Job;code:101;rq;;");
    EXPECT_STREQ(mgr.GetSpecDef("job")->Text(), "Job;code:101;rq;;");
    EXPECT_TRUE(mgr.HaveSpecDef("widget"));
    // Drops added definitions altogether: job falls back to its built-in text, and widget, which
    // has none, is unknown again.
    mgr.Reset();
    EXPECT_EQ(mgr.GetSpecDef("job")->Text(), builtIn);
    EXPECT_FALSE(mgr.HaveSpecDef("widget"));
}

TEST_F(SpecMgrTest, SplitKey)
{
    // The index is the trailing run of digits and commas, so "a1b2" gives up only the 2. Names
    // starting with attr- or openattr- stay whole, and so does "0,1", which would otherwise have
    // an empty base.
    const struct {
        const char* name;
        const char* base;
        const char* index;
    } cases[] = {
        { "Files0", "Files", "0" },
        { "depotFile12,3", "depotFile", "12,3" },
        { "user", "user", "" },
        { "attr-x0", "attr-x0", "" },
        { "openattr-tag3", "openattr-tag3", "" },
        { "0,1", "0,1", "" },
        { "a1b2", "a1b", "2" },
    };
    for (const auto& c : cases) {
        StrBuf base, index;
        StrRef name(c.name);
        z9py::SpecMgr::SplitKey(&name, base, index);
        EXPECT_STREQ(base.Text(), c.base) << c.name;
        EXPECT_STREQ(index.Text(), c.index) << c.name;
    }
}

TEST_F(SpecMgrTest, TaggedVariablesIntoDicts)
{
    // Gaps are filled with None: after three entries, index 5 adds two of them at 3 and 4. With
    // "how2,1" the outer list is padded to position 2 and the inner one to position 1. If the base
    // name already holds a plain value, as with Files, the indexed variable keeps its full name as
    // key. The last case shows which bookkeeping variables are left out.
    const struct {
        std::vector<std::pair<const char*, const char*>> vars;
        const char* dict;
    } cases[] = {
        { { { "Files0", "a" }, { "Files1", "b" }, { "Files2", "c" } },
            "{'Files': ['a', 'b', 'c']}" },
        { { { "Files0", "a" }, { "Files1", "b" }, { "Files2", "c" }, { "Files5", "f" } },
            "{'Files': ['a', 'b', 'c', None, None, 'f']}" },
        { { { "depotFile0,0", "a" }, { "depotFile0,1", "b" } }, "{'depotFile': [['a', 'b']]}" },
        { { { "rev0,0", "a" }, { "rev1,0", "c" }, { "rev0,1", "b" } },
            "{'rev': [['a', 'b'], ['c']]}" },
        { { { "how2,1", "x" } }, "{'how': [None, None, [None, 'x']]}" },
        { { { "attr-x0", "v" }, { "openattr-y1", "w" } }, "{'attr-x0': 'v', 'openattr-y1': 'w'}" },
        { { { "desc", "a" }, { "descs", "old" } }, "{'desc': 'a', 'descs': 'old'}" },
        { { { "Files", "plain" }, { "Files0", "a" } }, "{'Files': 'plain', 'Files0': 'a'}" },
        { { { "func", "client-X" }, { "specdef", "X;;" }, { "specFormatted", "" },
              { "change", "12" } },
            "{'change': '12'}" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToDict(c.vars), c.dict);
}

TEST_F(SpecMgrTest, RepeatedPlainVariableKeepsBoth)
{
    // A record keeps one value per name, so repeats come one by one.
    PyObject* dict = PyDict_New();
    ASSERT_EQ(Insert(dict, "tag", "one"), 0);
    ASSERT_EQ(Insert(dict, "tag", "two"), 0);
    ASSERT_EQ(Insert(dict, "tag", "three"), 0);
    // The second value goes under the name with an s added, and the third replaces it there, so
    // 'two' is gone.
    EXPECT_EQ(Repr(dict), "{'tag': 'one', 'tags': 'three'}");
    // A list position already taken: the value goes to the end.
    ASSERT_EQ(Insert(dict, "File0", "a"), 0);
    ASSERT_EQ(Insert(dict, "File0", "b"), 0);
    // The list holds two entries by now, so index 3 pads position 2 with None and then starts a
    // nested list.
    ASSERT_EQ(Insert(dict, "File3,0", "c"), 0);
    EXPECT_EQ(Repr(PyDict_GetItemString(dict, "File")), "['a', 'b', None, ['c']]");
    Py_DECREF(dict);
}

TEST_F(SpecMgrTest, ServerIndexCannotPadAListWithoutBound)
{
    // The first index exceeds a 32-bit integer, the second a 64-bit one. In the third the outer
    // index is fine and only the inner 5000 is too far beyond an empty list.
    for (const char* name : { "Files4000000000", "Files99999999999999999999999", "d0,5000" }) {
        PyObject* dict = PyDict_New();
        EXPECT_EQ(Insert(dict, name, "x"), -1) << name;
        EXPECT_EQ(Repr(nullptr).rfind("<null>: ValueError: List index of '", 0), 0u) << name;
        // Nothing beyond the empty lists on the way is kept.
        PyObject* list = PyDict_GetItemString(dict, "Files");
        // The name "d0,5000" never creates a Files key, hence the allowance for null.
        EXPECT_TRUE(!list || PyList_GET_SIZE(list) == 0) << name;
        Py_DECREF(dict);
    }
    // The bound counts from the list's length, so long lists still grow.
    PyObject* dict = PyDict_New();
    StrBuf name;
    // Exactly at the limit: the list is empty, so this index needs maxListPadding fillers and
    // leaves a length of maxListPadding + 1.
    name << "Files" << static_cast<int>(z9py::SpecMgr::maxListPadding);
    EXPECT_EQ(Insert(dict, name.Text(), "x"), 0);
    name.Clear();
    // Measured from that length the gap is again exactly maxListPadding, so it is accepted
    // although the index itself is more than twice the limit.
    name << "Files" << static_cast<int>(2 * z9py::SpecMgr::maxListPadding + 1);
    EXPECT_EQ(Insert(dict, name.Text(), "y"), 0);
    EXPECT_EQ(PyList_GET_SIZE(PyDict_GetItemString(dict, "Files")),
        2 * z9py::SpecMgr::maxListPadding + 2);
    name.Clear();
    // The list is now 2 * maxListPadding + 2 long, leaving a gap of 2 * maxListPadding - 2, which
    // is over the limit.
    name << "Files" << static_cast<int>(4 * z9py::SpecMgr::maxListPadding);
    EXPECT_EQ(Insert(dict, name.Text(), "z"), -1);
    PyErr_Clear();
    Py_DECREF(dict);
}

TEST_F(SpecMgrTest, NestedIndexIntoATextIsATypeError)
{
    StrBufDict vars;
    // Files0 puts the text 'a' at position 0, where Files0,1 then needs a list. The whole
    // conversion returns null, not a partly filled dict.
    Fill(vars, { { "Files0", "a" }, { "Files0,1", "b" } });
    EXPECT_EQ(Repr(mgr.StrDictToDict(&vars)),
        "<null>: TypeError: Variable 'Files0,1' indexes into a value that is not a list");
}

TEST_F(SpecMgrTest, EncodingDecidesTheValueType)
{
    // The encoding stays set on mgr until changed. It applies to values, inside lists too, while
    // the keys remain str.
    mgr.SetEncoding("raw");
    EXPECT_EQ(ToDict({ { "depotFile0", "//d/a" }, { "change", "3" } }),
        "{'depotFile': [b'//d/a'], 'change': b'3'}");
    mgr.SetEncoding("ascii");
    EXPECT_EQ(ToDict({ { "name", "caf\xc3\xa9" } }).rfind("<null>: UnicodeDecodeError", 0), 0u);
    mgr.SetEncoding("");
    EXPECT_EQ(ToDict({ { "name", "caf\xe9" } }), "{'name': 'caf\xef\xbf\xbd'}");
}

TEST_F(SpecMgrTest, TaggedVariablesIntoAFormObject)
{
    StrBufDict vars;
    // Fields come out in definition order, not in the order set here, and Description gains a
    // final newline. An extraTag variable names a further variable to carry over: IsUnloaded is
    // added, Missing has no value and adds nothing, and Root still appears only once.
    Fill(vars,
        { { "Client", "ws1" }, { "Root", "/r" }, { "View0", "//d/... //ws1/..." },
            { "View1", "//d/x/... //ws1/x/..." }, { "Description", "Two\nlines" },
            { "extraTag0", "IsUnloaded" }, { "extraTagType0", "word" }, { "IsUnloaded", "0" },
            { "extraTag1", "Missing" }, { "extraTag3", "Root" } });
    PyObject* form = mgr.StrDictToSpec(&vars, mgr.GetSpecDef("client"));
    EXPECT_EQ(Repr(form),
        "{'Client': 'ws1', 'Description': 'Two\\nlines\\n', 'Root': '/r', 'View': "
        "['//d/... //ws1/...', '//d/x/... //ws1/x/...'], 'IsUnloaded': '0'}");
    Py_XDECREF(form);

    // A missing definition, like the unparsable one below, gives False and not null, so a caller
    // testing only for null would take it for a form.
    form = mgr.StrDictToSpec(&vars, nullptr);
    EXPECT_EQ(form, Py_False);
    Py_XDECREF(form);
    StrRef bad("Client;type:nosuchtype;;");
    form = mgr.StrDictToSpec(&vars, &bad);
    EXPECT_EQ(form, Py_False);
    Py_XDECREF(form);
}

TEST_F(SpecMgrTest, FailedConversionKeepsTheTextSoFar)
{
    // Root is an int and cannot be converted. Client and Owner come before it in the client
    // definition, so their text is already written when the conversion fails.
    PyObject* dict = Py_BuildValue("{s:s,s:s,s:i}", "Client", "c", "Owner", "o", "Root", 7);
    StrBuf text;
    Error e;
    mgr.SpecToString("client", dict, text, &e);
    EXPECT_EQ(e.GetSeverity(), E_FAILED);
    StrBuf message;
    e.Fmt(message);
    EXPECT_STREQ(message.Text(), "Cannot convert spec field value to a string");
    EXPECT_STREQ(text.Text(), "Client:\tc\n\nOwner:\to\n");
    // The failure is reported twice: the Error holds the general message, the pending Python
    // exception names the field and the type.
    EXPECT_EQ(Repr(nullptr), "<null>: TypeError: Spec field 'Root' must be str or bytes, not int");

    // A fresh Error, so that the severity checked below comes from this call alone.
    Error missing;
    mgr.SpecToString("gizmo", dict, text, &missing);
    message.Clear();
    missing.Fmt(message);
    EXPECT_EQ(missing.GetSeverity(), E_FAILED);
    EXPECT_STREQ(message.Text(), "No specdef available. Cannot convert dict to a Tarnwick form");
    Py_DECREF(dict);
}

TEST_F(SpecMgrTest, FieldNamesAndTheDictStandIn)
{
    // The keys are the lowercased field names and the values the tags as the definition spells
    // them.
    PyObject* fields = mgr.SpecFields("job");
    EXPECT_EQ(Repr(fields),
        "{'job': 'Job', 'status': 'Status', 'user': 'User', 'date': 'Date', 'description': "
        "'Description'}");
    Py_XDECREF(fields);
    fields = mgr.SpecFields("gizmo");
    EXPECT_EQ(fields, Py_None);
    Py_XDECREF(fields);

    Error e;
    PyObject* form = mgr.StringToSpec("job", "Job:\tj1\n\nStatus:\topen\n", &e);
    EXPECT_TRUE(form && PyDict_CheckExact(form));
    EXPECT_EQ(Repr(form), "{'Job': 'j1', 'Status': 'open'}");
    Py_XDECREF(form);
    // A single-valued field given twice fails the parse: the result is None, with the reason in
    // the Error.
    form = mgr.StringToSpec("job", "Job:\tj1\n\nJob:\tj2\n", &e);
    EXPECT_EQ(form, Py_None);
    EXPECT_GE(e.GetSeverity(), E_WARN);
    Py_XDECREF(form);
}

TEST_F(SpecMgrTest, DebugLevel3TracesPlacements)
{
    PyRun_SimpleString("class Log:\n"
                       "    def __init__(self): self.lines = []\n"
                       "    def debug(self, text): self.lines.append(text)\n"
                       "log = Log()\n");
    // PyImport_AddModule returns a borrowed reference, so main is not released, unlike log and
    // lines, which are new references.
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* log = PyObject_GetAttrString(main, "log");
    debug.setLogger(log);
    debug.setDebug(3);
    EXPECT_EQ(ToDict({ { "change", "3" }, { "depotFile0,1", "b" } }),
        "{'change': '3', 'depotFile': [[None, 'b']]}");
    PyObject* lines = PyObject_GetAttrString(log, "lines");
    // The trace shows the base name with the split index: depotFile0,1 is logged as depotFile at
    // [0][1].
    EXPECT_EQ(Repr(lines), "['... change -> 3', '... depotFile -> [0][1] = b']");
    Py_XDECREF(lines);
    // Tracing is switched off and the logger replaced by None before this test gives up its
    // reference, as debug lives on until the fixture is destroyed.
    debug.setDebug(0);
    debug.setLogger(Py_None);
    Py_DECREF(log);
}

} // namespace
