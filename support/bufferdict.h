// At most 20 variables packed into one buffer: the argument store of Error.
#pragma once

#include "support/strdict.h"

// Entries hold offsets into buf, not pointers, so they stay valid when appending moves the buffer.
class BufferDict : public StrDict {
public:
    enum { MaxVars = 20 };

    BufferDict() = default;
    BufferDict(const BufferDict& other) : StrDict() { *this = other; }
    BufferDict& operator=(const BufferDict& other);
    ~BufferDict() override = default;

    using StrDict::VSetVar;
    StrPtr* VGetVar(const StrPtr& var) override;
    void VSetVar(const StrPtr& var, const StrPtr& val) override;
    // Takes effect only when var names the last entry.
    void VRemoveVar(const StrPtr& var) override;
    int VGetVarX(int i, StrRef& var, StrRef& val) override;
    void VClear() override
    {
        buf.Clear();
        count = 0;
    }
    int VGetCount() override { return count; }

private:
    struct Var {
        int varOff;
        int varLen;
        int valOff;
        int valLen;
    };

    // VGetVar returns the address of this one view, so a later successful lookup overwrites the
    // earlier result.
    StrRef varRef;
    int count = 0;
    Var vars[MaxVars];
    StrBuf buf;
};
