// The temporary directory the tests of the local file classes work in, and
// the helpers that make, read and look at files there without going through
// the library under test.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/error.h"
#include "support/strbuf.h"
#include "support/z9tunable.h"
#include "sys/fileiobinary.h"
#include "sys/filesys.h"

namespace tempdir {

// A fresh directory under base, removed with all it holds when the object
// goes, also when a test left the directory itself without permissions;
// path is empty when none could be made.
class TempDir {
public:
    explicit TempDir(const char* base = "/tmp")
    {
        std::string tmpl = std::string(base) + "/z9sysXXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        const char* p = mkdtemp(buf.data());
        path = p ? p : "";
        if (!p)
            ADD_FAILURE() << "no temporary directory under " << base;
    }
    ~TempDir()
    {
        if (path.empty())
            return;
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::all, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void Spew(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// Whether anything, a dangling link included, is at path.
inline bool Exists(const std::string& path)
{
    struct stat sb;
    return lstat(path.c_str(), &sb) == 0;
}

// The permission bits of what path leads to, -1 when nothing does.
inline int ModeOf(const std::string& path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 ? static_cast<int>(sb.st_mode & 07777) : -1;
}

inline std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return b.Text();
}

// Bytes of every value, CR and LF among them, from a fixed generator.
inline std::string Noise(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    unsigned x = seed;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 23);
    }
    return s;
}

// Sets filesys.bufsize for the rest of the test (the fixture unsets it).
inline void SetBufSize(const char* n)
{
    Z9Tunable::Set((std::string("filesys.bufsize=") + n).c_str());
    ASSERT_EQ(FileSys::BufferSize(), atoi(n));
}

// A file object of the type for path.
inline FileSysUPtr Make(int type, const std::string& path)
{
    FileSysUPtr f(FileSys::Create(static_cast<FileSysType>(type)));
    f->Set(StrRef(path.c_str()));
    return f;
}

// A file class of someone else's whose reads claim more bytes than they
// were asked for.
class Overclaimer : public FileIOBinary {
public:
    int Read(char* buf, int len, Error* e) override
    {
        int n = FileIOBinary::Read(buf, len, e);
        return n > 0 ? len + 1000 : n;
    }
};

// A tunable set for one scope.
struct TunableGuard {
    TunableGuard(const char* n, const char* v) : name(n)
    {
        Z9Tunable::Set((std::string(n) + "=" + v).c_str());
    }
    ~TunableGuard() { Z9Tunable::Unset(name); }
    TunableGuard(const TunableGuard&) = delete;
    TunableGuard& operator=(const TunableGuard&) = delete;
    const char* name;
};

} // namespace tempdir
