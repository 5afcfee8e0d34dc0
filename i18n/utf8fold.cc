// Case folding of UTF-8 text for case-insensitive comparison.
#include "i18n/casefold.h"
#include "i18n/charcvt.h"
#include "support/strbuf.h"

// Binary search, so the table must be sorted by cfrom. A code point that is not in it folds to
// itself.
static unsigned FoldExtended(unsigned cp)
{
    int lo = 0, hi = extendedCaseFoldCount - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (extendedCaseFold[mid].cfrom == cp)
            return extendedCaseFold[mid].cto;
        if (extendedCaseFold[mid].cfrom < cp)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return cp;
}

// Appends the folded text to out and returns 0. Malformed input returns 1 and leaves out with the
// part folded so far, so callers must check the result before using it.
int CharSetCvt::Utf8Fold(const StrPtr* s, StrBuf* out)
{
    const unsigned char* p = s->UText();
    const unsigned char* end = s->UEnd();
    while (p < end) {
        unsigned char b = *p;
        if (b < 0x80) {
            out->Extend(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 0x20 : b));
            ++p;
            continue;
        }
        // Only well-formed characters are folded: decoding an overlong
        // form would turn C0 AE into "." in a path.
        unsigned cp;
        int n = DecodeUTF8(p, end, 4, &cp);
        if (n <= 0) {
            out->Terminate();
            return 1;
        }
        // The table used here has 16-bit entries, so code points above U+FFFF need the extended
        // one.
        if (cp <= 0xFFFF)
            cp = MapThru(static_cast<unsigned short>(cp), caseFold, caseFoldCount,
                static_cast<unsigned short>(cp));
        else
            cp = FoldExtended(cp);
        // Encoded anew, since a folded character may differ in length from its source.
        unsigned char buf[4];
        unsigned char* e = EncodeUTF8(cp, buf);
        out->Extend(reinterpret_cast<char*>(buf), static_cast<unsigned>(e - buf));
        p += n;
    }
    out->Terminate();
    return 0;
}
