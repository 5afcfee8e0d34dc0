/*
 * Reads a string of option letters into the fields of DiffFlags. Both Init forms pass a pointer
 * and a length to Apply, which first resets the fields and then takes the characters in order, so
 * a later letter overrides an earlier one of the same kind. Unknown characters are skipped.
 */
#include "diff/diffflags.h"

#include "support/strbuf.h"

namespace {

size_t Len(const char* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

} // namespace

void DiffFlags::Init(const char* flags) { Apply(flags, flags ? Len(flags) : 0); }

// A view need not end in NUL: only its own bytes are read.
void DiffFlags::Init(const StrPtr* flags)
{
    Apply(flags ? flags->Text() : nullptr, flags && flags->Text() ? flags->Length() : 0);
}

void DiffFlags::Apply(const char* flags, size_t length)
{
    type = Normal;
    sequence = Line;
    grid = Optimal;
    contextCount = 0;
    // A null string leaves contextCount at 0, not -1.
    if (!flags)
        return;

    bool digits = false;
    for (const char* p = flags; p < flags + length; ++p) {
        switch (*p) {
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            // Saturate rather than overflow on a silly count.
            if (contextCount <= (0x7fffffff - 9) / 10)
                contextCount = contextCount * 10 + (*p - '0');
            // Tells u0, which asks for no context, from u, which leaves the count open. Digits add
            // up even when letters part them: 1u2 gives 12.
            digits = true;
            break;
        case 'c':
        case 'C':
            type = Context;
            break;
        case 'u':
        case 'U':
            type = Unified;
            break;
        case 'n':
            type = Rcs;
            break;
        case 's':
            type = Summary;
            break;
        // Sets the unit as well as the format, but a later letter can change the unit: hl compares
        // by DashL.
        case 'h':
        case 'H':
            type = HTML;
            sequence = Word;
            break;
        case 'v':
            type = HTML;
            sequence = WClass;
            break;
        case 'l':
            sequence = DashL;
            break;
        case 'b':
            sequence = DashB;
            break;
        case 'w':
            sequence = DashW;
            break;
        case 'g':
        case 'G':
            // The two grid letters combine in either order: gx and xg both give GuardedDiff3.
            grid = grid == Diff3 ? GuardedDiff3 : Guarded;
            break;
        case 'x':
        case 'X':
            grid = grid == Guarded ? GuardedDiff3 : Diff3;
            break;
        case 't':
        case 'T':
            grid = TwoWay;
            break;
        default:
            break;
        }
    }
    if (!digits)
        contextCount = -1;
}
