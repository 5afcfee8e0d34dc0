#include "support/bufferdict.h"

#include <cstring>
#include <new>

BufferDict& BufferDict::operator=(const BufferDict& other)
{
    if (this == &other)
        return *this;
    buf.Set(other.buf);
    count = other.count;
    memcpy(vars, other.vars, sizeof(vars));
    return *this;
}

StrPtr* BufferDict::VGetVar(const StrPtr& var)
{
    for (int i = 0; i < count; ++i) {
        const Var& v = vars[i];
        if (static_cast<unsigned>(v.varLen) == var.Length() &&
            !memcmp(buf.Text() + v.varOff, var.Text(), var.Length())) {
            varRef.Set(buf.Text() + v.valOff, static_cast<unsigned>(v.valLen));
            return &varRef;
        }
    }
    return nullptr;
}

void BufferDict::VSetVar(const StrPtr& var, const StrPtr& val)
{
    // Sized in 64 bits: a 32-bit sum could wrap to a small allocation.
    unsigned long long need = 2ull + var.Length() + val.Length();
    if (need > 0xFFFFFFFFull)
        throw std::bad_alloc();

    // var or val may be views into buf, which Alloc can move.
    const char* old = buf.Text();
    const char* oldEnd = old + buf.Length();
    bool varIn = var.Text() >= old && var.Text() < oldEnd;
    bool valIn = val.Text() >= old && val.Text() < oldEnd;
    size_t varAt = varIn ? static_cast<size_t>(var.Text() - old) : 0;
    size_t valAt = valIn ? static_cast<size_t>(val.Text() - old) : 0;

    unsigned base = buf.Length();
    char* p = buf.Alloc(static_cast<unsigned>(need));
    const char* vs = varIn ? buf.Text() + varAt : var.Text();
    const char* ls = valIn ? buf.Text() + valAt : val.Text();

    // Counted only once the room exists: a failed Alloc leaves no entry
    // pointing at bytes never written. Beyond the limit the last variable
    // is overwritten.
    Var& v = vars[count < MaxVars ? count++ : MaxVars - 1];
    v.varOff = static_cast<int>(base);
    v.varLen = static_cast<int>(var.Length());
    memcpy(p, vs, var.Length());
    p[var.Length()] = 0;
    p += var.Length() + 1;
    v.valOff = static_cast<int>(base + var.Length() + 1);
    v.valLen = static_cast<int>(val.Length());
    memcpy(p, ls, val.Length());
    p[val.Length()] = 0;
}

void BufferDict::VRemoveVar(const StrPtr& var)
{
    if (!count)
        return;
    const Var& v = vars[count - 1];
    if (static_cast<unsigned>(v.varLen) == var.Length() &&
        !memcmp(buf.Text() + v.varOff, var.Text(), var.Length()))
        --count;
}

int BufferDict::VGetVarX(int i, StrRef& var, StrRef& val)
{
    if (i < 0 || i >= count)
        return 0;
    const Var& v = vars[i];
    var.Set(buf.Text() + v.varOff, static_cast<unsigned>(v.varLen));
    val.Set(buf.Text() + v.valOff, static_cast<unsigned>(v.valLen));
    return 1;
}
