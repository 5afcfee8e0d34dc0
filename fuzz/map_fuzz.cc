// View lines and paths from the input: lines up to the first empty line are
// mapping lines ("[-+&$@]left right"), the rest paths. Every path is
// translated both ways; a path that a view of valid include and exclude
// lines maps must map back, to a path the deciding line's left side
// matches. Joins and the one-to-many lookups run too, for their own
// soundness.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "map/maphalf.h"
#include "map/maptable.h"
#include "support/error.h"
#include "support/mapapi.h"
#include "support/strarray.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

struct ViewLine {
    std::string left, right;
    MapType type;
    bool valid;
};

std::vector<std::string> Split(const std::string& in)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= in.size() && out.size() < 32) {
        size_t nl = in.find('\n', at);
        if (nl == std::string::npos)
            nl = in.size();
        out.push_back(in.substr(at, std::min<size_t>(nl - at, 120)));
        at = nl + 1;
    }
    return out;
}

// A path the pattern could match: wildcards replaced by a short run.
std::string Concrete(const std::string& pattern, char fill)
{
    std::string p;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 3, "...") == 0) {
            p += fill;
            p += "/";
            p += fill;
            i += 2;
        } else if (pattern[i] == '*') {
            p += fill;
        } else if (pattern.compare(i, 2, "%%") == 0 && i + 2 < pattern.size() &&
            isdigit(static_cast<unsigned char>(pattern[i + 2]))) {
            p += fill;
            i += 2;
        } else {
            p += pattern[i];
        }
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    std::string in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = Split(in);

    std::vector<ViewLine> view;
    std::vector<std::string> paths;
    bool inPaths = false;
    for (const std::string& l : lines) {
        if (l.empty()) {
            inPaths = true;
            continue;
        }
        if (inPaths || view.size() >= 16) {
            paths.push_back(l);
            continue;
        }
        ViewLine v { "", "", MapInclude, false };
        std::string t = l;
        switch (t[0]) {
        case '-':
            v.type = MapExclude;
            t.erase(0, 1);
            break;
        case '+':
            v.type = MapOverlay;
            t.erase(0, 1);
            break;
        case '&':
            v.type = MapOneToMany;
            t.erase(0, 1);
            break;
        }
        size_t sp = t.find(' ');
        v.left = t.substr(0, sp);
        v.right = sp == std::string::npos ? v.left : t.substr(sp + 1);
        MapHalf l1 { StrRef(v.left.c_str()) }, r1 { StrRef(v.right.c_str()) };
        Error e;
        l1.Validate(&r1, &e);
        v.valid = !e.Test();
        view.push_back(v);
        paths.push_back(Concrete(v.left, 'a'));
        paths.push_back(Concrete(v.right, 'b'));
    }

    // Every line, any kind, valid or not: nothing may go wrong.
    MapApi any;
    // Only valid include and exclude lines: translations must round-trip.
    MapApi strict;
    for (const ViewLine& v : view) {
        any.Insert(StrRef(v.left.c_str()), StrRef(v.right.c_str()), v.type);
        if (v.valid && (v.type == MapInclude || v.type == MapExclude))
            strict.Insert(StrRef(v.left.c_str()), StrRef(v.right.c_str()), v.type);
    }
    if (in.size() % 2)
        strict.SetCaseSensitivity(Insensitive);

    for (const std::string& p : paths) {
        StrRef path(p.c_str(), static_cast<unsigned>(p.size()));
        for (MapDir d : { MapLeftRight, MapRightLeft }) {
            StrBuf out;
            StrArray all;
            any.Translate(path, out, d);
            any.Translate(path, all, d);
        }

        StrBuf there;
        if (!strict.Translate(path, there, MapLeftRight))
            continue;
        StrBuf back;
        check(strict.Translate(there, back, MapRightLeft));
        MapTable* t = strict.Table();
        MapItem* m = t->Check(RHS, there);
        check(m != nullptr);
        check(MapTable::Match(m->Half(LHS), back));
    }

    for (int i = 0; i < any.Count(); ++i)
        check(any.GetLeft(i) && any.GetRight(i));
    check(any.GetLeft(any.Count()) == nullptr);

    if (view.size() <= 8) {
        std::unique_ptr<MapApi> j(MapApi::Join(&any, MapLeftRight, &any, MapRightLeft));
        for (const std::string& p : paths) {
            StrBuf out;
            j->Translate(StrRef(p.c_str(), static_cast<unsigned>(p.size())), out, MapLeftRight);
        }
        std::unique_ptr<MapStrings> s(strict.Table()->Strings(LHS));
        for (int i = 0; i < s->Count(); ++i) {
            StrRef prefix;
            int sub;
            s->Get(i, prefix, sub);
        }
    }
    return 0;
}
