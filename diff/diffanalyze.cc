/*
 * Finds the runs two sequences share and leaves them as a linked list in ascending order. The
 * constructor does all the work: LCS splits the files into ever smaller boxes around runs found by
 * FindSnake, Record confirms each run and appends it, then BracketSnake and ApplyForwardBias
 * finish the list. The search compares hashes only. The recursion shares fV and rV, which works
 * because FindSnake has finished with them before LCS goes deeper.
 */
#include "diff/diffanalyze.h"

#include "support/z9tunable.h"

// Old contents are dropped and new ones are not initialised. A half of 42 gives 85 entries with
// Vec at the middle one, so indexes -42 to 42 are valid; 0 just frees the array.
void SymmetricVector::Resize(LineNo half)
{
    delete[] base;
    base = Vec = nullptr;
    HalfSize = half;
    if (half > 0) {
        base = new LineNo[2 * static_cast<size_t>(half) + 1];
        Vec = base + half;
    }
}

DiffAnalyze::DiffAnalyze(VSequence* fromFile, VSequence* toFile, int fastMaxD)
    : A(fromFile), B(toFile)
{
    LineNo na = A->Lines();
    LineNo nb = B->Lines();
    LineNo avg = static_cast<LineNo>((static_cast<long long>(na) + nb) / 2);
    // The tunable is a budget divided by the average length, so longer inputs get fewer passes: a
    // budget of 1000000 at an average of 10000 units allows 100. The result is capped at the
    // average and raised to at least 42. fastMaxD only rules out the limit for short inputs.
    long long limit = avg < Z9Tunable::Get(Z9TUNE_DIFF_STHRESH) && !fastMaxD
        ? Z9Tunable::Get(Z9TUNE_DIFF_SLIMIT2)
        : Z9Tunable::Get(Z9TUNE_DIFF_SLIMIT1);
    if (avg > 0)
        limit /= avg;
    maxD = static_cast<LineNo>(limit < avg ? limit : avg);
    if (maxD < 42)
        maxD = 42;

    fV.Resize(maxD);
    rV.Resize(maxD);
    // An empty side has nothing to match. BracketSnake then builds the list alone: 0 against 5
    // units gives empty snakes at 0,0 and 0,5.
    if (na > 0 && nb > 0)
        LCS(0, 0, na, nb);
    fV.Resize(0);
    rV.Resize(0);

    BracketSnake();
    ApplyForwardBias();
}

DiffAnalyze::~DiffAnalyze()
{
    while (FirstSnake) {
        Snake* s = FirstSnake;
        FirstSnake = s->next;
        delete s;
    }
}

void DiffAnalyze::FollowDiagonal(LineNo& x, LineNo& y, LineNo x1, LineNo y1)
{
    while (x < x1 && y < y1 && A->ProbablyEqual(x, B, y)) {
        ++x;
        ++y;
    }
}

void DiffAnalyze::FollowReverseDiagonal(LineNo& x, LineNo& y, LineNo x0, LineNo y0)
{
    while (x > x0 && y > y0 && A->ProbablyEqual(x - 1, B, y - 1)) {
        --x;
        --y;
    }
}

// The box must have units on both sides; the tests before each recursion and return keep it so.
// The part before a run is recursed into before the run is recorded, because Append adds only at
// the end of the list. The part after it is handled by looping, which saves stack.
void DiffAnalyze::LCS(LineNo x0, LineNo y0, LineNo x1, LineNo y1)
{
    for (;;) {
        fV[0] = x0;
        LineNo x = x0, y = y0;
        FollowDiagonal(x, y, x1, y1);
        if (x > x0) {
            Record(x0, y0, x, y);
            // With one side used up, the rest is purely inserted or deleted and stays a gap.
            if (x == x1 || y == y1)
                return;
            x0 = x;
            y0 = y;
            continue;
        }

        // No run starts at the first corner, so fV[0] is right for zero edits. rV[0] is the same
        // for the far corner, and FindSnake's first pass reads both.
        rV[0] = x1;
        x = x1;
        y = y1;
        FollowReverseDiagonal(x, y, x0, y0);
        if (x < x1) {
            if (x0 < x && y0 < y)
                LCS(x0, y0, x, y);
            Record(x, y, x1, y1);
            return;
        }

        LineNo sx, sy, ex, ey;
        FindSnake(x0, y0, x1, y1, sx, sy, ex, ey);
        if (x0 < sx && y0 < sy)
            LCS(x0, y0, sx, sy);
        if (sx < ex)
            Record(sx, sy, ex, ey);
        if (ex >= x1 || ey >= y1)
            return;
        x0 = ex;
        y0 = ey;
    }
}

