// JSON string literals for the JSON lines exchanged with external agents.
#pragma once

class StrBuf;

// 1 when every sequence of the len bytes is well-formed UTF-8 (no overlong
// forms, no surrogates, nothing above U+10FFFF), else 0.
int JsonStringIsValidUtf8(const char* p, int len);

// Appends the JSON string literal of the len bytes, quotes included,
// leaving out unterminated like StrBuf::Extend. The literal is plain
// ASCII: everything above 0x7F is written as \u escapes, and a byte that
// does not start a well-formed UTF-8 sequence as \ufffd, so the output is
// always valid JSON.
void JsonDumpString(StrBuf& out, const char* p, int len);

// The two steps the above are built from.

// The length (1 to 4) of the well-formed UTF-8 sequence at p within len
// bytes, with its code point in *cp; 0 when there is none.
int JsonDecodeUtf8(const unsigned char* p, int len, unsigned* cp);

// Appends \u and four lower-case hexadecimal digits of the low 16 bits of v.
void JsonWriteEscape(StrBuf& out, unsigned v);
