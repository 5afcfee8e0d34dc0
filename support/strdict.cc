/*
 * Turns the many ways of setting, reading, copying and loading variables into a few virtual calls
 * that a concrete store answers. Numbers become text and indexes become part of the name, so typed
 * and indexed sets end in the string form of VSetVar. Reads by name reach VGetVar, while scans and
 * saving count up through VGetVarX until it returns 0. CopyVars uses the source's iterator
 * instead, which lets a source deliver several values for one name.
 */
#include "support/strdict.h"

#include <cstring>

#include "msgs/msgsupp.h"
#include "support/error.h"

StrDict::~StrDict() { delete iterator; }

// The iterator is made on first use, rewound on later calls and owned by the dictionary, so
// callers must not delete it.
StrDictIterator* StrDict::GetIterator()
{
    if (iterator) {
        iterator->Reset();
        return iterator;
    }
    iterator = new StrDictBasicIterator(this);
    return iterator;
}

// Does nothing, so a store that leaves this form alone discards what is set, including numeric and
// indexed values.
void StrDict::VSetVar(const StrPtr&, const StrPtr&) { }

void StrDict::VSetVar(const StrPtr& var, int val)
{
    StrNum n(val);
    VSetVar(var, n);
}
void StrDict::VSetVar(const StrPtr& var, bool val)
{
    // A flag is stored as the number 1 or 0, not as a word.
    StrNum n(val ? 1 : 0);
    VSetVar(var, n);
}
void StrDict::VSetVar(const StrPtr& var, long val)
{
    StrNum n(val);
    VSetVar(var, n);
}
void StrDict::VSetVar(const StrPtr& var, long long val)
{
    StrNum n(val);
    VSetVar(var, n);
}

void StrDict::VSetVar(const StrPtr& var, int x, const StrPtr& val)
{
    StrVarName name(var, x);
    // A refused name makes the whole call do nothing, so no value lands under an empty name.
    if (name.Ok())
        VSetVar(name, val);
}

void StrDict::VSetVar(const StrPtr& var, int x, int y, const StrPtr& val)
{
    StrVarName name(var, x, y);
    if (name.Ok())
        VSetVar(name, val);
}

void StrDict::VSetVar(const StrPtr& var, int x, int val)
{
    // Only the value is converted here; the string form called next builds the numbered name and
    // checks that it fits.
    StrNum n(val);
    VSetVar(var, x, n);
}
void StrDict::VSetVar(const StrPtr& var, int x, int y, int val)
{
    StrNum n(val);
    VSetVar(var, x, y, n);
}
void StrDict::VSetVar(const StrPtr& var, int x, bool val)
{
    StrNum n(val ? 1 : 0);
    VSetVar(var, x, n);
}
void StrDict::VSetVar(const StrPtr& var, int x, int y, bool val)
{
    StrNum n(val ? 1 : 0);
    VSetVar(var, x, y, n);
}
void StrDict::VSetVar(const StrPtr& var, int x, long val)
{
    StrNum n(val);
    VSetVar(var, x, n);
}
void StrDict::VSetVar(const StrPtr& var, int x, int y, long val)
{
    StrNum n(val);
    VSetVar(var, x, y, n);
}
void StrDict::VSetVar(const StrPtr& var, int x, long long val)
{
    StrNum n(val);
    VSetVar(var, x, n);
}
void StrDict::VSetVar(const StrPtr& var, int x, int y, long long val)
{
    StrNum n(val);
    VSetVar(var, x, y, n);
}

void StrDict::VSetError(const StrPtr& var, Error* e)
{
    // A null e is accepted and simply leaves the miss unreported.
    if (e)
        e->Set(MsgSupp::NoParm) << var;
}

void StrDict::SetVar(const char* var) { VSetVar(StrRef(var), StrRef::null); }

void StrDict::SetVar(const char* var, const char* val)
{
    // A null pointer means there is nothing to set: no entry is added and an existing one stays as
    // it is.
    if (val)
        VSetVar(StrRef(var), StrRef(val));
}

