// Helpers shared by the converter tests.
#pragma once

#include <gtest/gtest.h>

#include <iconv.h>

#include <memory>
#include <string>
#include <vector>

#include "i18n/charcvt.h"

// Wraps the converter calls and byte formatting that the converter tests have in common. RunCvt()
// makes one bounded conversion and returns what was written, how much input was used and the
// error, while Cvt() supplies an owned converter. Bytes() and Hex() translate between readable hex
// and raw bytes, and IconvText() and Utf8Of() supply reference results and input for comparing
// tables with the system.
struct CvtRun {
    std::string out;
    size_t consumed;
    int err;
};

// One Cvt call into exactly `room` bytes, with guard bytes after the room
// that must come back untouched.
inline CvtRun RunCvt(CharSetCvt* cvt, const std::string& in, size_t room)
{
    const size_t guard = 16;
    std::vector<char> buf(room + guard, '\xA5');
    const char* s = in.data();
    char* d = buf.data();
    // Cvt() advances s and d, so the bytes consumed and written are read off the moved pointers
    // afterwards.
    cvt->Cvt(&s, in.data() + in.size(), &d, buf.data() + room);
    EXPECT_GE(d, buf.data());
    EXPECT_LE(d, buf.data() + room);
    for (size_t i = room; i < room + guard; ++i)
        if (buf[i] != '\xA5') {
            ADD_FAILURE() << "wrote past the room at offset " << i;
            break;
        }
    return { std::string(buf.data(), d), static_cast<size_t>(s - in.data()), cvt->LastErr() };
}

inline std::unique_ptr<CharSetCvt> Cvt(CharSetApi::CharSet from, CharSetApi::CharSet to)
{
    return std::unique_ptr<CharSetCvt>(CharSetCvt::FindCvt(from, to));
}

inline std::string Hex(const std::string& s)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    // Taken as unsigned char so that c >> 4 stays within 0 to 15; a negative char would index
    // before the digit table.
    for (unsigned char c : s) {
        if (!out.empty())
            out += ' ';
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Bytes from "41 00 ac 20".
inline std::string Bytes(const char* hex)
{
    std::string out;
    unsigned v = 0;
    int n = 0;
    // The loop has no end condition because the terminating NUL must pass through the body once:
    // like a space it flushes a pending single digit, so "4" still yields the byte 04.
    for (const char* p = hex;; ++p) {
        char c = *p;
        int x = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'   ? c - 'a' + 10
            : c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                     : -1;
        if (x >= 0) {
            v = v * 16 + static_cast<unsigned>(x);
            ++n;
        }
        if ((x < 0 || n == 2) && n) {
            out += static_cast<char>(v);
            v = 0;
            n = 0;
        }
        if (!c)
            break;
    }
    return out;
}

// iconv(3) of one short text (up to 32 bytes out); false when iconv has
// no such conversion or stops early.
inline bool IconvText(const char* to, const char* from, const std::string& in, std::string* out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char buf[32];
    // iconv() takes a non-const input pointer although it leaves the input bytes alone, hence the
    // cast.
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    // Leftover input counts as a failure too, so out is assigned only for a complete conversion.
    if (r == static_cast<size_t>(-1) || il)
        return false;
    out->assign(buf, static_cast<size_t>(op - buf));
    return true;
}

// A code point of the Basic Multilingual Plane as UTF-8.
inline std::string Utf8Of(unsigned cp)
{
    // U+20AC takes the last branch: E0 | 2, 80 | 02 and 80 | 2C give E2 82 AC. Surrogates are not
    // filtered, so callers have to skip them.
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}
