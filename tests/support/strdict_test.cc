/*
 * Checks the dictionary stores in two ways: one common test runs over four of them through the
 * StrDict interface, and further tests cover what differs, namely order, repeated names, removal,
 * limits and ownership. ByIndex, ByIterator and Get copy a store's contents into plain strings, so
 * that the checks do not depend on views that a later set may change. AgreesWithAList drives a
 * store and a simple list through the same steps and compares them after each one. StrPtrDict
 * keeps views only, so its tests hold the texts themselves.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "msgs/msgsupp.h"
#include "support/bufferdict.h"
#include "support/error.h"
#include "support/strbufdict.h"
#include "support/strbuftree.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Counts up until GetVar returns 0 past the last entry. The views are copied at once and read as C
// strings, so both must end in a NUL.
Pairs ByIndex(StrDict& d)
{
    Pairs out;
    StrRef var, val;
    for (int i = 0; d.GetVar(i, var, val); ++i)
        out.emplace_back(var.Text(), val.Text());
    return out;
}

Pairs ByIterator(StrDict& d)
{
    Pairs out;
    // The iterator is used without being deleted here, and each call to GetIterator starts again
    // at the first entry. Get is tested before Next, so an empty store gives no pairs.
    StrDictIterator* it = d.GetIterator();
    StrRef var, val;
    for (; it->Get(var, val); it->Next())
        out.emplace_back(var.Text(), val.Text());
    return out;
}

// The marker text keeps a missing name apart from one whose value is empty.
std::string Get(StrDict& d, const char* name)
{
    StrPtr* v = d.GetVar(name);
    return v ? std::string(v->Text(), v->Length()) : "<null>";
}

// The behaviour every store shares, run over each of them.
using Factory = std::unique_ptr<StrDict> (*)();
// The lambdas capture nothing and so convert to plain function pointers, each making a fresh store
// on the heap.
struct Store {
    const char* name;
    Factory make;
};
// StrPtrDict is left out because the common test passes temporary and formatted texts, which a
// store of views would outlive.
const Store stores[] = {
    { "StrBufDict", [] { return std::unique_ptr<StrDict>(new StrBufDict); } },
    { "BufferDict", [] { return std::unique_ptr<StrDict>(new BufferDict); } },
    { "StrBufTree", [] { return std::unique_ptr<StrDict>(new StrBufTree); } },
    { "StrBufTreeIdx", [] { return std::unique_ptr<StrDict>(new StrBufTreeIdx); } },
};

TEST(StrDict, CommonBehaviourOfEveryStore)
{
    for (const Store& s : stores) {
        // Adds the store's name to any failure inside the loop, which would otherwise look the
        // same for all four.
        SCOPED_TRACE(s.name);
        std::unique_ptr<StrDict> d = s.make();
        StrRef var, val;
        EXPECT_EQ(d->GetVar(-1, var, val), 0);
        EXPECT_EQ(d->GetVar(0, var, val), 0);

        // The number is joined to the name, giving "depotFile3"; two numbers are joined with a
        // comma, as in "rev2,5".
        d->SetVar("depotFile", 3, StrRef("//a"));
        d->SetVar("rev", 2, 5, 7);
        d->SetVar("flag", true);
        d->SetVar("big", -9000000000LL);
        d->SetVar("none", static_cast<const char*>(nullptr)); // ignored
        EXPECT_EQ(d->GetCount(), 4);
        EXPECT_EQ(Get(*d, "depotFile3"), "//a");
        EXPECT_EQ(Get(*d, "rev2,5"), "7");
        EXPECT_EQ(Get(*d, "flag"), "1");
        EXPECT_EQ(Get(*d, "big"), "-9000000000");
        StrPtr* v = d->GetVar(StrRef("rev"), 2, 5);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::string(v->Text()), "7");
        EXPECT_NE(d->GetVar(StrRef("depotFile"), 3), nullptr);
        EXPECT_EQ(d->GetVar(StrRef("depotFile"), 4), nullptr);
        // Four entries have indexes 0 to 3, so 4 is the first one past the end.
        EXPECT_EQ(d->GetVar(4, var, val), 0);

        Error e;
        // Passing an Error turns a miss into a reported one: the result is still null, and the
        // message carries the missing name.
        EXPECT_EQ(d->GetVar("missing", &e), nullptr);
        EXPECT_TRUE(e.CheckId(MsgSupp::NoParm));
        StrBuf text;
        e.Fmt(text);
        EXPECT_NE(std::string(text.Text()).find("missing"), std::string::npos);

        d->Clear();
        EXPECT_EQ(d->GetCount(), 0);
        EXPECT_EQ(Get(*d, "flag"), "<null>");
    }
}

TEST(StrDict, SetVarVAndArgv)
{
    StrBufDict d;
    // The split is at the first '=', so the value may hold more of them. Without one the whole
    // text is the name and the value is empty.
    d.SetVarV("a=b=c");
    d.SetVarV("flag");
    d.SetVarV("=v");
    EXPECT_EQ(ByIndex(d), (Pairs { { "a", "b=c" }, { "flag", "" }, { "", "v" } }));

    StrBufDict args;
    char a0[] = "one", a1[] = "two";
    char* argv[] = { a0, a1 };
    args.SetArgv(2, argv);
    // Arguments are added to what is there under an empty name, so a count of 0 changes nothing.
    args.SetArgv(0, argv);
    EXPECT_EQ(ByIndex(args), (Pairs { { "", "one" }, { "", "two" } }));
}

TEST(StrDict, CaseFoldedLookup)
{
    StrBufDict d;
    d.SetVar("User", "bob");
    StrBuf val("stale");
    EXPECT_EQ(d.GetVarCCompare("USER", val), 1);
    EXPECT_EQ(std::string(val.Text()), "bob");
    EXPECT_EQ(d.GetVar("USER"), nullptr);
    // A miss also empties `val`, so the "bob" from the earlier call cannot be taken for a result.
    EXPECT_EQ(d.GetVarCCompare("nobody", val), 0);
    EXPECT_EQ(val.Length(), 0u);
}

TEST(StrDict, CopyVarsAndSelfCopy)
{
    StrBufDict a;
    a.SetVar("x", "1");
    a.SetVar("y", "2");
    // Copying replaces the old contents, as the assignment further down shows, so a store copied
    // onto itself must notice this before clearing.
    a.CopyVars(a); // must not empty it
    EXPECT_EQ(ByIndex(a), (Pairs { { "x", "1" }, { "y", "2" } }));

    // Source and target are different kinds of store, so the copy has to go through the interface
    // they share.
    StrBufTree t(a);
    EXPECT_EQ(ByIndex(t), (Pairs { { "x", "1" }, { "y", "2" } }));
    StrBufDict b;
    b.SetVar("old", "gone");
    b = t;
    EXPECT_EQ(ByIndex(b), (Pairs { { "x", "1" }, { "y", "2" } }));
}

TEST(StrDict, SaveAndLoad)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    // Five lines give three entries: the comment and the line without '=' are skipped, and "k=v=w"
    // splits at the first '='.
    fputs("# comment=skipped\nname=value\nno-equals-here\nk=v=w\nempty=\n", f);
    // The stream has to be repositioned between writing and reading, and the load must start at
    // the first line.
    rewind(f);
    StrBufDict d;
    EXPECT_EQ(d.Load(f), 1);
    EXPECT_EQ(ByIndex(d), (Pairs { { "name", "value" }, { "k", "v=w" }, { "empty", "" } }));

    FILE* out = tmpfile();
    EXPECT_EQ(d.Save(out), 1);
    rewind(out);
    StrBufDict back;
    back.Load(out);
    // What was saved must load back equal and in the same order, including the empty value and the
    // one that holds a '='.
    EXPECT_EQ(ByIndex(back), ByIndex(d));
    fclose(f);
    fclose(out);

    FILE* blank = tmpfile();
    fputs("\nname=value\n", blank);
    rewind(blank);
    StrBufDict none;
    none.Load(blank); // a leading empty line stops the format at once
    EXPECT_EQ(none.GetCount(), 0);
    fclose(blank);
}

TEST(StrBufDict, InsertionOrderDuplicatesAndRemoval)
{
    StrBufDict d;
    d.SetVar("x", "1");
    // SetVar does not look for an existing name: it adds a second "x", and lookups keep finding
    // the first.
    d.SetVar("x", "2");
    EXPECT_EQ(d.GetCount(), 2);
    EXPECT_EQ(Get(d, "x"), "1");
    EXPECT_EQ(ByIndex(d), (Pairs { { "x", "1" }, { "x", "2" } }));
    // Removes the first "x" and adds the new one at the end, so 1, 2 becomes 2, 3. The next
    // replacement gives 3, 4, and removing "x" once leaves 4.
    d.ReplaceVar("x", "3");
    EXPECT_EQ(ByIndex(d), (Pairs { { "x", "2" }, { "x", "3" } }));
    d.ReplaceVar("x", "4");
    d.RemoveVar("x");
    EXPECT_EQ(ByIndex(d), (Pairs { { "x", "4" } }));

    StrBufDict r;
    r.SetVar("a", "1");
    r.SetVar("b", "2");
    r.SetVar("c", "3");
    // The last entry moves into the gap, so a, b, c becomes c, b. Removal need not shift the rest,
    // but the order of sets is lost.
    r.RemoveVar("a");
    EXPECT_EQ(ByIndex(r), (Pairs { { "c", "3" }, { "b", "2" } }));
    r.RemoveVar("nothing");
    EXPECT_EQ(r.GetCount(), 2);
}

TEST(StrBufDict, RefillReusesEntries)
{
    // Clear keeps the entries and their buffers for the next fill. Old and new values are both ten
    // bytes long, so no buffer has to grow and the pointers must match. A view taken before Clear
    // therefore shows the new text afterwards.
    StrBufDict d;
    for (int i = 0; i < 10; ++i)
        d.SetVar("name", i, StrRef("some value"));
    std::vector<const char*> bufs;
    StrRef var, val;
    for (int i = 0; d.GetVar(i, var, val); ++i)
        bufs.push_back(val.Text());
    d.Clear();
    for (int i = 0; i < 10; ++i)
        d.SetVar("name", i, StrRef("other text"));
    for (int i = 0; d.GetVar(i, var, val); ++i)
        EXPECT_EQ(val.Text(), bufs[i]) << i;
}

TEST(StrBufDict, PrefixAndKeepOne)
{
    StrBufDict d;
    d.SetVar("clientFile", "c");
    d.SetVar("depotFile0", "a");
    d.SetVar("depotFile1", "b");
    // Finds the first name that begins with the prefix, which here is "depotFile0" and not the
    // entry at index 0.
    StrPtr* v = d.GetVarN(StrRef("depot"));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->Text()), "a");
    EXPECT_EQ(d.GetVarN(StrRef("zzz")), nullptr);

    // Returns the entry's own name buffer. A name already present is not added twice; a new one is
    // added with an empty value.
    StrBuf& kept = d.KeepOne(StrRef("clientFile"));
    EXPECT_EQ(std::string(kept.Text()), "clientFile");
    EXPECT_EQ(d.GetCount(), 3);
    d.KeepOne(StrRef("fresh"));
    EXPECT_EQ(d.GetCount(), 4);
    EXPECT_EQ(Get(d, "fresh"), "");
}

// Past a handful of entries lookups go through an index: every result must
// still be the linear scan's (order kept, first of a repeated name wins,
// removal moves the last entry into the gap), through any mix of sets,
// removals, renames and clears. Checked against a plain list on both
// ordered stores.
template <class Dict> void AgreesWithAList(Dict& d)
{
    // The stores may hold views: keep every text alive for the test.
    std::vector<std::string> names, values;
    // 7 and 40 have no common factor, so this gives each number from 0 to 39 once, in mixed order:
    // 0, 7, 14, 21, 28, 35, 2 and so on.
    for (int i = 0; i < 40; ++i)
        names.push_back("var" + std::to_string(i * 7 % 40));
    // One value for each step, so a wrong pick among repeated names shows up as a different text.
    for (int i = 0; i < 400; ++i)
        values.push_back("value" + std::to_string(i));
    Pairs model;
    auto first = [&](const std::string& n) -> std::string {
        for (auto& [k, v] : model)
            if (k == n)
                return v;
        return "<null>";
    };
    unsigned x = 7;
    auto next = [&](unsigned n) {
        // A fixed seed makes every run the same, so a failing step can be repeated. Unsigned
        // overflow wraps by definition, and the upper bits are used because the low bits of such a
        // generator repeat quickly.
        x = x * 1103515245u + 12345u;
        return (x >> 16) % n;
    };
    for (int step = 0; step < 400; ++step) {
        unsigned op = next(20);
        const std::string& n = names[next(static_cast<unsigned>(names.size()))];
        // Of 20 draws, 13 add and 5 remove, so the store tends to grow. An 18 clears it on every
        // third step; in the remaining cases nothing changes.
        if (op < 13) {
            const std::string& v = values[static_cast<size_t>(step)];
            d.SetVar(StrRef(n.c_str()), StrRef(v.c_str()));
            model.emplace_back(n, v);
        } else if (op < 18) {
            d.RemoveVar(StrRef(n.c_str()));
            for (size_t i = 0; i < model.size(); ++i)
                if (model[i].first == n) {
                    // Fills the gap as the stores do. If the match is the last entry, it is
                    // assigned to itself and then dropped.
                    model[i] = model.back();
                    model.pop_back();
                    break;
                }
        } else if (op == 18 && step % 3 == 0) {
            d.Clear();
            model.clear();
        }
        ASSERT_EQ(d.GetCount(), static_cast<int>(model.size())) << step;
        // Every name is looked up after each step, whether present or not, so a stale index entry
        // is caught at the step that caused it.
        for (const std::string& q : names)
            ASSERT_EQ(Get(d, q.c_str()), first(q)) << step << " " << q;
        ASSERT_EQ(Get(d, "absent"), "<null>");
    }
    EXPECT_EQ(ByIndex(d), model);
}

TEST(StrBufDict, IndexedLookupsAgreeWithAList)
{
    StrBufDict d;
    AgreesWithAList(d);
}

TEST(StrPtrDict, IndexedLookupsAgreeWithAList)
{
    StrPtrDict d;
    AgreesWithAList(d);
}

TEST(StrBufDict, RenamedThroughKeepOneIsFoundByItsNewName)
{
    StrBufDict d;
    for (int i = 0; i < 20; ++i)
        d.SetVar("name", i, StrRef("v"));
    // This lookup gives the store the chance to build its index first, so the rename below has to
    // be noticed by an index that already exists.
    ASSERT_EQ(Get(d, "name7"), "v");
    // The new name is written straight into the entry's buffer, without any call that tells the
    // store about it.
    d.KeepOne(StrRef("name7")).Set("renamed");
    EXPECT_EQ(Get(d, "name7"), "<null>");
    EXPECT_EQ(Get(d, "renamed"), "v");
    EXPECT_EQ(Get(d, "name8"), "v");
}

TEST(StrPtrDict, HoldsViews)
{
    // Views only: numeric and indexed sets would point at temporaries, so
    // callers keep the texts alive themselves.
    StrPtrDict p;
    StrRef var, val;
    EXPECT_EQ(p.GetVar(-1, var, val), 0);
    // String literals live as long as the program, so views of them stay valid.
    p.SetVar("a", "1");
    p.SetVar("b", "2");
    p.SetVar("c", "3");
    p.RemoveVar("a");
    EXPECT_EQ(ByIndex(p), (Pairs { { "c", "3" }, { "b", "2" } }));
    Error e;
    EXPECT_EQ(p.GetVar("a", &e), nullptr);
    EXPECT_TRUE(e.CheckId(MsgSupp::NoParm));
    p.Clear();
    EXPECT_EQ(p.GetCount(), 0);

    char name[] = "k";
    char value[] = "before";
    StrPtrDict d;
    d.SetVar(StrRef(name), StrRef(value));
    // The change shows through the dictionary because it holds a view of this array and not a
    // copy.
    value[0] = 'B';
    EXPECT_EQ(Get(d, "k"), "Before");
}

TEST(BufferDict, TwentyVariablesAtMost)
{
    BufferDict d;
    for (int i = 0; i < 21; ++i)
        d.SetVar("v", i, i);
    // With 20 entries in place the next set takes over the last slot, so "v20" replaces "v19" and
    // the earlier ones stay.
    EXPECT_EQ(d.GetCount(), 20);
    EXPECT_EQ(Get(d, "v19"), "<null>");
    EXPECT_EQ(Get(d, "v20"), "20");
    EXPECT_EQ(Get(d, "v0"), "0");

    d.RemoveVar("v0"); // only the last can go
    EXPECT_EQ(d.GetCount(), 20);
    d.RemoveVar("v20");
    EXPECT_EQ(d.GetCount(), 19);

    BufferDict copy;
    copy = d;
    EXPECT_EQ(ByIndex(copy), ByIndex(d));
}

TEST(BufferDict, ValuesFromItsOwnBuffer)
{
    BufferDict d;
    d.SetVar("a", std::string(100, 'x').c_str());
    for (int i = 0; i < 5; ++i) {
        StrRef var, val;
        d.GetVar(d.GetCount() - 1, var, val);
        d.SetVar(var, val); // views into the buffer that is about to grow
    }
    StrRef var, val;
    for (int i = 0; d.GetVar(i, var, val); ++i) {
        // Each earlier entry is read again after the growth, since its name and value must follow
        // the buffer to its new place.
        EXPECT_EQ(std::string(var.Text()), "a");
        EXPECT_EQ(std::string(val.Text()), std::string(100, 'x'));
    }
    EXPECT_EQ(d.GetCount(), 6);
}

TEST(BufferDict, ASetTooLargeForTheBufferStoresNothing)
{
    BufferDict d;
    d.SetVar("a", "1");
    // Name, value and their two NULs add up past 32 bits; nothing is read
    // from the value, so the view may claim more than it holds.
    char small[] = "x";
    // In 32 bits 0xFFFFFFFE plus one name byte and two NULs wraps to 1, which would look like a
    // tiny request. The sum must be tested before any byte is copied.
    StrRef huge(small, 0xFFFFFFFEu);
    EXPECT_THROW(d.SetVar(StrRef("k"), huge), std::bad_alloc);
    EXPECT_EQ(d.GetCount(), 1);
    // A further set must work and land right after the first entry, which shows that the refused
    // one left nothing half stored.
    d.SetVar("b", "2");
    EXPECT_EQ(ByIndex(d), (Pairs { { "a", "1" }, { "b", "2" } }));
}

TEST(BufferDict, LengthMatchedNames)
{
    BufferDict d;
    d.SetVar("abc", "1");
    char longer[] = "abcd";
    // The view covers three bytes and is followed by 'd' and not by a NUL, so comparing as C
    // strings would miss the entry.
    EXPECT_EQ(d.GetVar(StrRef(longer, 3)), d.GetVar("abc")); // matched on length and bytes
    EXPECT_EQ(d.GetVar("ab"), nullptr);
}

TEST(StrBufTree, SortedWithSeveralValues)
{
    StrBufTree t;
    t.SetVar("b", "1");
    t.SetVar("a", "2");
    t.SetVar("b", "3");
    // The count and the index go by distinct names and show the first value of each; the iterator
    // also visits the further values.
    EXPECT_EQ(t.GetCount(), 2);
    EXPECT_EQ(ByIndex(t), (Pairs { { "a", "2" }, { "b", "1" } }));
    EXPECT_EQ(ByIterator(t), (Pairs { { "a", "2" }, { "b", "1" }, { "b", "3" } }));
    EXPECT_EQ(ByIterator(t), (Pairs { { "a", "2" }, { "b", "1" }, { "b", "3" } })); // restarts
    EXPECT_EQ(Get(t, "b"), "1");
    // Removing a name drops all its values, unlike StrBufDict, which drops one entry at a time.
    t.RemoveVar("b");
    EXPECT_EQ(ByIterator(t), (Pairs { { "a", "2" } }));
}

TEST(StrBufTreeIdx, OrderOfSets)
{
    StrBufTreeIdx t;
    t.SetVar("b", "1");
    t.SetVar("a", "2");
    t.SetVar("b", "3");
    // Here each set counts, so a repeated "b" gives a third entry, and both index and iterator
    // follow the order of the sets.
    EXPECT_EQ(t.GetCount(), 3);
    EXPECT_EQ(ByIndex(t), (Pairs { { "b", "1" }, { "a", "2" }, { "b", "3" } }));
    EXPECT_EQ(ByIterator(t), ByIndex(t));
    t.RemoveVar("b");
    EXPECT_EQ(ByIndex(t), (Pairs { { "a", "2" } }));
    t.Clear();
    EXPECT_EQ(t.GetCount(), 0);
}

TEST(StrBufTreeIdx, RemoveKeepsIndexAndTreeTogether)
{
    // Saved by hand and put back before the checks, so the rule ignoring case applies to the sets
    // and the removal but not to the lookups.
    StrPtr::CaseUse saved = StrPtr::caseUse;
    StrPtr::caseUse = StrPtr::ST_WINDOWS;
    StrBufTreeIdx t;
    t.SetVar("Name", "upper");
    t.SetVar("name", "lower");
    t.RemoveVar("name");
    StrPtr::caseUse = saved;
    // Whatever the case rule, what stays enumerable is what the tree holds.
    EXPECT_EQ(ByIndex(t), (Pairs { { "Name", "upper" } }));
    EXPECT_EQ(Get(t, "Name"), "upper");
    EXPECT_EQ(Get(t, "name"), "<null>");
}

TEST(StrVarName, BuildsAndRefusesWhatDoesNotFit)
{
    StrVarName one(StrRef("depotFile"), 3);
    EXPECT_STREQ(one.Text(), "depotFile3");
    StrVarName two(StrRef("rev"), 2, 5);
    EXPECT_STREQ(two.Text(), "rev2,5");
    StrVarName neg(StrRef("x"), -1);
    // The minus sign is part of the name, so negative numbers are accepted.
    EXPECT_STREQ(neg.Text(), "x-1");

    std::string fits(60, 'n'); // 60 + "99" + NUL = 63
    StrVarName ok(StrRef(fits.c_str()), 99);
    EXPECT_TRUE(ok.Ok());
    EXPECT_EQ(ok.Length(), 62u);

    std::string tooLong(62, 'n');
    // 62 bytes, five digits and a NUL make 68, which does not fit. The name is then left empty and
    // not cut short, as a shortened name could match another variable.
    StrVarName refused(StrRef(tooLong.c_str()), 12345);
    EXPECT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Length(), 0u);

    // A length at the 32-bit limit must not wrap the size test; the bytes
    // beyond the view's first are never read.
    char letter[] = "n";
    // In 32 bits 0xFFFFFFFF plus one digit and a NUL wraps to 1 and would seem to fit.
    StrVarName wraps(StrRef(letter, 0xFFFFFFFFu), 7);
    EXPECT_FALSE(wraps.Ok());
    EXPECT_EQ(wraps.Length(), 0u);

    StrBufDict d;
    // The set is dropped when the name is refused; otherwise the value would end up under an empty
    // name.
    d.SetVar(tooLong.c_str(), 12345, StrRef("v"));
    EXPECT_EQ(d.GetCount(), 0);
    EXPECT_EQ(d.GetVar(StrRef(tooLong.c_str()), 12345), nullptr);
}

} // namespace
