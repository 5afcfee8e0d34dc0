// The options of a comparison, from the letters a user gives a diff
// command: output format, kind of unit compared, merge grid, context lines.
#pragma once

#include <stddef.h>

class StrPtr;

class DiffFlags {
public:
    enum Type { Normal = 0, Context = 1, Unified = 2, Rcs = 3, HTML = 4, Summary = 5 };
    enum Sequence { Line = 0, Word = 1, DashL = 2, DashB = 3, DashW = 4, WClass = 5 };
    enum Grid { Optimal = 0, Guarded = 1, TwoWay = 2, Diff3 = 3, GuardedDiff3 = 4 };

    DiffFlags() = default;
    explicit DiffFlags(const char* flags) { Init(flags); }

    void Init(const char* flags);
    void Init(const StrPtr* flags);

    Type type = Normal;
    Sequence sequence = Line;
    Grid grid = Optimal;
    int contextCount = 0; // -1: none given, the formats use 3

private:
    void Apply(const char* flags, size_t length);
};
