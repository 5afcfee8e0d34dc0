/*
 * Checks a bit set stored in 64-bit words: how many words a requested size gives, where each bit
 * lands, and what the calls return. The calls tas and clear both answer with the bit's earlier
 * value. The usable range is the rounded-up Size(), not the number asked for, and indexes past it
 * read as 0 and change nothing.
 */
#include "support/bitarray.h"

#include <gtest/gtest.h>

namespace {

TEST(BitArray, WordCount)
{
    // nBits / 64 + 1 words: one more than needed on a multiple of 64.
    struct Case {
        unsigned nBits;
        unsigned long long size;
    };
    const Case cases[] = {
        { 0, 64 },
        { 1, 64 },
        { 63, 64 },
        { 64, 128 },
        { 65, 128 },
        { 1024, 1088 },
        { 1025, 1088 },
    };
    for (const auto& c : cases) {
        BitArray b(c.nBits);
        EXPECT_EQ(b.Size(), c.size) << c.nBits;
        for (unsigned long long w = 0; w < c.size / 64; ++w)
            EXPECT_EQ(b.Words()[w], 0ULL) << c.nBits << " word " << w;
    }
}

TEST(BitArray, TestAndSetAndClear)
{
    BitArray b(64);
    EXPECT_EQ(b.tas(5), 0);
    EXPECT_EQ(b.tas(5), 1);
    EXPECT_EQ(b[5], 1);
    EXPECT_EQ(b.clear(5), 1);
    EXPECT_EQ(b[5], 0);
    EXPECT_EQ(b.clear(5), 0);
}

TEST(BitArray, Layout)
{
    // Bit i is bit i % 64 of word i / 64, as select() reads a descriptor set.
    struct Case {
        unsigned bit;
        unsigned word;
        unsigned long long mask;
    };
    // Bit 100 falls in word 1, since 100 / 64 = 1, at position 100 - 64 = 36.
    const Case cases[] = {
        { 0, 0, 1ULL },
        { 5, 0, 1ULL << 5 },
        { 63, 0, 1ULL << 63 },
        { 64, 1, 1ULL },
        { 100, 1, 1ULL << 36 },
        { 127, 1, 1ULL << 63 },
    };
    for (const auto& c : cases) {
        BitArray b(64);
        EXPECT_EQ(b.tas(c.bit), 0) << c.bit;
        EXPECT_EQ(b.Words()[c.word], c.mask) << c.bit;
        // With two words, 1 - c.word is the other one.
        EXPECT_EQ(b.Words()[1 - c.word], 0ULL) << c.bit;
        for (unsigned i = 0; i < 128; ++i)
            ASSERT_EQ(b[i], i == c.bit ? 1 : 0) << c.bit << " " << i;
    }
}

TEST(BitArray, IndexBeyondTheWordsIsRefused)
{
    BitArray b(64);
    for (unsigned i = 0; i < 128; ++i)
        b.tas(i);
    for (unsigned bad : { 128u, 129u, 1000u, 0xFFFFFFFFu }) {
        EXPECT_EQ(b.tas(bad), 0) << bad;
        EXPECT_EQ(b.tas(bad), 0) << bad << ": nothing was set";
        EXPECT_EQ(b[bad], 0) << bad;
        EXPECT_EQ(b.clear(bad), 0) << bad;
    }
    // Both words are still full, so no refused clear wrapped round onto a valid bit.
    EXPECT_EQ(b.Words()[0], ~0ULL);
    EXPECT_EQ(b.Words()[1], ~0ULL);

    BitArray c(1024);
    // 1024 / 64 + 1 = 17 words hold 1088 bits, so 1087 is the last valid index.
    EXPECT_EQ(c.tas(1087), 0);
    EXPECT_EQ(c[1087], 1);
    EXPECT_EQ(c.tas(1088), 0);
    EXPECT_EQ(c[1088], 0);
}

} // namespace
