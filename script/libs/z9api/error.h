// Errors for scripts: the severity numbers, message codes and error
// objects, published in the Z9API namespace table.
#pragma once

#include "script/bind/reference.h"
#include "support/error.h"

// A message code as a script holds it: its own, or a view of one message
// slot of an Error. A view keeps the Error's Lua value alive and reads the
// slot at every access, so it never points into a message list that a
// later Set or Clear replaced.
struct ErrorIdLua {
    ErrorId own { 0, nullptr };
    const Error* err = nullptr;
    lbind::reference keep;
    int index = 0;

    ErrorId Get() const;
};

class ErrorLua {
public:
    // Registers "ErrorSeverity", "ErrorId" and "Error" in the table at ns.
    static void doBindings(lua_State* L, int ns);
};
