// A path in a platform's syntax with the few operations the library needs:
// joining, cutting the last component, the under-root test, and the
// translation between a path under a root and the canonical form of views.
// The system always uses the local syntax (PathUNIX); the others are
// reached only by name or number.
#pragma once

#include <memory>

#include "support/strbuf.h"

class Error;
class PathSys;

typedef std::unique_ptr<PathSys> PathSysUPtr;

class PathSys : public StrBuf {
public:
    PathSys() = default;
    virtual ~PathSys();

    using StrBuf::operator=;

    virtual void SetCanon(const StrPtr& root, const StrPtr& canon) = 0;
    virtual void SetLocal(const StrPtr& root, const StrPtr& local) = 0;
    virtual int GetCanon(const StrPtr& root, StrBuf& target) = 0;
    virtual int ToParent(StrBuf* file = nullptr) = 0;
    virtual int IsUnderRoot(const StrPtr& root) = 0;
    virtual void SetCharSet(int) { }

    // Decodes the escapes of the four wildcard characters when the path
    // holds a "%".
    void Expand();

    static const char* GetOS() { return "UNIX"; }

    static PathSys* Create();
    // 0 "UNIX", 1 "vms", 2 "NT", 3 "Mac"; null for any other number.
    static PathSys* Create(int os);
    static PathSys* Create(const StrPtr& osName, Error* e);
    static PathSysUPtr CreateUPtr() { return PathSysUPtr(Create()); }
    static PathSysUPtr CreateUPtr(const StrPtr& osName, Error* e)
    {
        return PathSysUPtr(Create(osName, e));
    }
};

class PathUNIX : public PathSys {
public:
    using PathSys::operator=;

    void SetCanon(const StrPtr& root, const StrPtr& canon) override;
    void SetLocal(const StrPtr& root, const StrPtr& local) override;
    int GetCanon(const StrPtr& root, StrBuf& target) override;
    int ToParent(StrBuf* file = nullptr) override;
    int IsUnderRoot(const StrPtr& root) override;
};

// Drive letters and network shares, "\" or "/" as separators, ASCII case
// folded, stepped by the characters of its character set.
class PathNT : public PathSys {
public:
    PathNT();
    using PathSys::operator=;

    void SetCanon(const StrPtr& root, const StrPtr& canon) override;
    void SetLocal(const StrPtr& root, const StrPtr& local) override;
    int GetCanon(const StrPtr& root, StrBuf& target) override;
    int ToParent(StrBuf* file = nullptr) override;
    int IsUnderRoot(const StrPtr& root) override;
    void SetCharSet(int cs) override { charset = cs; }

    int charset;
};

// ":" separates; a path is relative when it begins with ":" or has none.
class PathMAC : public PathSys {
public:
    using PathSys::operator=;

    void SetCanon(const StrPtr& root, const StrPtr& canon) override;
    void SetLocal(const StrPtr& root, const StrPtr& local) override;
    int GetCanon(const StrPtr& root, StrBuf& target) override;
    int ToParent(StrBuf* file = nullptr) override;
    int IsUnderRoot(const StrPtr& root) override;
};

// device:[dir.sub]name: the directory in brackets, "[000000]" the root.
class PathVMS : public PathSys {
public:
    using PathSys::operator=;

    void SetCanon(const StrPtr& root, const StrPtr& canon) override;
    void SetLocal(const StrPtr& root, const StrPtr& local) override;
    int GetCanon(const StrPtr& root, StrBuf& target) override;
    int ToParent(StrBuf* file = nullptr) override;
    int IsUnderRoot(const StrPtr& root) override;

    int lbrace = -1;
    int rbrace = -1;
    int atroot = 0;

private:
    void Parse();
};
