// Byte strings with an explicit 32-bit length: views (StrPtr, StrRef) and
// the owned, growable StrBuf, plus strings over inline storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class StrBuf;

// A pointer and a length without ownership. Two notions of length meet here: StartsWith(),
// EndsWith() and StrCpy() go by length, while the comparisons and number parsers read up to a NUL.
// A view into the middle of a longer text therefore compares with all that follows it.
class StrPtr {
public:
    enum CaseUse { ST_UNIX = 0, ST_WINDOWS = 1, ST_HYBRID = 2 };

    char* Text() const { return buffer; }
    char* Value() const { return buffer; }
    unsigned char* UText() const { return reinterpret_cast<unsigned char*>(buffer); }
    unsigned Length() const { return length; }
    char* End() const { return buffer + length; }
    unsigned char* UEnd() const { return UText() + length; }

    // The three setters change the count alone: no NUL is written and no room is checked.
    void SetLength() { length = static_cast<unsigned>(strlen(buffer)); }
    void SetLength(unsigned n) { length = n; }
    void SetEnd(const char* p) { length = static_cast<unsigned>(p - buffer); }

    char operator[](unsigned i) const { return buffer[i]; }

    int Atoi() const { return Atoi(buffer); }
    long long Atoi64() const { return Atoi64(buffer); }
    bool Atoi64(long long* out) const { return Atoi64(buffer, out); }
    bool IsNumeric(bool allowDouble = false) const;

    int StartsWith(const char* s, int l) const;
    int EndsWith(const char* s, int l) const;

    int Compare(const StrPtr& s) const { return SCompare(buffer, s.buffer); }
    int CCompare(const StrPtr& s) const { return CCompare(buffer, s.buffer); }
    int CCompareN(const StrPtr& s, int n) const { return CCompareN(buffer, s.buffer, n); }
    int SCompare(const StrPtr& s) const { return SCompare(buffer, s.buffer); }
    int NCompare(const StrPtr& s) const { return NCompare(buffer, s.buffer); }
    int XCompare(const StrPtr& s) const { return XCompare(buffer, s.buffer); }
    int SCompareN(const StrPtr& s) const;
    int XCompareN(const StrPtr& s) const;
    char* Contains(const StrPtr& s) const { return strstr(buffer, s.buffer); }

    // The operators compare exact bytes whatever caseUse says; Compare() is the one that follows
    // the case setting. An embedded NUL ends the comparison.
    bool operator==(const char* s) const { return strcmp(buffer, s) == 0; }
    bool operator!=(const char* s) const { return strcmp(buffer, s) != 0; }
    bool operator<(const char* s) const { return strcmp(buffer, s) < 0; }
    bool operator<=(const char* s) const { return strcmp(buffer, s) <= 0; }
    bool operator>(const char* s) const { return strcmp(buffer, s) > 0; }
    bool operator>=(const char* s) const { return strcmp(buffer, s) >= 0; }
    bool operator==(const StrPtr& s) const { return strcmp(buffer, s.buffer) == 0; }
    bool operator!=(const StrPtr& s) const { return strcmp(buffer, s.buffer) != 0; }
    bool operator<(const StrPtr& s) const { return strcmp(buffer, s.buffer) < 0; }
    bool operator<=(const StrPtr& s) const { return strcmp(buffer, s.buffer) <= 0; }
    bool operator>(const StrPtr& s) const { return strcmp(buffer, s.buffer) > 0; }
    bool operator>=(const StrPtr& s) const { return strcmp(buffer, s.buffer) >= 0; }

    // dst needs length + 1 bytes. Embedded NULs are copied along with the rest.
    void StrCpy(char* dst) const
    {
        memcpy(dst, buffer, length);
        dst[length] = 0;
    }
    void StrCat(char* dst) const { StrCpy(dst + strlen(dst)); }

