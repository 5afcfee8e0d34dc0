/*
 * Exercises a table that maps names to heap objects, and the default behaviour of a polled break
 * callback. The table tests install Tracked objects under StrRef names, then read the outcome back
 * through Find, Get, AnyErrors and Count, while a shared int counts destructions. An object can go
 * away in three ways: the test deletes it, an install under the same name replaces it, or the
 * table frees it on release or at its own end. Failures are collected in an Error and compared by
 * message id or by rendered text.
 */
#include "support/handlers.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgs/msgos.h"
#include "support/error.h"
#include "support/keepalive.h"
#include "support/strbuf.h"
#include "support/z9debug.h"

namespace {

// Counts its own destruction, as the engine's handle objects would free
// their files.
struct Tracked : LastChance {
    explicit Tracked(int* deaths) : deaths(deaths) { }
    // Being an override, it also runs when the table deletes the object through a LastChance
    // pointer, so the counter sees each way an object can die.
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

std::string Text(const Error& e)
{
    StrBuf buf;
    e.Fmt(buf);
    // The std::string is built from the buffer's text before buf is destroyed, so callers hold
    // their own copy.
    return buf.Text();
}

TEST(HandlersTest, InstallFindAndGet)
{
    Handlers h;
    int deaths = 0;
    auto* a = new Tracked(&deaths);
    StrRef name("file1");
    Error e;
    h.Install(&name, a, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(h.Get(&name, &e), a);
    EXPECT_FALSE(e.Test());
    // Find gives the entry, Get the object in it. The link runs both ways, through lastChance and
    // handler; later tests delete objects directly and expect the entry to notice.
    Handler* entry = h.Find(&name, &e);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->lastChance, a);
    EXPECT_EQ(a->handler, entry);
    EXPECT_STREQ(entry->name.Text(), "file1");
    EXPECT_EQ(deaths, 0);
}

TEST(HandlersTest, MissingNames)
{
    Handlers h;
    StrRef name("nosuch");
    // Without an Error a miss is silent and just gives null or 0. The loop below repeats the same
    // misses with one and expects NoSuch.
    EXPECT_EQ(h.Find(&name), nullptr);
    EXPECT_EQ(h.Get(&name), nullptr);
    EXPECT_EQ(h.AnyErrors(&name), 0);

    for (bool viaGet : { false, true }) {
        Error e;
        if (viaGet)
            EXPECT_EQ(h.Get(&name, &e), nullptr);
        else
            EXPECT_EQ(h.Find(&name, &e), nullptr);
        EXPECT_TRUE(e.CheckId(MsgOs::NoSuch));
        EXPECT_EQ(Text(e), "nosuch: no such handle!");
    }
    // A failed lookup must not use up an entry.
    EXPECT_EQ(h.Count(), 0);
}

TEST(HandlersTest, ReplacingUnderALiveNameDeletesTheOldObject)
{
    Handlers h;
    int deaths = 0;
    StrRef name("sync");
    Error e;
    auto* first = new Tracked(&deaths);
    auto* second = new Tracked(&deaths);
    h.Install(&name, first, &e);
    h.Install(&name, second, &e);
    // The second install destroyed first and took over its entry, so the count stays at 1.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(h.Get(&name), second);
    EXPECT_EQ(h.Count(), 1);

    // The same object again is kept.
    h.Install(&name, second, &e);
    // Deleting on a repeated install of the same pointer would leave the entry pointing at freed
    // memory, so the counter must not move.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(h.Get(&name), second);
    EXPECT_FALSE(e.Test());
}

TEST(HandlersTest, ReplacingKeepsTheRecordedErrors)
{
    Handlers h;
    int deaths = 0;
    StrRef name("f");
    Error e;
    auto* first = new Tracked(&deaths);
    // The flag sits on the object, which the next install deletes, so the entry has to take the
    // error over before that.
    first->isError = 1;
    h.Install(&name, first, &e);
    h.Install(&name, new Tracked(&deaths), &e);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(h.AnyErrors(&name), 1);
    // Reading the errors also resets them: 1 the first time, then 0.
    EXPECT_EQ(h.AnyErrors(&name), 0);
}

TEST(HandlersTest, TenLiveNamesAtMost)
{
    Handlers h;
    int deaths = 0;
    std::vector<Tracked*> objects;
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("h" + std::to_string(i));
        StrRef n(names.back().c_str());
        objects.push_back(new Tracked(&deaths));
        Error e;
        h.Install(&n, objects.back(), &e);
        ASSERT_FALSE(e.Test()) << i;
    }
    EXPECT_EQ(h.Count(), 10);

