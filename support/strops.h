// Stateless operations on the string types.
#pragma once

#include "support/strbuf.h"

class StrDict;

class StrOps {
public:
    // Variable expansion.

    // Appends buf to o under the message-format rules: %name%, %'text'%,
    // %%, and [before %name% after|alternative] sections.
    static void Expand2(StrBuf& o, const StrPtr& buf, StrDict& dict);
    // Appends buf to o with the markers of %'text'% sections removed.
    static void RmUniquote(StrBuf& o, const StrPtr& buf);

    // Packed form. Pack operations append to o; unpack operations read
    // from the front of o and advance it, never past its end.

    // 4 bytes, least significant first.
    static void PackInt(StrBuf& o, int v);
    // Decimal text and a NUL.
    static void PackIntA(StrBuf& o, int v);
    // PackInt of the length, then the bytes.
    static void PackString(StrBuf& o, const StrPtr& s);
    // PackIntA of the length, then the bytes.
    static void PackStringA(StrBuf& o, const StrPtr& s);

    // 0, consuming nothing, when fewer than 4 bytes are left.
    static int UnpackInt(StrRef& o);
    // Saturates at the int range rather than overflowing.
    static int UnpackIntA(StrRef& o);
    // A length beyond the bytes left is cut to them; a negative length
    // gives an empty string.
    static void UnpackString(StrRef& o, StrBuf& s);
    static void UnpackString(StrRef& o, StrRef& s);
    static void UnpackStringA(StrRef& o, StrBuf& s);
    static void UnpackStringA(StrRef& o, StrRef& s);
};
