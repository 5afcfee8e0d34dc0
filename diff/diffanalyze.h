// The runs of units two sequences share, found by a middle-snake search
// bounded by maxD passes per box: beyond the bound a box is cut at its
// centre, so large, very different inputs take bounded time and memory.
#pragma once

#include "diff/sequence.h"

struct Snake {
    Snake* next = nullptr;
    // Units x..u-1 of the first sequence equal units y..v-1 of the second.
    LineNo x = 0, u = 0, y = 0, v = 0;
};

// A LineNo array indexed from -HalfSize to +HalfSize.
class SymmetricVector {
public:
    SymmetricVector() = default;
    ~SymmetricVector() { delete[] base; }
    SymmetricVector(const SymmetricVector&) = delete;
    SymmetricVector& operator=(const SymmetricVector&) = delete;

    void Resize(LineNo half);
    LineNo& operator[](LineNo i) { return Vec[i]; }

    LineNo HalfSize = 0;

private:
    LineNo* base = nullptr;
    LineNo* Vec = nullptr;
};

class DiffAnalyze {
public:
    DiffAnalyze(VSequence* fromFile, VSequence* toFile, int fastMaxD = 0);
    ~DiffAnalyze();
    DiffAnalyze(const DiffAnalyze&) = delete;
    DiffAnalyze& operator=(const DiffAnalyze&) = delete;

    VSequence* GetFromFile() { return A; }
    VSequence* GetToFile() { return B; }
    Snake* GetSnake() { return FirstSnake; }

    LineNo maxD = 0;
    VSequence* A;
    VSequence* B;
    Snake* FirstSnake = nullptr;
    Snake* LastSnake = nullptr;

private:
    void LCS(LineNo x0, LineNo y0, LineNo x1, LineNo y1);
    // The middle snake of the box, or the run through its centre when the
    // bound is reached first.
    void FindSnake(
        LineNo x0, LineNo y0, LineNo x1, LineNo y1, LineNo& sx, LineNo& sy, LineNo& ex, LineNo& ey);
    void FollowDiagonal(LineNo& x, LineNo& y, LineNo x1, LineNo y1);
    void FollowReverseDiagonal(LineNo& x, LineNo& y, LineNo x0, LineNo y0);
    void Record(LineNo sx, LineNo sy, LineNo ex, LineNo ey);
    void Append(LineNo x, LineNo u, LineNo y, LineNo v);
    void BracketSnake();
    void ApplyForwardBias();

    SymmetricVector fV;
    SymmetricVector rV;
};
