/*
 * Keeps bits in a zeroed heap array of 64-bit words; reads, sets and clears check the index
 * against the rounded-up capacity first.
 */
#include "support/bitarray.h"

BitArray::BitArray(unsigned nBits)
{
    // Whole words plus one: 64 requested bits give 2 words and 128 valid indexes.
    unsigned long long words = nBits / 64ULL + 1;
    w = new unsigned long long[words]();
    nbits = words * 64;
}

BitArray::~BitArray() { delete[] w; }

int BitArray::operator[](unsigned i) const
{
    if (i >= nbits)
        return 0;
    return static_cast<int>((w[i / 64] >> (i % 64)) & 1);
}

int BitArray::tas(unsigned i)
{
    if (i >= nbits)
        return 0;
    unsigned long long m = 1ULL << (i % 64);
    int old = (w[i / 64] & m) != 0;
    w[i / 64] |= m;
    return old;
}

int BitArray::clear(unsigned i)
{
    if (i >= nbits)
        return 0;
    unsigned long long m = 1ULL << (i % 64);
    int old = (w[i / 64] & m) != 0;
    w[i / 64] &= ~m;
    return old;
}
