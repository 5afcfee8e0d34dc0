// Converters between UTF-8 and the double-byte Asian character sets:
// Shift-JIS (code page 932), EUC-JP, and code pages 949, 936 and 950.
#pragma once

#include "i18n/charcvt.h"

// Shift-JIS with its user-defined area (lead bytes 0xF0-0xF9) mapped to
// U+E000-U+E757.
class CharSetCvtShiftJistoUTF8 : public CharSetCvt {
public:
    // The caller gets a separate converter, so conversion state kept in one object does not spill
    // into another.
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    // Ten lead bytes with 188 trail bytes each make 1880 user-defined characters, 0x758, so the
    // area that starts at U+E000 ends at U+E757.
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
    // Both printmap overloads are overridden together: in C++, declaring just one of them here
    // would hide the other from calls made through this class.
    void printmap(unsigned short from, unsigned short to, unsigned short back) override;
    void printmap(unsigned short from, unsigned short to) override;
    CharStep* FromCharStep(const char* p) override;
    static int MapCount();
};

// The opposite direction of CharSetCvtShiftJistoUTF8. Its source is UTF-8, so it derives from
// CharSetCvtFromUTF8 and leaves FromCharStep alone; the counterpart overrides it because its
// source characters are one or two bytes of Shift-JIS.
class CharSetCvtUTF8toShiftJis : public CharSetCvtFromUTF8 {
public:
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
    void printmap(unsigned short from, unsigned short to, unsigned short back) override;
    void printmap(unsigned short from, unsigned short to) override;
    static int MapCount();
};

// EUC-JP: JIS X 0208 (rows 85-94 user-defined, U+E000-U+E3AB), half-width
// katakana after 0x8E, and JIS X 0212 after 0x8F (rows 85-94 user-defined,
// U+E3AC-U+E757).
class CharSetCvtEUCJPtoUTF8 : public CharSetCvt {
public:
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    // Each user-defined block is ten rows of 94 characters, 940 or 0x3AC. The first block
    // therefore ends at U+E3AB and the second starts at U+E3AC; together they cover the same code
    // points as the Shift-JIS area.
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
    void printmap(unsigned short from, unsigned short to, unsigned short back) override;
    void printmap(unsigned short from, unsigned short to) override;
    CharStep* FromCharStep(const char* p) override;
    static int MapCount();
};

class CharSetCvtUTF8toEUCJP : public CharSetCvtFromUTF8 {
public:
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
    void printmap(unsigned short from, unsigned short to, unsigned short back) override;
    void printmap(unsigned short from, unsigned short to) override;
    static int MapCount();
};

// The code pages whose characters are a byte below 0x80 or a lead byte
// (isDoubleByte) and a trail byte, all through one table.
class CharSetCvtCptoUTF8 : public CharSetCvt {
public:
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
    void printmap(unsigned short from, unsigned short to, unsigned short back) override;
    void printmap(unsigned short from, unsigned short to) override;
    // Has to answer for all 256 byte values, also those below 0x80, and give the same answer every
    // time, because the results are kept in leads.
    virtual int isDoubleByte(int lead) = 0;

protected:
    // Must not call isDoubleByte: it is pure virtual here and the derived part does not exist yet
    // while this constructor runs. That is why leads is filled later, under leadsKnown.
    CharSetCvtCptoUTF8(const MapEnt* map, int size);

    // index describes this table, so a derived class that changed toMap or toMapSize after
    // construction would leave index out of step.
    const MapEnt* toMap;
    int toMapSize;

private:
    const unsigned short* index; // toMap by code
    bool leadsKnown = false;     // isDoubleByte of every byte, in leads
    // Has no initializer, so it must not be read until leadsKnown is true.
    unsigned char leads[256];
};

// Shared body of the three converters from UTF-8 to a code page. A derived class supplies the
// table, Clone and ReverseCvt, and inherits Cvt and printmap.
class CharSetCvtUTF8toCp : public CharSetCvtFromUTF8 {
public:
    int Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd) override;
    void printmap(unsigned short from, unsigned short to, unsigned short back) override;
    void printmap(unsigned short from, unsigned short to) override;

protected:
    CharSetCvtUTF8toCp(const MapEnt* map, int size);

    const MapEnt* toMap;
    int toMapSize;

private:
    const unsigned short* index; // toMap by code point
};

class CharSetCvtCp949toUTF8 : public CharSetCvtCptoUTF8 {
public:
    CharSetCvtCp949toUTF8();
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    CharStep* FromCharStep(const char* p) override;
    int isDoubleByte(int lead) override;
    static int MapCount();
};

class CharSetCvtUTF8toCp949 : public CharSetCvtUTF8toCp {
public:
    CharSetCvtUTF8toCp949();
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    static int MapCount();
};

class CharSetCvtCp936toUTF8 : public CharSetCvtCptoUTF8 {
public:
    CharSetCvtCp936toUTF8();
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    CharStep* FromCharStep(const char* p) override;
    int isDoubleByte(int lead) override;
    static int MapCount();
};

class CharSetCvtUTF8toCp936 : public CharSetCvtUTF8toCp {
public:
    CharSetCvtUTF8toCp936();
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    static int MapCount();
};

// This class and CharSetCvtUTF8toCp950 hold just what is particular to the code page; the
// conversion loops stay in the two base classes.
class CharSetCvtCp950toUTF8 : public CharSetCvtCptoUTF8 {
public:
    CharSetCvtCp950toUTF8();
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    CharStep* FromCharStep(const char* p) override;
    int isDoubleByte(int lead) override;
    static int MapCount();
};

class CharSetCvtUTF8toCp950 : public CharSetCvtUTF8toCp {
public:
    CharSetCvtUTF8toCp950();
    CharSetCvt* Clone() override;
    CharSetCvt* ReverseCvt() override;
    static int MapCount();
};
