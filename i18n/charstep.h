// Cursors that step through text one character of a character set at a time.
#pragma once

// The plain stepper: one byte per character. With an end, a step never
// moves past it (the bytes it lacked are counted in Overshot()); without
// one, the text is NUL-terminated and a step stops at a NUL among the
// bytes that follow a lead.
class CharStep {
public:
    explicit CharStep(const char* p, const char* e = nullptr) : ptr(p), end(e) { }
    CharStep(const CharStep&) = delete;
    CharStep& operator=(const CharStep&) = delete;
    virtual ~CharStep() = default;

    // The position after the current character.
    virtual const char* Next() { return Step(0); }
    // Up to n characters, stopping early at the end (or at a NUL).
    const char* Next(int n);
    // Next() calls needed to reach or pass e.
    int CountChars(const char* e);

    const char* Ptr() const { return ptr; }
    const char* End() const { return end; }
    void SetEnd(const char* e) { end = e; }
    int Overshot() const { return overshot; }

    // The stepper of a character set; the plain one for sets with no
    // multibyte characters.
    static CharStep* Create(const char* p, int cs, const char* end = nullptr);

protected:
    // Moves over a lead byte and `trail` bytes after it.
    const char* Step(int trail);
    bool AtEnd() const { return end ? ptr >= end : !*ptr; }
    unsigned char Lead() const { return static_cast<unsigned char>(*ptr); }

    const char* ptr;
    const char* end;
    int overshot = 0;
};

class CharStepUTF8 : public CharStep {
public:
    using CharStep::CharStep;
    using CharStep::Next;
    const char* Next() override;
};

class CharStepShiftJis : public CharStep {
public:
    using CharStep::CharStep;
    using CharStep::Next;
    const char* Next() override;
};

class CharStepEUCJP : public CharStep {
public:
    using CharStep::CharStep;
    using CharStep::Next;
    const char* Next() override;
};

class CharStepCP949 : public CharStep {
public:
    using CharStep::CharStep;
    using CharStep::Next;
    const char* Next() override;
};

// CP936 and CP950.
class CharStepCN : public CharStep {
public:
    using CharStep::CharStep;
    using CharStep::Next;
    const char* Next() override;
};

// Fixed-width code units (UTF-16, UTF-32): the converters from those sets
// step over an unmappable unit without falling out of step with the text.
class CharStepUnit : public CharStep {
public:
    CharStepUnit(const char* p, int unitBytes, const char* e = nullptr)
        : CharStep(p, e), unit(unitBytes)
    {
    }
    using CharStep::Next;
    const char* Next() override { return Step(unit - 1); }

private:
    int unit;
};
