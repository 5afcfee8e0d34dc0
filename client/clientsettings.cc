// The settings getters of Client: each caches its value on first use.
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "i18n/transdict.h"
#include "map/maptable.h"
#include "support/error.h"
#include "support/strops.h"
#include "support/ticket.h"
#include "support/z9debug.h"
#include "sys/enviro.h"
#include "sys/hostenv.h"
#include "sys/pathsys.h"

namespace {

// Default server address: only the port number is fixed.
const char defaultPort[] = "z9:1666";

// True means the cache holds a non-empty value, whether it was there before or was read just now.
// A filled cache is returned without asking the store, so a later change of the variable goes
// unseen until a setter rewrites the cache. A variable set to nothing counts as unset: the result
// is false and the next call looks again.
bool FillFrom(StrBuf& cache, Enviro* env, const char* name)
{
    if (cache.Length())
        return true;
    if (const char* v = env->Get(name)) {
        cache.Set(v);
        return cache.Length() != 0;
    }
    return false;
}

// The fallback is cached like a real value, so once it is in place a variable defined later is no
// longer looked at.
void FillOr(StrBuf& cache, Enviro* env, const char* name, const char* fallback)
{
    if (!FillFrom(cache, env, name))
        cache.Set(fallback);
}

} // namespace

const StrPtr& Client::GetPort()
{
    FillOr(port, enviro, "Z9PORT", defaultPort);
    return port;
}

const StrPtr& Client::GetUser()
{
    if (!FillFrom(user, enviro, "Z9USER") && !HostEnv::GetUser(user, enviro))
        user.Set("nouser");
    // Covers a host lookup that reports success but leaves the name empty.
    if (!user.Length())
        user.Set("nouser");
    // Runs on each call, not just on the first, so a name put in by SetUser or DefineUser is
    // converted too: "Jo Smith" becomes "Jo_Smith".
    StrOps::Sub(user, ' ', '_');
    return user;
}

// Stays empty when no client is configured; GetClient relies on that to tell a set name from one
// derived from the host.
const StrPtr& Client::GetClientNoHost()
{
    FillFrom(client, enviro, "Z9CLIENT");
    return client;
}

const StrPtr& Client::GetClient()
{
    if (GetClientNoHost().Length())
        return client;
    // The derived name goes into hostClient and leaves client empty, so GetClientNoHost still
    // reports that nothing was configured. It is the host up to its first dot:
    // "build7.example.com" gives "build7", and a name without a dot is taken whole.
    const StrPtr& h = GetHost();
    const char* dot = strchr(h.Text(), '.');
    hostClient.Set(h.Text(), dot ? static_cast<unsigned>(dot - h.Text()) : h.Length());
    return hostClient;
}

const StrPtr& Client::GetHost()
{
    if (FillFrom(host, enviro, "Z9HOST"))
        return host;
    // Success alone is not enough: an empty name moves on to the address, and an empty address to
    // "nohost", so the result has at least one character.
    if (HostEnv::GetHost(host) && host.Length())
        return host;
    if (StrPtr* a = GetAddress(2)) {
        host.Set(*a);
        if (host.Length())
            return host;
    }
    host.Set("nohost");
    return host;
}

const StrPtr& Client::GetCwd()
{
    if (!cwd.Length())
        HostEnv::GetCwd(cwd, enviro);
    return cwd;
}

const StrPtr& Client::GetTempPath()
{
    // TEMP wins over TMP. ClientSvc::CheckFilePath also accepts files below this directory, so its
    // value matters beyond where scratch files go.
    if (!FillFrom(tempPath, enviro, "TEMP") && !FillFrom(tempPath, enviro, "TMP"))
        tempPath.Set("/tmp");
    return tempPath;
}

const StrPtr& Client::GetLanguage()
{
    FillFrom(language, enviro, "Z9LANGUAGE");
    return language;
}

