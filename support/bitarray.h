// A fixed set of bits in 64-bit words; bit i is bit i % 64 of word i / 64,
// the layout select() expects of its descriptor sets.
#pragma once

class BitArray {
public:
    // nBits / 64 + 1 words, all zero.
    explicit BitArray(unsigned nBits);
    ~BitArray();

    BitArray(const BitArray&) = delete;
    BitArray& operator=(const BitArray&) = delete;

    // An index beyond the words gives 0 and changes nothing.
    int operator[](unsigned i) const;
    // Test and set; test and clear. Both return the old bit.
    int tas(unsigned i);
    int clear(unsigned i);

    // For handing the words to select().
    unsigned long long* Words() const { return w; }
    // Bits held: the words times 64.
    unsigned long long Size() const { return nbits; }

private:
    unsigned long long* w;
    unsigned long long nbits;
};
