// The temporary directory a fuzz target writes its inputs to as files;
// removed with what it holds when the process exits.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace fuzzdir {

inline std::string& Dir()
{
    static std::string dir;
    return dir;
}

inline void Remove()
{
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
}

// Makes the directory, with the named subdirectories in it.
inline void Make(std::initializer_list<const char*> subdirs = {})
{
    char tmpl[] = "/tmp/z9fuzzXXXXXX";
    if (!mkdtemp(tmpl))
        abort();
    Dir() = tmpl;
    atexit(Remove);
    for (const char* s : subdirs)
        if (!std::filesystem::create_directory(Dir() + "/" + s))
            abort();
}

inline std::string Path(const std::string& name) { return Dir() + "/" + name; }

inline void Write(const std::string& name, const std::string& data)
{
    FILE* f = fopen(Path(name).c_str(), "wb");
    if (!f)
        abort();
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

} // namespace fuzzdir
