// The Lua modules served from source text, embedded at build time.
#pragma once

#include <cstddef>

struct InlineLuaModule {
    const char* name;
    const char* text;
    size_t length;
};

// Ends with an entry whose name is null.
extern const InlineLuaModule inlineLuaModules[];
