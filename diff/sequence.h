// A file read as a sequence of units (lines, words or character-class
// runs), each kept only as a 32-bit hash and its byte offset; the bytes are
// re-read through the ReadFile when two units must be confirmed equal or
// copied out.
#pragma once

#include <stdio.h>

#include "diff/diffflags.h"
#include "sys/filesys.h"

class Error;
class ReadFile;
class Sequencer;

typedef int LineNo;
typedef unsigned int HashVal;

class VSequence {
public:
    virtual ~VSequence() = default;
    virtual LineNo Lines() = 0;
    virtual int Equal(LineNo lA, VSequence* B, LineNo lB) = 0;
    virtual int ProbablyEqual(LineNo lA, VSequence* B, LineNo lB) = 0;
};

struct VarInfo {
    HashVal hash;
    offL_t offset;
};

class Sequence : public VSequence {
public:
    Sequence(FileSys* f, const DiffFlags& flags, Error* e);
    // Shares the hashes and offsets; the bytes come from the file given to
    // Reuse.
    Sequence(const Sequence& other, const DiffFlags& flags);
    ~Sequence() override;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;

    void Reuse(FileSys* f, Error* e);
    void Release();

    LineNo Lines() override { return lineCount; }
    int Equal(LineNo lA, VSequence* B, LineNo lB) override;
    int ProbablyEqual(LineNo lA, VSequence* B, LineNo lB) override
    {
        return line[lA].hash == static_cast<Sequence*>(B)->line[lB].hash;
    }

    void StoreLine(HashVal h, Error* e);
    int CopyLines(LineNo& l, LineNo m, char* buf, int len, LineType lineType);
    bool Dump(FILE* out, LineNo l, LineNo m, LineType lineType);

    // Positions the ReadFile at the start of unit l (l may be Lines()).
    void SeekLine(LineNo l);
    offL_t Offset(LineNo l) const { return line[l].offset; }
    offL_t Length(LineNo l) const { return line[l + 1].offset - line[l].offset; }
    HashVal Hash(LineNo l) const { return line[l].hash; }
    ReadFile* GetReadFile() { return readfile; }

private:
    void GrowLineBuf(Error* e);

    VarInfo* line = nullptr;
    LineNo lineCount = 0;
    LineNo lineMax = 0;
    int reallocCount = 0;
    Sequencer* sequencer = nullptr;
    ReadFile* readfile = nullptr;
};
