// A growable array of ints whose unset entries read as a default value.
#pragma once

class IntArray {
public:
    explicit IntArray(int initial = 10, int def = 0);
    ~IntArray();

    IntArray(const IntArray&) = delete;
    IntArray& operator=(const IntArray&) = delete;

    // Grows to hold index i (new entries take the default); a negative
    // index is refused with a reference to a scratch entry.
    int& operator[](int i);
    // The default for an index never set.
    int Get(int i) const { return i >= 0 && i < count ? ints[i] : def; }
    // Highest index used + 1.
    int Count() const { return count; }
    void Clear() { count = 0; }

private:
    int lInts;
    int* ints;
    int count = 0;
    int def;
    int scratch = 0;
};