void StrDict::SetVar(const char* var, const StrPtr* val)
{
    if (val)
        VSetVar(StrRef(var), *val);
}

void StrDict::SetVar(const char* var, const StrPtr& val) { VSetVar(StrRef(var), val); }
void StrDict::SetVar(const char* var, int val) { VSetVar(StrRef(var), val); }
void StrDict::SetVar(const char* var, bool val) { VSetVar(StrRef(var), val); }
void StrDict::SetVar(const char* var, long val) { VSetVar(StrRef(var), val); }
void StrDict::SetVar(const char* var, long long val) { VSetVar(StrRef(var), val); }
void StrDict::SetVar(const char* var, int x, const StrPtr& val) { VSetVar(StrRef(var), x, val); }
void StrDict::SetVar(const char* var, int x, int y, const StrPtr& val)
{
    VSetVar(StrRef(var), x, y, val);
}
void StrDict::SetVar(const char* var, int x, int val) { VSetVar(StrRef(var), x, val); }
void StrDict::SetVar(const char* var, int x, int y, int val) { VSetVar(StrRef(var), x, y, val); }
void StrDict::SetVar(const char* var, int x, bool val) { VSetVar(StrRef(var), x, val); }
void StrDict::SetVar(const char* var, int x, int y, bool val) { VSetVar(StrRef(var), x, y, val); }
void StrDict::SetVar(const char* var, int x, long val) { VSetVar(StrRef(var), x, val); }
void StrDict::SetVar(const char* var, int x, int y, long val) { VSetVar(StrRef(var), x, y, val); }
void StrDict::SetVar(const char* var, int x, long long val) { VSetVar(StrRef(var), x, val); }
void StrDict::SetVar(const char* var, int x, int y, long long val)
{
    VSetVar(StrRef(var), x, y, val);
}

void StrDict::SetVarV(const char* arg)
{
    // Splits at the first '=': "a=b=c" gives name "a" and value "b=c", "a=" gives an empty value,
    // and "a" alone gives a null value.
    const char* eq = strchr(arg, '=');
    if (!eq) {
        VSetVar(StrRef(arg), StrRef::null);
        return;
    }
    StrBuf name;
    name.Set(arg, static_cast<unsigned>(eq - arg));
    VSetVar(name, StrRef(eq + 1));
}

void StrDict::SetArgv(int argc, char* const* argv)
{
    // All arguments are set under the same null name, so only their position tells them apart.
    for (int i = 0; i < argc; ++i)
        VSetVar(StrRef::null, StrRef(argv[i]));
}

StrPtr* StrDict::GetVar(const char* var) { return VGetVar(StrRef(var)); }

StrPtr* StrDict::GetVar(const char* var, Error* e)
{
    StrRef name(var);
    StrPtr* v = VGetVar(name);
    // Only a missing variable is an error; one whose value is empty is returned as found.
    if (!v)
        VSetError(name, e);
    return v;
}

StrPtr* StrDict::GetVar(const StrPtr& var, int x)
{
    StrVarName name(var, x);
    // A name too long to build reads as a variable that is not set.
    return name.Ok() ? VGetVar(name) : nullptr;
}

StrPtr* StrDict::GetVar(const StrPtr& var, int x, int y)
{
    StrVarName name(var, x, y);
    return name.Ok() ? VGetVar(name) : nullptr;
}

int StrDict::GetVarCCompare(const char* var, StrBuf& val)
{
    return GetVarCCompare(StrRef(var), val);
}

int StrDict::GetVarCCompare(const StrPtr& var, StrBuf& val)
{
    // Cleared first so that a miss leaves val empty; the return value still tells a miss from a
    // match with an empty value.
    val.Clear();
    StrRef n, v;
    // Compares names one by one in position order, without VGetVar, and the first match wins.
    for (int i = 0; VGetVarX(i, n, v); ++i) {
        if (!StrPtr::CCompare(n.Text(), var.Text())) {
            val.Set(v);
            return 1;
        }
    }
    return 0;
}

