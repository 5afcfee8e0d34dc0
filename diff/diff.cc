/*
 * Turns the snake list of a DiffAnalyze into text in one of several formats. SetInput reads both
 * files and runs the analysis, SetOutput picks the stream, then a format method walks the list,
 * and CloseOutput reports write errors. Snakes are stretches the files share, so a change is the
 * gap between a snake s and its successor t: units s->u to t->x - 1 of the first file replaced by
 * units s->v to t->y - 1 of the second. Positions count from 0 with an exclusive end, while the
 * printed line numbers count from 1.
 */
#include "diff/diff.h"

#include "support/error.h"
#include "support/strbuf.h"
#include "sys/filesys.h"
#include "sys/readfile.h"

Diff::Diff() = default;

// Closes the stream only if SetOutput opened it and CloseOutput has not run; a FILE passed in
// stays the caller's.
Diff::~Diff()
{
    delete diff;
    delete spx;
    delete spy;
    if (closeOut && out)
        fclose(out);
}

// If either file fails to load, diff stays null and the list-based formats find no snakes.
void Diff::SetInput(FileSys* fx, FileSys* fy, const DiffFlags& f, Error* e)
{
    spx = new Sequence(fx, f, e);
    // Only the address is kept, so the caller's DiffFlags must outlive the use of this object;
    // Walker reads it while writing.
    flags = &f;
    if (e->Test())
        return;
    spy = new Sequence(fy, f, e);
    if (e->Test())
        return;
    diff = new DiffAnalyze(spx, spy, fastMaxD);
}

void Diff::SetOutput(const char* fout, Error* e)
{
    out = fopen(fout, "wb");
    if (!out) {
        e->Sys("write", fout);
        return;
    }
    // Set only after a successful open, so it marks a stream this object owns.
    closeOut = 1;
}

void Diff::SetOutput(FILE* fout)
{
    out = fout;
    lineType = LineTypeRaw;
    newLines = "\n";
}

// Returns the result of fclose, or 0 for a stream it does not own, which is neither flushed nor
// closed here.
int Diff::CloseOutput(Error* e)
{
    if (!closeOut)
        return 0;
    // Buffered output may fail only when flushed, so the flush comes before the test. An error
    // already in e is kept rather than replaced.
    if ((fflush(out) || ferror(out)) && !e->Test())
        e->Sys("write", "diff");
    int r = fclose(out);
    // Clearing both fields keeps the destructor from closing the stream again.
    out = nullptr;
    closeOut = 0;
    return r;
}

void Diff::DiffWithFlags(const DiffFlags& f)
{
    switch (f.type) {
    case DiffFlags::Normal:
        DiffNorm();
        break;
    case DiffFlags::Context:
        DiffContext(f.contextCount);
        break;
    case DiffFlags::Unified:
        DiffUnified(f.contextCount);
        break;
    case DiffFlags::Rcs:
        DiffRcs();
        break;
    case DiffFlags::HTML:
        DiffHTML();
        break;
    case DiffFlags::Summary:
        DiffSummary();
        break;
    default:
        break;
    }
}

// Files that match throughout give one snake covering both, so a second snake means a difference.
// Without an analysis the answer is 0.
int Diff::IsIdentical() { return diff && diff->GetSnake() && !diff->GetSnake()->next; }

// Seeks once, then lets each Dump continue where the one before stopped, so that the prefix can go
// before each unit.
void Diff::Walker(const char* prefix, Sequence* s, LineNo sx, LineNo ex)
{
    if (sx >= ex)
        return;
    s->SeekLine(sx);
    bool lf = true;
    for (LineNo l = sx; l < ex; ++l) {
        fputs(prefix, out);
        lf = s->Dump(out, l, l + 1, lineType);
    }
    // lf describes the last unit written, the only one that can lack a newline at the end of a
    // file. The leading newline ends that unfinished line before the marker.
    if (!lf && flags && flags->type == DiffFlags::Unified)
        fputs("\n\\ No newline at end of file\n", out);
}

