#include "support/strops.h"

#include <climits>
#include <cstring>

#include "support/strdict.h"

namespace {

// First c in [p, end), or null.
const char* Find(const char* p, const char* end, char c) {
    if (p >= end) return nullptr;
    return static_cast<const char*>(memchr(p, c, static_cast<size_t>(end - p)));
}

// First pair a, b in [p, end), or null.
const char* Find2(const char* p, const char* end, char a, char b) {
    for (const char* q = Find(p, end, a); q; q = Find(q + 1, end, a))
        if (q + 1 < end && q[1] == b) return q;
    return nullptr;
}

void Put(StrBuf& o, const char* from, const char* to) {
    if (to > from) o.Append(from, static_cast<unsigned>(to - from));
}

// Names are looked up by their first 63 bytes, NUL-terminated for the
// dictionaries that compare C strings.
StrPtr* Lookup(StrDict& dict, const char* name, const char* end) {
    char var[64];
    size_t n = static_cast<size_t>(end - name);
    if (n > sizeof(var) - 1) n = sizeof(var) - 1;
    memcpy(var, name, n);
    var[n] = 0;
    return dict.GetVar(StrRef(var, static_cast<unsigned>(n)));
}

}  // namespace

void StrOps::Expand2(StrBuf& o, const StrPtr& buf, StrDict& dict) {
    const char* p = buf.Text();
    const char* end = p + buf.Length();

    while (p < end) {
        const char* q = Find(p, end, '%');
        if (!q) break;

        if (q + 1 < end && q[1] == '\'') {
            const char* s = Find2(q + 2, end, '\'', '%');
            if (!s) break;
            Put(o, p, q);
            Put(o, q + 2, s);
            p = s + 2;
            continue;
        }

        const char* e = Find(q + 1, end, '%');
        if (!e) break;
        if (e == q + 1) {
            Put(o, p, q);
            o.Append("%", 1);
            p = e + 1;
            continue;
        }

        StrPtr* found = Lookup(dict, q + 1, e);
        StrRef val;
        if (found) val = *found;

        const char* open = Find(p, q, '[');
        if (!open) {
            Put(o, p, q);
            Put(o, val.Text(), val.End());
            p = e + 1;
            continue;
        }

        const char* close = Find(e + 1, end, ']');
        if (!close) break;
        const char* bar = Find(e + 1, close, '|');
        Put(o, p, open);
        if (val.Length()) {
            Put(o, open + 1, q);
            Put(o, val.Text(), val.End());
            Put(o, e + 1, bar ? bar : close);
        } else if (bar) {
            Put(o, bar + 1, close);
        }
        p = close + 1;
    }

    // Whatever could not be parsed is copied as it stands.
    Put(o, p, end);
}

void StrOps::RmUniquote(StrBuf& o, const StrPtr& buf) {
    const char* p = buf.Text();
    const char* end = p + buf.Length();

    while (p < end) {
        const char* q = Find(p, end, '%');
        if (!q) break;
        const char* e = Find(q + 1, end, '%');
        if (!e) break;
        if (q[1] == '\'') {
            Put(o, p, q);
            // Without the quote before the closing '%'; "%'%" has none.
            Put(o, q + 2, e - 1);
        } else {
            Put(o, p, e + 1);
        }
        p = e + 1;
    }
    Put(o, p, end);
}

void StrOps::PackInt(StrBuf& o, int v) {
    unsigned u = static_cast<unsigned>(v);
    char b[4] = { static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff),
                  static_cast<char>((u >> 16) & 0xff), static_cast<char>((u >> 24) & 0xff) };
    o.Append(b, 4);
}

void StrOps::PackIntA(StrBuf& o, int v) {
    char digits[24];
    const char* s = StrPtr::Itoa(v, digits + sizeof(digits));
    // The NUL is part of the data.
    o.Append(s, static_cast<unsigned>(strlen(s)) + 1);
}

void StrOps::PackString(StrBuf& o, const StrPtr& s) {
    PackInt(o, static_cast<int>(s.Length()));
    o.Append(s.Text(), s.Length());
}

void StrOps::PackStringA(StrBuf& o, const StrPtr& s) {
    PackIntA(o, static_cast<int>(s.Length()));
    o.Append(s.Text(), s.Length());
}

int StrOps::UnpackInt(StrRef& o) {
    if (o.Length() < 4) return 0;
    const unsigned char* b = o.UText();
    unsigned u = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24);
    o.Set(o.Text() + 4, o.Length() - 4);
    return static_cast<int>(u);
}

int StrOps::UnpackIntA(StrRef& o) {
    const unsigned char* p = o.UText();
    const unsigned char* end = o.UEnd();
    bool neg = p < end && *p == '-';
    if (neg) ++p;

    // Every byte before the NUL counts as a digit. Clamped well outside
    // the int range at each step, so that nothing overflows.
    const long long limit = 1LL << 40;
    long long v = 0;
    for (; p < end && *p; ++p) {
        v = v * 10 + (*p - '0');
        if (v > limit) v = limit;
        if (v < -limit) v = -limit;
    }
    if (p < end) ++p;
    o.Set(reinterpret_cast<const char*>(p), static_cast<unsigned>(end - p));

    if (neg) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

namespace {

// Takes up to len bytes off the front of o into s.
void TakeString(StrRef& o, int len, StrRef& s) {
    unsigned n = len < 0 ? 0 : static_cast<unsigned>(len);
    if (n > o.Length()) n = o.Length();
    s.Set(o.Text(), n);
    o.Set(o.Text() + n, o.Length() - n);
}

void TakeString(StrRef& o, int len, StrBuf& s) {
    StrRef v;
    TakeString(o, len, v);
    if (s.Text() == v.Text())
        s.SetLength(v.Length());
    else
        s.Set(v.Text(), v.Length());
}

}  // namespace

void StrOps::UnpackString(StrRef& o, StrBuf& s) { TakeString(o, UnpackInt(o), s); }
void StrOps::UnpackString(StrRef& o, StrRef& s) { TakeString(o, UnpackInt(o), s); }
void StrOps::UnpackStringA(StrRef& o, StrBuf& s) { TakeString(o, UnpackIntA(o), s); }
void StrOps::UnpackStringA(StrRef& o, StrRef& s) { TakeString(o, UnpackIntA(o), s); }
