// Views and errors as std::string, for comparing in assertions.
#pragma once

#include <string>

#include "support/error.h"
#include "support/strbuf.h"

namespace errortext {

inline std::string Str(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

// The error's messages as Error::Fmt writes them, newest first.
inline std::string Text(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return Str(b);
}

} // namespace errortext
