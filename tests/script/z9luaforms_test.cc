// Forms as Lua tables: the built-in definitions of the Lua client object,
// form text to table and back, and tagged records placed into tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/libs/z9-lua/specmgrz9lua.h"
#include "script/z9script.h"
#include "support/spec.h"
#include "support/strbufdict.h"
#include "tests/script/luavalue.h"
#include "tests/support/errortext.h"

using errortext::Text;
using luavalue::Show;
using Z9Lua::SpecMgrZ9Lua;

namespace {

// Drives the form manager against a real Lua state and compares its results as text. The fixture's
// helpers wrap the two directions: Hash sends a tagged record into a table, Format writes a table
// as form text, and Eval makes a table from a Lua expression. The manager starts with the built-in
// definitions, and a test can lay another over them. Each test gets its own host and manager, so
// added definitions and debug levels do not carry over.
class LuaForms : public ::testing::Test {
protected:
    // The order of the members matters: the host is given this error's address, and `L` is then
    // taken from the finished host.
    Error hostError;
    z9script host { Z9SCRIPT_LUA_53, 20191, &hostError };
    lua_State* L = static_cast<lua_State*>(host.GetImpl()->getState());
    SpecMgrZ9Lua specs;

    // name, value, name, value ... as a tagged record.
    static void Record(StrBufDict& d, const std::vector<std::string>& pairs)
    {
        // Lengths are passed along, so a name may contain a NUL, as one record below does. A last
        // name without a value is ignored.
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            d.SetVar(StrRef(pairs[i].data(), static_cast<int>(pairs[i].size())),
                StrRef(pairs[i + 1].data(), static_cast<int>(pairs[i + 1].size())));
    }

    std::string Hash(const std::vector<std::string>& pairs)
    {
        StrBufDict d;
        Record(d, pairs);
        return Show(L, specs.StrDictToHash(&d, L));
    }

    std::string Format(const char* type, const lbind::reference& table, Error& e)
    {
        // Returns whatever text was written even when the conversion failed, so callers have to
        // look at `e` themselves.
        StrBuf text;
        // SpecToString reads the table at index -1, so it has to be on top of the stack during the
        // call and is popped afterwards.
        table.push(L);
        specs.SpecToString(type, L, -1, text, &e);
        lua_pop(L, 1);
        return std::string(text.Text(), text.Length());
    }

