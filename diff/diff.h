// Compares two files and writes their differences to a stream in one of
// the formats of DiffFlags: normal, context, unified, RCS, HTML, summary.
#pragma once

#include <stdio.h>

#include "diff/diffanalyze.h"
#include "diff/diffflags.h"
#include "diff/sequence.h"

class Error;
class FileSys;

class Diff {
public:
    Diff();
    ~Diff();
    Diff(const Diff&) = delete;
    Diff& operator=(const Diff&) = delete;

    void SetInput(FileSys* fx, FileSys* fy, const DiffFlags& flags, Error* e);
    void SetOutput(const char* fout, Error* e);
    void SetOutput(FILE* fout);
    int CloseOutput(Error* e);

    void DiffWithFlags(const DiffFlags& flags);
    void DiffNorm();
    void DiffContext(int c = 0);
    void DiffUnified(int c = 0);
    void DiffRcs();
    void DiffHTML();
    void DiffSummary();
    void DiffUnifiedDeleteFile(FileSys* f, Error* e);

    int IsIdentical();
    int GetChunkCnt() { return chunkCnt; }

    // Writes units sx..ex-1 of s, each after prefix.
    void Walker(const char* prefix, Sequence* s, LineNo sx, LineNo ex);

private:
    // The snake list; none without an analysis, so that a format called
    // after a failed SetInput writes nothing.
    Snake* First() { return diff ? diff->GetSnake() : nullptr; }
    // Units sx..ex-1 of s with the HTML special characters escaped.
    void WalkEscaped(Sequence* s, LineNo sx, LineNo ex);
    // The hunk that starts at s, for c context units: its last snake and
    // its ranges in both files.
    struct Hunk {
        Snake* t;
        LineNo sx, ex, sy, ey;
    };
    Hunk MakeHunk(Snake* s, int c);
    void ContextSide(Snake* s, Snake* t, bool first, LineNo start, LineNo end);

    Sequence* spx = nullptr;
    Sequence* spy = nullptr;
    FILE* out = nullptr;
    DiffAnalyze* diff = nullptr;
    const DiffFlags* flags = nullptr;
    int closeOut = 0;
    LineType lineType = LineTypeRaw;
    const char* newLines = "\n";
    int fastMaxD = 0;
    int chunkCnt = 0;
};
