// The client's loader and runner of extensions: finds the extension files
// named by the search patterns of Z9EXTENSIONS, loads each into an
// ExtensionClient of its own and runs their hooks.
#pragma once

#include "client/clientscript.h"
#include "script/z9script.h"
#include "support/strbuf.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class Extension;
class StrPtr;

class ClientScriptLua : public ClientScript {
public:
    using Found = std::vector<std::pair<std::string, SCR_VERSION>>;

    explicit ClientScriptLua(Client* c);
    ~ClientScriptLua() override;

    // Makes every client created from now on use this loader.
    static void Install();

    bool BuildCheck() override { return true; }
    bool CanLoad() override { return !patterns.empty(); }
    void SetSearchPattern(const char* what) override;
    void SetSearchPath(const char* where) { path.Set(where); }
    void LoadScripts(bool search, Error* e) override;
    int LoadedCount() const override { return static_cast<int>(exts.size()); }
    Result Run(const char* cmd, const char* func, ClientUser* u, bool noReplace, Error* e) override;
    int LoginSSO(
        StrBuf& data, StrBuf& output, int count, Words& words, Vars& vars, Error* e) override;

    const std::vector<std::unique_ptr<Extension>>& GetExts() const { return exts; }
    const std::vector<std::string>& GetPatterns() const { return patterns; }

    static SCR_VERSION scrVerFromFileName(const char* file);
    Found FindLooseExts(const StrPtr& start, bool search, Error* e);

private:
    void Unload();

    std::vector<std::unique_ptr<Extension>> exts;
    std::vector<std::string> patterns;
    StrBuf path;
};
