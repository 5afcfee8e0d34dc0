// The readers that cut a file into units and hash them, and that confirm
// with the bytes that two units whose hashes agree are equal.
#pragma once

#include "diff/sequence.h"

// Create picks the reader for the kind of unit asked for. Load then hashes the file into A one
// unit at a time, and Equal rereads the bytes of two units to settle a match of hashes. Both move
// the read position of src.
class Sequencer {
public:
    Sequencer(Sequence* a, ReadFile* s) : A(a), src(s) { }
    virtual ~Sequencer() = default;
    virtual int Equal(LineNo lA, Sequence* B, LineNo lB) = 0;
    virtual void Load(Error* e) = 0;

    static Sequencer* Create(DiffFlags::Sequence kind, Sequence* a, ReadFile* s);

protected:
    Sequence* A;
    ReadFile* src;
};

class LineReader : public Sequencer {
public:
    using Sequencer::Sequencer;
    int Equal(LineNo lA, Sequence* B, LineNo lB) override;
    void Load(Error* e) override;
};

// The inherited Equal compares exact bytes, so the white-space byte that ends a word counts too.
class WordReader : public LineReader {
public:
    using LineReader::LineReader;
    void Load(Error* e) override;
};

class WClassReader : public LineReader {
public:
    using LineReader::LineReader;
    void Load(Error* e) override;
};

// Equal lets lengths differ by one, since "a" CR LF and "a" LF hash alike.
class DifflReader : public Sequencer {
public:
    using Sequencer::Sequencer;
    int Equal(LineNo lA, Sequence* B, LineNo lB) override;
    void Load(Error* e) override;

    int testEndEOL = 1;
};

// "a  b " equals "a b", but a leading blank still counts.
class DiffbReader : public DifflReader {
public:
    using DifflReader::DifflReader;
    int Equal(LineNo lA, Sequence* B, LineNo lB) override;
    void Load(Error* e) override;
};

class DiffwReader : public DiffbReader {
public:
    using DiffbReader::DiffbReader;
    int Equal(LineNo lA, Sequence* B, LineNo lB) override;
    void Load(Error* e) override;
};
