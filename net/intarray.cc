/*
 * Grows an int array on indexed access and hands out a reference, which the next growth makes
 * invalid.
 */
#include "net/intarray.h"

IntArray::IntArray(int initial, int d) : lInts(initial > 0 ? initial : 1), def(d)
{
    ints = new int[lInts];
    for (int i = 0; i < lInts; ++i)
        ints[i] = def;
}

IntArray::~IntArray() { delete[] ints; }

int& IntArray::operator[](int i)
{
    if (i < 0) {
        scratch = def;
        return scratch;
    }
    if (i >= lInts) {
        int n = lInts;
        // Doubles until i fits: from 10 entries, index 25 gives 20, then 40. From 1 << 29 on it
        // takes i + 1, as doubling could overflow.
        while (n <= i)
            n = n < (1 << 29) ? n * 2 : i + 1;
        int* grown = new int[n];
        for (int j = 0; j < n; ++j)
            grown[j] = j < lInts ? ints[j] : def;
        delete[] ints;
        ints = grown;
        lInts = n;
    }
    if (i >= count) {
        // Entries between the old end and i read as the default.
        for (int j = count; j < i; ++j)
            ints[j] = def;
        count = i + 1;
        ints[i] = def;
    }
    return ints[i];
}
