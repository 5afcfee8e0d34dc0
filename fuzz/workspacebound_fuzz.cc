// The workspace bound: random paths, and a random link planted in the
// workspace, checked against a client path fixed to a temporary tree. A
// path the check accepts must really lie inside the bound (or the
// temporary path) once its existing parents are followed.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/client.h"
#include "client/clientsvc.h"
#include "fuzz/fuzzdir.h"
#include "support/error.h"
#include "sys/enviro.h"
#include "sys/filesys.h"

namespace fs = std::filesystem;

namespace {

Client* Make()
{
    fuzzdir::Make({ "w", "o", "t", "w/sub" });
    fs::create_directory_symlink("..", fuzzdir::Path("w/up"));
    fs::create_directory_symlink("../o", fuzzdir::Path("w/out"));
    fs::create_directory_symlink("sub", fuzzdir::Path("w/in"));
    setenv("TEMP", fuzzdir::Path("t").c_str(), 1);
    Client* c = new Client;
    c->GetEnviro()->Update("Z9CLIENTPATH", fuzzdir::Path("w").c_str());
    return c;
}

bool Inside(const fs::path& p, const fs::path& root)
{
    auto r = root.begin();
    auto i = p.begin();
    for (; r != root.end(); ++r, ++i)
        if (i == p.end() || *i != *r)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Client* c = Make();
    std::string in(reinterpret_cast<const char*>(data), size);
    std::string rel = in;
    std::string target;
    size_t nl = in.find('\n');
    if (nl != std::string::npos) {
        rel = in.substr(0, nl);
        target = in.substr(nl + 1);
    }
    std::string planted = fuzzdir::Path("w/fz");
    std::error_code ec;
    fs::remove(planted, ec);
    if (!target.empty() && target.find('\0') == std::string::npos)
        fs::create_symlink(target, planted, ec);

    std::string path = rel.size() && rel[0] == '/' ? rel : fuzzdir::Dir() + "/" + rel;
    std::unique_ptr<FileSys> f(FileSys::Create(FST_BINARY));
    f->Set(StrRef(path.data(), static_cast<unsigned>(path.size())));
    Error e;
    int ok = ClientSvc::CheckFilePath(c, f.get(), &e, 0);
    if (ok == (e.Test() ? 1 : 0))
        abort(); // an answer and its error must agree
    if (!ok)
        return 0;

    if (path.find('\0') != std::string::npos)
        abort();
    fs::path p(path);
    fs::path real = fs::weakly_canonical(p.parent_path(), ec);
    if (ec)
        abort();
    real /= p.filename();
    fs::path w = fs::canonical(fuzzdir::Path("w"));
    fs::path t = fs::canonical(fuzzdir::Path("t"));
    if (!Inside(real.lexically_normal(), w) && !Inside(real.lexically_normal(), t))
        abort();
    return 0;
}
