// Converters between UTF-8 and the other character sets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "i18n/charset.h"
#include "i18n/charsettables.h"

class StrPtr;
class StrBuf;
class CharStep;
class CharSetUTF8Valid;
class CharSetCvtCache;
struct SimpleCvtTables;

// The converter base. Cvt converts from *src up to srcEnd into *dst up to
// dstEnd, advancing both; it stops before a character that does not fit or
// cannot be converted and never writes part of one. Stopping because the
// output is exactly full is no error; LastErr() tells the others (sticky
// until ResetErr()). The base copies bytes unchanged ("utf8unchecked").
class CharSetCvt : public CharSetApi {
public:
    enum Errors { NONE = 0, NOMAPPING = 1, PARTIALCHAR = 2 };

    CharSetCvt() = default;
    CharSetCvt(const CharSetCvt&) = delete;
    CharSetCvt& operator=(const CharSetCvt&) = delete;
    ~CharSetCvt() override;

    // Fresh converters (counters reset, no buffer): same parameters, or
    // the opposite direction.
    virtual CharSetCvt* Clone();
    virtual CharSetCvt* ReverseCvt();

    virtual int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd);
    virtual int LastErr() { return lasterr; }
    virtual void ResetErr() { lasterr = NONE; }

    // The whole of s converted into a new NUL-terminated buffer owned by
    // the caller, or null.
    virtual char* CvtBuffer(const char* s, int slen, int* retlen = nullptr);
    // The same into this converter's own buffer, valid until the next call.
    virtual char* FastCvt(const char* s, int slen, int* retlen = nullptr);
    // As FastCvt, with "?" for each character that has no mapping.
    virtual char* FastCvtQues(const char* s, int slen, int* retlen = nullptr);

    // The start of a new text: a byte-order mark may come next.
    virtual void IgnoreBOM() { }

    // One mapping line to the debug output.
    virtual void printmap(unsigned short from, unsigned short to, unsigned short back);
    virtual void printmap(unsigned short from, unsigned short to);

    // A new stepper over text in this converter's source character set.
    virtual CharStep* FromCharStep(const char* p);

    int LineCnt() const { return linecnt; }
    int CharCnt() const { return charcnt; }
    void ResetCnt()
    {
        linecnt = 1;
        charcnt = 0;
    }

    // A new converter between UTF-8 and another set, owned by the caller;
    // null when there is none.
    static CharSetCvt* FindCvt(CharSet from, CharSet to);
    // The cache's converter for the pair, else a new one kept in the cache.
    static CharSetCvt* FindCachedCvt(CharSetCvtCache* cache, CharSet from, CharSet to);

    static unsigned short MapThru(
        unsigned short value, const MapEnt* table, int count, unsigned short def);

    // Appends the case-folded form of s to out: 0, or 1 when s is not
    // well-formed UTF-8 (what was folded before the fault is kept).
    static int Utf8Fold(const StrPtr* s, StrBuf* out);

    // Continuation bytes announced by each lead byte, and the value to
    // subtract from a sequence of n bytes accumulated 6 bits at a time.
    static const std::array<char, 256> bytesFromUTF8;
    static const unsigned offsetsFromUTF8[6];

