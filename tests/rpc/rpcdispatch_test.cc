/*
 * Checks how a dispatcher turns a function name into a table row, first with the plain walk over
 * the added tables and then with the lookup built by AddAltDispatcher. The tables repeat some
 * names under different handlers, so the handler in the row found tells which table answered.
 * Check compares a list of names with the expected handlers, and one test runs it again after the
 * lookup is rebuilt and after it is cleared, because the answers must stay the same.
 */
#include "rpc/rpcdispatch.h"

#include <gtest/gtest.h>

#include <string>

#include "msgs/z9tag.h"

namespace {

void HandlerA(Rpc*, Error*) { }
void HandlerB(Rpc*, Error*) { }
void HandlerC(Rpc*, Error*) { }

const RpcDispatch tableA[] = {
    { "x", HandlerA },
    { "onlyA", HandlerA },
    { "shared-prefix", HandlerA },
    { nullptr, nullptr },
};
const RpcDispatch tableB[] = {
    { "x", HandlerB },
    { "onlyB", HandlerB },
    { "shared", HandlerB },
    { nullptr, nullptr },
};
const RpcDispatch tableC[] = {
    { "x", HandlerC },
    { "onlyC", HandlerC },
    { nullptr, nullptr },
};
// Holds nothing but the end row. Added between two full tables, it shows that a table without rows
// does not stop the walk.
const RpcDispatch emptyTable[] = { { nullptr, nullptr } };

struct Case {
    const char* name;
    RpcCallback want; // null: not found
};

void Check(const RpcDispatcher& d, const Case* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].name);
        const RpcDispatch* row = d.Find(cases[i].name);
        if (!cases[i].want) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        // Stops Check before row is dereferenced below; the calling test itself goes on.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->function, cases[i].want);
        EXPECT_STREQ(row->opName, cases[i].name);
    }
}

TEST(RpcDispatcher, NewestTableWinsInTheLinearWalk)
{
    RpcDispatcher d;
    EXPECT_EQ(d.Find("x"), nullptr);
    d.Add(tableA);
    d.Add(emptyTable);
    d.Add(tableB);
    const Case cases[] = {
        { "x", HandlerB },
        { "onlyA", HandlerA },
        { "onlyB", HandlerB },
        { "shared", HandlerB },
        { "shared-prefix", HandlerA },
        { "share", nullptr },
        { "X", nullptr },
        { "", nullptr },
        { "onlyBB", nullptr },
    };
    Check(d, cases, std::size(cases));
}

TEST(RpcDispatcher, TrieCoversEarlierTablesAndLaterOnesComeFirst)
{
    RpcDispatcher d;
    d.Add(tableA);
    d.Add(tableB);
    EXPECT_EQ(d.AddAltDispatcher(), 1);
    // Added after the lookup was built, so "x" must now come from tableC although the lookup
    // covers an "x" of its own.
    d.Add(tableC);
    const Case cases[] = {
        { "x", HandlerC },
        { "onlyA", HandlerA },
        { "onlyB", HandlerB },
        { "onlyC", HandlerC },
        { "shared", HandlerB },
        { "shared-prefix", HandlerA },
        { "shared-", nullptr },
        { "only", nullptr },
        { "", nullptr },
        { "\xff", nullptr },
        { "x\x01", nullptr },
    };
    Check(d, cases, std::size(cases));

    // Rebuilt over all three: the same answers.
    EXPECT_EQ(d.AddAltDispatcher(), 2);
    Check(d, cases, std::size(cases));

    d.ClearAltDispatcher();
    Check(d, cases, std::size(cases));
}

TEST(RpcDispatcher, NameWithZeroByteMatchesNothing)
{
    RpcDispatcher d;
    d.Add(tableA);
    // The explicit length keeps the zero byte in the name. A comparison that stopped at that byte
    // would wrongly find "x".
    EXPECT_EQ(d.Find(StrRef("x\0y", 3)), nullptr);
    EXPECT_EQ(d.Find(StrRef("x", 1))->function, HandlerA);
    d.AddAltDispatcher();
    EXPECT_EQ(d.Find(StrRef("x\0y", 3)), nullptr);
    EXPECT_EQ(d.Find(StrRef("x", 1))->function, HandlerA);
}

TEST(RpcDispatcher, BuiltInTableRowsInOrder)
{
    const char* want[] = { Z9Tag::p_compress1, Z9Tag::p_compress2, Z9Tag::p_echo, Z9Tag::p_flush1,
        Z9Tag::p_flush2, Z9Tag::p_protocol, Z9Tag::p_release, Z9Tag::p_release2 };
    size_t n = 0;
    for (const RpcDispatch* row = rpcServices; row->opName; ++row, ++n) {
        // Guards want[n] against a table with more rows than expected; the count after the loop
        // catches one with fewer.
        ASSERT_LT(n, std::size(want));
        EXPECT_STREQ(row->opName, want[n]);
        EXPECT_NE(row->function, nullptr);
    }
    EXPECT_EQ(n, std::size(want));
    // "release" and "release2" share one handler.
    EXPECT_EQ(rpcServices[6].function, rpcServices[7].function);
}

} // namespace
