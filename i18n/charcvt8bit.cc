// Converters between UTF-8 and the 8-bit character sets: ISO 8859-1 by
// arithmetic, the others through their tables.
#include "i18n/charcvt.h"

typedef unsigned char uchar;

// ---- ISO 8859-1 to UTF-8 ----

CharSetCvt* CharSetCvt8859_1toUTF8::Clone() { return new CharSetCvt8859_1toUTF8; }
CharSetCvt* CharSetCvt8859_1toUTF8::ReverseCvt() { return new CharSetCvtUTF8to8859_1; }

int CharSetCvt8859_1toUTF8::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        uchar b = *s;
        if (b < 0x80) {
            CopyAscii(s, se, d, de);
            continue;
        } else {
            if (de - d < 2) {
                lasterr = PARTIALCHAR;
                break;
            }
            *d++ = b < 0xC0 ? 0xC2 : 0xC3;
            *d++ = b < 0xC0 ? b : static_cast<uchar>(b - 0x40);
        }
        ++s;
        Count(b);
    }
    return Reached(src, s, dst, d);
}

// ---- UTF-8 to ISO 8859-1 ----

CharSetCvt* CharSetCvtUTF8to8859_1::Clone() { return new CharSetCvtUTF8to8859_1; }
CharSetCvt* CharSetCvtUTF8to8859_1::ReverseCvt() { return new CharSetCvt8859_1toUTF8; }

int CharSetCvtUTF8to8859_1::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        uchar b = *s;
        int n = 1;
        unsigned cp = b;
        if (b < 0x80) {
            CopyAscii(s, se, d, de);
            checkBOM = 0;
            continue;
        }
        {
            if (b == 0xC2 || b == 0xC3) {
                if (se - s < 2) {
                    lasterr = PARTIALCHAR;
                    break;
                }
                // Only a continuation byte completes the character; C2 2F
                // must not turn into a slash.
                if (s[1] < 0x80 || s[1] > 0xBF) {
                    lasterr = NOMAPPING;
                    break;
                }
                cp = b == 0xC2 ? s[1] : s[1] + 0x40u;
                n = 2;
            } else if (checkBOM && b == 0xEF) {
                static const uchar mark[3] = { 0xEF, 0xBB, 0xBF };
                long have = se - s < 3 ? se - s : 3;
                bool prefix = have < 2 || (s[1] == mark[1] && (have < 3 || s[2] == mark[2]));
                if (!prefix) {
                    lasterr = NOMAPPING;
                    break;
                }
                if (have < 3) {
                    lasterr = PARTIALCHAR;
                    break;
                }
                s += 3;
                checkBOM = 0;
                continue;
            } else {
                lasterr = NOMAPPING;
                break;
            }
        }
        *d++ = static_cast<uchar>(cp);
        s += n;
        checkBOM = 0;
        Count(cp);
    }
    return Reached(src, s, dst, d);
}

// ---- 8-bit tables to UTF-8 ----

CharSetCvt* CharSetCvtSimpletoUTF8::Clone() { return new CharSetCvtSimpletoUTF8(charinfo); }
CharSetCvt* CharSetCvtSimpletoUTF8::ReverseCvt() { return new CharSetCvtUTF8toSimple(charinfo); }
CharSetCvt* CharSetCvtSimpletoUTF8::NewCP1252x() { return new CharSetCvtSimpletoUTF8(&cp1252x); }

int CharSetCvtSimpletoUTF8::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        uchar b = *s;
        unsigned cp = b;
        if (b >= 0x80) {
            if (b < charinfo->fromOffset) {
                lasterr = NOMAPPING;
                break;
            }
            cp = charinfo->fromMap[b - charinfo->fromOffset];
            if (cp == 0xFFFD) {
                lasterr = NOMAPPING;
                break;
            }
            if (de - d < UTF8Length(cp)) {
                lasterr = PARTIALCHAR;
                break;
            }
            d = EncodeUTF8(cp, d);
        } else {
            CopyAscii(s, se, d, de);
            continue;
        }
        ++s;
        Count(cp);
    }
    return Reached(src, s, dst, d);
}

// ---- UTF-8 to 8-bit tables ----

CharSetCvt* CharSetCvtUTF8toSimple::Clone() { return new CharSetCvtUTF8toSimple(charinfo); }
CharSetCvt* CharSetCvtUTF8toSimple::ReverseCvt() { return new CharSetCvtSimpletoUTF8(charinfo); }

int CharSetCvtUTF8toSimple::Cvt(const char** src, const char* srcEnd, char** dst, char* dstEnd)
{
    const uchar* s = Bytes(*src);
    const uchar* se = Bytes(srcEnd);
    uchar* d = Bytes(*dst);
    uchar* de = Bytes(dstEnd);

    while (s < se && d < de) {
        if (*s < 0x80) {
            CopyAscii(s, se, d, de);
            checkBOM = 0;
            continue;
        }
        unsigned cp;
        int n = DecodeUTF8(s, se, 3, &cp);
        if (n <= 0) {
            lasterr = n == UTF8_PARTIAL ? PARTIALCHAR : NOMAPPING;
            break;
        }
        unsigned out = cp;
        if (cp > 127) {
            out = MapThru(
                static_cast<unsigned short>(cp), charinfo->toMap, charinfo->toMapSize, 0xFFFD);
            if (out >= 256) {
                if (checkBOM && cp == 0xFEFF) {
                    s += n;
                    checkBOM = 0;
                    continue;
                }
                lasterr = NOMAPPING;
                break;
            }
        }
        *d++ = static_cast<uchar>(out);
        s += n;
        checkBOM = 0;
        Count(cp);
    }
    return Reached(src, s, dst, d);
}
