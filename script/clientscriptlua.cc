#include "script/clientscriptlua.h"

#include "client/client.h"
#include "client/clientapi.h"
#include "msgs/msgscript.h"
#include "script/extensionclient.h"
#include "sys/enviro.h"
#include "sys/filesys.h"
#include "sys/pathsys.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <lua.hpp>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int extensionApiVersion = 20191;

ClientScript* MakeLoader(Client* c) { return new ClientScriptLua(c); }

std::string TrimSpaces(const std::string& s, bool trailing)
{
    size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    size_t e = trailing ? s.find_last_not_of(' ') + 1 : s.size();
    return s.substr(b, e - b);
}

// An extension runs with the user's rights, and anyone may create files
// in a shared directory: only a regular file (a link's target) of this
// user's or root's that nobody else may write is taken. The descriptor
// checked is the one read, so the file cannot be swapped in between; -1
// for a file not to be run.
int OpenTrusted(const std::string& path)
{
    // Never waits on a FIFO.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat sb;
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode) || (sb.st_uid != 0 && sb.st_uid != geteuid()) ||
        (sb.st_mode & (S_IWGRP | S_IWOTH))) {
        close(fd);
        return -1;
    }
    return fd;
}

// The chunk of a trusted file as Lua's own file loader would pass it on:
// without a byte-order mark, and with a first line starting with '#'
// emptied (a precompiled chunk may follow it); false when the file is not
// to be run.
bool ReadChunk(const std::string& path, std::string& chunk)
{
    int fd = OpenTrusted(path);
    if (fd < 0)
        return false;
    chunk.clear();
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        chunk.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (n < 0)
        return false;
    if (chunk.compare(0, 3, "\xEF\xBB\xBF") == 0)
        chunk.erase(0, 3);
    if (!chunk.empty() && chunk[0] == '#') {
        size_t eol = chunk.find('\n');
        chunk.erase(0, eol == std::string::npos ? chunk.size() : eol + 1);
        if (chunk.empty() || chunk[0] != LUA_SIGNATURE[0])
            chunk.insert(0, 1, '\n');
    }
    return true;
}

// Appends the extension files of one directory whose names begin with
// `prefix`; false when the scan of this pattern must end.
bool ScanDirectory(
    const StrPtr& dir, const std::string& prefix, ClientScriptLua::Found& found, Error* e)
{
    e->Clear();
    FileSysUPtr d = FileSys::CreateUPtr(FST_BINARY);
    d->Set(dir);
    std::unique_ptr<StrArray> names(d->ScanDir(e));
    if (!names || e->Test())
        return false;
    std::vector<std::string> sorted;
    for (int i = 0; i < names->Count(); ++i)
        sorted.emplace_back(names->Get(i)->Text(), names->Get(i)->Length());
    std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
        return StrPtr::SCompare(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& name : sorted) {
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        PathSysUPtr p = PathSys::CreateUPtr();
        p->SetLocal(dir, StrRef(name.c_str()));
        std::string full(p->Text(), p->Length());
        // Named before opened, so that nothing else (a FIFO, a device) is
        // ever opened.
        SCR_VERSION v = ClientScriptLua::scrVerFromFileName(full.c_str());
        if (v == Z9SCRIPT_UNKNOWN)
            continue;
        int fd = OpenTrusted(full);
        if (fd < 0)
            continue;
        if (close(fd) != 0)
            return false;
        found.emplace_back(full, v);
    }
    return true;
}

} // namespace

ClientScriptLua::ClientScriptLua(Client* c) : ClientScript(c)
{
    if (c && c->GetEnviro())
        if (const char* v = c->GetEnviro()->Get("Z9EXTENSIONS"))
            SetSearchPattern(v);
}

ClientScriptLua::~ClientScriptLua()
{
    path.Clear();
    patterns.clear();
    Unload();
}

void ClientScriptLua::Install() { ClientScript::Install(MakeLoader); }

void ClientScriptLua::Unload()
{
    // In load order, each closing its own state.
    for (auto& x : exts)
        x.reset();
    exts.clear();
}

void ClientScriptLua::SetSearchPattern(const char* what)
{
    std::string text(what ? what : "");
    if (text.empty())
        return;
    size_t last = text.rfind(',');
    if (last == std::string::npos) {
        patterns.push_back(text);
        return;
    }
    for (size_t from = 0; from <= last;) {
        size_t at = text.find(',', from);
        std::string piece = TrimSpaces(text.substr(from, at - from), true);
        if (!piece.empty())
            patterns.push_back(piece);
        from = at + 1;
    }
    std::string tail = text.substr(last + 1);
    if (!tail.empty())
        patterns.push_back(TrimSpaces(tail, false));
}

SCR_VERSION ClientScriptLua::scrVerFromFileName(const char* file)
{
    std::string name(file ? file : "");
    size_t lastDot = name.rfind('.');
    if (lastDot == std::string::npos || lastDot == 0)
        return Z9SCRIPT_UNKNOWN;
    size_t dot = name.rfind('.', lastDot - 1);
    if (dot == std::string::npos)
        return Z9SCRIPT_UNKNOWN;
    std::string tail = name.substr(dot);
    // A tail this long spans directories: no extension file, and no
    // pathological input for the matcher.
    if (tail.size() > 256)
        return Z9SCRIPT_UNKNOWN;
    static const std::regex pattern(
        R"(.*?\.(\S+)\.(\S+)$)", std::regex::ECMAScript | std::regex::icase);
    std::smatch m;
    if (!std::regex_match(tail, m, pattern))
        return Z9SCRIPT_UNKNOWN;
    return m[2].str() == "lua" && m[1].str() == "53" ? Z9SCRIPT_LUA_53 : Z9SCRIPT_UNKNOWN;
}

