#include "support/mangle.h"

#include <string.h>

#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strops.h"

namespace {

const int blockSize = 16;
const int hexSize = 2 * blockSize;

bool IsHex(const StrPtr& s)
{
    for (unsigned i = 0; i < s.Length(); ++i) {
        char c = s.Text()[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

bool HexBlock(const StrPtr& s, unsigned char out[blockSize])
{
    if (s.Length() != hexSize || !IsHex(s))
        return false;
    StrBuf bytes;
    StrOps::XtoO(s, bytes);
    memcpy(out, bytes.Text(), blockSize);
    return true;
}

} // namespace

Mangle::Mangle()
{
    static const int diffusion[8] = { 7, 6, 2, 1, 5, 0, 3, 4 };
    static const int inverse[8] = { 2, 5, 4, 0, 3, 1, 7, 6 };
    static const int box0[16] = { 12, 15, 7, 10, 14, 13, 11, 0, 2, 6, 3, 1, 9, 4, 5, 8 };
    static const int box1[16] = { 7, 2, 14, 9, 3, 11, 0, 4, 12, 13, 1, 10, 6, 15, 8, 5 };
    memcpy(o, diffusion, sizeof o);
    memcpy(pr, inverse, sizeof pr);
    memcpy(s0, box0, sizeof s0);
    memcpy(s1, box1, sizeof s1);
    memcpy(s2, box1 + 4, sizeof s2);
}

// The block and the key as bits, least significant first; the halves of
// the block are bytes 0-7 and 8-15. Each round runs the upper half's
// bytes through the boxes (which box takes which nibble is chosen by a
// bit of the round's first key byte), mixes in key bits, permutes and
// diffuses the result into the lower half, then the halves change places.
// Deciphering walks the key bytes in the reverse order, and the tables
// are never changed, so an object can encipher again afterwards.
void Mangle::Cipher(unsigned char block[16], const unsigned char key[16], bool decipher) const
{
    int m[2][8][8];
    int k[16][8];
    for (int i = 0; i < 16; ++i)
        for (int b = 0; b < 8; ++b) {
            m[i / 8][i % 8][b] = (block[i] >> b) & 1;
            k[i][b] = (key[i] >> b) & 1;
        }

    int box1[16];
    memcpy(box1, s1, sizeof box1);
    if (decipher)
        memcpy(box1 + 4, s2, sizeof s2);

    int h0 = 0, h1 = 1;
    int tcb = decipher ? 8 : 0;
    for (int round = 0; round < 16; ++round) {
        if (decipher)
            tcb = (tcb + 1) & 0xf;
        int first = tcb;
        for (int byte = 0; byte < 8; ++byte) {
            const int* in = m[h1][byte];
            int lo = in[3] * 8 + in[2] * 4 + in[1] * 2 + in[0];
            int hi = in[7] * 8 + in[6] * 4 + in[5] * 2 + in[4];
            int v = k[first][byte] ? s0[hi] + 16 * box1[lo] : s0[lo] + 16 * box1[hi];
            int tr[8];
            for (int b = 0; b < 8; ++b)
                tr[b] = (v >> b) & 1;
            for (int b = 0; b < 8; ++b) {
                int index = (o[b] + byte) & 7;
                m[h0][index][b] ^= k[tcb][pr[b]] ^ tr[pr[b]];
            }
            if (byte < 7 || decipher)
                tcb = (tcb + 1) & 0xf;
        }
        int t = h0;
        h0 = h1;
        h1 = t;
    }

    // Undo the last exchange of the halves.
    for (int i = 0; i < 16; ++i) {
        int v = 0;
        for (int b = 0; b < 8; ++b)
            v |= m[1 - i / 8][i % 8][b] << b;
        block[i] = static_cast<unsigned char>(v);
    }
}

void Mangle::DoIt(
    const StrPtr& data, const StrPtr& key, StrBuf& result, int decipher, int digest, Error* e)
{
    unsigned char block[blockSize] = {};
    unsigned char k[blockSize] = {};
    memcpy(k, key.Text(), key.Length() < blockSize ? key.Length() : blockSize);

    bool ok;
    if (decipher)
        ok = data.Length() == 0 || HexBlock(data, block);
    else if (digest)
        ok = HexBlock(data, block);
    else
        ok = data.Length() <= blockSize;
    if (!ok) {
        e->Set(MsgSupp::BadMangleParams);
        return;
    }

    if (decipher && data.Length() == 0) {
        result.Clear();
        return;
    }
    if (!decipher && !digest)
        memcpy(block, data.Text(), data.Length());

    Cipher(block, k, decipher != 0);

    result.Clear();
    if (decipher && !digest) {
        unsigned n = 0;
        while (n < blockSize && block[n])
            ++n;
        result.Set(reinterpret_cast<const char*>(block), n);
        return;
    }
    StrOps::OtoX(block, blockSize, result);
}

// Cuts text into pieces of step bytes (the last may be shorter), runs each
// through DoIt and joins the results; result changes only when all pass.
void Mangle::Blocks(const StrPtr& text, const StrPtr& key, StrBuf& result, int decipher, Error* e)
{
    const unsigned step = decipher ? hexSize : blockSize;
    StrBuf joined, piece;
    for (unsigned at = 0; at < text.Length(); at += step) {
        unsigned n = text.Length() - at < step ? text.Length() - at : step;
        DoIt(StrRef(text.Text() + at, n), key, piece, decipher, 0, e);
        if (e->Test())
            return;
        joined.Append(&piece);
    }
    result.Set(joined);
}

void Mangle::In(const StrPtr& in, const StrPtr& key, StrBuf& result, Error* e)
{
    Blocks(in, key, result, 0, e);
}

void Mangle::Out(const StrPtr& out, const StrPtr& key, StrBuf& result, Error* e)
{
    Blocks(out, key, result, 1, e);
}

void Mangle::XOR(StrBuf& data, const StrPtr& key, Error* e)
{
    unsigned char a[blockSize], b[blockSize];
    if (!HexBlock(data, a) || !HexBlock(key, b)) {
        e->Set(MsgSupp::BadMangleParams);
        return;
    }
    for (int i = 0; i < blockSize; ++i)
        a[i] ^= b[i];
    data.Clear();
    StrOps::OtoX(a, blockSize, data);
}