// Searches from both corners at once, one more edit per pass. fV[k] is the furthest x reached on
// diagonal k = (x - x0) - (y - y0); rV[j] is the lowest x on diagonal j, counted from the far
// corner, so k = j + delta. Where the two searches meet, the last run followed is the result.
void DiffAnalyze::FindSnake(
    LineNo x0, LineNo y0, LineNo x1, LineNo y1, LineNo& sx, LineNo& sy, LineNo& ex, LineNo& ey)
{
    LineNo N = x1 - x0;
    LineNo M = y1 - y0;
    LineNo delta = N - M;
    // The number of edits has the same parity as delta. If odd, the forward search meets the
    // reverse one of the previous pass; if even, the reverse search meets the forward one of this
    // pass.
    bool odd = delta & 1;
    // The reverse bounds of the previous pass, for the forward overlap test.
    LineNo pjmin = 0, pjmax = 0;

    for (LineNo D = 1; D <= maxD; ++D) {
        // Once D exceeds a side, the range narrows again to skip diagonals outside the box: N = 5,
        // M = 3 and D = 4 give k from -2 to 4. The step of 2 leaves the neighbours k - 1 and k + 1
        // holding values from the previous pass.
        LineNo kmin = D <= M ? -D : D - 2 * M;
        LineNo kmax = D <= N ? D : 2 * N - D;
        for (LineNo k = kmin; k <= kmax; k += 2) {
            LineNo x;
            if (k == kmin)
                x = fV[k + 1];
            else if (k == kmax)
                x = fV[k - 1] + 1;
            else
                x = fV[k - 1] + 1 > fV[k + 1] ? fV[k - 1] + 1 : fV[k + 1];
            LineNo y = y0 + (x - x0) - k;
            LineNo xs = x, ys = y;
            FollowDiagonal(x, y, x1, y1);
            LineNo j = k - delta;
            if (odd && j >= pjmin && j <= pjmax && rV[j] <= x) {
                sx = xs;
                sy = ys;
                ex = x;
                ey = y;
                return;
            }
            fV[k] = x;
        }

        LineNo jmin = D <= N ? -D : D - 2 * N;
        LineNo jmax = D <= M ? D : 2 * M - D;
        for (LineNo j = jmin; j <= jmax; j += 2) {
            LineNo x;
            if (j == jmax)
                x = rV[j - 1];
            else if (j == jmin)
                x = rV[j + 1] - 1;
            else
                x = rV[j - 1] < rV[j + 1] - 1 ? rV[j - 1] : rV[j + 1] - 1;
            LineNo y = y1 + (x - x1) - j;
            LineNo xe = x, ye = y;
            FollowReverseDiagonal(x, y, x0, y0);
            LineNo k = j + delta;
            if (!odd && k >= kmin && k <= kmax && x <= fV[k]) {
                sx = x;
                sy = y;
                ex = xe;
                ey = ye;
                return;
            }
            rV[j] = x;
        }
        pjmin = jmin;
        pjmax = jmax;
    }

    // Over the bound: cut the box at its centre, keeping whatever run of
    // matching units passes through that point.
    LineNo x = x0 + N / 2, y = y0 + M / 2;
    FollowReverseDiagonal(x, y, x0, y0);
    sx = x;
    sy = y;
    x = x0 + N / 2;
    y = y0 + M / 2;
    FollowDiagonal(x, y, x1, y1);
    ex = x;
    ey = y;
}

void DiffAnalyze::Append(LineNo x, LineNo u, LineNo y, LineNo v)
{
    Snake* s = new Snake;
    s->x = x;
    s->u = u;
    s->y = y;
    s->v = v;
    if (!FirstSnake)
        FirstSnake = s;
    else
        LastSnake->next = s;
    LastSnake = s;
}

// The search trusted the hashes; only pairs the bytes confirm are kept.
void DiffAnalyze::Record(LineNo sx, LineNo sy, LineNo ex, LineNo ey)
{
    (void)ey;
    LineNo start = sx;
    // A run stays on one diagonal, so d turns any x into its y. If units 10 to 13 pair with 12 to
    // 15 and only the pair 12, 14 differs, the list gets 10 to 11 and 13 to 13.
    LineNo d = sy - sx;
    for (LineNo x = sx; x < ex; ++x) {
        if (A->Equal(x, B, x + d))
            continue;
        if (start < x)
            Append(start, x, start + d, x + d);
        start = x + 1;
    }
    if (start < ex)
        Append(start, ex, start + d, ex + d);
}

// Ensures that the list is never empty, starts at 0,0 and ends at na,nb, so changes at either edge
// of the files also lie between two snakes.
void DiffAnalyze::BracketSnake()
{
    LineNo na = A->Lines();
    LineNo nb = B->Lines();
    if (!FirstSnake) {
        Append(0, 0, 0, 0);
    } else if (FirstSnake->x || FirstSnake->y) {
        Snake* s = new Snake;
        s->next = FirstSnake;
        FirstSnake = s;
    }
    if (LastSnake->u < na || LastSnake->v < nb)
        Append(na, na, nb, nb);
}

// Moves each change as late as it can go. If s ends at 4,4, t starts at 4,5 and unit 4 matches in
// both files, s grows to 5,5 and t shrinks to start at 5,6: the inserted unit is now 5 instead of
// 4.
void DiffAnalyze::ApplyForwardBias()
{
    LineNo na = A->Lines();
    LineNo nb = B->Lines();
    for (Snake* s = FirstSnake; s && s->next; s = s->next) {
        Snake* t = s->next;
        while (s->u < na && s->v < nb && A->Equal(s->u, B, s->v)) {
            ++s->u;
            ++s->v;
            if (s->u > t->x || s->v > t->y) {
                ++t->x;
                ++t->y;
            }
            // A snake used up this way is unlinked, and s goes on towards the next. The last snake
            // stays even when empty, because it marks the end of both files and LastSnake points
            // to it.
            if (t->x == t->u && t->next) {
                s->next = t->next;
                delete t;
                t = s->next;
            }
        }
    }
}
