// Well-formedness checks of text in a character set.
#pragma once

#include <array>

class CharSetValid {
public:
    virtual ~CharSetValid() = default;
    virtual void Reset() = 0;
    virtual int Valid(const char* buf, int len, const char** retp = nullptr) = 0;
};

// Well-formed UTF-8 as the Unicode standard defines it: no overlong forms,
// no surrogates, nothing above U+10FFFF. The state carries over between
// calls, so a character may be split across them.
class CharSetUTF8Valid : public CharSetValid {
public:
    enum { INVALID = 0, VALID = 1, PARTIAL = 3 };

    void Reset() override
    {
        followcnt = 0;
        magic = 0;
    }
    // VALID with *retp at the end; INVALID or PARTIAL with *retp at the
    // start of the offending character (at buf when it began in an earlier
    // call). After INVALID the state is reset.
    int Valid(const char* buf, int len, const char** retp = nullptr) override;

    static const std::array<unsigned char, 256> validmap;

private:
    int followcnt = 0;
    int magic = 0;
};
