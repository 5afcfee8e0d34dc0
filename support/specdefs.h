// The built-in form definitions, one per form type, shared by the script
// bindings: used until the server sends a definition of its own.
#pragma once

struct SpecDefRow {
    const char* type;
    const char* spec;
};

// Ended by a row without a type. specDefs serves the Python forms;
// luaSpecDefs, an older table, the Lua client object.
extern const SpecDefRow specDefs[];
extern const SpecDefRow luaSpecDefs[];