    StrRef eleventh("h10");
    auto* extra = new Tracked(&deaths);
    Error e;
    h.Install(&eleventh, extra, &e);
    EXPECT_TRUE(e.CheckId(MsgOs::TooMany));
    EXPECT_EQ(Text(e), "h10: too many handles!");
    // A refused install leaves the object unattached and alive, which is why the same pointer can
    // be installed again below.
    EXPECT_EQ(extra->handler, nullptr);
    EXPECT_EQ(h.Count(), 10);

    // Deleting an object cleanly frees its entry for the new name.
    delete objects[3];
    // The TooMany from the refused attempt must be cleared, or the check after the next install
    // would still see it.
    e.Clear();
    h.Install(&eleventh, extra, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(h.Get(&eleventh), extra);
    EXPECT_EQ(h.Find(&eleventh), extra->handler);
    StrRef gone("h3");
    // The new name took over the entry of h3 instead of adding one: h3 is gone and the count is
    // still 10.
    EXPECT_EQ(h.Find(&gone), nullptr);
    EXPECT_EQ(h.Count(), 10);
}

TEST(HandlersTest, FailedEntriesAreKeptUntilRead)
{
    Handlers h;
    int deaths = 0;
    std::vector<std::string> names;
    std::vector<Tracked*> objects;
    for (int i = 0; i < 10; ++i) {
        names.push_back("n" + std::to_string(i));
        StrRef n(names.back().c_str());
        objects.push_back(new Tracked(&deaths));
        Error e;
        h.Install(&n, objects.back(), &e);
    }
    // The object dies with an error nobody has read. Its entry therefore may not be reused, and
    // the table stays full with only nine live objects.
    objects[0]->isError = 1;
    delete objects[0];

    StrRef fresh("fresh");
    auto* extra = new Tracked(&deaths);
    Error e;
    h.Install(&fresh, extra, &e);
    EXPECT_TRUE(e.CheckId(MsgOs::TooMany));

    StrRef failed("n0");
    // Reading the error is what releases the entry. The same install then succeeds and overwrites
    // n0.
    EXPECT_EQ(h.AnyErrors(&failed), 1);
    e.Clear();
    h.Install(&fresh, extra, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_EQ(h.Find(&failed), nullptr);
}

TEST(HandlersTest, GetOnAFinishedName)
{
    Handlers h;
    int deaths = 0;
    StrRef name("done");
    Error e;
    auto* a = new Tracked(&deaths);
    h.Install(&name, a, &e);
    delete a;
    EXPECT_EQ(h.Get(&name, &e), nullptr);
    // A name whose object has died is told apart from one that was never installed, which would
    // give NoSuch.
    EXPECT_TRUE(e.CheckId(MsgOs::Deleted));
    EXPECT_EQ(Text(e), "done: deleted handled!");
    // The object carried no error when it was deleted, so this 1 was recorded by the failed Get
    // above.
    EXPECT_EQ(h.AnyErrors(&name), 1);
    EXPECT_EQ(h.AnyErrors(&name), 0);
    EXPECT_NE(h.Find(&name), nullptr); // the entry keeps its name
}

TEST(HandlersTest, TheEntryOfTheSameNameWinsOverAnEarlierFreeOne)
{
    Handlers h;
    int deaths = 0;
    StrRef x("x"), y("y"), z("z");
    Error e;
    auto* first = new Tracked(&deaths);
    h.Install(&x, first, &e);
    h.Install(&y, new Tracked(&deaths), &e);
    delete first; // entry 0 is free now
    auto* replacement = new Tracked(&deaths);
    // Taking the first free entry, the one of x, would leave two entries for y and the older
    // object still live. The search has to look for the name first.
    h.Install(&y, replacement, &e);
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Get(&y), replacement);
    // One death is first, deleted by the test, and the other is the old object of y.
    EXPECT_EQ(deaths, 2); // the older "y" object was replaced, not left live
    EXPECT_EQ(h.Find(&x)->lastChance, nullptr);

    auto* other = new Tracked(&deaths);
    h.Install(&z, other, &e); // a new name still reuses the free entry
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Find(&x), nullptr);
    EXPECT_EQ(h.Get(&z), other);
    h.Release();
}

TEST(HandlersTest, MovingAnObjectToANewNameUnhooksTheOld)
{
    Handlers h;
    int deaths = 0;
    StrRef a("a"), b("b");
    Error e;
    auto* obj = new Tracked(&deaths);
    h.Install(&a, obj, &e);
    h.Install(&b, obj, &e);
    EXPECT_EQ(h.Get(&b), obj);
    // The old entry stays findable but empty. Had it kept the pointer, deleting obj below would
    // leave it dangling.
    EXPECT_EQ(h.Find(&a)->lastChance, nullptr);
    delete obj;
    EXPECT_EQ(h.Find(&b)->lastChance, nullptr);
}

TEST(HandlersTest, SetError)
{
    Handlers h;
    int deaths = 0;
    StrRef never("never"), live("live");
    Error e;
    // An unknown name gets an entry of its own, with no object and one recorded error.
    h.SetError(&never, &e);
    EXPECT_FALSE(e.Test());
    Handler* entry = h.Find(&never);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->lastChance, nullptr);
    EXPECT_EQ(entry->anyErrors, 1);

