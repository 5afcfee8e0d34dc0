// Pseudo-random integers and strings, for temporary names and the like;
// not for anything that must be unpredictable.
#pragma once

class StrBuf;

class Random {
public:
    // low + the next value modulo (high - low + 1); low <= high.
    static int Integer(int low, int high);
    // Replaces buf with length characters from lowchar to hichar.
    static void String(StrBuf* buf, int length, char lowchar, char hichar);
};
