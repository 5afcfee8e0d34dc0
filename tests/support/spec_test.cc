/*
 * Tests how a spec definition string becomes a list of fields, is encoded back into a string, and
 * is searched, extended and compared. Helpers flatten a field, or a whole Spec, into text that
 * covers its settings, so a table row can state the full expected result and a mismatch shows
 * which setting differs. Error cases compare the formatted message and how many fields were kept.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgs/msgdb.h"
#include "support/error.h"
#include "support/spec.h"
#include "support/strbufdict.h"
#include "tests/support/errortext.h"

namespace {

using errortext::Str;
using errortext::Text;

std::string Encoded(const Spec& s)
{
    StrBuf b;
    s.Encode(&b);
    return Str(b);
}

// One field as a compact line, so that a whole definition compares in one
// assertion.
std::string Describe(const SpecElem* se)
{
    // The words part reads as nWords/maxWords, so 1/0 is one word with no maximum given.
    std::string d = Str(se->tag) + " code=" + std::to_string(se->code) + " type=" + se->FmtType() +
        " opt=" + se->FmtOpt() + " fmt=" + se->FmtFmt() + " open=" + se->FmtOpen() +
        " words=" + std::to_string(se->nWords) + "/" + std::to_string(se->maxWords) +
        " len=" + std::to_string(se->maxLength) + " seq=" + std::to_string(se->seq);
    // Presets, values and fixed text appear just when they are set, which keeps the expected lines
    // of plain fields short.
    if (se->presets.Length())
        d += " pre=" + Str(se->presets);
    if (se->values.Length())
        d += " val=" + Str(se->values);
    if (se->fixed.Length())
        d += " fixed=" + Str(se->fixed);
    return d;
}

std::vector<std::string> Describe(const Spec& s)
{
    std::vector<std::string> out;
    for (int i = 0; i < s.Count(); ++i)
        out.push_back(Describe(s.Get(i)));
    return out;
}

// What a field holds when its entry gives nothing but a name; the rows put the tag and code in
// front of it.
const char* const base = " type=word opt=optional fmt=normal open=none words=1/0 len=0 seq=0";

TEST(SpecDecode, Definitions)
{
    // A single semicolon separates the parts of an entry and a double one ends it. A field without
    // a code takes its position in the list, so B after "A;code:5" gets 1 and not 6. The flags
    // combine: rq gives required, ro gives always, both give key, and rq with z gives empty. They
    // also build on a named option, so required plus ro is key, while once plus ro stays once.
    struct Case {
        const char* def;
        std::vector<std::string> want;
    } cases[] = {
        { "", {} },
        { "Desc;type:text;;",
            { "Desc code=0 type=text opt=optional fmt=normal open=none words=1/0 len=0 seq=0" } },
        { "A;;B;;", { std::string("A code=0") + base, std::string("B code=1") + base } },
        { "A;code:5;;B;;", { std::string("A code=5") + base, std::string("B code=1") + base } },
        // The end of the string ends the last entry.
        { "A;code:7", { std::string("A code=7") + base } },
        { "A", { std::string("A code=0") + base } },
        // Unknown keys are ignored, a value-less number is 0, an unknown
        // format name leaves normal.
        { "A;colour:red;seq;fmt:X;;", { std::string("A code=0") + base } },
        { "V;type:wlist;words:2;maxwords:3;len:64;fmt:C;open:propagate;;",
            { "V code=0 type=wlist opt=optional fmt=C open=propagate words=2/3 len=64 seq=0" } },
        { "S;type:select;pre:b;val:a/b;fixed:F;seq:9;;",
            { "S code=0 type=select opt=optional fmt=normal open=none words=1/0 len=0 seq=9 "
              "pre=b val=a/b fixed=F" } },
        // How the flags settle the option.
        { "A;rq;;B;ro;;C;rq;ro;;D;rq;z;;E;opt:required;ro;;F;opt:once;ro;;G;opt:default;;",
            { std::string("A code=0") +
                    " type=word opt=required fmt=normal open=none words=1/0 len=0 seq=0",
                "B code=1 type=word opt=always fmt=normal open=none words=1/0 len=0 seq=0",
                "C code=2 type=word opt=key fmt=normal open=none words=1/0 len=0 seq=0",
                "D code=3 type=word opt=empty fmt=normal open=none words=1/0 len=0 seq=0",
                "E code=4 type=word opt=key fmt=normal open=none words=1/0 len=0 seq=0",
                "F code=5 type=word opt=once fmt=normal open=none words=1/0 len=0 seq=0",
                "G code=6 type=word opt=default fmt=normal open=none words=1/0 len=0 seq=0" } },
        // Counts outside a member's range are clamped, not wrapped.
        { "W;words:300;len:99999;code:-3;;",
            { "W code=-3 type=word opt=optional fmt=normal open=none words=127/0 len=32767 "
              "seq=0" } },
    };
    for (const Case& c : cases) {
        Error e;
        // The fields are described even if an error is set, so a failure shows both the message
        // and how far decoding got.
        Spec s(c.def, "", &e);
        EXPECT_FALSE(e.Test()) << c.def << ": " << Text(e);
        EXPECT_EQ(Describe(s), c.want) << c.def;
    }
}

TEST(SpecEncode, BackToTheSameFields)
{
    // Every type, option, format and open value, with texts.
    const char* defs[] = {
        "Desc;type:text;;",
        "A;;B;;",
        "A;code:5;;B;;",
        "Client;code:301;rq;ro;seq:1;len:32;;Update;code:302;type:date;ro;seq:2;fmt:L;len:20;;"
        "Access;code:303;type:date;ro;seq:4;fmt:L;len:20;;Owner;code:304;seq:3;fmt:R;len:32;;"
        "Description;code:306;type:text;len:128;;Root;code:307;rq;type:line;len:64;;"
        "AltRoots;code:308;type:llist;len:64;;"
        "LineEnd;code:310;type:select;fmt:L;len:12;val:local/unix/mac/win/share;;"
        "View;code:311;fmt:C;type:wlist;words:2;len:64;;",
        "Paths;code:710;rq;type:wlist;words:2;maxwords:3;len:64;open:propagate;fmt:C;;"
        "ParentView;code:NNN;rq;open:isolate;pre:inherit;val:noinherit/inherit;;",
        "A;opt:default;;B;opt:required;;C;opt:once;;D;opt:always;;E;opt:key;;F;opt:empty;;"
        "G;type:bulk;fmt:I;;H;type:llist;z;;I;fixed:X;open:isolate;;",
    };
    for (const char* def : defs) {
        Error e;
        Spec s(def, "", &e);
        ASSERT_FALSE(e.Test()) << def;
        // The definition is decoded, encoded, decoded and encoded again. Comparing the fields
        // catches a setting lost on the way out, and comparing the two encoded strings catches a
        // form that keeps changing. The first encoding need not equal the definition, which may
        // spell out defaults or order its parts differently.
        std::string enc = Encoded(s);
        Spec again(enc.c_str(), "", &e);
        ASSERT_FALSE(e.Test()) << enc;
        EXPECT_EQ(Describe(again), Describe(s)) << enc;
        EXPECT_EQ(Encoded(again), enc);
    }
    Spec s("Desc;type:text;;", "", nullptr);
    EXPECT_EQ(Encoded(s), "Desc;type:text;;");
    // These come back letter for letter. K keeps code:3 because it differs from its position 0,
    // while Z and R gain no code, as theirs equal their positions. R also keeps its named option
    // next to the rq flag.
    Spec k("K;code:3;rq;ro;;Z;type:llist;rq;z;;R;opt:required;rq;;", "", nullptr);
    EXPECT_EQ(Encoded(k), "K;code:3;rq;ro;;Z;type:llist;rq;z;;R;opt:required;rq;;");
}

TEST(SpecDecode, BadNamesStopAtTheField)
{
    struct Case {
        const char* def;
        const char* text;
        // The field with the bad name is already in the list when decoding stops, so it is counted
        // and is the last one. The entry B after it is not.
        int count;
    } cases[] = {
        { "A;opt:bogus;;", "Unknown option 'bogus' for field 'A'.", 1 },
        { "X;;A;type:tree;;B;;", "Unknown type 'tree' for field 'A'.", 2 },
        { "X;;Y;;A;open:ajar;;B;;", "Unknown option 'ajar' for field 'A'.", 3 },
    };
    for (const Case& c : cases) {
        Error e;
        Spec s(c.def, "", &e);
        EXPECT_TRUE(e.Test()) << c.def;
        EXPECT_EQ(Text(e), c.text);
        EXPECT_EQ(s.Count(), c.count) << c.def;
        EXPECT_EQ(Str(s.Get(c.count - 1)->tag), "A");
    }

    // The format setter reports only when asked to.
    SpecElem se;
    // The tag is set by hand because the message names the field.
    se.tag.Set("F");
    // With no Error to fill, an unknown format is passed over silently and normal stays in place.
    se.SetFmt("X", nullptr);
    EXPECT_EQ(se.fmt, SDF_NORMAL);
    Error e;
    se.SetFmt("X", &e);
    EXPECT_EQ(Text(e), "Unknown type 'X' for field 'F'.");
    // The error from the call before is still set and does not stop this one from taking effect.
    se.SetFmt("C", &e);
    EXPECT_EQ(se.fmt, SDF_COMMENT);
}

TEST(SpecElem, CheckValueAndPresets)
{
    Spec s("S;type:select;val:on/off;pre:off;;W;pre:a,b/c;;"
           "P;type:select;pre:x/1,/2,plain,y/3;;Q;type:select;pre:x/1,y/3;;",
        "", nullptr);
    SpecElem* sel = s.Get(0);
    StrBuf v("ON");
    // The comparison ignores case and rewrites the value in the spelling of the list, so "ON"
    // comes back as "on".
    EXPECT_TRUE(sel->CheckValue(v));
    EXPECT_EQ(Str(v), "on");
    v.Set("maybe");
    EXPECT_FALSE(sel->CheckValue(v));
    // The start of a listed word is not enough: "o" begins both on and off and is refused.
    v.Set("o");
    EXPECT_FALSE(sel->CheckValue(v));
    v.Set("anything");
    EXPECT_TRUE(s.Get(1)->CheckValue(v)) << "only select fields check";

    // In a select field, presets are comma-separated entries of the form name/value, and a null
    // name asks for the unnamed one. P has "/2" and "plain" as candidates and the first wins; Q
    // has named entries alone, so it yields an empty text. W is not a select field, so its text is
    // returned whole, commas included, and asking it for a name finds nothing.
    struct Case {
        int field;
        const char* name;
        const char* want;
    } presets[] = {
        { 0, nullptr, "off" },
        { 1, nullptr, "a,b/c" },
        { 1, "a", "" },
        { 2, nullptr, "2" }, // "/2" comes before the plain entry
        { 2, "x", "1" },
        { 2, "y", "3" },
        { 2, "z", "" },
        { 3, nullptr, "" },
    };
    // The result is dereferenced without a check, so these rows also rely on GetPreset returning
    // an empty text instead of null when nothing fits.
    for (const Case& c : presets)
        EXPECT_EQ(Str(*s.Get(c.field)->GetPreset(c.name)), c.want)
            << c.field << " " << (c.name ? c.name : "(null)");
}

TEST(Spec, FindAddAndFieldMaps)
{
    Spec s("Client;code:301;;View;code:311;type:wlist;;Extra;code:0;fixed:Ex;;", "# c\n", nullptr);
    EXPECT_EQ(Str(s.GetComment()), "# c\n");
    // Names are found whatever their case, but must match in full, so "Views" does not find View.
    EXPECT_EQ(s.Find(StrRef("view")), s.Get(1));
    Error e;
    EXPECT_EQ(s.Find(StrRef("Views"), &e), nullptr);
    EXPECT_EQ(Text(e), "Unknown field name 'Views'.");
    EXPECT_EQ(s.Find(StrRef("Views")), nullptr);

    EXPECT_EQ(s.Find(311), s.Get(1));
    StrRef fixed("Ex");
    // Code 0 does not identify a field by itself, so the fixed text picks it out. With a real code
    // such as 301 the fixed text is not consulted, even when it belongs to another field.
    EXPECT_EQ(s.Find(0, nullptr, &fixed), s.Get(2));
    EXPECT_EQ(s.Find(301, nullptr, &fixed), s.Get(0));
    // Cleared so that the text below comes from the lookup by number alone.
    e.Clear();
    EXPECT_EQ(s.Find(999, &e), nullptr);
    EXPECT_EQ(Text(e), "Can't find numbered field in spec.");

    StrBuf map;
    s.EncodeFieldMapToString(&map, nullptr);
    // Each field is written as name:code with a semicolon, and one more semicolon closes the map.
    // A spec without fields gives an empty string, without the closing one.
    EXPECT_EQ(Str(map), "Client:301;View:311;Extra:0;;");
    StrBuf none;
    Spec().EncodeFieldMapToString(&none, nullptr);
    EXPECT_EQ(Str(none), "");

    StrBufDict d;
    // With 1 as the last argument the field with code 0 is left out, and with 0 it is included.
    // The same dictionary serves both calls, so this one has to come first.
    s.ExtractFieldMapToDict(&d, nullptr, 1);
    ASSERT_NE(d.GetVar("View"), nullptr);
    EXPECT_EQ(Str(*d.GetVar("View")), "311");
    EXPECT_EQ(d.GetVar("Extra"), nullptr);
    s.ExtractFieldMapToDict(&d, nullptr, 0);
    ASSERT_NE(d.GetVar("Extra"), nullptr);

    // Insert at the front: the others move back.
    SpecElem* copy = s.Add(s.Get(1), 0, nullptr);
    ASSERT_EQ(s.Count(), 4);
    EXPECT_EQ(s.Get(0), copy);
    EXPECT_EQ(Describe(s.Get(0)), Describe(s.Get(2)));
    // The index records the order of creation and not the place in the list: three fields existed,
    // so the copy gets 3 although it now stands first. The View it was copied from has moved to
    // place 2.
    EXPECT_EQ(copy->index, 3);
    EXPECT_EQ(Str(s.Get(1)->tag), "Client");
    EXPECT_EQ(Str(s.Get(3)->tag), "Extra");
    // Past the end: appended.
    SpecElem* last = s.Add(s.Get(1), 10, nullptr);
    EXPECT_EQ(s.Get(4), last);

    // Five fields exist by now, so a field added by name takes 5 as both its code and its index.
    SpecElem* added = s.Add(StrRef("New"));
    EXPECT_EQ(added->code, 5);
    EXPECT_EQ(added->index, 5);
    // Both ends of the range give null: one before the first field, and one past the last, which
    // is 5.
    EXPECT_EQ(s.Get(-1), nullptr);
    EXPECT_EQ(s.Get(6), nullptr);
}

TEST(SpecElem, Compare)
{
    // The first four fields share code 1 and differ from the first in one thing that counts: none,
    // the word count, or the tag. The last three have code 0, where X and Y are equal in spite of
    // their different tags because both hold the fixed text F.
    Spec s("A;code:1;type:wlist;words:2;len:5;;A;code:1;type:wlist;words:2;len:9;fmt:C;seq:3;;"
           "A;code:1;type:wlist;words:3;;B;code:1;type:wlist;words:2;;"
           "X;code:0;fixed:F;;Y;code:0;fixed:F;;Z;code:0;fixed:G;;",
        "", nullptr);
    EXPECT_EQ(s.Get(0)->Compare(*s.Get(1)), 0) << "length, format and sequence are ignored";
    EXPECT_NE(s.Get(0)->Compare(*s.Get(2)), 0);
    EXPECT_NE(s.Get(0)->Compare(*s.Get(3)), 0);
    EXPECT_EQ(s.Get(4)->Compare(*s.Get(5)), 0) << "without a code the fixed text decides";
    EXPECT_NE(s.Get(4)->Compare(*s.Get(6)), 0);
}

} // namespace