protected:
    // What a conversion changes in the converter besides the error: a
    // buffer conversion rolls it back before retrying in a larger buffer,
    // so a retry writes the same text (byte-order mark included) and
    // counts its lines once.
    struct State {
        int linecnt;
        int charcnt;
        int checkBOM;
        int fileinvert;
    };
    virtual void SaveState(State& s) const;
    virtual void RestoreState(const State& s);

    // Results of DecodeUTF8 besides a length.
    enum { UTF8_PARTIAL = 0, UTF8_BAD = -1 };
    // Decodes the well-formed UTF-8 character at p (p < end) of at most
    // maxlen bytes: its length with *cp set; UTF8_PARTIAL when the input
    // ends inside it; UTF8_BAD for an overlong form, a surrogate, a value
    // above U+10FFFF, a stray or missing continuation byte, or a longer
    // character.
    static int DecodeUTF8(
        const unsigned char* p, const unsigned char* end, int maxlen, unsigned* cp);
    static int UTF8Length(unsigned cp)
    {
        return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    }
    // Writes cp as UTF8Length(cp) bytes.
    static unsigned char* EncodeUTF8(unsigned cp, unsigned char* out);

    // The loop of the table converters to UTF-8. decode(s, se, &cp) reads
    // the character at s (s < se): its length with cp set, 0 when the
    // input ends inside it, -1 when it has no mapping.
    template <class Decode>
    int ToUTF8(const char** src, const char* srcEnd, char** dst, char* dstEnd, Decode decode);

    // A conversion's input and output as bytes, and handing back how far
    // it got in both (Cvt's result).
    static const unsigned char* Bytes(const char* p)
    {
        return reinterpret_cast<const unsigned char*>(p);
    }
    static unsigned char* Bytes(char* p) { return reinterpret_cast<unsigned char*>(p); }
    static int Reached(const char** src, const unsigned char* s, char** dst, unsigned char* d)
    {
        *src = reinterpret_cast<const char*>(s);
        *dst = reinterpret_cast<char*>(d);
        return 0;
    }

    // Copies the ASCII at s to d as far as both reach and counts it, the
    // common case of the 8-bit converters; both pointers end past the run.
    void CopyAscii(const unsigned char*& s, const unsigned char* se, unsigned char*& d,
        const unsigned char* de)
    {
        size_t n = static_cast<size_t>(se - s);
        if (static_cast<size_t>(de - d) < n)
            n = static_cast<size_t>(de - d);
        size_t i = 0;
        int lines = 0;
        size_t lastLine = 0; // one past the last newline copied
        // Eight bytes at a time while none has its top bit set, looking
        // at single bytes only in words that hold a newline.
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            memcpy(&w, s + i, 8);
            if (w & 0x8080808080808080ull)
                break;
            memcpy(d + i, &w, 8);
            uint64_t x = w ^ 0x0A0A0A0A0A0A0A0Aull;
            if ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) {
                for (size_t k = i; k < i + 8; ++k) {
                    if (s[k] == '\n') {
                        ++lines;
                        lastLine = k + 1;
                    }
                }
            }
        }
        for (; i < n && s[i] < 0x80; ++i) {
            if (s[i] == '\n') {
                ++lines;
                lastLine = i + 1;
            }
            d[i] = s[i];
        }
        if (lines) {
            linecnt += lines;
            charcnt = static_cast<int>(i - lastLine);
        } else {
            charcnt += static_cast<int>(i);
        }
        s += i;
        d += i;
    }

    void Count(unsigned cp)
    {
        if (cp == '\n') {
            ++linecnt;
            charcnt = 0;
        } else {
            ++charcnt;
        }
    }

    int lasterr = NONE;
    int linecnt = 1;
    int charcnt = 0;
    char* fastbuf = nullptr;
    int fastsize = 0;

private:
    char* FastConvert(const char* s, int slen, int* retlen, bool ques);
};

// Converters whose source is UTF-8 (and, by the class tree, the UTF-16
// and UTF-32 family): they may meet a byte-order mark at the start.
class CharSetCvtFromUTF8 : public CharSetCvt {
public:
    void IgnoreBOM() override { checkBOM = 1; }
    CharStep* FromCharStep(const char* p) override;

protected:
    void SaveState(State& s) const override;
    void RestoreState(const State& s) override;

    // The loop of the table converters from UTF-8 (characters of one to
    // three bytes; ASCII is copied). encode(cp, out) writes the bytes of
    // cp into out (room for 4): their number, or 0 when cp has no mapping.
    template <class Encode>
    int FromUTF8(const char** src, const char* srcEnd, char** dst, char* dstEnd, Encode encode);

    // 0: no mark expected; 1: at the start of a text; 2: the converter has
    // written its own mark and the first character is still to come.
    int checkBOM = 0;
};

