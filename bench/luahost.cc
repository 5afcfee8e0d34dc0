// Runs a Lua file in the script host with a time budget and a memory limit
// set, for timing beside the stand-alone interpreter (lua_vs_lua53.sh).
#include <cstdio>
#include <cstdlib>

#include "script/z9script.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s file.lua\n", argv[0]);
        return 2;
    }
    Error e;
    z9script host(Z9SCRIPT_LUA_53, 20191, &e);
    host.SetMaxTime(3600);
    host.SetMaxMem(4096);
    if (!host.doFile(argv[1], &e)) {
        StrBuf msg;
        e.Fmt(msg);
        fprintf(stderr, "%s\n", msg.Text());
        return 1;
    }
    return 0;
}
