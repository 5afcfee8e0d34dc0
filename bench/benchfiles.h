// File contents for the download benchmarks: the same pseudo-random bytes
// every run, and the MD5 a server sends with them.
#pragma once

#include <string>

#include "support/digester.h"
#include "support/strbuf.h"

namespace benchfiles {

inline std::string PseudoRandom(size_t size)
{
    std::string out(size, '\0');
    unsigned x = 12345;
    for (char& ch : out) {
        x = x * 1103515245 + 12345;
        ch = static_cast<char>(x >> 24);
    }
    return out;
}

inline std::string Md5Hex(const std::string& data)
{
    MD5 md5;
    md5.Update(StrRef(data.data(), static_cast<unsigned>(data.size())));
    StrBuf d;
    md5.Final(d);
    return d.Text();
}

} // namespace benchfiles