    auto* obj = new Tracked(&deaths);
    h.Install(&live, obj, &e);
    h.SetError(&live, &e);
    // On a live name the error is recorded without disturbing the object, and each name keeps its
    // own count.
    EXPECT_EQ(h.Get(&live), obj);
    EXPECT_EQ(h.AnyErrors(&live), 1);
    EXPECT_EQ(h.AnyErrors(&never), 1);
    EXPECT_EQ(h.AnyErrors(&never), 0);
}

TEST(HandlersTest, SetErrorWithAFullTable)
{
    Handlers h;
    int deaths = 0;
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        names.push_back("s" + std::to_string(i));
        StrRef n(names.back().c_str());
        Error e;
        h.Install(&n, new Tracked(&deaths), &e);
    }
    StrRef more("more");
    Error e;
    // Recording an error for an unknown name needs a free entry, so a full table refuses it just
    // as Install does.
    h.SetError(&more, &e);
    EXPECT_TRUE(e.CheckId(MsgOs::TooMany));
    EXPECT_EQ(h.Find(&more), nullptr);
}

TEST(HandlersTest, ReleaseDeletesOnlyMarkedObjects)
{
    // Declared outside the block so that both can still be used once the table is gone.
    int deaths = 0;
    Tracked* kept;
    {
        Handlers h;
        StrRef a("a"), b("b"), c("c");
        Error e;
        auto* marked = new Tracked(&deaths);
        marked->deleteOnRelease = 1;
        kept = new Tracked(&deaths);
        h.Install(&a, marked, &e);
        h.Install(&b, kept, &e);
        auto* gone = new Tracked(&deaths);
        h.Install(&c, gone, &e);
        delete gone;
        EXPECT_EQ(deaths, 1);
        h.Release();
        // The count goes from 1 for gone, to 2 when Release deletes marked, to 3 when the table
        // itself ends and takes kept along.
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(h.Get(&a), nullptr);
        EXPECT_EQ(h.Get(&b), kept);
    }
    // The table deletes what is left with itself.
    EXPECT_EQ(deaths, 3);
}

TEST(HandlersTest, DebugLines)
{
    // The debug levels are static and shared by the whole test program, so they are copied here
    // and put back after the run.
    std::vector<Z9Tunable::tunable> saved(Z9Tunable::list, Z9Tunable::list + DT_LAST);
    std::vector<std::string> got;
    {
        Z9DebugConfig cfg;
        cfg.context = &got;
        // The lambda captures nothing; the vector reaches it through the context pointer.
        cfg.hook = [](void* context, const StrPtr* line) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(line->Text());
        };
        cfg.Install();
        Z9Tunable::Set("handle=1");
        {
            // The table ends inside the scope of cfg, so the finish line written while its object
            // is deleted still reaches the hook.
            Handlers h;
            int deaths = 0;
            StrRef name("f1");
            Error e;
            h.Install(&name, new Tracked(&deaths), &e);
            h.Get(&name);
            h.AnyErrors(&name);
        }
    }
    Z9Tunable::UnsetAll();
    for (int i = 0; i < DT_LAST; ++i)
        Z9Tunable::list[i] = saved[i];
    const std::vector<std::string> want = {
        "set handle f1\n",
        "get handle f1\n",
        "anyError handle f1 = 0\n",
        "finish handle f1\n",
    };
    EXPECT_EQ(got, want);
}

// The break callback's defaults, through a stand-in for the engine's.
struct Breaker : KeepAlive {
    int IsAlive() override { return alive; }
    int alive = 1;
};

struct Quick : Breaker {
    int PollMs() override { return 20; }
    void Clear() override { alive = 1; }
};

TEST(KeepAliveTest, Defaults)
{
    Breaker b;
    // Calling through the base reference shows that the virtual functions dispatch as a caller
    // would see them.
    KeepAlive& k = b;
    EXPECT_EQ(k.PollMs(), 500);
    EXPECT_EQ(k.IsAlive(), 1);
    b.alive = 0;
    k.Clear();
    // The default Clear changes nothing, so a break stays in force; Quick below overrides it to
    // revive itself.
    EXPECT_EQ(k.IsAlive(), 0);

    Quick q;
    KeepAlive& kq = q;
    q.alive = 0;
    EXPECT_EQ(kq.PollMs(), 20);
    kq.Clear();
    EXPECT_EQ(kq.IsAlive(), 1);
}

} // namespace