    // Comparisons of C strings.
    static int CCompare(const char* a, const char* b);
    static int CCompareN(const char* a, const char* b, int n);
    static int SCompare(const char* a, const char* b);
    static int NCompare(const char* a, const char* b);
    static int XCompare(const char* a, const char* b) { return strcmp(a, b); }
    static int SCompare(unsigned char a, unsigned char b) { return SCompareF(a, b); }
    static int SEqual(unsigned char a, unsigned char b) { return SEqualF(a, b); }
    // Reached directly by the mapping and path code on hot paths.
    static int SCompareF(unsigned char a, unsigned char b);
    static int SEqualF(unsigned char a, unsigned char b);

    static int Atoi(const char* p);
    static long long Atoi64(const char* p);
    static bool Atoi64(const char* p, long long* out);
    static bool Atoi64Lite(const char* p, long long* out);
    static char* Itoa(int v, char* end) { return Itoa64(v, end); }
    static char* Itoa64(long long v, char* end);
    static char* Itox(unsigned v, char* end) { return Itox64(v, end); }
    static char* Itox64(unsigned long long v, char* end);

    static CaseUse CaseUsage() { return caseUse; }
    // True for ST_HYBRID as well; CaseIgnored() is the test for case that makes no difference at
    // all.
    static bool CaseFolding() { return caseUse != ST_UNIX; }
    static bool CaseIgnored() { return caseUse == ST_WINDOWS; }
    static bool CaseHybrid() { return caseUse == ST_HYBRID; }
    // c is cast unchecked, so it should be one of the CaseUse values 0 to 2. The setting is shared
    // by the whole process.
    static void SetCaseFolding(int c)
    {
        caseUse = static_cast<CaseUse>(c);
        foldingSet = true;
    }
    static bool CaseFoldingAlreadySet() { return foldingSet; }

    static CaseUse caseUse;
    static bool foldingSet;

protected:
    StrPtr() = default;
    StrPtr(char* b, unsigned l) : buffer(b), length(l) { }

    char* buffer = nullptr;
    unsigned length = 0;

    friend class StrBuf;
};

// A view that can be pointed elsewhere. It copies the pointer and not the text, so the text must
// outlive it and must not move: a StrRef to a StrBuf dangles once that block is reallocated.
class StrRef : public StrPtr {
public:
    // The const is dropped because StrPtr holds a plain char pointer. The text may still be a
    // literal, so it mustn't be written through the view.
    StrRef() : StrPtr(const_cast<char*>(""), 0) { }
    StrRef(const char* s) : StrPtr(const_cast<char*>(s), static_cast<unsigned>(strlen(s))) { }
    StrRef(const char* s, unsigned l) : StrPtr(const_cast<char*>(s), l) { }
    StrRef(const StrPtr& s) : StrPtr(s.Text(), s.Length()) { }
    StrRef(const StrRef& s) = default;
    StrRef& operator=(const StrRef& s) = default;
    StrRef& operator=(const StrPtr& s)
    {
        Set(s);
        return *this;
    }
    StrRef& operator=(const char* s)
    {
        Set(s);
        return *this;
    }

    void Set(const char* s) { Set(s, static_cast<unsigned>(strlen(s))); }
    void Set(const char* s, unsigned l)
    {
        buffer = const_cast<char*>(s);
        length = l;
    }
    void Set(const StrPtr& s) { Set(s.Text(), s.Length()); }
    void Set(const StrPtr* s) { Set(s->Text(), s->Length()); }

    static const StrRef& Null() { return null; }
    static StrRef null;
};

class StrNum;

// Owns its text in one of two states: on nullStrBuf with size 0, or on a malloc block of size
// bytes. length stays within size, and a terminated text needs one byte more than length. Extend()
// and Alloc() may leave the NUL out; the Append and Set families write it.
class StrBuf : public StrPtr {
public:
    StrBuf() { StringInit(); }
    StrBuf(const StrBuf& s) : StrPtr()
    {
        // Has to come before Set(), which reads buffer and size to tell whether the source lies in
        // this string's own block.
        StringInit();
        Set(s);
    }
    StrBuf(const StrRef& s)
    {
        StringInit();
        Set(s);
    }
    StrBuf(const StrPtr& s)
    {
        StringInit();
        Set(s);
    }
    StrBuf(const char* s)
    {
        StringInit();
        Set(s);
    }
    StrBuf(StrBuf&& s) noexcept;
    ~StrBuf();