const StrPtr& Client::GetLocale()
{
    if (locale.Length())
        return locale;
    Error e;
    enviro->GetLocale(locale, &e);
    // The error stays local: a failed lookup and an empty answer both end in the default, which is
    // then cached.
    if (e.Test() || !locale.Length())
        locale.Set("en_US.UTF-8");
    return locale;
}

const StrPtr& Client::GetOs()
{
    if (!os.Length())
        os.Set(PathSys::GetOS());
    return os;
}

const StrPtr& Client::GetCharset()
{
    // The general variable wins over the one named after the port, which is read only while
    // charset is still empty.
    if (charset.Length() || FillFrom(charset, enviro, "Z9CHARSET"))
        return charset;
    // Works on a copy, since Sub edits in place and would otherwise change the cached port. The
    // '=' has to go because it ends the name in an environment entry: port "a=b:1666" gives
    // "Z9_a@b:1666_CHARSET".
    StrBuf p(GetPort());
    StrOps::Sub(p, '=', '@');
    charsetVar.Clear();
    charsetVar << "Z9_" << p << "_CHARSET";
    FillFrom(charset, enviro, charsetVar.Text());
    return charset;
}

const StrPtr& Client::GetTicketFile()
{
    if (!ticketfile.Length())
        HostEnv::GetTicketFile(ticketfile, enviro);
    return ticketfile;
}

const StrPtr& Client::GetTrustFile()
{
    if (!trustfile.Length())
        HostEnv::GetTrustFile(trustfile, enviro);
    return trustfile;
}

const StrPtr& Client::GetLoginSSO()
{
    FillOr(loginSSO, enviro, "Z9LOGINSSO", "unset");
    return loginSSO;
}

const StrPtr& Client::GetSyncTrigger()
{
    FillOr(syncTrigger, enviro, "Z9ZEROSYNC", "unset");
    return syncTrigger;
}

const StrPtr& Client::GetAltSyncTrigger()
{
    FillOr(altSyncTrigger, enviro, "Z9ALTSYNC", "unset");
    return altSyncTrigger;
}

const StrPtr& Client::GetIgnoreFile()
{
    if (FillFrom(ignorefile, enviro, "Z9IGNORE"))
        return ignorefile;
    StrBuf home;
    enviro->GetHome(home);
    StrRef list(".z9ignore;z9ignore.txt;$home/.z9ignore;$home/z9ignore.txt");
    // The expanded list is cached as if it had been configured, so a home directory that changes
    // later does not alter it.
    StrOps::Replace(ignorefile, list, StrRef("$home"), home);
    return ignorefile;
}

const StrPtr& Client::GetInitRoot()
{
    FillFrom(initRoot, enviro, "Z9INITROOT");
    return initRoot;
}

const StrPtr& Client::GetClientPath()
{
    if (FillFrom(clientPath, enviro, "Z9CLIENTPATH"))
        return clientPath;
    // The substitute is returned without being stored in clientPath, so the choice follows
    // protocolServer at each call. An empty result means that ClientSvc::CheckFilePath applies no
    // root limit.
    if (protocolServer > 38)
        return GetInitRoot();
    return clientPath;
}

const StrPtr& Client::GetProg()
{
    if (!programName.Length())
        programName.Set(buildInfo);
    return programName;
}

const StrPtr* Client::GetConfig() { return enviro->GetConfig(); }

const StrArray* Client::GetConfigs() { return enviro->GetConfigs(); }

const StrPtr* Client::GetEnviroFile() { return enviro->GetEnviroFile(); }

// ---- setters ----

void Client::SetCwd(const char* v)
{
    SetCached(cwd, v);
    ownCwd = 0;
    // The store is given the new directory after the cache has been updated, because the argument
    // is the cache itself. SetCwdNoReload leaves this step out.
    enviro->Config(cwd);
}

void Client::SetCwdNoReload(const char* v)
{
    SetCached(cwd, v);
    ownCwd = 0;
}

