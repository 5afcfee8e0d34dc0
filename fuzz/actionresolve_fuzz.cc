// File-type codes, and the packed texts of an action resolve read into a
// resolve object and shown. The first byte picks the mode; for the resolve
// the rest is split at 0xFF bytes into values of the resolve's variables,
// in their order.
#include <cstring>
#include <stddef.h>
#include <stdint.h>

#include "client/clientmergehandlers.h"
#include "client/clientresolvea.h"
#include "client/lookuptype.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/strbufdict.h"

namespace {

const char* const names[] = { "rActionType", "rActionMerge", "rActionTheirs", "rActionYours",
    "rOptAuto", "rOptHelp", "rOptMerge", "rOptSkip", "rOptTheirs", "rOptYours", "rPromptMerge",
    "rPromptTheirs", "rPromptYours", "rPromptType", "rUserError", "rUserHelp", "rUserPrompt",
    "rMoveReaddIntegConflictIgnored", "rMoveReaddIntegConflictSkip", "rAutoResult" };

void Show(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    Error copy;
    copy = e;
    copy.Fmt(b, EF_NEWLINE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    const char* p = reinterpret_cast<const char*>(data) + 1;
    const char* end = reinterpret_cast<const char*>(data) + size;
    if (data[0] & 1) {
        StrRef code(p, static_cast<unsigned>(end - p));
        Error e;
        (void)LookupType(&code, &e);
        return 0;
    }
    StrBufDict vars;
    for (const char* name : names) {
        if (p >= end)
            break;
        const char* stop = static_cast<const char*>(memchr(p, 0xff, end - p));
        if (!stop)
            stop = end;
        vars.SetVar(name, StrRef(p, static_cast<unsigned>(stop - p)));
        p = stop < end ? stop + 1 : end;
    }
    ClientResolveA r(nullptr);
    clientResolveTexts(&vars, &r);
    r.suggest = clientResolveSuggestion(vars.GetVar("rAutoResult"));
    for (const Error* t : { &r.type, &r.mergeA, &r.theirA, &r.yoursA, &r.autoO, &r.helpO, &r.mergeO,
             &r.skipO, &r.theirO, &r.yoursO, &r.mergeP, &r.theirP, &r.yoursP, &r.typeP, &r.error,
             &r.help, &r.prompt, &r.moveReaddIntegConflictIgnored, &r.moveReaddIntegConflictSkip })
        Show(*t);
    (void)r.AutoResolve(CMF_AUTO);
    return 0;
}