    // Set() reuses the current block when it is large enough and copes with assigning a string to
    // itself.
    StrBuf& operator=(const StrBuf& s)
    {
        Set(s);
        return *this;
    }
    StrBuf& operator=(const StrRef& s)
    {
        Set(s);
        return *this;
    }
    StrBuf& operator=(const StrPtr& s)
    {
        Set(s);
        return *this;
    }
    StrBuf& operator=(const char* s)
    {
        Set(s);
        return *this;
    }
    StrBuf& operator=(StrBuf&& s) noexcept;

    // Forgets the buffer without freeing it, so an owned block must have been released or handed
    // over before the call.
    void StringInit()
    {
        buffer = nullStrBuf;
        length = 0;
        size = 0;
    }
    void Clear()
    {
        length = 0;
        // A size of 0 means the shared buffer, which must not be written. An owned block is kept
        // for the next text.
        if (size)
            buffer[0] = 0;
    }
    void Reset();
    void Reset(const char* s) { Reset(StrRef(s)); }
    void Reset(const StrPtr& s) { Reset(&s); }
    void Reset(const StrPtr* s);

    void Set(const char* p);
    void Set(const StrPtr& s) { Set(&s); }
    void Set(const StrPtr* s);
    void Set(const char* p, unsigned n);

    // The common case inline: room for the bytes and the NUL, from a
    // source outside this string's storage, so plain memcpy.
    void Append(const char* p, unsigned n)
    {
        // The strict test leaves a byte for the NUL: with size 16 and length 10, up to 5 bytes
        // fit. On the shared buffer the difference is 0, so even an empty append goes to Add().
        if (n < size - length && !Holds(p)) {
            Place(p, n);
            return;
        }
        Add(p, n, false, true, true);
    }
    void Append(const char* p) { Append(p, static_cast<unsigned>(strlen(p))); }
    void Append(const StrPtr* s) { Append(s->Text(), s->Length()); }
    // Skips the overlap check, so the source must lie outside this string's block; growth could
    // free the block while p still points into it.
    void UAppend(const char* p, unsigned n)
    {
        if (n < size - length) {
            Place(p, n);
            return;
        }
        Add(p, n, false, false, true);
    }
    void UAppend(const char* p) { UAppend(p, static_cast<unsigned>(strlen(p))); }
    void UAppend(const StrPtr* s) { UAppend(s->Text(), s->Length()); }
    void BlockAppend(const char* p, unsigned n);
    void BlockAppend(const char* p) { BlockAppend(p, static_cast<unsigned>(strlen(p))); }
    void BlockAppend(const StrPtr* s) { BlockAppend(s->Text(), s->Length()); }
    void UBlockAppend(const char* p, unsigned n);
    void UBlockAppend(const char* p) { UBlockAppend(p, static_cast<unsigned>(strlen(p))); }
    void UBlockAppend(const StrPtr* s) { UBlockAppend(s->Text(), s->Length()); }

    char* Alloc(unsigned n);
    char* BlockAlloc(unsigned n);
    // Adds one byte and no NUL, which keeps byte-by-byte building cheap. Call Terminate() before
    // the text is read as a C string.
    void Extend(char c)
    {
        if (length < size)
            buffer[length++] = c;
        else
            *Alloc(1) = c;
    }
    void Extend(const char* p, unsigned n);
    void Terminate();
    unsigned BufSize() const { return size; }

    void Fill(const char* c, unsigned n);
    void TruncateBlanks();
    void TrimBlanks();
    void Wipe();

    void Compress(StrPtr* prev);
    void UnCompress(StrPtr* prev);
    int EncodeTail(StrPtr& path, const char* placeholder);
    int DecodeTail(StrPtr& path, const char* placeholder);

    StrBuf& operator<<(const char* s)
    {
        Append(s);
        return *this;
    }
    StrBuf& operator<<(const StrPtr* s)
    {
        Append(s);
        return *this;
    }
    StrBuf& operator<<(const StrPtr& s)
    {
        Append(&s);
        return *this;
    }
    StrBuf& operator<<(const StrNum& s);
    StrBuf& operator<<(int v);
    StrBuf& operator<<(long v);
    StrBuf& operator<<(long long v);
    StrBuf& operator<<(unsigned v);
    StrBuf& operator<<(unsigned long v);

