// Names shared by everything that builds or reads RPC messages: protocol
// levels, functions, commands and variables, so that each wire name is
// spelled in one place.
#pragma once

class Z9Tag {
public:
#define Z9TAG(name, text) static const char name[];
#include "msgs/z9tag.def"
#undef Z9TAG

    // Every constant above with its own name, in list order, ending with
    // a null row.
    struct Entry {
        const char* name;
        const char* value;
    };
    static const Entry All[];
};
