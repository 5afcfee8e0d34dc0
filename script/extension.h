// An extension: a script host that knows who called it. The caller's data
// is the way back from the script to its caller; the implementation turns
// the result of a Lua callback into a native value.
#pragma once

#include "script/z9script.h"

#include <lua.hpp>

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ExtensionCallerData {
public:
    using StrMap = std::unordered_map<std::string, std::string>;

    virtual ~ExtensionCallerData() = default;

    // Services a caller may offer; these defaults are the client's.
    std::function<void(const char*)> SetClientMsg = [](const char*) {};
    std::function<bool(const char*, long, long)> ProgressSet = [](const char*, long, long) {
        return true;
    };
    std::function<std::pair<const bool, std::string>(const char*, std::function<bool(const char*)>)>
        ClientEditData = [](const char*, std::function<bool(const char*)>) {
            return std::pair<const bool, std::string>(true, "");
        };
    std::function<bool(long)> ProgressIncrement = [](long) { return true; };
    std::function<std::pair<bool, std::string>(const char*)> ClientOutputText = [](const char*) {
        return std::pair<bool, std::string>(true, "Success");
    };
    std::function<std::pair<bool, std::string>(int, const char*)> ReportError =
        [](int, const char*) { return std::pair<bool, std::string>(true, "Success"); };
    std::function<std::pair<bool, std::string>(const std::map<std::string, std::string>&)>
        FstatInfo = [](const std::map<std::string, std::string>&) {
            return std::pair<bool, std::string>(true, "Success");
        };
    std::function<bool(const char*, const char*, int)> CheckPermission =
        [](const char*, const char*, int) { return false; };
    // Told when a callback fails.
    std::function<void()> SetExtExecError = [] {};

    StrBuf archDir, dataDir;
    std::string defaultLocale, userLocale, userCharset, userLanguage;
    std::vector<std::string> supportedLocales;
    std::string setLocale;
    std::unordered_map<std::string, StrMap> translationMap;
    int apiVersion = 0;
};

class Extension : public z9script {
public:
    class extImpl;
    class extImpl53;

    // The last argument is not used.
    Extension(SCR_VERSION v, int apiVersion,
        std::optional<std::unique_ptr<ExtensionCallerData>> ecd, Error* e, bool = false);
    ~Extension() override;

    bool LoadFile(const char* path, Error* e) { return doFile(path, e); }
    // The first result of the global function `name`, converted: a string
    // map, bool, int, string, or empty.
    std::any RunCallBack(const char* name, Error* e);
    virtual void doBindings(Error* e);

    ExtensionCallerData* CallerData() const { return ecd ? ecd->get() : nullptr; }
    lua_State* State() const;

protected:
    std::unique_ptr<extImpl> rhePimpl;
    std::optional<std::unique_ptr<ExtensionCallerData>> ecd;
};

class Extension::extImpl {
public:
    explicit extImpl(Extension& p) : parent(p) { }
    virtual ~extImpl() = default;
    virtual void doBindings(Error* e) = 0;
    virtual std::any RunCallBack(const char* name, Error* e) = 0;

    Extension& parent;
};

class Extension::extImpl53 : public Extension::extImpl {
public:
    explicit extImpl53(Extension& p) : extImpl(p) { }
    void doBindings(Error*) override { }
    std::any RunCallBack(const char* name, Error* e) override;
};
