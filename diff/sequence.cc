/*
 * Builds and serves an index of a file's units. StoreLine appends a hash and an end offset,
 * growing the array as needed; afterwards SeekLine, CopyLines and Dump use the offsets to fetch
 * bytes again through the ReadFile. Unit l runs from line[l].offset to line[l + 1].offset, so the
 * array holds one entry more than there are units.
 */
#include "diff/sequence.h"

#include <errno.h>
#include <string.h>

#include <new>

#include "diff/sequencer.h"
#include "support/error.h"
#include "sys/readfile.h"

// After a failure e is set and the sequence has to be discarded; the destructor copes with a
// half-built one.
Sequence::Sequence(FileSys* f, const DiffFlags& flags, Error* e)
{
    readfile = new ReadFile;
    sequencer = Sequencer::Create(flags.sequence, this, readfile);
    readfile->Open(f, e);
    if (e->Test())
        return;
    GrowLineBuf(e);
    if (e->Test())
        return;
    line[0].offset = 0;
    line[1].offset = 0;
    sequencer->Load(e);
}

Sequence::Sequence(const Sequence& other, const DiffFlags& flags) : VSequence()
{
    lineCount = other.lineCount;
    lineMax = other.line ? other.lineMax : 0;
    if (lineMax) {
        // A separate copy, so either object may be destroyed first. Hashes can be compared at
        // once, but reading bytes needs Reuse to open a file.
        line = new VarInfo[static_cast<size_t>(lineMax)];
        memcpy(line, other.line, sizeof(VarInfo) * static_cast<size_t>(lineMax));
    }
    readfile = new ReadFile;
    sequencer = Sequencer::Create(flags.sequence, this, readfile);
}

Sequence::~Sequence()
{
    delete sequencer;
    delete readfile;
    delete[] line;
}

void Sequence::Reuse(FileSys* f, Error* e) { readfile->Open(f, e); }

void Sequence::Release() { readfile->Close(); }

// Differing hashes settle the matter without the costlier look at the bytes. B must be a Sequence.
int Sequence::Equal(LineNo lA, VSequence* B, LineNo lB)
{
    if (!ProbablyEqual(lA, B, lB))
        return 0;
    return sequencer->Equal(lA, static_cast<Sequence*>(B), lB) ? 1 : 0;
}

// The first size assumes 32 bytes a unit: 64000 bytes give 2200 entries. The second uses the
// average seen so far plus about 30 percent: at 20 bytes a unit, 6400 * 13 / 20 = 4160. After that
// it doubles.
void Sequence::GrowLineBuf(Error* e)
{
    long long size = readfile->Size();
    if (size < 0)
        size = 0;
    long long want;
    if (reallocCount == 0) {
        want = size / 32 + 200;
    } else if (reallocCount == 1 && lineCount > 0) {
        long long avg = line[lineCount].offset / lineCount;
        want = ((size / 10) * 13) / (avg > 0 ? avg : 1);
    } else {
        want = 2LL * lineMax;
    }
    // The estimate from the file's size can fall short of what is already
    // held (a file that grew, an unknown size, long lines first): then
    // double, as later growth does.
    if (want < lineCount + 2LL)
        want = 2LL * lineMax > lineCount + 2LL ? 2LL * lineMax : lineCount + 2LL;
    if (want > 0x7fffffff)
        want = 0x7fffffff;

    VarInfo* grown = nullptr;
    // At the ceiling of LineNo there may be no room for another unit; that is reported like a
    // failed allocation, and the old array is kept.
    if (want >= lineCount + 2LL)
        grown = new (std::nothrow) VarInfo[static_cast<size_t>(want)];
    if (!grown) {
        errno = ENOMEM;
        e->Sys("new", "out of memory");
        return;
    }
    // The extra entry holds the end of the last unit.
    if (line)
        memcpy(grown, line, sizeof(VarInfo) * (static_cast<size_t>(lineCount) + 1));
    delete[] line;
    line = grown;
    lineMax = static_cast<LineNo>(want);
    ++reallocCount;
}

// Must be called while the reader stands just past the unit, as its position becomes the unit's
// end.
void Sequence::StoreLine(HashVal h, Error* e)
{
    if (lineCount + 1 >= lineMax) {
        GrowLineBuf(e);
        if (e->Test())
            return;
    }
    line[lineCount].hash = h;
    line[lineCount + 1].offset = readfile->Tell();
    ++lineCount;
}

void Sequence::SeekLine(LineNo l) { readfile->Seek(line[l].offset); }

// Copies from the reader's position, not from l, so SeekLine must come first. l moves to m only
// once the end is reached; callers repeat until 0 comes back.
int Sequence::CopyLines(LineNo& l, LineNo m, char* buf, int len, LineType lineType)
{
    if (m > lineCount)
        m = lineCount;
    offL_t end = line[m].offset;
    offL_t pos = readfile->Tell();
    if (pos >= end) {
        l = m;
        return 0;
    }
    offL_t n = readfile->Textcpy(buf, len, end - pos, lineType);
    if (readfile->Tell() >= end)
        l = m;
    return static_cast<int>(n);
}

// Tells whether the last byte written was a newline; with nothing to write it returns true.
bool Sequence::Dump(FILE* out, LineNo l, LineNo m, LineType lineType)
{
    char buf[1024];
    int last = '\n';
    int n;
    while ((n = CopyLines(l, m, buf, sizeof(buf), lineType)) > 0) {
        fwrite(buf, 1, static_cast<size_t>(n), out);
        last = static_cast<unsigned char>(buf[n - 1]);
    }
    return last == '\n';
}
