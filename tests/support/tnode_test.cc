/*
 * Exercises a trie with one level per key byte that maps C strings to item pointers: insertion,
 * lookup, trimming of unused child slots and memory accounting. The tests insert first and then
 * call Trim; they look keys up with search before or after it, and with trimsearch only after it.
 * The memuse and nodes counters of Tnode are static and so shared by the tests, which compare them
 * with values taken at the start rather than with zero.
 */
#include "support/tnode.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const int kNewNode = 2072; // the node and its 256 child pointers
// What a node costs with no child slots: 2072 - 256 * 8 = 24 bytes.
const int kNodeOnly = kNewNode - 256 * 8;

// Items are the addresses of these.
int items[8];

TEST(Tnode, NewNodeAccounting)
{
    int mem = Tnode::memuse, nodes = Tnode::nodes;
    {
        // The inner block ends root's life before the last two checks, which expect both counters
        // back at their starting values.
        Tnode root;
        EXPECT_EQ(Tnode::memuse - mem, kNewNode);
        EXPECT_EQ(Tnode::nodes - nodes, 1);
        // One new node for each byte: 'a' and 'b' join the root, which makes three.
        root.insert("ab", &items[0]);
        EXPECT_EQ(Tnode::memuse - mem, 3 * kNewNode);
        EXPECT_EQ(Tnode::nodes - nodes, 3);
        // Shares the 'a' node and adds a node only for 'c'.
        root.insert("ac", &items[1]);
        EXPECT_EQ(Tnode::nodes - nodes, 4);
        root.insert("ab", &items[2]); // existing path: no new node
        EXPECT_EQ(Tnode::nodes - nodes, 4);

        // Brings the total to 4 * 24 + 3 * 8 = 120 bytes, from 4 * 2072 = 8288.
        root.Trim();
        // Root keeps one slot ('a'), the 'a' node the span 'b'..'c', the
        // two leaves none.
        EXPECT_EQ(Tnode::memuse - mem, 4 * kNodeOnly + (1 + 2) * 8);
        EXPECT_EQ(Tnode::nodes - nodes, 4);
    }
    EXPECT_EQ(Tnode::memuse, mem);
    EXPECT_EQ(Tnode::nodes, nodes);
}

TEST(Tnode, SearchBeforeTrimming)
{
    Tnode root;
    root.insert("user-sync", &items[0]);
    root.insert("user-submit", &items[1]);
    root.insert("user-sync", &items[2]); // replaces the earlier item
    // The empty key takes no step down, so its item sits on the root itself.
    root.insert("", &items[3]);
    root.insert("\xff\x80", &items[4]); // bytes above 0x7f index as unsigned

    struct Case {
        const char* key;
        const void* want;
    };
    const Case cases[] = {
        { "user-sync", &items[2] },
        { "user-submit", &items[1] },
        { "", &items[3] },
        { "\xff\x80", &items[4] },
        { "user-s", nullptr }, // a prefix: its own (empty) item
        { "user-syncs", nullptr },
        { "x", nullptr },
        { "\xff", nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ(root.search(c.key), c.want) << c.key;
}

TEST(Tnode, TrimmedSearch)
{
    Tnode root;
    root.insert("client-OpenFile", &items[0]);
    root.insert("client-OpenDiff", &items[1]);
    root.insert("client-Ack", &items[2]);
    root.Trim();

    struct Case {
        const char* key;
        const void* want;
    };
    const Case cases[] = {
        { "client-OpenFile", &items[0] },
        { "client-OpenDiff", &items[1] },
        { "client-Ack", &items[2] },
        { "client-Open", nullptr },
        { "client-OpenFileX", nullptr },
        { "client-OpenE", nullptr }, // inside the span of 'D'..'F', no child
        { "client-OpenA", nullptr }, // below the span
        { "client-OpenZ", nullptr }, // above the span
        { "d", nullptr },
        { "", nullptr },
        { "\xff", nullptr },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(root.trimsearch(c.key), c.want) << c.key;
        EXPECT_EQ(root.search(c.key), c.want) << c.key << " (bounds are checked there too)";
    }
}

TEST(Tnode, EmptyTrieTrims)
{
    int mem = Tnode::memuse;
    Tnode root;
    root.Trim();
    EXPECT_EQ(Tnode::memuse - mem, kNodeOnly);
    EXPECT_EQ(root.trimsearch("a"), nullptr);
    EXPECT_EQ(root.trimsearch(""), nullptr);
    // Needs no child slot, so trimsearch finds it without another Trim.
    root.insert("", &items[0]);
    EXPECT_EQ(root.trimsearch(""), &items[0]);
}

TEST(Tnode, InsertAfterTrimWidensTheNode)
{
    int mem = Tnode::memuse, nodes = Tnode::nodes;
    {
        Tnode root;
        root.insert("m", &items[0]);
        root.Trim();
        root.insert("a", &items[1]);  // below the root's span
        root.insert("mz", &items[2]); // under a node trimmed to nothing
        EXPECT_EQ(root.search("m"), &items[0]);
        EXPECT_EQ(root.search("a"), &items[1]);
        EXPECT_EQ(root.search("mz"), &items[2]);
        root.Trim();
        EXPECT_EQ(root.trimsearch("m"), &items[0]);
        EXPECT_EQ(root.trimsearch("a"), &items[1]);
        EXPECT_EQ(root.trimsearch("mz"), &items[2]);
        // The root, 'm', 'a' and the 'z' under 'm'.
        EXPECT_EQ(Tnode::nodes - nodes, 4);
    }
    EXPECT_EQ(Tnode::memuse, mem);
    EXPECT_EQ(Tnode::nodes, nodes);
}

TEST(Tnode, AgreesWithStdMap)
{
    std::mt19937 rng(99);
    auto word = [&](int maxLen) {
        // Bytes run from 1 to 255, never 0, because keys are passed on as C strings and a zero
        // byte would cut them short.
        std::string s(1 + rng() % maxLen, ' ');
        for (auto& c : s)
            c = static_cast<char>(1 + rng() % 255);
        return s;
    };
    std::map<std::string, const void*> ref;
    // Sized once up front: the trie and ref keep addresses into it, which a reallocation would
    // leave dangling.
    std::vector<int> values(500);
    Tnode root;
    for (int i = 0; i < 500; ++i) {
        std::string k = word(12);
        ref[k] = &values[i];
        root.insert(k.c_str(), &values[i]);
    }
    auto lookup = [&](const std::string& k) {
        auto it = ref.find(k);
        return it == ref.end() ? nullptr : it->second;
    };
    std::vector<std::string> probes;
    for (const auto& kv : ref) {
        probes.push_back(kv.first);
        // Half of a one-byte key is the empty string, which no generated word equals, so null is
        // expected there.
        probes.push_back(kv.first.substr(0, kv.first.size() / 2));
        probes.push_back(kv.first + "x");
    }
    for (int i = 0; i < 500; ++i)
        probes.push_back(word(12));

    for (const auto& k : probes)
        ASSERT_EQ(root.search(k.c_str()), lookup(k));
    root.Trim();
    for (const auto& k : probes)
        ASSERT_EQ(root.trimsearch(k.c_str()), lookup(k));
}

} // namespace