void Client::SetUser(const char* v)
{
    SetCached(user, v);
    // The login state belonged to the previous user.
    authenticated = 0;
}

// With ticketKey and ticketUser empty, the shortcut in GetPassword no longer matches a known
// server and user, so the ticket file is consulted again.
void Client::ClearCredentialsState()
{
    ticketKey.Clear();
    ticketUser.Clear();
    authenticated = 0;
}

void Client::SetPassword(const char* v)
{
    SetCached(password, v);
    // Both passwords get the same value, so GetPassword finds password2 filled and does not put
    // Z9PASSWD there.
    password2.Set(v);
    ClearCredentialsState();
}

void Client::SetAccessToken(const StrPtr* v)
{
    // Null keeps the present token; it does not clear it.
    if (v)
        accessToken.Set(*v);
}

void Client::SetVersion(const char* v)
{
    programVersion.Set(v);
    SetVar("version", programVersion);
}

void Client::SetEnviroFile(const char* path)
{
    enviro->SetEnviroFile(path);
    // The reload has to follow the new path, or the old file would be read again.
    enviro->Reload();
}

// Writes the store and the cache together, because FillFrom would go on returning the old cached
// value. A null value empties the cache, which makes the getter ask the store again. The cache is
// changed even when the store reports an error in e.
void Client::DefineSetting(const char* name, StrBuf& cache, const char* v, Error* e)
{
    enviro->Set(name, v, e);
    cache.Set(v ? v : "");
}

void Client::DefineCharset(const char* v, Error* e) { DefineSetting("Z9CHARSET", charset, v, e); }
void Client::DefineClient(const char* v, Error* e) { DefineSetting("Z9CLIENT", client, v, e); }
void Client::DefineHost(const char* v, Error* e) { DefineSetting("Z9HOST", host, v, e); }
void Client::DefineLanguage(const char* v, Error* e)
{
    DefineSetting("Z9LANGUAGE", language, v, e);
}
void Client::DefinePort(const char* v, Error* e) { DefineSetting("Z9PORT", port, v, e); }

void Client::DefineIgnoreFile(const char* v, Error* e)
{
    DefineSetting("Z9IGNORE", ignorefile, v, e);
}

void Client::DefineUser(const char* v, Error* e)
{
    DefineSetting("Z9USER", user, v, e);
    authenticated = 0;
}

void Client::DefinePassword(const char* v, Error* e)
{
    DefineSetting("Z9PASSWD", password, v, e);
    // Taken from the cache rather than from v, which may be null; DefineSetting has already turned
    // null into an empty string.
    password2.Set(password);
    ClearCredentialsState();
}

// ---- password and tickets ----