    lbind::reference Eval(const char* expr)
    {
        // With `return` in front, the expression becomes a chunk that leaves its value on the
        // stack.
        std::string code = std::string("return ") + expr;
        EXPECT_EQ(luaL_loadstring(L, code.c_str()), LUA_OK);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << lua_tostring(L, -1);
        // The reference keeps the value alive once the next line removes it from the stack.
        lbind::reference r(L, -1);
        lua_pop(L, 1);
        return r;
    }
};

struct Row {
    const char* type;
    // Field names in the order of the definition, joined by single spaces, which is how the test
    // below builds its own string.
    const char* fields;
};

// Compared with the built-in table by position, so a form added in the middle there needs its row
// at the same place here.
const Row rows[] = {
    { "branch", "Branch Update Access Owner Description Options View" },
    { "change",
        "Change Date Client User Status Type ImportedBy Identity Description JobStatus Jobs "
        "Stream Files" },
    { "client",
        "Client Update Access Owner Host Description Root AltRoots Options SubmitOptions LineEnd "
        "Stream StreamAtChange ServerID Type Backup View ChangeView" },
    { "depot", "Depot Owner Date Description Type Address Suffix StreamDepth Map SpecMap" },
    { "group",
        "Group MaxResults MaxScanRows MaxLockTime MaxOpenFiles Timeout PasswordTimeout LdapConfig "
        "LdapSearchQuery LdapUserAttribute LdapUserDNAttribute Subgroups Owners Users" },
    { "job", "Job Status User Date Description" },
    { "label", "Label Update Access Owner Description Options Revision ServerID View" },
    { "ldap",
        "Name Host Port Encryption BindMethod Options SimplePattern SearchBaseDN SearchFilter "
        "SearchScope SearchBindDN SearchPasswd SaslRealm GroupBaseDN GroupSearchFilter "
        "GroupSearchScope AttributeUid AttributeName AttributeEmail" },
    { "protect", "SubPath Update Protections" },
    { "remote",
        "RemoteID Address Owner RemoteUser Options Update Access Description LastFetch LastPush "
        "DepotMap ArchiveLimits" },
    { "repo",
        "Repo Owner Created Pushed ForkedFrom Description DefaultBranch MirroredFrom Options "
        "RuvexMirrorServerId" },
    { "server",
        "ServerID Type Name Address ExternalAddress Services Options ReplicatingFrom Description "
        "User AllowedAddresses UpdateCachedRepos ClientDataFilter RevisionDataFilter "
        "ArchiveDataFilter DistributedConfig" },
    { "spec", "Fields Words Formats Values Presets Openable Maxwords Comments" },
    { "stream",
        "Stream Update Access Owner Name Parent Type Description Options ParentView Paths "
        "Remapped Ignored View ChangeView" },
    { "triggers", "Triggers" },
    { "typemap", "TypeMap" },
    { "user", "User Type Email Update Access FullName JobView Password AuthMethod Reviews" },
};

TEST_F(LuaForms, BuiltInTableHoldsSeventeenFormsInOrder)
{
    int n = 0;
    // The built-in table ends with a row whose type is null.
    for (const Z9Lua::defaultspec* row = Z9Lua::speclist; row->type; ++row, ++n) {
        // Stops the test before rows[n] could be read past its end. Too few forms are caught by
        // the count after the loop.
        ASSERT_LT(n, 17) << "more rows than forms";
        EXPECT_STREQ(row->type, rows[n].type);
        Error e;
        // Parsing the definition also proves that it is well formed, which comparing names alone
        // would not.
        Spec spec(row->spec, "", &e);
        EXPECT_FALSE(e.Test()) << row->type << ": " << Text(e);
        std::string names;
        for (int i = 0; i < spec.Count(); ++i)
            names += (i ? " " : "") + std::string(spec.Get(i)->tag.Text());
        EXPECT_EQ(names, rows[n].fields) << row->type;
        EXPECT_TRUE(specs.HaveSpecDef(row->type));
    }
    EXPECT_EQ(n, 17);
    EXPECT_FALSE(specs.HaveSpecDef("hotfiles"));
}

TEST_F(LuaForms, DefinitionsGivenInFull)
{
    // These definitions are compared character by character, so a changed code, length or choice
    // shows up even where the field names stay the same.
    struct Case {
        const char* type;
        const char* def;
    } cases[] = {
        { "job",
            "Job;code:101;rq;len:32;;Status;code:102;type:select;rq;len:10;pre:open;val:open/"
            "suspended/closed;;User;code:103;rq;len:32;pre:$user;;Date;code:104;type:date;ro;len:"
            "20;pre:$now;;Description;code:105;type:text;rq;pre:$blank;;" },
        { "client",
            "Client;code:301;rq;ro;seq:1;len:32;;Update;code:302;type:date;ro;seq:2;fmt:L;len:20;;"
            "Access;code:303;type:date;ro;seq:4;fmt:L;len:20;;Owner;code:304;seq:3;fmt:R;len:32;;"
            "Host;code:305;seq:5;fmt:R;len:32;;Description;code:306;type:text;len:128;;Root;code:"
            "307;rq;type:line;len:64;;AltRoots;code:308;type:llist;len:64;;Options;code:309;type:"
            "line;len:64;val:noallwrite/allwrite,noclobber/clobber,nocompress/compress,unlocked/"
            "locked,nomodtime/modtime,normdir/rmdir;;SubmitOptions;code:313;type:select;fmt:L;len:"
            "25;val:submitunchanged/submitunchanged+reopen/revertunchanged/revertunchanged+reopen/"
            "leaveunchanged/leaveunchanged+reopen;;LineEnd;code:310;type:select;fmt:L;len:12;val:"
            "local/unix/mac/win/share;;Stream;code:314;type:line;len:64;;StreamAtChange;code:316;"
            "type:line;len:64;;ServerID;code:315;type:line;ro;len:64;;Type;code:318;type:select;"
            "len:10;val:writeable/readonly/graph/partitioned;;Backup;code:319;type:select;len:10;"
            "val:enable/disable;;View;code:311;type:wlist;words:2;len:64;;ChangeView;code:317;"
            "type:llist;len:64;;" },
        { "stream",
            "Stream;code:701;rq;ro;len:64;;Update;code:705;type:date;ro;fmt:L;len:20;;Access;code:"
            "706;type:date;ro;fmt:L;len:20;;Owner;code:704;len:32;open:isolate;;Name;code:703;rq;"
            "type:line;len:32;open:isolate;;Parent;code:702;rq;len:64;open:isolate;;Type;code:708;"
            "rq;len:32;open:isolate;;Description;code:709;type:text;len:128;open:isolate;;Options;"
            "code:707;type:line;len:64;val:allsubmit/ownersubmit,unlocked/locked,toparent/"
            "notoparent,fromparent/nofromparent,mergedown/mergeany;open:isolate;;ParentView;code:"
            "NNN;rq;open:isolate;pre:inherit;val:noinherit/inherit;;Paths;code:710;rq;type:wlist;"
            "words:2;maxwords:3;len:64;open:propagate;fmt:C;;Remapped;code:711;type:wlist;words:"
            "2;len:64;open:propagate;fmt:C;;Ignored;code:712;type:wlist;words:1;len:64;open:"
            "propagate;fmt:C;;View;code:713;type:wlist;words:2;len:64;;ChangeView;code:714;type:"
            "llist;ro;len:64;;" },
    };
    for (auto& c : cases)
        EXPECT_STREQ(specs.GetSpecDef(c.type)->Text(), c.def) << c.type;
    // The details the older table differs in.
    auto def = [&](const char* t) { return std::string(specs.GetSpecDef(t)->Text()); };
    // For the remaining forms only the telling part is searched for, so other parts of those
    // definitions are not pinned down here.
    EXPECT_NE(def("user").find("val:tarnwick/tarnwick+2fa/ldap/ldap+2fa/idp;"), std::string::npos);
    EXPECT_NE(def("change").find("val:public/restricted;"), std::string::npos);
    EXPECT_NE(def("protect").find("Protections;code:501;fmt:C;type:wlist;words:5;opt:default;z;"
                                  "len:64;;"),
        std::string::npos);
    EXPECT_EQ(def("typemap"), "TypeMap;code:601;type:wlist;words:2;len:64;opt:default;z;;");
    EXPECT_EQ(def("triggers"), "Triggers;code:551;type:wlist;words:4;len:64;opt:default;z;;");
    for (const char* t : { "branch", "client", "label" })
        EXPECT_EQ(def(t).find("fmt:C"), std::string::npos) << t;
}

// Every built-in form: a table with a value for each field formats, parses
// back to the same shapes and formats to the same text again.
TEST_F(LuaForms, EveryBuiltInFormRoundTrips)
{
    for (const Z9Lua::defaultspec* row = Z9Lua::speclist; row->type; ++row) {
        Error e;
        Spec spec(row->spec, "", &e);
        lbind::new_table(L);
        // The table's absolute index, which stays valid while values are pushed above it.
        int t = lua_gettop(L);
        for (int i = 0; i < spec.Count(); ++i) {
            SpecElem* el = spec.Get(i);
            std::string words;
            // A field without a word count gets one word. With two words the value is "w0 w1".
            for (int w = 0; w < (el->nWords > 0 ? el->nWords : 1); ++w)
                words += (w ? " " : "") + std::string("w") + std::to_string(w);
            // A list gets two entries, so the check at the end can tell a lost entry. With two
            // words they are "w0 w11" and "w0 w12", because the entry number is added to the last
            // word.
            if (el->IsList()) {
                lbind::new_table(L);
                for (int k = 1; k <= 2; ++k) {
                    // An entry of this list type is a whole line, so it can hold spaces whatever
                    // the word count.
                    lbind::push_string(L,
                        el->type == SDT_LLIST ? "a line " + std::to_string(k)
                                              : words + std::to_string(k));
                    lua_rawseti(L, -2, k);
                }
            } else if (el->IsText())
                lbind::push_string(L, "first line\nsecond line");
            else if (el->type == SDT_WORD || el->type == SDT_SELECT)
                lbind::push_string(L, words);
            else
                lbind::push_string(L, "2024/01/02 03:04:05");
            // Pops the value just pushed and stores it, so the table is on top again for the next
            // field.
            lua_setfield(L, t, el->tag.Text());
        }
        // The reference is made before the stack is cut back, otherwise nothing would hold the
        // table.
        lbind::reference table(L, t);
        lua_settop(L, t - 1);

        std::string first = Format(row->type, table, e);
        ASSERT_FALSE(e.Test()) << row->type << ": " << Text(e);
        lbind::reference parsed = specs.StringToSpec(row->type, first.c_str(), &e, L);
        ASSERT_TRUE(parsed.valid()) << row->type << ": " << Text(e) << "\n" << first;
        // Formatting the parsed table must give the first text again. Comparing texts avoids
        // expecting the parsed table to equal the one built by hand.
        std::string second = Format(row->type, parsed, e);
        EXPECT_EQ(first, second) << row->type;

        parsed.push(L);
        for (int i = 0; i < spec.Count(); ++i) {
            SpecElem* el = spec.Get(i);
            lua_getfield(L, -1, el->tag.Text());
            // Even dates and single words come back as strings; only list fields become tables.
            EXPECT_EQ(lua_type(L, -1), el->IsList() ? LUA_TTABLE : LUA_TSTRING)
                << row->type << "." << el->tag.Text();
            if (el->IsList()) {
                EXPECT_EQ(lua_rawlen(L, -1), 2u) << row->type << "." << el->tag.Text();
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

TEST_F(LuaForms, ClientFormTextToTableAndBack)
{
    // Tests three kinds of value at once: single words, a text block and a list with quoted paths.
    const char* text = "Client:\tws\n\nOwner:\tbob\n\nDescription:\n\tMy workspace.\n\n"
                       "Root:\t/home/bob/ws\n\nView:\n\t//depot/a/... //ws/a/...\n"
                       "\t\"//depot/b c/...\" \"//ws/b c/...\"\n";
    Error e;
    lbind::reference form = specs.StringToSpec("client", text, &e, L);
    ASSERT_TRUE(form.valid()) << Text(e);
    // Text keeps its final newline and list entries keep the quotes around paths with spaces.
    // Fields that the form text does not mention are missing from the table instead of being
    // empty.
    EXPECT_EQ(Show(L, form),
        "{Client=\"ws\",Description=\"My workspace.\n\",Owner=\"bob\",Root=\"/home/bob/ws\","
        "View={[1]=\"//depot/a/... //ws/a/...\",[2]=\"\"//depot/b c/...\" \"//ws/b c/...\"\"}}");
    std::string back = Format("client", form, e);
    EXPECT_FALSE(e.Test()) << Text(e);
    // Compares tables and not texts, since formatting need not repeat the layout of the input.
    lbind::reference again = specs.StringToSpec("client", back.c_str(), &e, L);
    EXPECT_EQ(Show(L, again), Show(L, form));
}

TEST_F(LuaForms, ValuesThatAreNotStringsReadAsAbsent)
{
    struct Case {
        const char* name;
        const char* table;
        // Each wrong value must vanish without an error, leaving the same one-line form. Lua would
        // turn 42 into a string, but the formatter does not. Status is marked as required in the
        // job definition, yet formatting without it succeeds.
        const char* want;
    } cases[] = {
        { "number", "{ Job = 'j1', User = 42 }", "Job:\tj1\n" },
        { "boolean and table", "{ Job = 'j1', Status = true, User = {} }", "Job:\tj1\n" },
        { "string list entry", "{ Job = 'j1', Description = { 'x' } }", "Job:\tj1\n" },
        { "keys not in the form", "{ Job = 'j1', Nonesuch = 'x' }", "Job:\tj1\n" },
    };
    for (auto& c : cases) {
        Error e;
        std::string text = Format("job", Eval(c.table), e);
        EXPECT_FALSE(e.Test()) << c.name << ": " << Text(e);
        EXPECT_EQ(text, c.want) << c.name;
    }
    // A list field skips its entries from the first one that is not a string.
    Error e;
    // The 7 ends the list, so the valid third entry is lost as well.
    EXPECT_EQ(Format("typemap", Eval("{ TypeMap = { 'binary //...exe', 7, 'text //...c' } }"), e),
        "TypeMap:\n\tbinary //...exe\n");
}

TEST_F(LuaForms, MissingDefinitionsAndBadText)
{
    Error e;
    // An unknown form type gives an invalid reference together with an error.
    EXPECT_FALSE(specs.StringToSpec("nonesuch", "X: y\n", &e, L).valid());
    EXPECT_EQ(Text(e), "No specdef available. Cannot convert Tarnwick form to a hash");
    EXPECT_EQ(e.GetSeverity(), E_FAILED);
    // The error id has its severity and zeros in all other parts, so a caller can recognize this
    // error by its text but not by a number.
    EXPECT_EQ(e.GetId(0)->code, ErrorOf(0, 0, E_FAILED, 0, 0));

    e.Clear();
    // The returned text is ignored, as only the error matters here.
    Format("nonesuch", Eval("{}"), e);
    EXPECT_EQ(Text(e), "No specdef available. Cannot convert hash to a Tarnwick form");
    EXPECT_EQ(e.GetId(0)->code, ErrorOf(0, 0, E_FAILED, 0, 0));

    // Text the definition does not know.
    e.Clear();
    // The form type is known this time, but the field name is not part of its definition.
    EXPECT_FALSE(specs.StringToSpec("job", "Nonesuch:\tx\n", &e, L).valid());
    EXPECT_TRUE(e.Test());
}

TEST_F(LuaForms, ServerDefinitionReplacesTheBuiltInUntilReset)
{
    // Shares only the Job field with the built-in definition. Extra is new and Status is gone, so
    // either definition can be told by what it accepts.
    specs.AddSpecDef("job", "Job;code:101;rq;len:32;;Extra;code:190;len:32;;");
    Error e;
    EXPECT_EQ(Show(L, specs.StringToSpec("job", "Job:\tj\n\nExtra:\tx\n", &e, L)),
        "{Extra=\"x\",Job=\"j\"}");
    specs.Reset();
    // The text that was accepted before the reset now fails, because the built-in job form has no
    // Extra field.
    EXPECT_FALSE(specs.StringToSpec("job", "Job:\tj\n\nExtra:\tx\n", &e, L).valid());
    EXPECT_NE(std::string(specs.GetSpecDef("job")->Text()).find("Status;"), std::string::npos);
}

// The index is the run of digits and commas at the end of the name: "how0,1" splits into "how" and
// "0,1". A name made of nothing else, such as "12" or "0,1", stays whole with an empty index, so
// the base is empty only for an empty name. A lone comma counts too, as "a," shows.
TEST(LuaFormsSplitKey, Cases)
{
    struct Case {
        const char* name;
        const char* base;
        const char* index;
    } cases[] = {
        { "View0", "View", "0" },
        { "how0,1", "how", "0,1" },
        { "depotFile", "depotFile", "" },
        { "12", "12", "" },
        { "0,1", "0,1", "" },
        { "attr-x0", "attr-x", "0" },
        { "a,", "a", "," },
        { "", "", "" },
    };
    for (auto& c : cases) {
        StrBuf base, index;
        // Called on the class, so these cases need neither a Lua state nor the fixture.
        SpecMgrZ9Lua::SplitKey(StrRef(c.name), base, index);
        EXPECT_STREQ(base.Text(), c.base) << c.name;
        EXPECT_STREQ(index.Text(), c.index) << c.name;
    }
}

TEST_F(LuaForms, TaggedRecordShapes)
{
    struct Case {
        const char* name;
        // Order matters, as the shape already in the table decides where a later name goes. A
        // plain name that is already taken gets an "s" added. An indexed name whose base already
        // holds a string is kept whole, so "depotFile2" after "depotFile" becomes a key of its
        // own.
        std::vector<std::string> record;
        // Record indexes count from 0 and Lua's from 1, so "how0,1" lands in how[1][2] and a gap
        // stays a gap. An empty part counts as 0: "y,,1" has the parts empty, empty and 1, which
        // gives y[1][1][2]. The huge index is held at 9007199254740992 and then raised by one.
        std::string want;
    } cases[] = {
        { "array", { "View0", "a", "View1", "b" }, "{View={[1]=\"a\",[2]=\"b\"}}" },
        { "s suffix after an array", { "otherOpen0", "a", "otherOpen1", "b", "otherOpen", "c" },
            "{otherOpen={[1]=\"a\",[2]=\"b\"},otherOpens=\"c\"}" },
        { "plain twice", { "user", "a", "user", "b" }, "{user=\"a\",users=\"b\"}" },
        { "two levels", { "how0,0", "a", "how0,1", "b", "how1,0", "c" },
            "{how={[1]={[1]=\"a\",[2]=\"b\"},[2]={[1]=\"c\"}}}" },
        { "full name after a string", { "depotFile", "a", "depotFile2", "b" },
            "{depotFile=\"a\",depotFile2=\"b\"}" },
        { "full name at a deeper string", { "how0", "a", "how0,1", "b" },
            "{how={[1]=\"a\"},how0,1=\"b\"}" },
        { "digits only", { "12", "a", "0,1", "b" }, "{0,1=\"b\",12=\"a\"}" },
        { "hole", { "f0", "a", "f2", "c" }, "{f={[1]=\"a\",[3]=\"c\"}}" },
        { "skipped names", { "func", "x", "specdef", "y", "specFormatted", "", "a", "b" },
            "{a=\"b\"}" },
        { "empty parts", { "x,", "a", "y,,1", "b" },
            "{x={[1]={[1]=\"a\"}},y={[1]={[1]={[2]=\"b\"}}}}" },
        { "huge index", { "f99999999999999999999", "a" }, "{f={[9007199254740993]=\"a\"}}" },
        { "nul in name", { std::string("a\0b0", 4), "v" }, std::string("{a\0b={[1]=\"v\"}}", 15) },
    };
    // Each record goes into a new table, so names in one case cannot collide with those of
    // another.
    for (auto& c : cases)
        EXPECT_EQ(Hash(c.record), c.want) << c.name;
}

TEST_F(LuaForms, TaggedFormWithExtraTags)
{
    StrBufDict d;
    // The extraTag entries name further fields to take over from the record. Custom is outside the
    // job definition but is kept this way, Missing has no value and adds nothing, and naming Job
    // again does not change it. The extraTag entries themselves do not show up in the table.
    Record(d,
        { "Job", "j1", "Status", "open", "Description", "Fix it.\n", "extraTag0", "Custom",
            "Custom", "x", "extraTag1", "Missing", "extraTag3", "Job" });
    // A copy, so the conversion is handed the test's own buffer and not the manager's stored
    // definition.
    StrBuf def(*specs.GetSpecDef("job"));
    EXPECT_EQ(Show(L, specs.StrDictToSpec(&d, &def, L)),
        "{Custom=\"x\",Description=\"Fix it.\n\",Job=\"j1\",Status=\"open\"}");
    // A definition that cannot be parsed gives an invalid reference instead of a partly filled
    // table.
    StrBuf bad("Job;type:nonesuch;;");
    EXPECT_FALSE(specs.StrDictToSpec(&d, &bad, L).valid());
}

TEST_F(LuaForms, ListFieldOverAStringFailsTheConversion)
{
    Error e;
    // The definition calls View a list, while the table below already holds a string under that
    // name.
    Spec spec("View;code:1;type:wlist;words:1;;", "", &e);
    lbind::reference t = Eval("{ View = 'not a list' }");
    // The adapter is given stack index -1, so the table has to stay pushed until SetLine is done.
    t.push(L);
    Z9Lua::SpecDataZ9Lua data(L, -1);
    StrRef v("x");
    data.SetLine(spec.Get(0), 0, &v, &e);
    lua_pop(L, 1);
    EXPECT_EQ(Text(e), "Form field View holds a value that is not a list");
    // The string is still there: the failed write does not replace it with a new list.
    EXPECT_EQ(Show(L, t), "{View=\"not a list\"}");
}

TEST_F(LuaForms, TracesMaskSecretValues)
{
    // Level 3 is the lowest that prints these lines; the second half of the test shows that level
    // 2 prints nothing.
    specs.SetDebug(3);
    testing::internal::CaptureStderr();
    // Has a secret under a plain name and another under an indexed one, each beside a harmless
    // value of the same shape.
    Hash({ "user", "bob", "password", "hunter2", "ticket0", "t0k3n", "View0", "a" });
    std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_NE(traced.find("... user -> bob\n"), std::string::npos) << traced;
    EXPECT_NE(traced.find("... password -> <masked>\n"), std::string::npos) << traced;
    // The name is judged without its index, so "ticket0" is masked like "ticket". The trace shows
    // the record's own index 0 and not Lua's 1.
    EXPECT_NE(traced.find("... ticket -> [0] = <masked>\n"), std::string::npos) << traced;
    EXPECT_NE(traced.find("... View -> [0] = a\n"), std::string::npos) << traced;
    // The searches cover the whole output, so a secret printed in any other line would fail the
    // test too.
    EXPECT_EQ(traced.find("hunter2"), std::string::npos);
    EXPECT_EQ(traced.find("t0k3n"), std::string::npos);

    specs.SetDebug(2);
    testing::internal::CaptureStderr();
    Hash({ "user", "bob" });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
