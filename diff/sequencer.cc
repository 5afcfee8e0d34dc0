#include "diff/sequencer.h"

#include <ctype.h>
#include <string.h>

#include "support/error.h"
#include "sys/readfile.h"

namespace {

const HashVal P1 = 293;
const HashVal P2 = P1 * P1;
const HashVal P3 = P2 * P1;
const HashVal P4 = P3 * P1;

// h = h x 293 + b over a run of bytes, four at a time so the multiplies
// need not wait on each other; the same value as one byte at a time.
HashVal HashRun(HashVal h, const unsigned char* p, const unsigned char* end)
{
    while (end - p >= 4) {
        h = h * P4 + p[0] * P3 + p[1] * P2 + p[2] * P1 + p[3];
        p += 4;
    }
    while (p < end)
        h = h * P1 + *p++;
    return h;
}

HashVal Step(HashVal h, unsigned char b) { return h * P1 + b; }

bool IsEol(unsigned char c) { return c == '\r' || c == '\n'; }
bool IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// The next byte, refilling the window; -1 at the end of the file.
int Next(ReadFile* src)
{
    if (src->mptr == src->mend && !src->Read())
        return -1;
    return *src->mptr++;
}

int Peek(ReadFile* src)
{
    if (src->mptr == src->mend && !src->Read())
        return -1;
    return *src->mptr;
}

// Character classes of WClassReader.
enum { C_NONE, C_WORD, C_BLANK, C_OTHER, C_CR };

int ClassOf(unsigned char c)
{
    if (c >= 128 || isalnum(c))
        return C_WORD;
    if (c == '\r')
        return C_CR;
    if (isspace(c))
        return C_BLANK;
    return C_OTHER;
}

} // namespace

Sequencer* Sequencer::Create(DiffFlags::Sequence kind, Sequence* a, ReadFile* s)
{
    switch (kind) {
    case DiffFlags::Word:
        return new WordReader(a, s);
    case DiffFlags::DashL:
        return new DifflReader(a, s);
    case DiffFlags::DashB:
        return new DiffbReader(a, s);
    case DiffFlags::DashW:
        return new DiffwReader(a, s);
    case DiffFlags::WClass:
        return new WClassReader(a, s);
    case DiffFlags::Line:
    default:
        return new LineReader(a, s);
    }
}

void Sequencer::Fetch(Sequence* s, LineNo l, std::string& out)
{
    out.resize(static_cast<size_t>(s->Length(l)));
    s->SeekLine(l);
    offL_t n = s->GetReadFile()->Memcpy(out.data(), static_cast<offL_t>(out.size()));
    out.resize(static_cast<size_t>(n));
}

int LineReader::Equal(LineNo lA, Sequence* B, LineNo lB)
{
    offL_t len = A->Length(lA);
    if (len != B->Length(lB))
        return 0;
    A->SeekLine(lA);
    B->SeekLine(lB);
    ReadFile* rb = B->GetReadFile();
    offL_t before = src->Tell();
    if (src->Memcmp(rb, len))
        return 0;
    // A unit the file no longer holds in full is not confirmed.
    return src->Tell() - before == len;
}

void LineReader::Load(Error* e)
{
    HashVal h = 0;
    bool pending = false;
    while (src->mptr != src->mend || src->Read()) {
        unsigned char* p = src->mptr;
        unsigned char* end = src->mend;
        unsigned char* nl = static_cast<unsigned char*>(memchr(p, '\n', end - p));
        unsigned char* stop = nl ? nl + 1 : end;
        h = HashRun(h, p, stop);
        src->mptr = stop;
        pending = true;
        if (nl) {
            A->StoreLine(h, e);
            if (e->Test())
                return;
            h = 0;
            pending = false;
        }
    }
    if (pending)
        A->StoreLine(h, e);
}

void WordReader::Load(Error* e)
{
    HashVal h = 0;
    bool pending = false;
    int c;
    while ((c = Next(src)) >= 0) {
        h = Step(h, static_cast<unsigned char>(c));
        pending = true;
        if (isspace(c)) {
            A->StoreLine(h, e);
            if (e->Test())
                return;
            h = 0;
            pending = false;
        }
    }
    if (pending)
        A->StoreLine(h, e);
}

