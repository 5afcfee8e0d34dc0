/*
 * Lets a caller work in one character set with a dictionary held in another, converting on the way
 * and keeping the caller's side of each pair locally. TransDict converts with toOther when setting
 * and with fromOther when reading, and its lookups try the local pairs first. A failed conversion
 * leaves its input in notransbuf and its code in transerr, from which VSetError builds the
 * message, so the buffer must be filled before SetTransErr runs. TransDictQues converts values
 * only and records no errors.
 */
#include "i18n/transdict.h"

#include "i18n/charcvt.h"
#include "msgs/msgsupp.h"
#include "support/bytes.h"
#include "support/error.h"

// Replaces var's local pair in d (bypassing the converting overrides) and
// points keptVar and keptVal at the stored copies. The texts are copied
// first: they may lie in d's own storage or in a converter's buffer.
static void KeepPair(
    StrBufDict* d, const StrPtr& var, const StrPtr& val, StrRef& keptVar, StrRef& keptVal)
{
    StrBuf name(var), value(val);
    while (d->StrBufDict::VGetVar(name))
        d->StrBufDict::VRemoveVar(name);
    d->StrBufDict::VSetVar(name, value);
    // Relies on VSetVar having appended the pair, which makes it the last index.
    d->StrBufDict::VGetVarX(d->StrBufDict::VGetCount() - 1, keptVar, keptVal);
}

static void Hex(const StrPtr& in, StrBuf& out)
{
    Bytes::ToHex(in.UText(), in.Length(), out.Alloc(2 * in.Length()), Bytes::hexUpper);
    out.Terminate();
}

// ---- TransDict ----

TransDict::TransDict(StrDict* o, CharSetCvt* from, Error* e)
    : other(o), fromOther(from), toOther(from->ReverseCvt()), lastError(e)
{
}

TransDict::~TransDict()
{
    // Both converters are owned here, the reverse one included; the wrapped dictionary is left to
    // its owner.
    delete fromOther;
    delete toOther;
}

void TransDict::SetTransErr(CharSetCvt* cvt, const StrPtr& var)
{
    transerr = cvt->LastErr();
    if (!lastError)
        return;
    // Cleared on success too, so an earlier failure does not outlive a later good conversion
    // reported here.
    lastError->Clear();
    if (transerr)
        VSetError(var, lastError);
}

void TransDict::VSetVar(const StrPtr& var, const StrPtr& val)
{
    toOther->ResetErr();
    if (lastError)
        lastError->Clear();
    int len;
    char* p = toOther->FastCvt(val.Text(), static_cast<int>(val.Length()), &len);
    if (p) {
        other->SetVar(var, StrRef(p, static_cast<unsigned>(len)));
        StrRef kv, kval;
        KeepPair(this, var, val, kv, kval);
    } else {
        // A value that fails to convert reaches neither dictionary; it is kept for the message.
        notransbuf.Set(val);
    }
    SetTransErr(toOther, var);
}

StrPtr* TransDict::VGetVar(const StrPtr& var)
{
    fromOther->ResetErr();
    toOther->ResetErr();
    // A pair kept earlier is returned without asking the wrapped dictionary, so a change made
    // there since is not seen.
    if (StrPtr* kept = StrBufDict::VGetVar(var))
        return kept;

    int len;
    char* name = toOther->FastCvt(var.Text(), static_cast<int>(var.Length()), &len);
    if (!name) {
        notransbuf.Set(var);
        SetTransErr(toOther, var);
        return nullptr;
    }
    StrPtr* found = other->GetVar(StrRef(name, static_cast<unsigned>(len)));
    if (!found) {
        SetTransErr(fromOther, var);
        return nullptr;
    }
    char* value = fromOther->FastCvt(found->Text(), static_cast<int>(found->Length()), &len);
    if (!value) {
        notransbuf.Set(found);
        SetTransErr(fromOther, var);
        return nullptr;
    }
    StrRef kv, kval;
    KeepPair(this, var, StrRef(value, static_cast<unsigned>(len)), kv, kval);
    SetTransErr(fromOther, var);
    return StrBufDict::VGetVar(kv);
}

int TransDict::VGetVarX(int i, StrRef& var, StrRef& val)
{
    StrRef n, v;
    if (!other->GetVar(i, n, v))
        return 0;

    StrBuf name, value;
    int len;
    fromOther->ResetErr();
    if (char* p = fromOther->FastCvt(n.Text(), static_cast<int>(n.Length()), &len)) {
        name.Set(p, static_cast<unsigned>(len));
    } else {
        // A name that fails to convert is replaced by one made from the index, variable3 for i =
        // 3, so the pair is still returned.
        name << "variable" << i;
        notransbuf.Set(n);
        SetTransErr(fromOther, name);
    }
    fromOther->ResetErr();
    if (char* p = fromOther->FastCvt(v.Text(), static_cast<int>(v.Length()), &len)) {
        value.Set(p, static_cast<unsigned>(len));
    } else {
        value.Set("untranslatable");
        notransbuf.Set(v);
        SetTransErr(fromOther, name);
    }
    KeepPair(this, name, value, var, val);
    return 1;
}

void TransDict::VSetError(const StrPtr& var, Error* e)
{
    if (!transerr) {
        StrDict::VSetError(var, e);
        return;
    }
    if (!e)
        return;
    StrBuf hex;
    Hex(notransbuf, hex);
    e->Set(MsgSupp::NoTransVar) << var << hex;
}

void TransDict::SetArgv(int argc, char* const* argv)
{
    for (int i = 0; i < argc; ++i) {
        VSetVar(StrRef::null, StrRef(argv[i]));
        // Without a lastError a failed argument stops nothing and the rest are still set.
        if (lastError && lastError->Test())
            break;
    }
}

// ---- TransDictQues ----

StrPtr* TransDictQues::VGetVar(const StrPtr& var)
{
    // The name is passed on unconverted, and the wrapped dictionary is asked on each call.
    StrPtr* found = other->GetVar(var);
    if (!found)
        return nullptr;
    fromOther->ResetErr();
    int len;
    char* p = fromOther->FastCvtQues(found->Text(), static_cast<int>(found->Length()), &len);
    if (!p)
        return nullptr;
    StrRef kv, kval;
    KeepPair(this, var, StrRef(p, static_cast<unsigned>(len)), kv, kval);
    return StrBufDict::VGetVar(kv);
}

int TransDictQues::VGetVarX(int i, StrRef& var, StrRef& val)
{
    StrRef n, v;
    if (!other->GetVar(i, n, v))
        return 0;
    fromOther->ResetErr();
    int len;
    char* p = fromOther->FastCvtQues(v.Text(), static_cast<int>(v.Length()), &len);
    if (!p)
        return 0;
    KeepPair(this, n, StrRef(p, static_cast<unsigned>(len)), var, val);
    return 1;
}
