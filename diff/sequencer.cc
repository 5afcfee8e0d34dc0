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

// Units that end after each byte endOf finds: endOf(p, end) answers the
// first such byte in [p, end), or null.
template <class EndOf> static void LoadRuns(Sequence* A, ReadFile* src, Error* e, EndOf endOf)
{
    HashVal h = 0;
    bool pending = false;
    while (src->mptr != src->mend || src->Read()) {
        unsigned char* p = src->mptr;
        unsigned char* last = endOf(p, src->mend);
        unsigned char* stop = last ? last + 1 : src->mend;
        h = HashRun(h, p, stop);
        src->mptr = stop;
        pending = true;
        if (last) {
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

void LineReader::Load(Error* e)
{
    LoadRuns(A, src, e, [](unsigned char* p, unsigned char* end) {
        return static_cast<unsigned char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
    });
}

void WordReader::Load(Error* e)
{
    LoadRuns(A, src, e, [](unsigned char* p, unsigned char* end) -> unsigned char* {
        for (; p < end; ++p)
            if (isspace(*p))
                return p;
        return nullptr;
    });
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

namespace {

// The bytes of one unit, read through its file's window; -1 after them.
struct UnitBytes {
    UnitBytes(Sequence* s, LineNo l) : src(s->GetReadFile()), left(s->Length(l)) { s->SeekLine(l); }
    int Get()
    {
        if (left <= 0)
            return -1;
        int c = Next(src);
        left = c < 0 ? 0 : left - 1;
        return c;
    }
    ReadFile* src;
    offL_t left;
};

// The unit as the blank-insensitive comparisons see it: runs of blanks
// folded to one space (or dropped), nothing of them or of the line end kept
// at the end.
struct FoldedBytes {
    FoldedBytes(Sequence* s, LineNo l, bool keep) : raw(s, l), keepBlanks(keep) { }
    int Get()
    {
        if (pending >= 0) {
            int c = pending;
            pending = -1;
            return c;
        }
        bool blanks = false;
        for (;;) {
            int c = raw.Get();
            if (c < 0)
                return -1;
            if (IsBlank(static_cast<unsigned char>(c))) {
                blanks = true;
                continue;
            }
            if (IsEol(static_cast<unsigned char>(c)))
                continue;
            if (blanks && keepBlanks) {
                pending = c;
                return ' ';
            }
            return c;
        }
    }
    UnitBytes raw;
    bool keepBlanks;
    int pending = -1;
};

int SameFolded(Sequence* A, LineNo lA, Sequence* B, LineNo lB, bool keepBlanks)
{
    FoldedBytes a(A, lA, keepBlanks), b(B, lB, keepBlanks);
    for (;;) {
        int x = a.Get();
        int y = b.Get();
        if (x != y)
            return 0;
        if (x < 0)
            return 1;
    }
}

} // namespace

// The units are compared as they are read, so a long line costs no memory.
int DifflReader::Equal(LineNo lA, Sequence* B, LineNo lB)
{
    offL_t la = A->Length(lA);
    offL_t lb = B->Length(lB);
    if (la > lb + 1 || lb > la + 1)
        return 0;
    UnitBytes a(A, lA), b(B, lB);
    int last = -1;
    for (;;) {
        int x = a.Get();
        int y = b.Get();
        if (x < 0 && y < 0)
            return 1;
        if (x < 0 || y < 0) {
            int rest = x < 0 ? y : x;
            return (last >= 0 && IsEol(static_cast<unsigned char>(last))) ||
                IsEol(static_cast<unsigned char>(rest));
        }
        if (x != y)
            return IsEol(static_cast<unsigned char>(x)) || IsEol(static_cast<unsigned char>(y));
        last = x;
    }
}

int DiffbReader::Equal(LineNo lA, Sequence* B, LineNo lB) { return SameFolded(A, lA, B, lB, true); }

int DiffwReader::Equal(LineNo lA, Sequence* B, LineNo lB)
{
    return SameFolded(A, lA, B, lB, false);
}
