// Stores of form field values: the abstract SpecData that form parsing and
// formatting talk to, and SpecDataTable over a dictionary.
#pragma once

#include "support/error.h"
#include "support/strbuf.h"

class SpecElem;
class StrDict;

// A value split into at most ten words, kept in place in the buffer.
class SpecWords : public StrBuf {
public:
    int Split();
    void Join(int wc);

    const char* wv[11] = {};
};

class SpecData {
public:
    virtual ~SpecData();

    virtual StrPtr* GetLine(SpecElem* sd, int x, const char** cmt);
    virtual void SetLine(SpecElem* sd, int x, const StrPtr* val, Error* e);
    virtual void SetComment(SpecElem* sd, int x, const StrPtr* val, int nl, Error* e);

    virtual int Get(SpecElem* sd, int x, const char** wv, const char** cmt);
    virtual void Set(SpecElem* sd, int x, const char** wv, Error* e);
    virtual void Comment(SpecElem* sd, int x, const char** wv, int nl, Error* e);

    virtual int Get(SpecElem* sd, int x, char** wv, char** cmt);
    virtual void Set(SpecElem* sd, int x, char** wv, Error* e);
    virtual void Comment(SpecElem* sd, int x, char** wv, int nl, Error* e);

    virtual void SetExtraTag(
        StrDict& rh, const StrRef& name, int index, const StrRef& type, const StrRef& value);
    virtual void SetExtraTag(
        StrDict& rh, const StrRef& name, int index, const StrRef& type, bool value);
    virtual void SetExtraTag(
        StrDict& rh, const StrRef& name, int index, const StrRef& type, int value);
    virtual void SetExtraTag(
        StrDict& rh, const StrRef& name, int index, const StrRef& type, long value);
    virtual void SetExtraTag(
        StrDict& rh, const StrRef& name, int index, const StrRef& type, long long value);

    virtual int GetMaxSystemSpecCode();
    bool IsSystemField(const SpecElem& sd);

    // A store that overrides neither the line nor the word operations is
    // a programming error; reads have no error to report into, so the
    // fault is kept here for the caller to test.
    const Error& GetError() const { return misuse; }

protected:
    SpecWords tVal;
    Error misuse;

private:
    void ExtraTagName(StrDict& rh, const StrRef& name, int index, const StrRef& type);
};

class SpecDataTable : public SpecData {
public:
    explicit SpecDataTable(StrDict* dict = nullptr);
    ~SpecDataTable() override;

    SpecDataTable(const SpecDataTable&) = delete;
    SpecDataTable& operator=(const SpecDataTable&) = delete;

    StrPtr* GetLine(SpecElem* sd, int x, const char** cmt) override;
    void SetLine(SpecElem* sd, int x, const StrPtr* val, Error* e) override;
    void SetComment(SpecElem* sd, int x, const StrPtr* val, int nl, Error* e) override;

    StrDict* Dict() { return table; }

private:
    int privateTable;
    StrDict* table;
    StrBuf empty;
};
