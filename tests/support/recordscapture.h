// Catches the debug lines of the containers ("records" output) for tests
// that check what a container reports as it grows and goes.
#pragma once

#include <string>
#include <vector>

#include "support/strbuf.h"
#include "support/z9debug.h"

namespace recordscapture {

// Collects the debug lines printed on this thread while it lives, with the
// records level forced to the given value (put back on destruction).
class DebugCapture {
public:
    explicit DebugCapture(int level) : saved(z9debugOverride[DT_RECORDS])
    {
        cfg.hook = [](void* ctx, const StrPtr* line) {
            static_cast<DebugCapture*>(ctx)->lines.emplace_back(line->Text(), line->Length());
        };
        cfg.context = this;
        cfg.Install();
        z9debugOverride[DT_RECORDS] = level;
    }
    ~DebugCapture() { z9debugOverride[DT_RECORDS] = saved; }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // Only the lines that start with prefix.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    std::vector<std::string> lines;

private:
    Z9DebugConfig cfg;
    int saved;
};

} // namespace recordscapture
