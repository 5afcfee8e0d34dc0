// The files server requests may never write or remove, in their default
// form: the settings, configuration, trust and tickets files. Weak, so
// that the full system-ignore table of the settings code takes its place
// as soon as that is linked in.
#include <string.h>

#include "client/client.h"
#include "support/strbuf.h"

namespace {

bool SameFile(const char* path, const StrPtr* file)
{
    return file && file->Length() && !strcmp(path, file->Text());
}

} // namespace

__attribute__((weak)) int Client::CheckSystemIgnore(const char* path)
{
    static const char* const names[] = { ".z9enviro", "z9enviro.txt", ".z9config", "z9config.txt" };
    const char* slash = strrchr(path, '/');
    const char* last = slash ? slash + 1 : path;
    for (const char* n : names)
        if (!strcmp(last, n))
            return 1;
    return SameFile(path, GetEnviroFile()) || SameFile(path, GetConfig()) ||
        SameFile(path, &GetTrustFile()) || SameFile(path, &GetTicketFile());
}