void WClassReader::Load(Error* e)
{
    HashVal h = 0;
    int cls = C_NONE;
    auto store = [&]() {
        A->StoreLine(h, e);
        h = 0;
        cls = C_NONE;
        return !e->Test();
    };
    for (;;) {
        int c = Peek(src);
        if (c < 0)
            break;
        if (c == '\n') {
            // An LF ends a run of CRs it follows, else stands alone.
            if (cls != C_NONE && cls != C_CR && !store())
                return;
            ++src->mptr;
            h = Step(h, '\n');
            if (!store())
                return;
            continue;
        }
        int k = ClassOf(static_cast<unsigned char>(c));
        // The position must still be before this byte when the run ends.
        if (cls != C_NONE && k != cls && !store())
            return;
        ++src->mptr;
        h = Step(h, static_cast<unsigned char>(c));
        cls = k;
    }
    if (cls != C_NONE)
        A->StoreLine(h, e);
}

// Lines ended by LF, CR or CR LF. mode 0 hashes the text and one LF for any
// line end; 1 folds runs of blanks to one space and drops trailing ones;
// 2 drops blanks altogether. Neither 1 nor 2 hashes the line end.
static void LoadLines(Sequence* A, ReadFile* src, Error* e, int mode)
{
    HashVal h = 0;
    bool pending = false;
    bool blanks = false;
    int c;
    while ((c = Next(src)) >= 0) {
        pending = true;
        if (IsEol(static_cast<unsigned char>(c))) {
            if (c == '\r' && Peek(src) == '\n')
                ++src->mptr;
            if (mode == 0)
                h = Step(h, '\n');
            A->StoreLine(h, e);
            if (e->Test())
                return;
            h = 0;
            pending = blanks = false;
            continue;
        }
        if (mode && IsBlank(static_cast<unsigned char>(c))) {
            blanks = mode == 1;
            continue;
        }
        if (blanks) {
            h = Step(h, ' ');
            blanks = false;
        }
        h = Step(h, static_cast<unsigned char>(c));
    }
    if (pending) {
        if (mode == 0)
            h = Step(h, '\n');
        A->StoreLine(h, e);
    }
}

void DifflReader::Load(Error* e) { LoadLines(A, src, e, 0); }
void DiffbReader::Load(Error* e) { LoadLines(A, src, e, 1); }
void DiffwReader::Load(Error* e) { LoadLines(A, src, e, 2); }

int DifflReader::Equal(LineNo lA, Sequence* B, LineNo lB)
{
    Fetch(A, lA, a);
    Fetch(B, lB, b);
    size_t la = a.size();
    size_t lb = b.size();
    if (la > lb + 1 || lb > la + 1)
        return 0;
    size_t n = la < lb ? la : lb;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return IsEol(a[i]) || IsEol(b[i]);
    if (la == lb)
        return 1;
    const std::string& longer = la > lb ? a : b;
    return (n && IsEol(longer[n - 1])) || IsEol(longer[n]);
}

namespace {

// The line as the blank-insensitive comparisons see it: blanks folded (or
// dropped), and the blanks and line end at its end removed.
void Normalise(std::string& s, bool dropBlanks)
{
    size_t w = 0;
    bool run = false;
    for (size_t r = 0; r < s.size(); ++r) {
        unsigned char c = static_cast<unsigned char>(s[r]);
        if (IsBlank(c)) {
            run = true;
            continue;
        }
        if (run && !dropBlanks)
            s[w++] = ' ';
        run = false;
        s[w++] = static_cast<char>(c);
    }
    s.resize(w);
    while (!s.empty() && IsEol(static_cast<unsigned char>(s.back())))
        s.pop_back();
    // Folded blanks before the line end go too.
    while (!dropBlanks && !s.empty() && IsBlank(static_cast<unsigned char>(s.back())))
        s.pop_back();
}

} // namespace

int DiffbReader::Equal(LineNo lA, Sequence* B, LineNo lB)
{
    Fetch(A, lA, a);
    Fetch(B, lB, b);
    Normalise(a, false);
    Normalise(b, false);
    return a == b;
}

int DiffwReader::Equal(LineNo lA, Sequence* B, LineNo lB)
{
    Fetch(A, lA, a);
    Fetch(B, lB, b);
    Normalise(a, true);
    Normalise(b, true);
    return a == b;
}