// Writes commands such as 5,6d4. With s->u = 4, t->x = 6 and s->v = t->y = 4, only the first file
// has units in the gap, so the kind is d, first is 5 and second stays 4. An insertion with s->u =
// t->x = 4, s->v = 4 and t->y = 6 gives 4a5,6.
void Diff::DiffNorm()
{
    for (Snake* s = First(); s && s->next; s = s->next) {
        Snake* t = s->next;
        bool del = s->u < t->x;
        bool add = s->v < t->y;
        if (!del && !add)
            continue;
        char kind = del && add ? 'c' : del ? 'd' : 'a';
        // An insertion names the line it follows, which is s->u counted from 1; a changed or
        // deleted range starts one line later.
        int first = kind == 'a' ? s->u : s->u + 1;
        fprintf(out, "%d", first);
        if (t->x > first)
            fprintf(out, ",%d", t->x);
        int second = kind == 'd' ? s->v : s->v + 1;
        fprintf(out, "%c%d", kind, second);
        if (t->y > second)
            fprintf(out, ",%d", t->y);
        fputs(newLines, out);
        Walker("< ", spx, s->u, t->x);
        if (kind == 'c')
            fprintf(out, "---%s", newLines);
        Walker("> ", spy, s->v, t->y);
    }
}

// Changes separated by at most 2c equal units share a hunk.
Diff::Hunk Diff::MakeHunk(Snake* s, int c)
{
    Hunk h;
    h.t = s->next;
    while (h.t->next && h.t->u - h.t->x <= 2LL * c)
        h.t = h.t->next;
    LineNo na = spx->Lines();
    LineNo nb = spy->Lines();
    // Context is cut off at the file edges: s->u = 10, t->x = 12 and c = 3 give units 7 to 14, or
    // fewer if the file ends sooner. The wider type keeps a huge c from overflowing the sums.
    h.sx = s->u - c > 0 ? s->u - c : 0;
    h.ex = h.t->x + static_cast<long long>(c) < na ? h.t->x + c : na;
    h.sy = s->v - c > 0 ? s->v - c : 0;
    h.ey = h.t->y + static_cast<long long>(c) < nb ? h.t->y + c : nb;
    return h;
}

void Diff::DiffContext(int c)
{
    if (c < 0)
        c = 3;
    for (Snake* s = First(); s && s->next;) {
        Hunk h = MakeHunk(s, c);
        Snake* t = h.t;
        LineNo sx = h.sx, ex = h.ex, sy = h.sy, ey = h.ey;

        // A side with no changes of its own gets only its header line; its context can be read
        // from the other side.
        bool removes = false, adds = false;
        for (Snake* a = s; a != t; a = a->next) {
            removes |= a->u < a->next->x;
            adds |= a->v < a->next->y;
        }

        fprintf(out, "***************%s", newLines);
        fprintf(out, "*** %d,%d ****%s", sx + 1, ex, newLines);
        if (removes)
            ContextSide(s, t, true, sx, ex);
        fprintf(out, "--- %d,%d ----%s", sy + 1, ey, newLines);
        if (adds)
            ContextSide(s, t, false, sy, ey);
        // The snake that ended this hunk also starts the next, since its tail is the context
        // before the next change.
        s = t;
    }
}

// One file's section of a context hunk: its changed units marked "! " when
// the change also touches the other file, else "- " (first) or "+ "
// (second), between context units.
void Diff::ContextSide(Snake* s, Snake* t, bool first, LineNo start, LineNo end)
{
    Sequence* seq = first ? spx : spy;
    // p is the first unit not yet written, so the text from p to the next change is context.
    LineNo p = start;
    for (Snake* a = s; a != t; a = a->next) {
        Snake* b = a->next;
        LineNo lo = first ? a->u : a->v;
        LineNo hi = first ? b->x : b->y;
        // This gap touches only the other file. p stays put, and its surroundings come out as
        // ordinary context.
        if (lo >= hi)
            continue;
        bool both = first ? a->v < b->y : a->u < b->x;
        Walker("  ", seq, p, lo);
        Walker(both ? "! " : first ? "- " : "+ ", seq, lo, hi);
        p = hi;
    }
    Walker("  ", seq, p, end);
}

void Diff::DiffUnified(int c)
{
    if (c < 0)
        c = 3;
    for (Snake* s = First(); s && s->next;) {
        Hunk h = MakeHunk(s, c);
        Snake* t = h.t;
        LineNo sx = h.sx, ex = h.ex, sy = h.sy, ey = h.ey;

        fprintf(out, "@@ -%d,%d +%d,%d @@%s", sx + 1, ex - sx, sy + 1, ey - sy, newLines);
        // Context is taken from the first file alone. p jumps to b->x after each change, past the
        // removed units just written.
        LineNo p = sx;
        for (Snake* a = s; a != t; a = a->next) {
            Snake* b = a->next;
            Walker(" ", spx, p, a->u);
            Walker("-", spx, a->u, b->x);
            Walker("+", spy, a->v, b->y);
            p = b->x;
        }
        Walker(" ", spx, p, ex);
        s = t;
    }
}