ClientScriptLua::Found ClientScriptLua::FindLooseExts(const StrPtr& start, bool search, Error* e)
{
    Found found;
    if (patterns.empty())
        return found;
    for (const std::string& pat : patterns) {
        // An empty pattern (a list ending in ", ") names no file.
        if (pat.empty() || pat.back() == '/' || pat.back() == '\\')
            continue;
        PathSysUPtr dir = PathSys::CreateUPtr();
        std::string prefix = pat;
        bool relative = FileSys::IsRelative(StrRef(pat.c_str()));
        if (relative)
            dir->Set(start);
        else {
            dir->Set(pat.c_str());
            StrBuf last;
            dir->ToParent(&last);
            prefix.assign(last.Text(), last.Length());
        }
        while (ScanDirectory(*dir, prefix, found, e) && relative && search && dir->ToParent()) { }
    }
    e->Clear();
    return found;
}

void ClientScriptLua::LoadScripts(bool search, Error* e)
{
    // A second connection of the same client starts from nothing, so no
    // hook runs twice and each sees the settings of its own time.
    Unload();
    if (!client)
        return;
    StrBuf start;
    start.Set(path.Length() ? static_cast<const StrPtr&>(path) : client->GetCwd());
    Found files = FindLooseExts(start, search, e);
    if (e->Test())
        return;
    for (const auto& [file, version] : files) {
        if (version != Z9SCRIPT_LUA_53) {
            e->Set(MsgScript::DevErr) << ("Found unknown script type '" + file + "'").c_str();
            continue;
        }
        // Read through the descriptor that was checked; a file changed
        // since it was found is skipped like one found so.
        std::string chunk;
        if (!ReadChunk(file, chunk))
            continue;
        auto data = std::make_unique<ExtensionCallerDataC>();
        data->sourcePath = file;
        data->client = client;
        auto ext = std::make_unique<ExtensionClient>(Z9SCRIPT_LUA_53, extensionApiVersion,
            std::optional<std::unique_ptr<ExtensionCallerData>>(std::move(data)), e);
        if (e->Test())
            return;
        auto text = [](const StrPtr& s) { return std::string(s.Text(), s.Length()); };
        z9script::ClientApiCfg cfg =
            [port = text(client->GetPort()), language = text(client->GetLanguage()),
                host = text(client->GetHost()), user = text(client->GetUser()),
                version = text(client->GetVersion()), charset = text(client->GetCharset()),
                name = text(client->GetClient())](ClientApi& api) {
                api.SetPort(port.c_str());
                api.SetLanguage(language.c_str());
                api.SetHost(host.c_str());
                api.SetUser(user.c_str());
                api.SetVersion(version.c_str());
                api.SetCharset(charset.c_str());
                api.SetClient(name.c_str());
            };
        ext->ConfigBinding(Z9SCRIPT_CLIENTAPI, std::any(cfg), e);
        ext->DisableExtensionBinding();
        ext->doBuffer(chunk.data(), chunk.size(), ("@" + file).c_str(), e);
        if (e->Test())
            return;
        exts.push_back(std::move(ext));
    }
}

ClientScript::Result ClientScriptLua::Run(
    const char* cmd, const char* func, ClientUser* u, bool noReplace, Error* e)
{
    int count = 0;
    for (auto& x : exts) {
        if (!x->fnExists(cmd))
            continue;
        ++count;
        ExtensionCallerDataC* d = static_cast<ExtensionClient*>(x.get())->ClientData();
        const char* name = d ? d->sourcePath.c_str() : "";
        auto codingError = [&](const std::string& why) {
            e->Set(MsgScript::ExtCodingErr) << name << "0" << why.c_str();
            return Result { FAIL, count };
        };
        if (d) {
            d->ui = u;
            if (func)
                d->func = func;
        }
        try {
            std::any r = x->RunCallBack(cmd, e);
            if (d)
                d->ui = nullptr;
            if (e->Test() || !r.has_value()) {
                StrBuf why;
                if (e->Test())
                    e->Fmt(why, EF_NEWLINE);
                else
                    why.Set("no return from callback");
                e->Set(MsgScript::ExtClientRuntimeFail) << name << why;
                return { FAIL, count };
            }
            int a = std::any_cast<int>(r);
            if (a == PASS)
                continue;
            if (a == FAIL) {
                e->Set(MsgScript::ExtClientCmdRejected) << cmd << name;
                return { FAIL, count };
            }
            if (a == REPLACE && noReplace)
                return codingError(
                    std::string("Client Extension can't return REPLACE for the ") + cmd + " hook");
            if (a <= REPLACE)
                return { static_cast<ClientScriptAction>(a), count };
            return { client && client->ExtensionsDebugHooksEnabled()
                    ? static_cast<ClientScriptAction>(a)
                    : UNKNOWN,
                count };
        } catch (const std::exception& ex) {
            if (d)
                d->ui = nullptr;
            return codingError(
                std::string("Callback returned bad data: cb: '") + cmd + "', err: " + ex.what());
        }
    }
    return { PASS, count };
}

int ClientScriptLua::LoginSSO(
    StrBuf& data, StrBuf& output, int count, Words& words, Vars& vars, Error* e)
{
    if (exts.empty())
        return 0;
    auto* d = static_cast<ExtensionClient*>(exts.front().get())->ClientData();
    if (!d || !d->loginSSO)
        return 0;
    return d->loginSSO(data, output, count, words, vars, e);
}
