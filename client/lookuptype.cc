/*
 * Decodes a type code one character at a time: the first picks a base type from a table, the
 * second adds line-end bits and the third turns on decompression. Bad characters are reported
 * through the error, yet decoding goes on, so the caller gets a type back in each case.
 */
#include "client/lookuptype.h"

#include <cstring>

#include "msgs/msgclient.h"
#include "support/error.h"
#include "support/strbuf.h"

namespace {

// The position is the code: 'k' is 20 and gives FST_UTF8, 'q' is 26 and the last entry. The
// repeated FST_BINARY rows hold places, so removing one would shift the codes after it.
const FileSysType baseTypes[] = {
    FST_TEXT,
    FST_BINARY,
    FST_XTEXT,
    FST_XBINARY,
    FST_SYMLINK,
    FST_RESOURCE,
    FileSysType(FST_SYMLINK | FST_M_EXEC),
    FileSysType(FST_RESOURCE | FST_M_EXEC),
    FST_UNICODE,
    FST_RTEXT,
    FST_XUNICODE,
    FST_RXTEXT,
    FST_APPLETEXT,
    FST_APPLEFILE,
    FileSysType(FST_APPLETEXT | FST_M_EXEC),
    FST_XAPPLEFILE,
    FST_BINARY,
    FST_BINARY,
    FST_BINARY,
    FST_BINARY,
    FST_UTF8,
    FST_BINARY,
    FST_XUTF8,
    FST_BINARY,
    FST_UTF16,
    FST_BINARY,
    FST_XUTF16,
};
const int baseCount = sizeof(baseTypes) / sizeof(baseTypes[0]);

// Digits 0-9, then letters of either case from 10; anything else is past
// the table.
int EntryOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return baseCount + 1;
}

int HexOf(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 16;
}

} // namespace

FileSysType LookupType(const StrPtr* code, Error* e)
{
    if (!code || !code->Length())
        return FST_TEXT;
    Error local;
    if (!e)
        e = &local;

    StrBuf decoded;
    decoded.Set(*code);
    // An overlong code is an error; one that begins with "binary" is taken as such, else its first
    // three characters are decoded.
    if (code->Length() > 3) {
        e->Set(MsgClient::BadFiletype) << *code;
        if (code->Length() >= 6 && !memcmp(code->Text(), "binary", 6))
            return FST_BINARY;
        decoded.Set(code->Text(), 3);
    }

    const char* t = decoded.Text();
    int n = static_cast<int>(decoded.Length());
    int entry = EntryOf(t[0]);
    int lineEnd = n > 1 ? HexOf(t[1]) : 0;
    int uncompress = n > 2 ? HexOf(t[2]) : 0;
    char flag[2] = { 0, 0 };
    // A character that is not hexadecimal comes back as 16 and is reported here too; being
    // non-zero, it still turns decompression on below.
    if (uncompress >= 2) {
        flag[0] = t[2];
        e->Set(MsgClient::BadUncompressFlag) << flag << *code;
    }
    if (lineEnd > 4) {
        flag[0] = t[1];
        e->Set(MsgClient::BadLineEndingFlag) << flag << *code;
    }

    if (entry >= baseCount)
        return uncompress ? FST_GUNZIP : FST_BINARY;

    int type = baseTypes[entry];
    if (uncompress)
        type = (type & ~FST_C_MASK) | FST_C_GUNZIP;
    // A base type with line-end bits of its own keeps them, and the flag is ignored.
    if (type & FST_L_MASK)
        return FileSysType(type);

    switch (lineEnd) {
    case 1:
        type |= FST_L_LF;
        break;
    case 2:
        type |= FST_L_CR;
        break;
    case 3:
        type |= FST_L_CRLF;
        break;
    case 4:
        type |= FST_L_LFCRLF;
        break;
    default:
        break;
    }
    return FileSysType(type);
}
