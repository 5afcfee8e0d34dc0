// Which workspace files and directories are left out: the rules of ignore
// files, each line turned into a few path patterns rooted at the directory
// of its file, the first matching pattern deciding. Parsed files are kept
// for the object's lifetime, and the list built for one directory is
// reused for the next when it must be the same.
#pragma once

#include "map/maphalf.h"
#include "support/strbuf.h"
#include "support/vararray.h"
#include "support/vvartree.h"

class Error;
class StrArray;

struct IgnoreMap {
    MapHalf h; // the pattern, or a marker's text
    bool exclude = false;
};

// Pointers to entries owned elsewhere.
class IgnorePtrArray : public VVarArray {
public:
    ~IgnorePtrArray() override = default;
    int Compare(const void* a, const void* b) const override;
    void Destroy(void*) const override { }
    virtual void PutItem(IgnoreMap* m) { Put(m); }

    IgnoreMap* Item(int i) const { return static_cast<IgnoreMap*>(Get(i)); }
};

// Owns its entries; PutItem stores a copy.
class IgnoreArray : public IgnorePtrArray {
public:
    ~IgnoreArray() override;
    void Destroy(void* e) const override { delete static_cast<IgnoreMap*>(e); }
    void PutItem(IgnoreMap* m) override { Put(new IgnoreMap(*m)); }
};

struct IgnoreItem {
    IgnoreItem() = default;
    ~IgnoreItem() { delete ignoreList; }
    IgnoreItem(const IgnoreItem&) = delete;
    IgnoreItem& operator=(const IgnoreItem&) = delete;

    StrBuf ignoreFile;
    IgnoreArray* ignoreList = nullptr;
};

// The files looked up, by path under the process-wide case rule.
class IgnoreTable : public VVarTree {
public:
    ~IgnoreTable() override { Clear(); }
    int Compare(const void* a, const void* b) const override;
    void* Copy(const void* src) const override;
    void Delete(void* e) const override { delete static_cast<IgnoreItem*>(e); }
    void Dump(void* e, StrBuf& buf) const override;

    IgnoreItem* GetItem(const StrPtr& path) const;
    IgnoreItem* PutItem(const StrPtr& path, Error* e);
};

class Ignore {
public:
    Ignore();
    ~Ignore();
    Ignore(const Ignore&) = delete;
    Ignore& operator=(const Ignore&) = delete;

    int Reject(const StrPtr& path, const StrPtr& ignoreName, const char* configName,
        StrBuf* line = nullptr);
    int RejectDir(const StrPtr& path, const StrPtr& ignoreName, const char* configName,
        StrBuf* line = nullptr);
    int List(const StrPtr& path, const StrPtr& ignoreName, const char* configName, StrArray* out);
    int GetIgnoreFiles(const StrPtr& ignoreName, int absolute, int relative, StrArray& out);

    // The texts one ignore-file line expands to, appended to list in order.
    static void Insert(StrArray* list, const char* s, const char* d, int lineno);

private:
    void Build(const StrPtr& path, const StrPtr& ignoreName, const char* configName);
    void BuildIgnoreFiles(const StrPtr& ignoreName);
    void InsertDefaults(const char* configName);
    // The cached file at path, read on first use (base: its directory, or
    // none); absent and unreadable files are cached empty.
    IgnoreItem* ParseFile(const StrPtr& path, const StrPtr& base);
    int RejectCheck(const StrPtr& path, bool isDir, StrBuf* line);

    IgnoreTable* ignoreTable;
    IgnorePtrArray* ignoreList = nullptr;
    IgnoreArray* defaultList = nullptr;
    StrBuf dirDepth;
    StrBuf foundDepth;
    StrBuf configName;
    StrArray* ignoreFiles;
    StrBuf ignoreStr;
    int relatives = 0;
    // Whether ignoreStr has been parsed at all (the empty setting is one).
    bool parsed = false;
    // The list in force is the one for "unset".
    bool unsetInForce = false;
};