    alignas(8) static char nullStrBuf[8];

private:
    // p lies inside this string's storage (never true on the shared buffer).
    bool Holds(const char* p) const
    {
        // One unsigned comparison tests both ends: a p below buffer wraps to a huge value and
        // fails as well. On the shared buffer size is 0, so nothing passes.
        return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(buffer) < size;
    }
    // Requires n < size - length, which the callers test first, and a source outside the block.
    void Place(const char* p, unsigned n)
    {
        char* d = buffer + length;
        // For n below 8 the unsigned subtraction wraps, so short copies take the other branch.
        // With n 11, the two moves cover bytes 0 to 7 and 3 to 10, and the overlap gets the same
        // bytes twice.
        if (n - 8 <= 8) {
            // 8 to 16 bytes: two fixed-size, possibly overlapping moves
            // instead of a call.
            uint64_t a, b;
            memcpy(&a, p, 8);
            memcpy(&b, p + n - 8, 8);
            memcpy(d, &a, 8);
            memcpy(d + n - 8, &b, 8);
        } else {
            memcpy(d, p, n);
        }
        length += n;
        buffer[length] = 0;
    }
    void Add(const char* p, unsigned n, bool exact, bool mayOverlap, bool terminate);
    void Grow(unsigned oldlen);
    void Reserve(unsigned oldlen);
    char* NewBlock(unsigned long long n, unsigned oldlen);
    bool OnShared() const { return buffer == nullStrBuf; }

    // Bytes in the owned block, including room for the NUL; 0 while on the shared buffer.
    unsigned size;
};

// A number as text in inline storage, with no allocation. The digits sit at the end of buf, so
// buffer usually points past its start and the text lives as long as the object.
class StrNum : public StrPtr {
public:
    StrNum()
    {
        buf[0] = 0;
        buffer = buf;
        length = 0;
    }
    StrNum(int v) { Set(static_cast<long long>(v)); }
    StrNum(long v) { Set(static_cast<long long>(v)); }
    StrNum(long long v) { Set(v); }
    StrNum(int digits, long long v) { Set(v, digits); }
    // Goes through operator=, which points buffer at this object's own buf.
    StrNum(const StrNum& o) : StrPtr() { *this = o; }
    StrNum& operator=(const StrNum& o);

    void Set(long long v);
    void Set(int v) { Set(static_cast<long long>(v)); }
    void Set(long v) { Set(static_cast<long long>(v)); }
    void SetHex(long long v);
    // Widened through unsigned so that a negative int keeps its 32-bit pattern: -1 prints 8 hex
    // digits, not 16.
    void SetHex(int v) { SetHex(static_cast<long long>(static_cast<unsigned>(v))); }
    // Zero-padded to at least `digits` digits.
    void Set(long long v, int digits);

private:
    // The longest decimal takes 21 bytes with its NUL and the longest hex text 19.
    char buf[24];
};

class StrHuman : public StrPtr {
public:
    StrHuman()
    {
        buf[0] = 0;
        buffer = buf;
        length = 0;
    }
    StrHuman(long v, int factor) { Set(v, factor); }
    StrHuman(long long v, int factor) { Set(v, factor); }
    // A default copy would leave buffer pointing into the other object's buf.
    StrHuman(const StrHuman&) = delete;
    StrHuman& operator=(const StrHuman&) = delete;

    static char* Itoa64(long long v, char* end, int factor);

private:
    void Set(long long v, int factor);
    char buf[24];
};

// A heap buffer of a chosen size, with length equal to that size. Its bytes start uninitialized
// and no NUL is added, so the calls that read C strings need the owner to store one first.
class StrFixed : public StrPtr {
public:
    StrFixed() = default;
    explicit StrFixed(unsigned n) { SetBufferSize(n); }
    StrFixed(const StrFixed&) = delete;
    StrFixed& operator=(const StrFixed&) = delete;
    ~StrFixed() { delete[] buffer; }

    void SetBufferSize(unsigned n);
};
