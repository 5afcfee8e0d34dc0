// Dictionaries over another dictionary whose values pass through a
// character-set converter.
#pragma once

#include "support/strbufdict.h"

class CharSetCvt;
class Error;

// Values are converted with toOther when set into the wrapped dictionary
// and with fromOther when read from it; the caller's side of each pair is
// kept here. A failed conversion is recorded in lastError (when given)
// as MsgSupp::NoTransVar.
class TransDict : public StrBufDict {
public:
    // Takes fromOther; makes toOther as its reverse.
    TransDict(StrDict* other, CharSetCvt* fromOther, Error* e = nullptr);
    ~TransDict() override;

    using StrBufDict::VSetVar;
    StrPtr* VGetVar(const StrPtr& var) override;
    void VSetVar(const StrPtr& var, const StrPtr& val) override;
    int VGetVarX(int i, StrRef& var, StrRef& val) override;
    void VSetError(const StrPtr& var, Error* e) override;

    // Each argument under the empty name, until one fails.
    void SetArgv(int argc, char* const* argv);

    void ResetTransErr() { transerr = 0; }
    void SetTransErr(CharSetCvt* cvt, const StrPtr& var);
    int TransErr() const { return transerr; }

    CharSetCvt* FromCvt() { return fromOther; }
    CharSetCvt* ToCvt() { return toOther; }
    StrDict* Other() { return other; }

private:
    // Replaces the local pair and returns the stored copies.
    void Keep(const StrPtr& var, const StrPtr& val, StrRef& keptVar, StrRef& keptVal);

    StrDict* other;
    CharSetCvt* fromOther;
    CharSetCvt* toOther;
    int transerr = 0;
    Error* lastError;
    StrBuf notransbuf;
};

// A read-only view of another dictionary whose values are converted with
// FastCvtQues: characters without a mapping become "?".
class TransDictQues : public StrBufDict {
public:
    TransDictQues(StrDict* other, CharSetCvt* fromOther) : other(other), fromOther(fromOther) { }

    StrPtr* VGetVar(const StrPtr& var) override;
    int VGetVarX(int i, StrRef& var, StrRef& val) override;

private:
    StrDict* other;
    CharSetCvt* fromOther;
};
