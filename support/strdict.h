// The abstract dictionary of named string variables, and its iterator.
#pragma once

#include <cstdio>

#include "support/strbuf.h"

class Error;

// A cursor over name and value pairs. Get reads the current pair and returns 0 at the end, Next
// moves on, and Reset goes back to the first pair.
class StrDictIterator {
public:
    // Virtual because StrDict deletes its iterator through this base type.
    virtual ~StrDictIterator() = default;
    virtual int Get(StrRef& var, StrRef& val) = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
};

// Callers use the SetVar and GetVar families, which forward to the V methods that a store
// overrides. VGetVar and VGetCount are the two a store has to supply; the other virtual operations
// have defaults.
class StrDict {
public:
    StrDict() = default;
    // The dictionary owns its iterator, so a member-wise copy would delete it twice; contents are
    // copied with CopyVars.
    StrDict(const StrDict&) = delete;
    StrDict& operator=(const StrDict&) = delete;
    virtual ~StrDict();

    virtual StrDictIterator* GetIterator();
    // Array markers are accepted and ignored unless a subclass overrides them.
    virtual void StartArrayObject(const char*) { }
    virtual void EndArrayObject() { }

    // Numbered variables are named name + index (and "," + second index).
    void SetVar(const char* var);
    void SetVar(const char* var, const char* val);
    // A null val skips the set, so the result of a GetVar can be passed on without a test.
    void SetVar(const char* var, const StrPtr* val);
    void SetVar(const char* var, const StrPtr& val);
    void SetVar(const StrPtr& var, const StrPtr& val) { VSetVar(var, val); }
    void SetVar(const char* var, int val);
    void SetVar(const char* var, bool val);
    void SetVar(const char* var, long val);
    void SetVar(const char* var, long long val);
    void SetVar(const StrPtr& var, int x, const StrPtr& val) { VSetVar(var, x, val); }
    void SetVar(const char* var, int x, const StrPtr& val);
    void SetVar(const char* var, int x, int y, const StrPtr& val);
    void SetVar(const char* var, int x, int val);
    void SetVar(const char* var, int x, int y, int val);
    void SetVar(const char* var, int x, bool val);
    void SetVar(const char* var, int x, int y, bool val);
    void SetVar(const char* var, int x, long val);
    void SetVar(const char* var, int x, int y, long val);
    void SetVar(const char* var, int x, long long val);
    void SetVar(const char* var, int x, int y, long long val);
    // Takes one "name=value" argument; without '=' the whole text is the name.
    void SetVarV(const char* arg);
    void SetArgv(int argc, char* const* argv);

    StrPtr* GetVar(const char* var);
    // The result points at the store's own value and is null when the name is not set, so it
    // should not be kept across changes to the dictionary.
    StrPtr* GetVar(const StrPtr& var) { return VGetVar(var); }
    StrPtr* GetVar(const char* var, Error* e);
    StrPtr* GetVar(const StrPtr& var, int x);
    StrPtr* GetVar(const StrPtr& var, int x, int y);
    // Returns 0 when i is past the last position, which is how loops over positions stop.
    int GetVar(int i, StrRef& var, StrRef& val) { return VGetVarX(i, var, val); }
    int GetVarCCompare(const char* var, StrBuf& val);
    int GetVarCCompare(const StrPtr& var, StrBuf& val);
    int GetCount() { return VGetCount(); }

    // Use this rather than SetVar when the name should end up with the new value, because a store
    // may append on a set.
    void ReplaceVar(const StrPtr& var, const StrPtr& val);
    void ReplaceVar(const char* var, const char* val);
    void RemoveVar(const char* var);
    void RemoveVar(const StrPtr& var) { VRemoveVar(var); }

    void Clear() { VClear(); }
    void Reset() { VReset(); }
    // Discards the current contents first, except when from is this same dictionary, where nothing
    // happens. from is not const because reading it moves its iterator.
    void CopyVars(StrDict& from);
    int Save(FILE* f);
    int Load(FILE* f);

    // The virtual operations. A store overrides the string form of VSetVar;
    // the numeric and indexed forms reach it. Subclasses that override one
    // VSetVar add `using StrDict::VSetVar;` to keep the others visible.
    virtual StrPtr* VGetVar(const StrPtr& var) = 0;
    virtual void VSetVar(const StrPtr& var, const StrPtr& val);
    virtual void VSetVar(const StrPtr& var, int val);
    virtual void VSetVar(const StrPtr& var, bool val);
    virtual void VSetVar(const StrPtr& var, long val);
    virtual void VSetVar(const StrPtr& var, long long val);
    virtual void VSetVar(const StrPtr& var, int x, const StrPtr& val);
    virtual void VSetVar(const StrPtr& var, int x, int y, const StrPtr& val);
    virtual void VSetVar(const StrPtr& var, int x, int val);
    virtual void VSetVar(const StrPtr& var, int x, int y, int val);
    virtual void VSetVar(const StrPtr& var, int x, bool val);
    virtual void VSetVar(const StrPtr& var, int x, int y, bool val);
    virtual void VSetVar(const StrPtr& var, int x, long val);
    virtual void VSetVar(const StrPtr& var, int x, int y, long val);
    virtual void VSetVar(const StrPtr& var, int x, long long val);
    virtual void VSetVar(const StrPtr& var, int x, int y, long long val);
    virtual void VRemoveVar(const StrPtr&) { }
    // The default reports an end at once, so a store that does not override this looks empty to
    // the basic iterator, Save and GetVarCCompare.
    virtual int VGetVarX(int, StrRef&, StrRef&) { return 0; }
    virtual void VSetError(const StrPtr& var, Error* e);
    virtual void VClear() { }
    virtual void VReset() { }
    virtual int VGetCount() = 0;

private:
    // Null until GetIterator is first called; deleted by the destructor.
    StrDictIterator* iterator = nullptr;
};

// Walks by position through the dictionary's numbered reads, so it works for a store that
// overrides VGetVarX and follows that store's order.
class StrDictBasicIterator : public StrDictIterator {
public:
    explicit StrDictBasicIterator(StrDict* d) : dict(d) { }
    int Get(StrRef& var, StrRef& val) override { return dict->GetVar(i, var, val); }
    // Has no upper bound check; the next Get finds i out of range and returns 0.
    void Next() override { ++i; }
    void Reset() override { i = 0; }

private:
    int i = 0;
    // Not owned: the dictionary owns this iterator, not the other way round.
    StrDict* dict;
};

// The name of a numbered variable, built inside the object. A name that
// would not fit in the 64 bytes is refused: Ok() is false and the name is
// empty, rather than written past the end or cut to another name.
class StrVarName : public StrRef {
public:
    // The index follows the name without a separator, so "a1" with 2 and "a" with 12 both give
    // "a12".
    StrVarName(const StrPtr& name, int x);
    StrVarName(const StrPtr& name, int x, int y);
    // Makes a terminated copy of a counted piece of text, with no index added.
    StrVarName(const char* name, unsigned len);
    // The base reference points into this object's own varName, so a copied one would still point
    // at the original's buffer.
    StrVarName(const StrVarName&) = delete;
    StrVarName& operator=(const StrVarName&) = delete;

    // Must be tested before the name is used, since a refused name reads as empty text.
    bool Ok() const { return ok; }

private:
    void Build(const char* name, unsigned len, const int* idx, int nidx);

    // Holds the NUL as well, which leaves 63 characters for name, digits and comma.
    char varName[64];
    bool ok = true;
};
