#include "i18n/utf8valid.h"

#include "i18n/utf8lead.h"

// validmap: 0x00 a complete character, 0x80 a continuation byte, 0xFF a
// byte that never occurs in UTF-8; otherwise a lead byte, with the number
// of continuation bytes in the low nibble and the range of the first
// continuation byte in the high one (MAGIC_*).
enum {
    VM_CONT = 0x80,
    VM_BAD = 0xFF,
    MAGIC_ANY = 0, // 80-BF
    MAGIC_E0 = 1,  // A0-BF: no overlong three-byte form
    MAGIC_ED = 2,  // 80-9F: no surrogate
    MAGIC_F0 = 3,  // 90-BF: no overlong four-byte form
    MAGIC_F4 = 4,  // 80-8F: nothing above U+10FFFF
};

const std::array<unsigned char, 256> CharSetUTF8Valid::validmap =
    Utf8Lead::Table<unsigned char>([](unsigned char b) -> int {
        if (b < 0x80)
            return 0;
        if (b < 0xC0)
            return VM_CONT;
        if (!Utf8Lead::WellFormedLead(b))
            return VM_BAD;
        int magic = b == 0xE0 ? MAGIC_E0
            : b == 0xED       ? MAGIC_ED
            : b == 0xF0       ? MAGIC_F0
            : b == 0xF4       ? MAGIC_F4
                              : MAGIC_ANY;
        return magic << 4 | Utf8Lead::Announced(b);
    });

static bool InRange(int magic, unsigned char b)
{
    switch (magic) {
    case MAGIC_E0:
        return b >= 0xA0 && b <= 0xBF;
    case MAGIC_ED:
        return b >= 0x80 && b <= 0x9F;
    case MAGIC_F0:
        return b >= 0x90 && b <= 0xBF;
    case MAGIC_F4:
        return b >= 0x80 && b <= 0x8F;
    default:
        return b >= 0x80 && b <= 0xBF;
    }
}

int CharSetUTF8Valid::Valid(const char* buf, int len, const char** retp)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buf);
    const unsigned char* end = p + (len > 0 ? len : 0);
    // Start of the character in progress; null while it began in an
    // earlier call.
    const unsigned char* start = followcnt ? nullptr : p;

    for (; p < end; ++p) {
        unsigned char b = *p;
        if (followcnt) {
            if (!InRange(magic, b)) {
                if (retp)
                    *retp = start ? reinterpret_cast<const char*>(start) : buf;
                Reset();
                return INVALID;
            }
            magic = MAGIC_ANY;
            --followcnt;
            continue;
        }
        unsigned char m = validmap[b];
        if (m == 0)
            continue;
        if (m == VM_CONT || m == VM_BAD) {
            if (retp)
                *retp = reinterpret_cast<const char*>(p);
            Reset();
            return INVALID;
        }
        start = p;
        followcnt = m & 0x0F;
        magic = m >> 4;
    }

    if (followcnt) {
        if (retp)
            *retp = start ? reinterpret_cast<const char*>(start) : buf;
        return PARTIAL;
    }
    if (retp)
        *retp = reinterpret_cast<const char*>(end);
    return VALID;
}