const StrPtr& Client::GetPassword(const StrPtr* userName, int force)
{
    if (!accessToken.Length())
        FillFrom(accessToken, enviro, "Z9ACCESSTOKEN");

    // Without a name the user field is taken as it stands; GetUser is not called here to fill it.
    StrBuf lookup(userName ? *userName : StrRef(user));
    // The name is converted from the output character set to UTF-8 before it is compared or looked
    // up. If the conversion yields nothing, the name stays as it was. The converter is owned here
    // and deleted after use.
    if (output_charset) {
        if (CharSetCvt* cvt =
                CharSetCvt::FindCvt(CharSetApi::CharSet(output_charset), CharSetCvt::UTF_8)) {
            int len = 0;
            if (char* p = cvt->FastCvt(lookup.Text(), static_cast<int>(lookup.Length()), &len))
                lookup.Set(p, static_cast<unsigned>(len));
            delete cvt;
        }
    }
    // Lowered after the conversion, so the key used for the ticket file and the one kept in
    // ticketUser have the same form.
    if (protocolNocase)
        StrOps::Lower(lookup);

    // The known password is reused when it was stored for this server and this user. A nonzero
    // force skips the shortcut and reads the ticket file again.
    if (!force && password.Length() && ticketKey == serverID && ticketUser == lookup)
        return password;

    Ticket tickets(&GetTicketFile());
    // A ticket filed under the server's ID replaces a password already held. The port is tried
    // below while there is still no password, so it cannot displace one.
    if (serverID.Length()) {
        if (char* t = tickets.GetTicket(serverID, lookup)) {
            ticketKey.Set(serverID);
            ticketUser.Set(lookup);
            password.Set(t);
        }
    }
    if (!password.Length()) {
        if (char* t = tickets.GetTicket(GetPort(), lookup)) {
            ticketKey.Set(GetPort());
            ticketUser.Set(lookup);
            password.Set(t);
        }
    }

    if (!(ignoreList & VAR_Z9PASSWD)) {
        const char* p = enviro->Get("Z9PASSWD");
        // From security level 2 on, a password that comes from the registry is ignored. Otherwise
        // the variable fills the first empty slot: password, or password2 when a ticket or a set
        // password is already there.
        if (p && !(protocolSecurity >= 2 && enviro->FromRegistry("Z9PASSWD"))) {
            if (!password.Length())
                password.Set(p);
            else if (!password2.Length())
                password2.Set(p);
        }
    }
    return password;
}

// ---- the trust check and the system-ignore table ----

void Client::CheckTrust(Error* e) { CheckKnownHost(e, GetTrustFile()); }

void Client::DeleteIgnoreState()
{
    delete systemIgnoreMap;
    // The null makes CheckSystemIgnore build a new table at its next call.
    systemIgnoreMap = nullptr;
}

