// A fixture for tests of the per-user files: a fresh directory for each
// test, the environment variables the test steers cleared for it, and the
// working directory and variables put back afterwards; plus helpers that
// read and write whole files.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace temphome {

inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "<missing>";
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Spit(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline bool Exists(const std::string& path)
{
    struct stat sb;
    return lstat(path.c_str(), &sb) == 0;
}

inline std::string Str(const char* p) { return p ? p : "<null>"; }

class TempHomeTest : public ::testing::Test {
protected:
    // Makes root: a new directory under /tmp whose name starts with prefix.
    void MakeRoot(const char* prefix)
    {
        std::string tmpl = std::string("/tmp/") + prefix + "XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        ASSERT_NE(mkdtemp(buf.data()), nullptr);
        root = buf.data();
    }

    // Unsets the variables for this test; TearDown restores them.
    void ClearVars(const std::vector<std::string>& names)
    {
        for (const std::string& n : names) {
            if (!saved.count(n)) {
                const char* v = getenv(n.c_str());
                saved[n] = v ? std::optional<std::string>(v) : std::nullopt;
            }
            unsetenv(n.c_str());
        }
    }

    // Makes dir the working directory; TearDown goes back to the first.
    bool Enter(const std::string& dir)
    {
        if (!oldCwd) {
            char cwd[4096];
            oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
        }
        return chdir(dir.c_str()) == 0;
    }

    void TearDown() override
    {
        if (oldCwd && chdir(oldCwd->c_str()) != 0) { }
        for (auto& [n, v] : saved) {
            if (v)
                setenv(n.c_str(), v->c_str(), 1);
            else
                unsetenv(n.c_str());
        }
        if (!root.empty()) {
            std::string cmd = "rm -rf '" + root + "'";
            if (system(cmd.c_str()) != 0) { }
        }
    }

    std::string root;

private:
    std::map<std::string, std::optional<std::string>> saved;
    std::optional<std::string> oldCwd;
};

} // namespace temphome