class CharSetCvtUTF16 : public CharSetCvtFromUTF8 {
public:
    // byteorder: 1 little-endian, 0 big-endian, -1 little-endian.
    explicit CharSetCvtUTF16(int byteorder = -1, int bomflag = 0)
        : invert(byteorder ? 1 : 0), fileinvert(byteorder ? 1 : 0), bom(bomflag)
    {
    }

    void IgnoreBOM() override
    {
        checkBOM = 1;
        fileinvert = invert;
    }

protected:
    void SaveState(State& s) const override;
    void RestoreState(const State& s) override;

    // The loops of both families, over units of W bytes (2 or 4): UTF-8
    // to units, and units to UTF-8.
    template <int W> int ToUnits(const char** src, const char* srcEnd, char** dst, char* dstEnd);
    template <int W> int FromUnits(const char** src, const char* srcEnd, char** dst, char* dstEnd);

    int invert;
    int fileinvert;
    int bom;
};

class CharSetCvtUTF816 : public CharSetCvtUTF16 {
public:
    using CharSetCvtUTF16::CharSetCvtUTF16;
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
};

class CharSetCvtUTF168 : public CharSetCvtUTF16 {
public:
    using CharSetCvtUTF16::CharSetCvtUTF16;
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
    CharStep* FromCharStep(const char* p) override;
};

class CharSetCvtUTF832 : public CharSetCvtUTF16 {
public:
    using CharSetCvtUTF16::CharSetCvtUTF16;
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
};

class CharSetCvtUTF328 : public CharSetCvtUTF16 {
public:
    using CharSetCvtUTF16::CharSetCvtUTF16;
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
    CharStep* FromCharStep(const char* p) override;
};

// UTF-8 on both sides. direction: -1 from a file into the library, 1 from
// the library to a file. flags: BOM (write a mark) and VALIDATE (check the
// text read from a file).
class CharSetCvtUTF8UTF8 : public CharSetCvtFromUTF8 {
public:
    enum { BOM = 1, VALIDATE = 2 };

    CharSetCvtUTF8UTF8(int dir, int flg);
    ~CharSetCvtUTF8UTF8() override;

    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;

private:
    int direction;
    int flags;
    CharSetUTF8Valid* validator = nullptr;
};

class CharSetCvtUTF8toSimple : public CharSetCvtFromUTF8 {
public:
    explicit CharSetCvtUTF8toSimple(const SimpleCharSet* info) : charinfo(info) { }
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;

private:
    const SimpleCharSet* charinfo;
    const SimpleCvtTables* tables = nullptr;
};

class CharSetCvtSimpletoUTF8 : public CharSetCvt {
public:
    explicit CharSetCvtSimpletoUTF8(const SimpleCharSet* info) : charinfo(info) { }
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;

    // From cp1252x, which no character-set number names.
    static CharSetCvt* NewCP1252x();

private:
    const SimpleCharSet* charinfo;
    const SimpleCvtTables* tables = nullptr;
};

class CharSetCvtUTF8to8859_1 : public CharSetCvtFromUTF8 {
public:
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
};

class CharSetCvt8859_1toUTF8 : public CharSetCvt {
public:
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
};

// One client's converters, made on first use and kept; it owns them.
class CharSetCvtCache {
public:
    CharSetCvtCache() = default;
    CharSetCvtCache(const CharSetCvtCache&) = delete;
    CharSetCvtCache& operator=(const CharSetCvtCache&) = delete;
    ~CharSetCvtCache();

    // The kept converter for the pair with its error reset, or null.
    CharSetCvt* FindCvt(CharSetApi::CharSet from, CharSetApi::CharSet to);
    // Keeps cvt (replacing and destroying a converter kept for the pair);
    // false, keeping nothing, when neither side is UTF-8.
    bool InsertCvt(CharSetApi::CharSet from, CharSetApi::CharSet to, CharSetCvt* cvt);

private:
    CharSetCvt** Slot(CharSetApi::CharSet from, CharSetApi::CharSet to, bool create);

    CharSetCvt** fromUtf8To = nullptr;
    CharSetCvt** toUtf8From = nullptr;
};