void StrDict::ReplaceVar(const StrPtr& var, const StrPtr& val)
{
    // The stores that append on a set would otherwise keep the old value beside the new one. As
    // removal comes first, val must not refer to the value being replaced.
    if (VGetVar(var))
        VRemoveVar(var);
    VSetVar(var, val);
}

void StrDict::ReplaceVar(const char* var, const char* val)
{
    if (val)
        ReplaceVar(StrRef(var), StrRef(val));
}

void StrDict::RemoveVar(const char* var) { VRemoveVar(StrRef(var)); }

void StrDict::CopyVars(StrDict& from)
{
    // Copying a dictionary onto itself would clear it first.
    if (&from == this)
        return;
    VClear();
    // This rewinds the iterator that from owns, so a walk already under way over from loses its
    // place.
    StrDictIterator* it = from.GetIterator();
    StrRef var, val;
    for (; it->Get(var, val); it->Next())
        VSetVar(var, val);
}

int StrDict::Save(FILE* f)
{
    StrRef var, val;
    // Positions are read until VGetVarX returns 0, writing one name=value line for each.
    for (int i = 0; VGetVarX(i, var, val); ++i)
        fprintf(f, "%s=%s\n", var.Text(), val.Text());
    return 1;
}

int StrDict::Load(FILE* f)
{
    // Room for the 4096 characters the format below allows, plus the terminating NUL.
    char line[4097];
    // The closing \n in the format skips any run of white space, so blank lines between entries
    // and leading blanks on the next line disappear.
    while (fscanf(f, "%4096[^\n]\n", line) == 1) {
        // Lines starting with '#' are skipped, as are those without '='. What is loaded adds to
        // the current contents, since nothing is cleared here.
        if (line[0] == '#')
            continue;
        char* eq = strchr(line, '=');
        if (!eq)
            continue;
        *eq = 0;
        VSetVar(StrRef(line), StrRef(eq + 1));
    }
    return 1;
}

// ---- StrVarName ----

StrVarName::StrVarName(const StrPtr& name, int x) { Build(name.Text(), name.Length(), &x, 1); }

StrVarName::StrVarName(const StrPtr& name, int x, int y)
{
    int idx[2] = { x, y };
    Build(name.Text(), name.Length(), idx, 2);
}

StrVarName::StrVarName(const char* name, unsigned len) { Build(name, len, nullptr, 0); }

// Measures first and writes only if all of it fits. Name "file" with indexes 3 and 12 needs 4 + 1
// + 1 + 3 = 9 bytes and becomes "file3,12" with its NUL.
void StrVarName::Build(const char* name, unsigned len, const int* idx, int nidx)
{
    char digits[2][24];
    const char* num[2] = { nullptr, nullptr };
    size_t need = static_cast<size_t>(len) + 1; // len + 1 could wrap in 32 bits
    for (int i = 0; i < nidx; ++i) {
        // Itoa is given the end of the buffer and returns where the digits start, so num[i] need
        // not equal digits[i].
        num[i] = StrPtr::Itoa(idx[i], digits[i] + sizeof(digits[i]));
        // The second index costs one byte more, for the comma.
        need += strlen(num[i]) + (i ? 1 : 0);
    }
    // need already counts the NUL, so exactly 64 still fits: a 63-character name is the longest
    // accepted.
    if (need > sizeof(varName)) {
        // Refused: an empty name that matches nothing a caller would store.
        ok = false;
        varName[0] = 0;
        Set(varName, 0);
        return;
    }
    memcpy(varName, name, len);
    size_t at = len;
    for (int i = 0; i < nidx; ++i) {
        if (i)
            varName[at++] = ',';
        size_t n = strlen(num[i]);
        memcpy(varName + at, num[i], n);
        at += n;
    }
    varName[at] = 0;
    Set(varName, static_cast<unsigned>(strlen(varName)));
}