// Both commands count lines in the first file, so earlier edits do not shift later numbers. With
// s->u = 4, t->x = 6, s->v = 4 and t->y = 7 it writes d5 2, then a6 3 and the three new units.
// Such a replacement adds 2 to chunkCnt.
void Diff::DiffRcs()
{
    for (Snake* s = First(); s && s->next; s = s->next) {
        Snake* t = s->next;
        if (s->u < t->x) {
            fprintf(out, "d%d %d%s", s->u + 1, t->x - s->u, newLines);
            ++chunkCnt;
        }
        if (s->v < t->y) {
            fprintf(out, "a%d %d%s", t->x, t->y - s->v, newLines);
            ++chunkCnt;
            spy->SeekLine(s->v);
            spy->Dump(out, s->v, t->y, lineType);
        }
    }
}

void Diff::WalkEscaped(Sequence* s, LineNo sx, LineNo ex)
{
    if (sx >= ex)
        return;
    s->SeekLine(sx);
    char buf[1024];
    int n;
    LineNo l = sx;
    while ((n = s->CopyLines(l, ex, buf, sizeof(buf), lineType)) > 0) {
        // run marks the start of plain bytes not yet written. For a<b the loop writes a and &lt;,
        // and the write after it sends b.
        const char* run = buf;
        for (int i = 0; i < n; ++i) {
            const char* rep = nullptr;
            switch (buf[i]) {
            case '&':
                rep = "&amp;";
                break;
            case '<':
                rep = "&lt;";
                break;
            case '>':
                rep = "&gt;";
                break;
            case '"':
                rep = "&quot;";
                break;
            default:
                // Continues the for loop, so an ordinary byte just lengthens the run.
                continue;
            }
            fwrite(run, 1, static_cast<size_t>(buf + i - run), out);
            fputs(rep, out);
            run = buf + i + 1;
        }
        fwrite(run, 1, static_cast<size_t>(buf + n - run), out);
    }
}

// The file's bytes are escaped so that its text cannot be taken for markup,
// and the text after the last change is written too, so the page shows the
// whole second file.
void Diff::DiffHTML()
{
    Snake* s = First();
    // Identical files have no second snake and produce no output.
    if (!s || !s->next)
        return;
    for (; s->next; s = s->next) {
        Snake* t = s->next;
        // Shared text comes from the first file; red then holds what only the first has, blue what
        // only the second has.
        WalkEscaped(spx, s->x, s->u);
        fputs("<font color=red>", out);
        WalkEscaped(spx, s->u, t->x);
        fputs("</font><font color=blue>", out);
        WalkEscaped(spy, s->v, t->y);
        fputs("</font>", out);
    }
    WalkEscaped(spx, s->x, s->u);
}

void Diff::DiffSummary()
{
    // Identical files still get a report, full of zeros; a failed SetInput gets none.
    if (!diff)
        return;
    int addChunks = 0, addLines = 0, delChunks = 0, delLines = 0;
    int chgChunks = 0, chgRemoved = 0, chgAdded = 0;
    for (Snake* s = First(); s && s->next; s = s->next) {
        Snake* t = s->next;
        int removed = t->x - s->u;
        int added = t->y - s->v;
        // A gap with units on both sides counts as one changed chunk, with removed and added units
        // totalled separately.
        if (removed && added) {
            ++chgChunks;
            chgRemoved += removed;
            chgAdded += added;
        } else if (added) {
            ++addChunks;
            addLines += added;
        } else if (removed) {
            ++delChunks;
            delLines += removed;
        }
    }
    fprintf(out,
        "add %d chunks %d lines\ndeleted %d chunks %d lines\nchanged %d chunks %d / %d lines\n",
        addChunks, addLines, delChunks, delLines, chgChunks, chgRemoved, chgAdded);
}

// Shows a whole file as deleted, needing only out and not SetInput. The header holds the line
// count, so the file is read twice. An error while counting or seeking is cleared and nothing is
// written; one in the second pass stays in e.
void Diff::DiffUnifiedDeleteFile(FileSys* f, Error* e)
{
    StrBuf line;
    int count = 0;
    while (f->ReadLine(&line, e) != 0 && !e->Test())
        ++count;
    if (e->Test()) {
        e->Clear();
        return;
    }
    f->Seek(0, e);
    if (e->Test()) {
        e->Clear();
        return;
    }
    fprintf(out, "@@ -1,%d +1,0 @@\n", count);
    while (f->ReadLine(&line, e) != 0 && !e->Test()) {
        fputc('-', out);
        fwrite(line.Text(), 1, line.Length(), out);
        fputc('\n', out);
    }
}
