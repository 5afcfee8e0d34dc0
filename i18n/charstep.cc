/*
 * Moves a pointer through text one character at a time in a given character set. The multi-byte
 * steppers work out the number of trail bytes from the lead byte alone and leave the move to Step,
 * which keeps it within the text. That text is bounded by end or, when end is null, by a zero
 * byte.
 */
#include "i18n/charstep.h"

#include "i18n/charset.h"

const char* CharStep::Step(int trail)
{
    if (end) {
        long avail = ptr < end ? static_cast<long>(end - ptr) : 0;
        long need = 1 + trail;
        if (avail < need) {
            // For a three-byte character with one byte left, need is 3, avail is 1 and overshot
            // becomes 2.
            overshot = static_cast<int>(need - avail);
            if (ptr < end)
                ptr = end;
            return ptr;
        }
        ptr += need;
        return ptr;
    }
    // The first byte is passed untested, so without end the caller must not step at the
    // terminating zero.
    ++ptr;
    while (trail-- > 0 && *ptr)
        ++ptr;
    return ptr;
}

const char* CharStep::Next(int n)
{
    while (n-- > 0 && !AtEnd())
        Next();
    return ptr;
}

// Leaves ptr where counting stopped; a character that straddles e counts as one.
int CharStep::CountChars(const char* e)
{
    int n = 0;
    while (ptr < e) {
        // An end short of e would otherwise be stepped at forever.
        if (end && ptr >= end)
            break;
        Next();
        ++n;
    }
    return n;
}

const char* CharStepUTF8::Next()
{
    // No lead byte may be read at end; Step(0) stays put and sets overshot to 1.
    if (end && ptr >= end)
        return Step(0);
    unsigned char b = Lead();
    int trail = b < 0xC0 ? 0
        : b < 0xE0       ? 1
        : b < 0xF0       ? 2
        : b < 0xF8       ? 3
        : b < 0xFC       ? 4
        : b < 0xFE       ? 5
                         : 0;
    return Step(trail);
}

const char* CharStepShiftJis::Next()
{
    if (end && ptr >= end)
        return Step(0);
    unsigned char b = Lead();
    return Step((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF) ? 1 : 0);
}

const char* CharStepEUCJP::Next()
{
    if (end && ptr >= end)
        return Step(0);
    unsigned char b = Lead();
    return Step(b == 0x8F ? 2 : b == 0x8E || (b >= 0xA1 && b <= 0xFE) ? 1 : 0);
}

const char* CharStepCP949::Next()
{
    if (end && ptr >= end)
        return Step(0);
    unsigned char b = Lead();
    return Step(b >= 0x81 && b <= 0xFD && b != 0xC9 ? 1 : 0);
}

const char* CharStepCN::Next()
{
    if (end && ptr >= end)
        return Step(0);
    unsigned char b = Lead();
    return Step(b >= 0x81 && b <= 0xFE ? 1 : 0);
}

// The stepper is allocated with new, and the caller has to delete it.
CharStep* CharStep::Create(const char* p, int cs, const char* end)
{
    switch (cs) {
    case CharSetApi::UTF_8:
        return new CharStepUTF8(p, end);
    case CharSetApi::SHIFTJIS:
        return new CharStepShiftJis(p, end);
    case CharSetApi::EUCJP:
        return new CharStepEUCJP(p, end);
    case CharSetApi::CP949:
        return new CharStepCP949(p, end);
    case CharSetApi::CP936:
    case CharSetApi::CP950:
        return new CharStepCN(p, end);
    default:
        return new CharStep(p, end);
    }
}
