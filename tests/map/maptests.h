// Small helpers shared by the mapping tests: tables from line lists, their
// lines as text, translations as text, and the map area's debug lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "map/maptable.h"
#include "support/strbuf.h"
#include "support/z9debug.h"

namespace maptests {

struct Line {
    const char* left;
    const char* right;
    MapFlag flag;
};

// Lines inserted in order: the last one has the highest precedence.
inline std::unique_ptr<MapTable> Table(const std::vector<Line>& lines, int caseMode = 0)
{
    auto t = std::make_unique<MapTable>();
    t->SetCaseSensitivity(caseMode);
    for (const Line& l : lines)
        t->Insert(StrRef(l.left), StrRef(l.right), l.flag);
    return t;
}

// The lines from the top, as "<kind char><left> <right>".
inline std::vector<std::string> Rows(MapTable& t)
{
    std::vector<std::string> v;
    for (int i = 0; i < t.Count(); ++i) {
        MapItem* m = t.Get(i);
        v.push_back(
            std::string(1, MapFlagChar(m->Flag())) + m->Lhs()->Text() + " " + m->Rhs()->Text());
    }
    return v;
}

// The translation, or "-" when unmapped.
inline std::string Tr(MapTable& t, const char* path, MapTableT d = LHS)
{
    StrBuf out;
    return t.Translate(d, StrRef(path), out) ? out.Text() : "-";
}

// Collects this thread's debug lines, without their newlines, with the map
// area's level forced while it lives.
class MapCapture {
public:
    explicit MapCapture(int level) : saved(z9debugOverride[DT_MAP])
    {
        cfg.hook = [](void* ctx, const StrPtr* line) {
            std::string s(line->Text(), line->Length());
            while (!s.empty() && s.back() == '\n')
                s.pop_back();
            static_cast<MapCapture*>(ctx)->lines.push_back(s);
        };
        cfg.context = this;
        cfg.Install();
        z9debugOverride[DT_MAP] = level;
    }
    ~MapCapture() { z9debugOverride[DT_MAP] = saved; }
    MapCapture(const MapCapture&) = delete;
    MapCapture& operator=(const MapCapture&) = delete;

    std::vector<std::string> lines;

private:
    Z9DebugConfig cfg;
    int saved;
};

} // namespace maptests
