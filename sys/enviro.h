// The settings store: named variables answered from several sources in a
// fixed order of precedence, the configuration files found from a
// directory upward, and the per-user environment file.
#pragma once

#include <memory>

#include "support/strbuf.h"

class Error;
class FileSys;
class StrArray;
class EnviroTable;
struct EnviroItem;

class Enviro {
public:
    // A lower number has higher precedence.
    enum ItemType {
        UPDATE = 0, // set in memory by the program
        CONFIG = 1, // a configuration file
        SVC = 2,    // registry kinds of other platforms: never read here
        ENV = 3,    // the process environment
        ENVIRO = 4, // the environment file
        USER = 5,
        SYS = 6,
        UNSET = 7, // looked up and found nowhere
        NEW = 8    // created, not yet looked up
    };

    Enviro();
    // Copies the table, gen and the list of configuration files; the
    // copy's recorded paths start empty. Gives a worker thread its own.
    Enviro(const Enviro& other);
    Enviro& operator=(const Enviro&) = delete;
    ~Enviro();

    // Drops the whole table, programmed values included.
    void Reload();

    // Reading. Get answers null when the variable has no value.
    char* Get(const char* var);
    EnviroItem* GetItem(const char* var);
    ItemType GetType(const char* var);
    bool FromRegistry(const char* var);
    char* GetSystemIgnore(const char* var);
    EnviroItem* GetItemSystemIgnore(const char* var);

    static bool IsKnown(const char* name);
    static bool HasVariable(int i);
    void GetVarName(int i, StrBuf& name);
    void GetVarValue(int i, StrBuf& value);

    bool GetHome(StrBuf& result);
    void GetLocale(StrBuf& result, Error* e);
    const StrPtr* GetConfig();
    const StrArray* GetConfigs() const { return configFiles.get(); }
    const StrPtr* GetEnviroFile();
    int GetCharSet() { return 0; }
    void SetCharSet(int) { }

    const char* ServiceName() { return serviceName.Length() ? serviceName.Text() : nullptr; }
    static const StrPtr* GetCachedServerName() { return sServiceNameStrP; }
    static bool BeServer(const StrPtr* name = nullptr, int checkName = 0);
    void OsServer() { }

    // Writing. Update changes memory only; Set writes the environment
    // file (never the password variable).
    void Update(const char* var, const char* value);
    void Set(const char* var, const char* value, Error* e);
    bool SetEnviro(const char* var, const char* value, Error* e);
    void SetEnviroFile(const char* path);

    // Configuration files.
    void Config(const StrPtr& dir) { LoadConfig(dir, 0); }
    void LoadConfig(const StrPtr& dir, int checkSyntax = 0);
    void LoadEnviro(int checkSyntax);
    void ReadConfig(FileSys* f, Error* e, int checkSyntax, ItemType kind);

    // Display.
    void Format(const char* var, StrBuf* out, int quiet = 0);
    void Print(const char* var, int quiet = 0);
    void List(int quiet = 0);
    bool FormatVariable(int i, StrBuf* out);

    long long Generation() const { return gen; }

private:
    void Setup();
    // A file value is taken for item when its kind has lower precedence.
    bool Takes(const EnviroItem* item, ItemType kind) const;
    // Takes the settings lines read from path.
    void TakeLines(StrArray& lines, const StrPtr& path, int checkSyntax, ItemType kind);

    std::unique_ptr<EnviroTable> symbolTab;
    StrBuf configFile;
    std::unique_ptr<StrArray> configFiles;
    StrBuf enviroFile;
    StrBuf serviceName;
    long long gen;

    static const StrPtr* sServiceNameStrP;
};

struct EnviroItem {
    StrBuf var;
    StrBuf value;
    Enviro::ItemType type = Enviro::NEW;
    StrBuf origin;
    int checked = 0;
};

// The process-wide store, for code that runs on the main thread.
extern Enviro enviro;
