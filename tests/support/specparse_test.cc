/*
 * Checks that form text read by a field definition gives the expected variables, errors and
 * tokens, and that stored values are written back as the expected text. The form and round-trip
 * tests go through Parsed, which builds a Spec, parses into its own dictionary and leaves the
 * outcome in one Error; All then dumps that dictionary so a whole result is compared at once.
 * Later tests swap the dictionary for other SpecData stores, to see what the parser hands over and
 * how a failing store is reported. The word list has its own test, where Split has to run before
 * Join.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "msgs/msgdb.h"
#include "msgs/msgdm2.h"
#include "support/error.h"
#include "support/spec.h"
#include "support/specdata.h"
#include "support/specparse.h"
#include "support/strbufdict.h"
#include "support/strbuftree.h"
#include "tests/support/errortext.h"

namespace {

using errortext::Str;
using errortext::Text;

using Vars = std::map<std::string, std::string>;

// Walks the indexes from 0 until GetVar finds nothing. The map sorts by name, so a comparison
// doesn't depend on the order in which variables were stored, and an unexpected extra variable
// shows up as a difference.
Vars All(StrDict& d)
{
    Vars out;
    StrRef var, val;
    for (int i = 0; d.GetVar(i, var, val); ++i)
        out[Str(var)] = Str(val);
    return out;
}

// Parses text by a definition into a fresh dictionary.
struct Parsed {
    // A fault in the definition fails the test here, while a fault in the text is left in e for
    // the caller to check. Both go to the same Error, so the definition is checked before Parse
    // can add to it. validate is 0 unless given, which lets a text leave out required fields.
    Parsed(const char* def, const std::string& text, int validate = 0) : spec(def, "", &e)
    {
        EXPECT_FALSE(e.Test()) << def;
        SpecDataTable data(&dict);
        spec.Parse(text.c_str(), &data, &e, validate);
    }
    // Reads from dict, so the text shows what was stored and not what was typed.
    std::string Format()
    {
        SpecDataTable data(&dict);
        StrBuf out;
        spec.Format(&data, &out);
        return Str(out);
    }

    // Has to stay declared before spec: members are built in declaration order, and the
    // constructor of spec is given the address of e.
    Error e;
    Spec spec;
    StrBufTree dict;
};

// Each field is a tag followed by properties split by single semicolons, and a double semicolon
// ends it. rq marks the two required fields, Client and Root. The llist and wlist fields take
// numbered entries such as View0 and View1.
const char* const clientDef =
    "Client;code:301;rq;ro;seq:1;len:32;;Update;code:302;type:date;ro;seq:2;fmt:L;len:20;;"
    "Owner;code:304;seq:3;fmt:R;len:32;;Description;code:306;type:text;len:128;;"
    "Root;code:307;rq;type:line;len:64;;AltRoots;code:308;type:llist;len:64;;"
    "Options;code:309;type:line;len:64;;"
    "LineEnd;code:310;type:select;fmt:L;len:12;val:local/unix/win;;"
    "View;code:311;fmt:C;type:wlist;words:2;len:64;;"
    "ChangeView;code:317;type:llist;len:64;;Notes;code:320;type:bulk;;";

TEST(SpecParseForm, Values)
{
    // want is the whole dictionary after the parse. Values and ## comments of a list share one
    // count. In the same-line case the path is View0 and its comment ViewComment0, then an empty
    // View1 follows and the next path becomes View2. A comment on a line of its own is paired with
    // an empty value: ViewComment0 goes with an empty View0, and the path moves to View1.
    struct Case {
        const char* name;
        std::string text;
        Vars want;
    } cases[] = {
        { "only comments", "# A form\n#\n\n   # indented too\n\n", {} },
        { "blanks inside a value stay, trailing ones go",
            "Client:\tme\nOptions:\tallwrite   noclobber  \n",
            { { "Client", "me" }, { "Options", "allwrite   noclobber" } } },
        { "tags ignore case; a value may hold colons", "client: c1\nroot:\t/ws:x\n",
            { { "Client", "c1" }, { "Root", "/ws:x" } } },
        { "value on an indented line", "Client:\n\tc2\n", { { "Client", "c2" } } },
        { "list lines", "AltRoots:\n\t/a\n\t  /b  \n",
            { { "AltRoots0", "/a" }, { "AltRoots1", "/b" } } },
        { "a same-line ## comment belongs to the value before it",
            "View:\n\t//a/... //c/a/... ## first\n\t//b/... //c/b/...\n",
            { { "View0", "//a/... //c/a/..." }, { "ViewComment0", "## first" }, { "View1", "" },
                { "View2", "//b/... //c/b/..." } } },
        { "a ## comment on its own line takes an index",
            "View:\n\t## own line\n\t//a/... //c/a/...\n",
            { { "ViewComment0", "## own line" }, { "View0", "" },
                { "View1", "//a/... //c/a/..." } } },
        { "a ## comment starts at its #, wherever the line starts",
            "View:\n\t//a //b\n## col0\n\t//c //d\nAltRoots: ## on the tag line\n",
            { { "View0", "//a //b" }, { "ViewComment1", "## col0" }, { "View1", "" },
                { "View2", "//c //d" }, { "AltRootsComment0", "## on the tag line" },
                { "AltRoots0", "" } } },
        { "single # comments are dropped",
            "Client: c # not kept\nView:\n# gone\n\t//a/... //c/... # gone\n",
            { { "Client", "c" }, { "View0", "//a/... //c/..." } } },
        { "a comment on a word field", "Owner: bob ## the owner\n",
            { { "Owner", "bob" }, { "OwnerComment", "## the owner" } } },
        { "text block: one leading blank goes, inner blank lines stay, trailing ones go",
            "Description:\n\tline one\n\n\t\tline three\n\n\n\nClient: c\n",
            { { "Description", "line one\n\n\tline three\n" }, { "Client", "c" } } },
        { "text block at the very end gains its line end", "Notes:\n\tfirst\n\tlast",
            { { "Notes", "first\nlast\n" } } },
        { "text on the tag line starts the block", "Description: starts here\n\tgoes on\n",
            { { "Description", "starts here\ngoes on\n" } } },
        { "# at a block line's start is a comment, after the indentation it is text",
            "Description:\n\tone\n#dropped\n\t# kept\n", { { "Description", "one\n\n# kept\n" } } },
        { "empty text block", "Description:\nClient: c\n",
            { { "Description", "" }, { "Client", "c" } } },
        { "quotes keep blanks, colons and # and may span lines",
            "Root: \"/a b#:c\"\nOptions: \"x\ny\" z\n",
            { { "Root", "\"/a b#:c\"" }, { "Options", "\"x\ny\" z" } } },
        { "a tag with no value", "Client:\nOwner: o\n", { { "Owner", "o" } } },
        { "a list given twice goes on counting", "AltRoots: /a\nOwner: o\nAltRoots: /b\n",
            { { "AltRoots0", "/a" }, { "Owner", "o" }, { "AltRoots1", "/b" } } },
    };
    for (const Case& c : cases) {
        // Not validated, since several of the texts leave out Client or Root.
        Parsed p(clientDef, c.text);
        EXPECT_FALSE(p.e.Test()) << c.name << ": " << Text(p.e);
        EXPECT_EQ(All(p.dict), c.want) << c.name;
    }
}

TEST(SpecParseForm, Errors)
{
    struct Case {
        std::string text;
        int validate;
        const char* want;
    } cases[] = {
        { "Client: c\nBad Tag: x\n", 0, "Error detected at line 2.\nSyntax error in 'Bad'." },
        { "Client: c\n: x\n", 0, "Error detected at line 2.\nSyntax error in ''." },
        { "Client: c\nOwner", 0, "Error detected at line 2.\nSyntax error in 'Owner'." },
        { "View:\n\t//a //b\n  ", 0, "Error detected at line 3.\nSyntax error in ''." },
        { "Client: c\n\nNosuch: x\n", 0,
            "Error detected at line 3.\nUnknown field name 'Nosuch'." },
        { "Client: c\nClient: d\n", 0,
            "Error detected at line 2.\nToo many entries for field 'Client'." },
        { "Client: a\n\tb\n", 0,
            "Error detected at line 2.\nToo many entries for field 'Client'." },
        { "Owner: \"unterminated\nClient: c\n", 0,
            "Error detected at line 3.\nNo matching end quote in '\"unterminated'." },
        { "Client: c\nRoot: r\nLineEnd: mac\n", 1,
            "Error detected at line 3.\nValue for field 'LineEnd' must be one of local/unix/win." },
        { "Client: c\nOwner: o\n", 1, "Missing required field 'Root'." },
        { "Root: r\n", 1, "Missing required field 'Client'." },
    };
    for (const Case& c : cases) {
        Parsed p(clientDef, c.text, c.validate);
        EXPECT_TRUE(p.e.Test()) << c.text;
        EXPECT_EQ(Text(p.e), c.want) << c.text;
    }

    // Values read before the failure stay.
    Parsed p(clientDef, "Client: c\nOwner: o\nNosuch: x\n");
    EXPECT_EQ(All(p.dict), (Vars { { "Client", "c" }, { "Owner", "o" } }));

    // Without validation a select value is taken as written.
    Parsed lax(clientDef, "LineEnd: mac\n");
    EXPECT_FALSE(lax.e.Test());
    EXPECT_EQ(Str(*lax.dict.GetVar("LineEnd")), "mac");
    // Validation matches a select value without regard to case and stores the definition's
    // spelling, so UNIX becomes unix. Client and Root are given because validation requires them.
    Parsed strict(clientDef, "Client: c\nRoot: r\nLineEnd: UNIX\n", 1);
    EXPECT_FALSE(strict.e.Test()) << Text(strict.e);
    EXPECT_EQ(Str(*strict.dict.GetVar("LineEnd")), "unix");

    // An empty list field counts as given even when it has no values.
    Parsed empty("L;type:wlist;rq;z;;", "L:\n", 1);
    EXPECT_FALSE(empty.e.Test()) << Text(empty.e);
    // The same definition without z: a bare tag gives no value, so the required field counts as
    // missing.
    Parsed missing("L;type:wlist;rq;;", "L:\n", 1);
    EXPECT_EQ(Text(missing.e), "Missing required field 'L'.");
}

TEST(SpecFormat, FormText)
{
    // The dictionary below holds nothing for Def, Opt and Empty. Opt is left out of the text, but
    // opt:default and z make Def and Empty appear as bare tags.
    Spec spec("Client;rq;;Def;opt:default;;Opt;;Empty;type:llist;z;;Desc;type:text;;"
              "View;type:wlist;words:2;fmt:C;;Alt;type:llist;;",
        "# The comment.\n", nullptr);
    StrBufDict d;
    d.SetVar("Client", "c");
    d.SetVar("ClientComment", "## who");
    d.SetVar("Desc", "one\n\ttwo\nthree");
    d.SetVar("View0", "//a/... //c/a/...");
    d.SetVar("ViewComment0", "##tagged");
    // An empty value without a comment writes no line, while an empty value with one writes just
    // the comment. View1 therefore leaves no trace and View2 gives the line ##alone.
    d.SetVar("View1", "");
    d.SetVar("View2", "");
    d.SetVar("ViewComment2", "##alone");
    d.SetVar("View3", "//b/... //c/b/...");
    d.SetVar("Alt0", "first\nsecond");
    // Outside a fmt:C field the leading # signs are replaced by a single # and a blank, so #note
    // becomes "# note", and "## who" above keeps its own blank as well and gets two. The fmt:C
    // field View writes ##tagged unchanged.
    d.SetVar("AltComment0", "#note");
    d.SetVar("Alt1", "x\ny");
    SpecDataTable data(&d);
    StrBuf out;
    spec.Format(&data, &out);
    // The comment passed to the Spec comes first, then an empty line ahead of each field. A text
    // block gets one tab in front of each stored line, so the line that already starts with a tab
    // comes out with two.
    EXPECT_EQ(Str(out),
        "# The comment.\n"
        "\nClient:\tc\t#  who\n"
        "\nDef:\n"
        "\nEmpty:\n"
        "\nDesc:\n\tone\n\t\ttwo\n\tthree\n"
        "\nView:\n\t//a/... //c/a/...\t##tagged\n\t##alone\n\t//b/... //c/b/...\n"
        "\nAlt:\n\tfirst\n\tsecond\t# note\n\tx\ny\n");

    // Formatting into a dictionary carries over the values but not the comments. Empty list
    // entries are kept, so View3 keeps its number, while Def and Empty add nothing here.
    StrBufDict flat;
    spec.Format(&data, &flat);
    EXPECT_EQ(All(flat),
        (Vars { { "Client", "c" }, { "Desc", "one\n\ttwo\nthree" },
            { "View0", "//a/... //c/a/..." }, { "View1", "" }, { "View2", "" },
            { "View3", "//b/... //c/b/..." }, { "Alt0", "first\nsecond" }, { "Alt1", "x\ny" } }));

    // Nothing to write and no comment: empty text.
    StrBufDict none;
    SpecDataTable nothing(&none);
    Spec plain("A;;B;type:text;;", "", nullptr);
    // Filled beforehand, so the check passes only if Format clears the buffer.
    StrBuf empty("stale");
    plain.Format(&nothing, &empty);
    EXPECT_EQ(Str(empty), "");
}

// Text that is parsed and formatted must come back the same, and a second pass must change nothing
// more. The input is therefore written in the layout Format produces, with Dflt as a bare tag and
// Miss absent.
TEST(SpecFormat, RoundTripEveryType)
{
    const char* def = "W;;WL;type:wlist;words:2;;S;type:select;val:a/b;;L;type:line;;"
                      "LL;type:llist;;D;type:date;;T;type:text;;B;type:bulk;;"
                      "C;type:wlist;fmt:C;;Dflt;opt:default;;Miss;;";
    std::string text = "W:\tword\n\nWL:\n\t//a //b\n\t\"x y\" z\n\nS:\tb\n\n"
                       "L:\ta line: with \"quotes # and\" more\n\nLL:\n\tone\n\ttwo\n\n"
                       "D:\t2024/01/02 03:04:05\n\nT:\n\tfirst\n\n\t\tindented\n\n"
                       "B:\n\t#not a comment\n\nC:\n\tv1\t##c1\n\t##c2\n\tv2\n\nDflt:\n";
    Parsed first(def, text);
    ASSERT_FALSE(first.e.Test()) << Text(first.e);
    // Blank lines inside a text block come back indented; nothing else
    // changes.
    std::string formatted = first.Format();
    std::string want = text;
    // The 7 characters are the word first and two line ends. The blank line gains the tab that
    // each line of a block is given.
    want.replace(want.find("first\n\n"), 7, "first\n\t\n");
    EXPECT_EQ(formatted, want);
    Parsed second(def, formatted);
    ASSERT_FALSE(second.e.Test()) << Text(second.e);
    // The added tab is taken off again as the block's indentation, so both dictionaries agree
    // although the texts differ.
    EXPECT_EQ(All(second.dict), All(first.dict));
    EXPECT_EQ(second.Format(), formatted);
    EXPECT_EQ(Str(*first.dict.GetVar("T")), "first\n\n\tindented\n");
    EXPECT_EQ(Str(*first.dict.GetVar("B")), "#not a comment\n");
}

TEST(SpecWords, SplitAndJoin)
{
    // Split cuts at blanks, tabs and line ends, removes the quotes around a word and stops at ten
    // words, so twelve numbers give 1 to 10. Quotes with nothing between them make an empty word,
    // and an open quote runs to the end of the text.
    struct Case {
        const char* in;
        std::vector<std::string> words;
    } cases[] = {
        { "", {} },
        { "  a \t b\n", { "a", "b" } },
        { "\"a b\" c", { "a b", "c" } },
        { "\"\" x", { "", "x" } },
        { "\"open to the end", { "open to the end" } },
        { "1 2 3 4 5 6 7 8 9 10 11 12", { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" } },
    };
    for (const Case& c : cases) {
        SpecWords w;
        w.Set(c.in);
        int n = w.Split();
        std::vector<std::string> got(w.wv, w.wv + n);
        EXPECT_EQ(got, c.words) << c.in;
        // The null that ends the list must be there even when all ten words are used, so wv needs
        // an eleventh slot.
        EXPECT_EQ(w.wv[n], nullptr);
    }

    SpecWords w;
    w.Set("\"a b\" plain \"\" \"h#sh\"");
    ASSERT_EQ(w.Split(), 4);
    // Join puts quotes around a word that is empty or holds a blank or a #, and leaves plain bare,
    // which gives back the text that was split.
    w.Join(4);
    EXPECT_EQ(Str(w), "\"a b\" plain \"\" \"h#sh\"");
    w.Set("x y");
    w.Split();
    w.Join(3);
    EXPECT_EQ(Str(w), "") << "a missing word gives nothing";
    w.Set("x y");
    w.Split();
    w.Join(0);
    EXPECT_EQ(Str(w), "");
    w.Set("x y");
    w.Split();
    w.Join(40);
    EXPECT_EQ(Str(w), "") << "more words than the list holds";
}

// A store over word arrays, the other way a store may be written.
class WordStore : public SpecData {
public:
    using SpecData::Get;
    using SpecData::Set;

    // Hands out pointers into the stored strings, so they hold only as long as the entry is left
    // unchanged. wv needs room for the words and the closing null. Returning 0 tells the caller
    // that there is no such entry.
    int Get(SpecElem* sd, int x, char** wv, char** cmt) override
    {
        auto it = words.find(Key(sd, x));
        if (it == words.end())
            return 0;
        int i = 0;
        for (std::string& s : it->second)
            wv[i++] = s.data();
        wv[i] = nullptr;
        *cmt = nullptr;
        return 1;
    }
    // Copies the words up to the closing null. They are added to what the key already holds, so
    // two calls for one key would run their words together; the tests avoid that by starting with
    // an empty store.
    void Set(SpecElem* sd, int x, char** wv, Error*) override
    {
        std::vector<std::string>& v = words[Key(sd, x)];
        for (; *wv; ++wv)
            v.push_back(*wv);
    }
    // Joins tag and index, so entry 1 of P is P1. A field with a single value is filed under index
    // 0, which is why L is looked up as L0.
    static std::string Key(SpecElem* sd, int x) { return Str(sd->tag) + std::to_string(x); }

    std::map<std::string, std::vector<std::string>> words;
};

TEST(SpecData, WordStores)
{
    // words:2 alone asks for exactly two words. maxwords:3 raises the upper bound, so P takes two
    // or three.
    Spec spec("V;type:wlist;words:2;;P;type:wlist;words:2;maxwords:3;;L;type:line;;", "", nullptr);
    WordStore store;
    Error e;
    // The quoted //b c arrives as one word without its quotes, and the line field L arrives as a
    // single word with its blank inside.
    spec.Parse("V:\n\t//a \"//b c\"\nP:\n\tx y\n\tx y z\nL: some line\n", &store, &e, 0);
    ASSERT_FALSE(e.Test()) << Text(e);
    EXPECT_EQ(store.words["V0"], (std::vector<std::string> { "//a", "//b c" }));
    EXPECT_EQ(store.words["P1"], (std::vector<std::string> { "x", "y", "z" }));
    EXPECT_EQ(store.words["L0"], (std::vector<std::string> { "some line" }));

    StrBuf out;
    spec.Format(&store, &out);
    EXPECT_EQ(Str(out), "V:\n\t//a \"//b c\"\n\nP:\n\tx y\n\tx y z\n\nL:\tsome line\n");

    // V is given one word too few and then one too many, and P one more than maxwords.
    struct Case {
        const char* text;
    } bad[] = { { "V:\n\tone\n" }, { "V:\n\t1 2 3\n" }, { "P:\n\t1 2 3 4\n" } };
    for (const Case& c : bad) {
        // A new store and Error for each text, so a failure can't be left over from the one
        // before.
        WordStore s;
        Error err;
        spec.Parse(c.text, &s, &err, 0);
        EXPECT_TRUE(err.CheckId(MsgDb::FieldWords)) << c.text;
        EXPECT_NE(Text(err).find("Wrong number of words for field '"), std::string::npos);
    }
}

// A store that overrides nothing.
class NoStore : public SpecData { };

// A store that refuses a field, as the scripting layers do for a name they
// do not hold.
class Refusing : public SpecDataTable {
public:
    // Raises FieldUnknown for any field. Parse doesn't pass this on as it is: the test below
    // receives SpecMissingBuiltin with the same field name and the line number in front.
    void SetLine(SpecElem* sd, int, const StrPtr*, Error* e) override
    {
        StrBuf name(sd->tag);
        e->Set(MsgDb::FieldUnknown) << name;
    }
};

TEST(SpecData, BaseBehaviour)
{
    Spec spec("A;;B;type:llist;;", "", nullptr);

    // A store without reads reports the fault instead of ending the process.
    NoStore none;
    StrBuf out;
    // This call takes no Error, so the fault is kept in the store and has to be read with
    // GetError.
    spec.Format(&none, &out);
    EXPECT_EQ(Str(out), "");
    EXPECT_TRUE(none.GetError().IsFatal());
    StrBuf msg;
    none.GetError().Fmt(msg);
    EXPECT_EQ(Str(msg), "SpecData::Get called!");

    Error e;
    // Parse has an Error to fill, so the store's fault arrives there, with the line number in
    // front.
    spec.Parse("A: x\n", &none, &e, 0);
    EXPECT_TRUE(e.IsFatal());
    EXPECT_EQ(Text(e), "Error detected at line 1.\nSpecData::Set called!");

    Refusing refusing;
    Error r;
    spec.Parse("B:\n\tv\n", &refusing, &r, 0);
    EXPECT_TRUE(r.CheckId(MsgDm2::SpecMissingBuiltin));
    EXPECT_EQ(Text(r), "Error detected at line 2.\nSpec is missing builtin field: 'B'");

    StrBufDict rh;
    // With an index of 0 or more the name and type are written under that number, besides the
    // value under its own name. The index -1 writes the value alone, so Flag adds one variable.
    // 1LL << 40 doesn't fit in 32 bits and shows that the number isn't cut.
    none.SetExtraTag(rh, StrRef("Extra"), 2, StrRef("word"), StrRef("v"));
    none.SetExtraTag(rh, StrRef("Flag"), -1, StrRef("bool"), true);
    none.SetExtraTag(rh, StrRef("Big"), 3, StrRef("num"), 1LL << 40);
    EXPECT_EQ(All(rh),
        (Vars { { "extraTag2", "Extra" }, { "extraTagType2", "word" }, { "Extra", "v" },
            { "Flag", "1" }, { "extraTag3", "Big" }, { "extraTagType3", "num" },
            { "Big", "1099511627776" } }));

    EXPECT_EQ(none.GetMaxSystemSpecCode(), 99999);
    SpecElem se;
    // The limit is inclusive: 99999 is a system field and 100000 is not, unless fixed is set,
    // which makes it one whatever its code.
    se.code = 99999;
    EXPECT_TRUE(none.IsSystemField(se));
    se.code = 100000;
    EXPECT_FALSE(none.IsSystemField(se));
    se.fixed.Set("f");
    EXPECT_TRUE(none.IsSystemField(se));

    // A table of its own, freed with the store.
    SpecDataTable own;
    Error oe;
    spec.Parse("A: x\n", &own, &oe, 0);
    EXPECT_EQ(Str(*own.Dict()->GetVar("A")), "x");
}

TEST(SpecParseTokens, Kinds)
{
    // The values and comments of a tag are closed by one SR_DONEV, which also comes when there are
    // none. Tag gives v, its comment and w before SR_DONEV; Next gives SR_DONEV at once, and
    // SR_EOS follows.
    SpecParse p("Tag: v ## c\n\tw\nNext:\n");
    StrBuf v;
    Error e;
    std::vector<std::pair<int, std::string>> got;
    // Ends at SR_EOS. The bound of 10, above the eight tokens expected, keeps the test from
    // hanging if that token doesn't come.
    for (int i = 0; i < 10; ++i) {
        SpecParseReturn r = p.GetToken(0, &v, &e);
        // The buffer isn't compared for SR_DONEV and SR_EOS, as these carry no text of their own.
        got.emplace_back(r, r == SR_DONEV || r == SR_EOS ? "" : Str(v));
        if (r == SR_EOS)
            break;
    }
    EXPECT_FALSE(e.Test());
    std::vector<std::pair<int, std::string>> want = { { SR_TAG, "Tag" }, { SR_VALUE, "v" },
        { SR_COMMENT, "## c" }, { SR_VALUE, "w" }, { SR_DONEV, "" }, { SR_TAG, "Next" },
        { SR_DONEV, "" }, { SR_EOS, "" } };
    EXPECT_EQ(got, want);
    EXPECT_EQ(p.Line(), 4);
}

} // namespace
