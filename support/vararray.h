// Growable arrays of untyped pointers. VarArray owns only its table;
// VVarArray adds ordering and element destruction through virtuals, and on
// top of them sorting, duplicate removal and merge-style set operations.
#pragma once

class VarArray {
public:
    VarArray();
    explicit VarArray(int max);
    ~VarArray();

    VarArray(const VarArray&) = delete;
    VarArray& operator=(const VarArray&) = delete;

    int Count() const { return numElems; }
    int Capacity() const { return maxElems; }
    void** ElemTab() const { return elems; }

    // Null for an index outside 0..Count()-1.
    void* Get(int i) const { return Valid(i) ? elems[i] : nullptr; }
    void* Edit(int i) { return Valid(i) ? elems[i] : nullptr; }

    void Put(void* e) { *New() = e; }
    void Remove(int i);
    void* Replace(int i, void* e);

    // These ignore an index outside 0..Count()-1.
    void Move(int from, int to);
    void Exchange(int i, int j) { Swap(i, j); }
    void Swap(int i, int j);
    void Swap(int i, int j, int n);

    // A count outside 0..Capacity() is refused: the slots beyond the
    // table do not exist.
    void SetCount(int n);
    void Clear() { numElems = 0; }

    // Grows the table now by the growth rule; false when that fails.
    bool Reserve() { return New(true) != nullptr; }
    int WillGrow(int n) const;

    // The slot of one more element, growing the table when it is full.
    // With justAlloc the table grows regardless and nothing is added; the
    // result is then the table, or null when the allocation failed.
    void** New(bool justAlloc = false);

private:
    bool Valid(int i) const { return i >= 0 && i < numElems; }
    bool Grow(bool mayThrow);

    int maxElems;
    int numElems;
    void** elems;

    friend class VVarArray;
};

enum class VVarSetAct { Stay = 0, Free = 1, PutOut = 2, Put3rd = 3 };

// What Diff does with the current element of each array, for one
// operation and comparison outcome: row op * 3 + outcome.
struct VVarSetActPair {
    VVarSetAct mine;
    VVarSetAct theirs;
};

extern const VVarSetActPair VVarSetActs[9];

class VVarArray : public VarArray {
public:
    enum Op { OpDiff = 0, OpIntersect = 1, OpMerge = 2 };

    VVarArray() = default;
    explicit VVarArray(int max) : VarArray(max) { }
    virtual ~VVarArray();

    virtual int Compare(const void* a, const void* b) const = 0;
    virtual void Destroy(void* e) const = 0;

    void Sort() { Sort(0, Count()); }
    // Sorts slots first .. first + n - 1; a range outside the array is
    // refused.
    void Sort(int first, int n);
    void Uniq();
    void Diff(Op op, VarArray& other);

protected:
    int Med3(int a, int b, int c) const;

private:
    bool InsertionSort(int first, int n, int maxMoves);
};