namespace {

// Applied both to the rules and to the path being checked, so the two are compared in one
// notation.
void Slashes(StrBuf& s) { StrOps::Sub(s, '\\', '/'); }

void Protect(MapTable* t, const StrPtr& path, MapFlag f = MfMap)
{
    // Lets callers pass names that turned out empty, such as "$Z9CONFIG" without a configuration
    // file; no rule is added for them.
    if (!path.Length())
        return;
    StrBuf p(path);
    Slashes(p);
    t->Insert(p, StrRef::Null(), f);
}

void ProtectAnywhere(MapTable* t, const char* name)
{
    StrBuf p;
    p << ".../" << name;
    t->Insert(p, StrRef::Null(), MfMap);
}

// Returns a pointer into the argument, which must outlive it: "/a/b" gives "b", "b" gives itself,
// and "/a/" gives an empty string.
const char* LastComponent(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

// Collects the default names, applies the per-port setting or those defaults, then adds the trust
// and ticket files. Last, it records the state the table was built from, which CheckSystemIgnore
// compares.
void Client::BuildSystemIgnore()
{
    DeleteIgnoreState();

    std::vector<std::string> defaults;
    for (const char* name : { ".z9enviro", "z9enviro.txt", ".z9config", "z9config.txt" })
        defaults.push_back(std::string(".../") + name);
    // The configuration file's own name, wherever it is found.
    if (const char* cfg = enviro->Get("Z9CONFIG")) {
        StrBuf name(LastComponent(cfg));
        Slashes(name);
        // "noconfig" is a value of the variable that names no file, so it gets no rule.
        if (name.Length() && name != "noconfig")
            defaults.push_back(std::string(".../") + name.Text());
    }
    const StrPtr* enviroFile = GetEnviroFile();
    if (enviroFile && enviroFile->Length())
        defaults.push_back(enviroFile->Text());
    const StrPtr* config = GetConfig();
    if (config && config->Length())
        defaults.push_back(config->Text());
    auto insertDefaults = [&defaults](MapTable* t) {
        for (const std::string& d : defaults)
            Protect(t, StrRef(d.c_str()));
    };

    StrBuf p(GetPort());
    StrOps::Sub(p, '=', '@');
    StrBuf var;
    var << "Z9_" << p << "_SYSTEMIGNORE";
    const char* setting = enviro->GetSystemIgnore(var.Text());

    MapTable* table = new MapTable;
    // The defaults apply by themselves when there is no setting at all. A setting takes their
    // place, and gets them back through the word "$defaults".
    if (!setting) {
        insertDefaults(table);
    } else {
        StrBuf home;
        enviro->GetHome(home);
        Slashes(home);
        StrBuf list(setting);
        char* words[256];
        StrBuf tmp;
        int n = StrOps::Words(tmp, list.Text(), words, 256, ';');
        for (int i = 0; i < n; ++i) {
            StrBuf entry(words[i]);
            Slashes(entry);
            MapFlag flag = MfMap;
            const char* t = entry.Text();
            // The mark is stripped here and lives on as MfUnmap, which CheckSystemIgnore reads as
            // not protected.
            if (*t == '!') {
                flag = MfUnmap;
                ++t;
            }
            if (!*t)
                continue;
            StrBuf path;
            if (!strncmp(t, "$home", 5)) {
                // With home "/u/ann", "$home/.ssh" becomes "/u/ann/.ssh".
                path << home << (t + 5);
            } else if (!strcmp(t, "$Z9ENVIRO") && enviroFile) {
                path.Set(*enviroFile);
            } else if (!strcmp(t, "$Z9CONFIG")) {
                if (config)
                    path.Set(*config);
            } else if (!strcmp(t, "$defaults")) {
                insertDefaults(table);
                continue;
            } else if (!strcmp(t, "$none")) {
                // Drops the rules gathered so far; words after it still add theirs, and so do the
                // trust and ticket files below.
                table->Clear();
                continue;
            } else if (*t == '$') {
                // Other words with a dollar are skipped rather than taken as file names.
                // "$Z9ENVIRO" ends up here too when there is no such file.
                continue;
            } else if (*t == '~') {
                path << home << (t + 1);
            } else if (*t == '*') {
                const char* slash = strchr(t, '/');
                if (!slash)
                    continue;
                path << "..." << slash;
            } else {
                path.Set(t);
            }
            Protect(table, path, flag);
        }
    }

    // Added after the setting has been worked through, so "$none" cannot clear these rules.
    Protect(table, GetTrustFile());
    const StrPtr& tickets = GetTicketFile();
    // An absolute ticket path is protected as it is. A relative one has no fixed place, so its
    // last component is protected in any directory.
    if (tickets.Length() && tickets.Text()[0] == '/')
        Protect(table, tickets);
    else if (tickets.Length())
        ProtectAnywhere(table, LastComponent(tickets.Text()));

    if (z9debug.Level(DT_MAP) >= 5)
        table->Dump("systemIgnore");

    systemIgnoreMap = table;
    // Whatever the table depends on must be recorded here, or CheckSystemIgnore would keep using
    // an outdated table.
    enviroGen = enviro->Generation();
    ignoreEnviroFile.Set(enviroFile ? *enviroFile : StrRef::Null());
    ignoreConfig.Set(config ? *config : StrRef::Null());
}

int Client::CheckSystemIgnore(const char* path)
{
    // Rebuilt after any change of the store, and whenever the files it
    // protects by name have moved.
    const StrPtr* enviroFile = GetEnviroFile();
    const StrPtr* config = GetConfig();
    if (!systemIgnoreMap || enviro->Generation() != enviroGen ||
        ignoreEnviroFile != (enviroFile ? *enviroFile : StrRef::Null()) ||
        ignoreConfig != (config ? *config : StrRef::Null()))
        BuildSystemIgnore();

    StrBuf p(path ? path : "");
    Slashes(p);
    MapItem* m = systemIgnoreMap->Check(LHS, p);
    // No match and a match on an unmapping rule both mean that the path is not protected.
    return m && m->Flag() != MfUnmap;
}
