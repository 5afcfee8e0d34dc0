/*
 * Turns byte strings into ASCII JSON string literals and tells whether bytes are well-formed
 * UTF-8. Both the check and the writer step through non-ASCII bytes with one strict decoder, so
 * they agree on what is malformed. The writer copies plain runs in one piece and consults a
 * constant class table for ASCII bytes that need an escape.
 */
#include "support/strjson.h"

#include "support/bytes.h"
#include "support/strbuf.h"

int JsonDecodeUtf8(const unsigned char* p, int len, unsigned* cp)
{
    if (len <= 0)
        return 0;
    unsigned c = p[0];
    if (c < 0x80) {
        *cp = c;
        return 1;
    }
    int n;
    // The smallest code point that needs n bytes. A smaller result is an overlong form: C0 80
    // decodes to 0, below 0x80, and is refused.
    unsigned min;
    if ((c & 0xe0) == 0xc0) {
        n = 2;
        min = 0x80;
        c &= 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3;
        min = 0x800;
        c &= 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4;
        min = 0x10000;
        c &= 0x07;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (len < n)
        return 0;
    for (int k = 1; k < n; ++k) {
        if ((p[k] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (p[k] & 0x3f);
    }
    if (c < min || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
        return 0;
    *cp = c;
    return n;
}

void JsonWriteEscape(StrBuf& out, unsigned v)
{
    const char* hex = Bytes::hexLower;
    char b[6] = { '\\', 'u', hex[(v >> 12) & 15], hex[(v >> 8) & 15], hex[(v >> 4) & 15],
        hex[v & 15] };
    out.Extend(b, 6);
}

int JsonStringIsValidUtf8(const char* p, int len)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    unsigned cp;
    for (int k = 0; k < len;) {
        // ASCII runs are the common case.
        if (u[k] < 0x80) {
            ++k;
            continue;
        }
        int n = JsonDecodeUtf8(u + k, len - k, &cp);
        if (!n)
            return 0;
        k += n;
    }
    return 1;
}

namespace {

// 0: as it is; 1: backslash and the letter in shortEscape; 2: \u escape.
struct JsonClass {
    unsigned char kind[128];
    char letter[128];

    constexpr JsonClass() : kind(), letter()
    {
        for (int c = 0; c < 0x20; ++c)
            kind[c] = 2;
        kind[0x7f] = 2;
        const char from[] = "\b\t\n\f\r\"\\";
        const char to[] = "btnfr\"\\";
        for (int k = 0; from[k]; ++k) {
            kind[static_cast<unsigned char>(from[k])] = 1;
            letter[static_cast<unsigned char>(from[k])] = to[k];
        }
    }
};

constexpr JsonClass jsonClass;

} // namespace

void JsonDumpString(StrBuf& out, const char* p, int len)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    out.Extend('"');
    // Bytes from run to k are plain and not yet written. Each escape first flushes them, then
    // moves run past the bytes it replaced.
    int run = 0; // start of the bytes still to copy as they are
    for (int k = 0; k < len;) {
        unsigned c = u[k];
        if (c < 0x80 && !jsonClass.kind[c]) {
            ++k;
            continue;
        }
        if (k > run)
            out.Extend(p + run, static_cast<unsigned>(k - run));
        if (c < 0x80) {
            if (jsonClass.kind[c] == 1) {
                char b[2] = { '\\', jsonClass.letter[c] };
                out.Extend(b, 2);
            } else {
                JsonWriteEscape(out, c);
            }
            ++k;
        } else {
            unsigned cp;
            int n = JsonDecodeUtf8(u + k, len - k, &cp);
            if (!n) {
                // Raw, it would make the whole text invalid JSON.
                JsonWriteEscape(out, 0xfffd);
                // Moving one byte, not a whole sequence, lets decoding pick up again at the next
                // good lead byte.
                ++k;
            } else if (cp > 0xffff) {
                JsonWriteEscape(out, 0xd800 + ((cp - 0x10000) >> 10));
                JsonWriteEscape(out, 0xdc00 + ((cp - 0x10000) & 0x3ff));
                k += n;
            } else {
                JsonWriteEscape(out, cp);
                k += n;
            }
        }
        run = k;
    }
    if (len > run)
        out.Extend(p + run, static_cast<unsigned>(len - run));
    out.Extend('"');
}
