// The block cipher for short secrets sent to the server: 16 rounds of a
// 128-bit Feistel cipher over blocks held as bits, with a 128-bit key.
// Blocks travel as hexadecimal text.
#pragma once

#include "support/strbuf.h"

class Error;

class Mangle {
public:
    Mangle();

    // One block. Enciphering takes at most 16 bytes of text (digest set:
    // exactly 32 hexadecimal digits) and gives 32 upper-case digits;
    // deciphering takes 0 or 32 digits and gives the text up to its first
    // zero byte (digest set: the 32 digits of the whole block).
    void DoIt(
        const StrPtr& data, const StrPtr& key, StrBuf& result, int decipher, int digest, Error* e);

    // Texts of any length, 16 bytes to a block; result is replaced only
    // when every block succeeds.
    void In(const StrPtr& in, const StrPtr& key, StrBuf& result, Error* e);
    void Out(const StrPtr& out, const StrPtr& key, StrBuf& result, Error* e);

    // data becomes the exclusive or of two 32-digit blocks.
    void XOR(StrBuf& data, const StrPtr& key, Error* e);

private:
    void Blocks(const StrPtr& text, const StrPtr& key, StrBuf& result, int decipher, Error* e);
    void Cipher(unsigned char block[16], const unsigned char key[16], bool decipher) const;

    int o[8];
    int pr[8];
    int s0[16];
    int s1[16];
    // The second box's entries 4 to 11 as the decipher direction sees
    // them; equal to the enciphering ones, so that the two directions are
    // exact inverses.
    int s2[8];
};
