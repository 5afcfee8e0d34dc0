// The lists of a "client-ReconcileAdd" request ("mapTable" lines,
// "depotFiles", "depotDirs") over a fixed small tree, through both walks:
// each walk ends and reports only names inside the tree.
//
// Input: a flags byte (traverse, skipCurrent, skipIgnore, the process's
// case mode, digests, types), then lines. A line's first byte picks its list: 'm' a view
// line under the tree ("-", "+" or "&" kept in front), 'M' a view line as
// given, 'f' a depot file under the tree, 'F' one as given, 'd' a depot
// directory; anything else is skipped.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/client.h"
#include "client/clientreconcile.h"
#include "fuzz/fuzzdir.h"
#include "rpc/rpcbuffer.h"
#include "support/error.h"
#include "support/mapapi.h"
#include "support/strarray.h"
#include "sys/enviro.h"

namespace {

std::string root;

Client* Make()
{
    fuzzdir::Make({ "w", "t", "outside" });
    setenv("TEMP", fuzzdir::Path("t").c_str(), 1);
    root = fuzzdir::Path("w");
    for (const char* d : { "w/sub", "w/sub/deep", "w/New", "w/new" })
        std::filesystem::create_directory(fuzzdir::Path(d));
    for (const char* f : { "w/a", "w/B.txt", "w/x.o", "w/sub/c", "w/sub/deep/e", "w/New/n",
             "w/new/m", "outside/secret" })
        fuzzdir::Write(f, "x");
    fuzzdir::Write("w/.z9ignore", "*.o\n");
    if (symlink(fuzzdir::Path("outside").c_str(), fuzzdir::Path("w/out").c_str()) ||
        symlink("sub", fuzzdir::Path("w/in").c_str()))
        abort();
    Client* c = new Client;
    c->GetEnviro()->Update("Z9CLIENTPATH", root.c_str());
    c->SetIgnoreFile(".z9ignore");
    return c;
}

bool Inside(const StrPtr& name)
{
    std::string n(name.Text(), name.Length());
    if (n == root)
        return true;
    if (n.compare(0, root.size() + 1, root + "/"))
        return false;
    // "..." summarises a directory; ".." would climb out.
    for (size_t at = root.size(); at != std::string::npos; at = n.find('/', at + 1)) {
        size_t end = n.find('/', at + 1);
        std::string part = n.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        if (part == ".." || part.empty())
            return false;
    }
    return true;
}

void Check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Client* c = Make();
    if (!size)
        return 0;
    std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
    int flags = data[0];
    int traverse = flags & 1, skipCurrent = (flags >> 1) & 1, noIgnore = (flags >> 2) & 1;

    int maps = 0, dirs = 0;
    StrArray depot;
    size_t at = 0;
    while (at < in.size()) {
        size_t end = in.find('\n', at);
        if (end == std::string::npos)
            end = in.size();
        std::string line = in.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        std::string v = line.substr(1);
        switch (line[0]) {
        case 'm': {
            std::string mark =
                !v.empty() && (v[0] == '-' || v[0] == '+' || v[0] == '&') ? v.substr(0, 1) : "";
            std::string l = mark + root + "/" + v.substr(mark.size());
            c->SetVar("mapTable", maps++, StrRef(l.c_str(), l.size()));
            break;
        }
        case 'M':
            c->SetVar("mapTable", maps++, StrRef(v.c_str(), v.size()));
            break;
        case 'f':
            depot.Put()->Set((root + "/" + v).c_str());
            break;
        case 'F':
            depot.Put()->Set(StrRef(v.c_str(), v.size()));
            break;
        case 'd':
            c->SetVar("depotDirs", dirs++, StrRef(v.c_str(), v.size()));
            break;
        default:
            break;
        }
    }
    Error le;
    c->Loopback(&le);

    StrPtr::CaseUse saved = StrPtr::caseUse;
    StrPtr::caseUse = (flags >> 3) & 1 ? StrPtr::ST_WINDOWS : StrPtr::ST_UNIX;
    std::unique_ptr<MapApi> map(clientReconcileMap(c));
    depot.Sort(!StrPtr::caseUse);

    StrBuf cwd(root.c_str());
    StrArray found, top;
    int idx = 0, ddx = 0;
    Error e;
    clientTraverseShort(c, &cwd, root.c_str(), traverse, noIgnore, 1, 0, skipCurrent, map.get(),
        &found, &top, idx, &depot, ddx, nullptr, nullptr, &e);
    for (int i = 0; i < found.Count(); ++i)
        Check(Inside(*found.Get(i)));
    if (skipCurrent)
        Check(found.Count() <= 1);

    StrArray full, sizes, times, digests, types;
    int hasIndex = 0;
    clientTraverseDirs(c, root.c_str(), traverse, noIgnore, (flags >> 4) & 1, (flags >> 5) & 1,
        map.get(), &full, &sizes, &times, &digests, &types, hasIndex, &depot, nullptr, nullptr, &e);
    for (int i = 0; i < full.Count(); ++i)
        Check(Inside(*full.Get(i)));
    Check(sizes.Count() == full.Count() && times.Count() == full.Count());
    Check(digests.Count() == ((flags >> 4) & 1 ? full.Count() : 0));
    Check(types.Count() == ((flags >> 5) & 1 ? full.Count() : 0));

    StrPtr::caseUse = saved;
    c->GetSendBuffer()->Clear();
    return 0;
}
