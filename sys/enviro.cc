/*
 * Answers what a named setting is worth and caches each answer in a table together with its
 * source. The first lookup builds the table and reads the environment file into it; names not met
 * before are asked of the process environment. LoadConfig then walks from a directory upwards and
 * adds the settings files it finds. When a file's line meets a stored item, the smaller ItemType
 * value wins, and between files of one type the one read first. SetEnviro writes the environment
 * file and adjusts the table, while Update changes the table alone. Lookups return pointers into
 * table items, so Reload ends their life.
 */
#include "sys/enviro.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgs/msgdm.h"
#include "msgs/msgdm2.h"
#include "msgs/msgsupp.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/vararray.h"
#include "support/z9debug.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"
#include "sys/pathsys.h"
#include "sys/privatefile.h"

Enviro enviro;

const StrPtr* Enviro::sServiceNameStrP = nullptr;

namespace {

// The known variables; the order is the meaning of an index.
const char* const envVars[] = { "Z9ALIASES", "Z9ALTSYNC", "Z9AUDIT", "Z9AUTH", "Z9BROKEROPTIONS",
    "Z9CHANGE", "Z9CHARSET", "Z9CLIENT", "Z9CLIENTPATH", "Z9COLORS", "Z9COMMANDCHARSET", "Z9CONFIG",
    "Z9DEBUG", "Z9DESCRIPTION", "Z9DIAGLOG", "Z9DIFF", "Z9DIFFUNICODE", "Z9EDITOR", "Z9EXTENSIONS",
    "Z9ENVIRO", "Z9FTPCHANGE", "Z9FTPDEBUG", "Z9FTPLOG", "Z9FTPOPTIONS", "Z9FTPPORT", "Z9FTPPREFIX",
    "Z9FTPSYSLOG", "Z9FTPTEMPLATE", "Z9HOST", "Z9IGNORE", "Z9INITROOT", "Z9JOURNAL", "Z9LANGUAGE",
    "Z9LOG", "Z9LOGINSSO", "Z9MERGE", "Z9MERGEUNICODE", "Z9NAME", "Z9PAGER", "Z9PASSWD", "Z9PCACHE",
    "Z9PFSIZE", "Z9POPTIONS", "Z9PORT", "Z9PROGRESS", "Z9ROOT", "Z9SSLDIR", "Z9TARGET", "Z9TICKETS",
    "Z9TRUST", "Z9USER", "Z9WEBPORT", "Z9WEBSERVICEFLAGS", "Z9WEBVIEWER", "Z9ZEROSYNC", nullptr };

const int envVarCount = 55;
// The extra element is the null end mark, where the loops in IsKnown and List stop. HasVariable
// accepts 0 to 54 and so keeps callers off it.
static_assert(sizeof envVars / sizeof envVars[0] == envVarCount + 1);

const char passwdVar[] = "Z9PASSWD";

StrBuf serviceNameStore;

// Every occurrence of what in text, replaced by with.
void ReplaceAll(StrBuf& text, const char* what, const StrPtr& with)
{
    // Inserted text is not searched again, so a replacement that itself contains what cannot loop.
    // With "$home/a:$home/b" and /u the result is "/u/a:/u/b". An empty what would match without
    // moving on, so it must have at least one character.
    size_t n = strlen(what);
    const char* p = text.Text();
    const char* hit = strstr(p, what);
    if (!hit)
        return;
    StrBuf out;
    while (hit) {
        out.Append(p, static_cast<unsigned>(hit - p));
        out.Append(&with);
        p = hit + n;
        hit = strstr(p, what);
    }
    out.Append(p, static_cast<unsigned>(text.End() - p));
    text.Set(out);
}

FileSysType TextType(int lineEnd, int extra = 0)
{
    return static_cast<FileSysType>(FST_TEXT | lineEnd | extra);
}

// A new environment file holding only line. Exclusive, so that a file
// that exists but could not be read is never replaced by this one line.
bool CreateEnviroFile(const StrPtr& path, const StrBuf& line, Error* e)
{
    FileSysUPtr out = FileSys::CreateUPtr(TextType(FST_L_CRLF, FST_M_EXCL));
    out->Set(path);
    out->perms = FPM_RW;
    out->Open(FOM_WRITE, e);
    if (!e->Test())
        out->Write(line.Text(), static_cast<int>(line.Length()), e);
    out->Close(e);
    return !e->Test();
}

// Rewrites the open environment file in with the first setting of var
// replaced by line, or dropped for an empty value, or line appended. False
// when nothing changed or the rewrite failed; the file then stays.
bool RewriteEnviroFile(
    FileSys* in, const char* var, const char* value, const StrBuf& line, Error* e)
{
    // A private file stays private when it is rewritten.
    struct stat sb;
    // Asked before Close gives up the descriptor. Mode 0600 has no bits in 077 and leads to
    // FPM_RWO; 0644 has some and leads to FPM_RW.
    bool priv = in->GetFd() >= 0 && fstat(in->GetFd(), &sb) == 0 && !(sb.st_mode & 077);

    StrArray lines;
    PrivateFile::ReadLines(in, lines, e);
    Error ce;
    in->Close(&ce);
    if (e->Test())
        return false;

    StrBuf text;
    bool matched = false;
    for (int i = 0; i < lines.Count(); ++i) {
        StrBuf* l = lines.Edit(i);
        l->TruncateBlanks();
        if (!matched && l->Length() && l->Text()[0] != '#') {
            const char* eq = strchr(l->Text(), '=');
            if (eq) {
                StrBuf name;
                name.Set(l->Text(), static_cast<unsigned>(eq - l->Text()));
                // Only the first setting of the name is changed, which is also the one TakeLines
                // would take when a name is set twice. Comments and lines without "=" are carried
                // over.
                if (!StrPtr::SCompare(name.Text(), var)) {
                    matched = true;
                    if (*value)
                        text << line;
                    continue;
                }
            }
        }
        text << *l << "\n";
    }
    if (!matched && !*value)
        return false;
    if (!matched)
        text << line;
    return PrivateFile::Replace(*in->Path(), text, priv ? FPM_RWO : FPM_RW, e);
}

// Settings files found on the way up can name a command to run and switch
// on traces, and anyone may create files in a shared directory: only a
// regular file of this user's or root's that nobody else may write is
// read, and never more of it than this.
constexpr off_t maxSettingsFile = 4 << 20;

// The lines of the settings file at path (CR LF or LF ends, neither kept),
// or false when the file is missing or not to be trusted; refusal explains
// a file skipped for its size.
bool ReadTrustedSettings(const char* path, StrArray& lines, StrBuf& refusal)
{
    // Never wait on a FIFO or follow a link to somewhere else.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat sb;
    // The checks use the open descriptor, not the path, so they hold for the very file that is
    // read even if the name changes meanwhile. A file of this user with mode 0644 passes; 0664
    // does not, since the group may write.
    bool ok = fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) &&
        (sb.st_uid == 0 || sb.st_uid == geteuid()) && !(sb.st_mode & (S_IWGRP | S_IWOTH));
    StrBuf all;
    bool tooBig = ok && sb.st_size > maxSettingsFile;
    while (ok && !tooBig) {
        char buf[8192];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        all.Append(buf, static_cast<unsigned>(n));
        // The file may grow while it is read.
        tooBig = all.Length() > static_cast<unsigned>(maxSettingsFile);
    }
    close(fd);
    if (tooBig) {
        refusal << "Settings file " << path << " is larger than "
                << static_cast<int>(maxSettingsFile) << " bytes: not read.";
        return false;
    }
    if (!ok)
        return false;

    const char* s = all.Text();
    const char* end = all.End();
    while (s < end) {
        const char* nl = static_cast<const char*>(memchr(s, '\n', end - s));
        const char* stop = nl ? nl : end;
        // A "\r" is removed only in front of a "\n": "a\r\nb" gives "a" and "b", while one at the
        // end of an unfinished last line stays. A final "\n" adds no empty line.
        if (nl && stop > s && stop[-1] == '\r')
            --stop;
        lines.Put()->Set(s, static_cast<unsigned>(stop - s));
        s = nl ? nl + 1 : end;
    }
    return true;
}

} // namespace

// Owns its items and finds them by a linear search on the name. Each item is allocated separately,
// so adding others, as nested lookups do, leaves an item pointer valid; RemoveType and the
// destructor are what delete items.
class EnviroTable {
public:
    EnviroTable() = default;
    EnviroTable(const EnviroTable&) = delete;
    EnviroTable& operator=(const EnviroTable&) = delete;
    ~EnviroTable()
    {
        for (int i = 0; i < items.Count(); ++i)
            delete At(i);
    }

    int Count() const { return items.Count(); }
    EnviroItem* At(int i) const { return static_cast<EnviroItem*>(items.Get(i)); }

    EnviroItem* GetItem(const char* name) const
    {
        for (int i = 0; i < items.Count(); ++i)
            if (!StrPtr::SCompare(At(i)->var.Text(), name))
                return At(i);
        return nullptr;
    }

    EnviroItem* PutItem(const char* name)
    {
        EnviroItem* a = GetItem(name);
        if (a)
            return a;
        a = new EnviroItem;
        a->var.Set(name);
        items.Put(a);
        return a;
    }

    void RemoveType(Enviro::ItemType t)
    {
        // Removes the given type and those with a larger value. The walk goes backwards because
        // removing an item moves the later ones down, and a forward walk would skip one.
        for (int i = items.Count() - 1; i >= 0; --i) {
            EnviroItem* a = At(i);
            if (a->type >= t) {
                delete a;
                items.Remove(i);
            }
        }
    }

    void Append(EnviroItem* a) { items.Put(a); }

private:
    VarArray items;
};

Enviro::Enviro() : configFiles(std::make_unique<StrArray>()), gen(0) { }

Enviro::Enviro(const Enviro& other) : configFiles(std::make_unique<StrArray>()), gen(other.gen)
{
    if (other.symbolTab) {
        symbolTab = std::make_unique<EnviroTable>();
        for (int i = 0; i < other.symbolTab->Count(); ++i) {
            const EnviroItem* s = other.symbolTab->At(i);
            EnviroItem* a = new EnviroItem;
            a->var.Set(s->var);
            a->value.Set(s->value);
            a->type = s->type;
            a->origin.Set(s->origin);
            a->checked = s->checked;
            symbolTab->Append(a);
        }
    }
    configFiles->Copy(other.configFiles.get());
}

Enviro::~Enviro() = default;

// The next lookup builds the table anew from the environment and the environment file. Values
// given to Update are lost, and those of the config files come back only with LoadConfig.
void Enviro::Reload() { symbolTab.reset(); }

void Enviro::Setup()
{
    if (symbolTab)
        return;
    // The table must exist before LoadEnviro runs: finding the file's path looks up Z9ENVIRO,
    // which calls Setup again, and only a table already in place ends that recursion.
    symbolTab = std::make_unique<EnviroTable>();
    LoadEnviro(0);
}

EnviroItem* Enviro::GetItem(const char* var)
{
    if (!var)
        var = "";
    Setup();
    EnviroItem* a = symbolTab->PutItem(var);

    // The process environment is asked when the item is new. The answer is kept even when it is
    // UNSET, so a later setenv goes unseen here while the item remains.
    if (a->type == NEW) {
        const char* v = getenv(var);
        if (!v) {
            a->type = UNSET;
            return a;
        }
        a->value.Set(v);
        a->type = ENV;
    }

    a->checked = 1;

    // HOME has to be left out because GetHome looks it up, and a "$home" in its value would
    // recurse without end. With HOME at /home/u, "$home/x" becomes "/home/u/x" in the table.
    if (strcmp(var, "HOME") && strcmp(var, "USERPROFILE") && strstr(a->value.Text(), "$home")) {
        StrBuf home;
        GetHome(home);
        ReplaceAll(a->value, "$home", home);
    }
    return a;
}

char* Enviro::Get(const char* var)
{
    EnviroItem* a = GetItem(var);
    return a->value.Length() ? a->value.Text() : nullptr;
}

Enviro::ItemType Enviro::GetType(const char* var) { return GetItem(var)->type; }

bool Enviro::FromRegistry(const char* var)
{
    ItemType t = GetType(var);
    return t == SVC || t == USER || t == SYS;
}

EnviroItem* Enviro::GetItemSystemIgnore(const char* var)
{
    if (!var)
        var = "";
    Setup();
    EnviroItem* a = symbolTab->PutItem(var);
    // ENV and ENVIRO items are taken as they stand. Others are decided by the process environment,
    // and the outcome is written into the item, so later lookups see it too.
    if (a->type == ENV || a->type == ENVIRO) {
        a->checked = 1;
        return a;
    }
    const char* v = getenv(var);
    if (v) {
        a->value.Set(v);
        a->type = ENV;
        a->origin.Clear();
        a->checked = 1;
    } else {
        a->type = UNSET;
    }
    return a;
}

char* Enviro::GetSystemIgnore(const char* var)
{
    EnviroItem* a = GetItemSystemIgnore(var);
    // The type is tested as well, because the call above can mark an item UNSET without clearing
    // its old value.
    return a->type != UNSET && a->value.Length() ? a->value.Text() : nullptr;
}

bool Enviro::IsKnown(const char* name)
{
    if (!name)
        return false;
    for (int i = 0; envVars[i]; ++i)
        if (!StrPtr::SCompare(envVars[i], name))
            return true;
    static const char prefix[] = "Z9_";
    static const char suffix[] = "_CHARSET";
    size_t len = strlen(name);
    size_t sl = sizeof suffix - 1;
    // The length test keeps the suffix pointer inside the string. Prefix and suffix may share
    // their underscore, so "Z9_CHARSET" is accepted just like "Z9_x_CHARSET".
    return !strncmp(name, prefix, sizeof prefix - 1) && len >= sl &&
        !strcmp(name + len - sl, suffix);
}

bool Enviro::HasVariable(int i) { return i >= 0 && i < envVarCount; }

void Enviro::GetVarName(int i, StrBuf& name)
{
    if (HasVariable(i))
        name.Set(envVars[i]);
}

void Enviro::GetVarValue(int i, StrBuf& value)
{
    if (!HasVariable(i))
        return;
    const char* v = Get(envVars[i]);
    if (v)
        value.Set(v);
    else
        value.Clear();
}

bool Enviro::GetHome(StrBuf& result)
{
    const char* h = Get("HOME");
    if (h)
        result.Set(h);
    unsigned n = result.Length();
    // One closing slash is dropped: "/home/u/" becomes "/home/u". A plain "/" becomes empty and
    // gives false. With HOME unset, the text the caller already had in result is judged instead.
    if (n && (result.Text()[n - 1] == '/' || result.Text()[n - 1] == '\\')) {
        result.SetLength(n - 1);
        result.Terminate();
        return n > 1;
    }
    return result.Length() > 0;
}

void Enviro::GetLocale(StrBuf& result, Error*)
{
    const char* l = setlocale(LC_ALL, nullptr);
    if (l)
        result.Set(l);
}

const StrPtr* Enviro::GetConfig()
{
    if (!configFile.Length())
        configFile.Set("noconfig");
    return &configFile;
}

// Tries the stored path, then Z9ENVIRO, then .z9enviro under HOME, and stores what it finds until
// SetEnviroFile changes it. HOME=/home/u gives /home/u/.z9enviro. Null means no file is to be
// used: BeServer was given a name, or there is no HOME to fall back on.
const StrPtr* Enviro::GetEnviroFile()
{
    if (sServiceNameStrP)
        return nullptr;
    if (enviroFile.Length())
        return &enviroFile;

    const char* v = Get("Z9ENVIRO");
    // The lookup may have built the table and found the path itself.
    if (enviroFile.Length())
        return &enviroFile;
    if (v) {
        enviroFile.Set(v);
        return &enviroFile;
    }
    const char* home = Get("HOME");
    if (enviroFile.Length())
        return &enviroFile;
    if (!home)
        return nullptr;
    enviroFile.Set(home);
    enviroFile.Append("/.z9enviro");
    return &enviroFile;
}

bool Enviro::BeServer(const StrPtr* name, int)
{
    if (name) {
        serviceNameStore.Set(*name);
        sServiceNameStrP = &serviceNameStore;
    } else {
        sServiceNameStrP = nullptr;
    }
    return true;
}

void Enviro::Update(const char* var, const char* value)
{
    EnviroItem* a = GetItem(var);
    a->value.Set(value ? value : "");
    a->type = UPDATE;
    a->origin.Clear();
}

void Enviro::Set(const char* var, const char* value, Error* e)
{
    if (!var || !strcasecmp(var, passwdVar))
        return;
    Error local;
    if (!e)
        e = &local;
    if (SetEnviro(var, value, e))
        e->Set(MsgSupp::NoUnixReg);
}

// Returns true on failure, the reverse of the two helpers it calls. With no file path it returns
// true before touching e, so the caller has to look at the result and not only at e.
bool Enviro::SetEnviro(const char* var, const char* value, Error* e)
{
    if (!var || !strcasecmp(var, passwdVar))
        return false;
    if (!value)
        value = "";
    Error local;
    if (!e)
        e = &local;

    const StrPtr* fp = GetEnviroFile();
    if (!fp)
        return true;
    StrBuf path(*fp);

    e->Clear();

    // The file holds one setting per line: a line break would add lines,
    // and an "=" in the name would define another variable.
    if (strpbrk(var, "\r\n") || strpbrk(value, "\r\n")) {
        e->Set(MsgDm::IdNonPrint) << var;
        return true;
    }
    if (strchr(var, '=')) {
        e->Set(MsgDm2::IdHasEquals) << var;
        return true;
    }

    StrBuf newLine;
    newLine << var << "=" << value << "\n";

    FileSysUPtr in = FileSys::CreateUPtr(TextType(FST_L_CRLF));
    in->Set(path);
    in->Open(FOM_READ, e);
    bool failed;
    if (e->Test()) {
        // A file that cannot be opened is taken as missing. If it does exist, the exclusive create
        // fails, and that error is the one reported.
        e->Clear();
        failed = !CreateEnviroFile(path, newLine, e);
    } else {
        failed = !RewriteEnviroFile(in.get(), var, value, newLine, e);
    }

    if (symbolTab) {
        EnviroItem* a = GetItem(var);
        // An item with a type up to ENV keeps its value, because the environment outranks the
        // file. Without a table nothing needs changing here: the first lookup will read the file.
        if (a->type > ENV) {
            a->value.Set(value);
            a->type = ENVIRO;
            a->origin.Set(path);
        }
    }

    // The warning says the write is shadowed, not that it failed.
    failed = failed || e->Test();
    if (*value && getenv(var))
        e->Set(MsgSupp::HidesVar) << var;

    return failed;
}

void Enviro::SetEnviroFile(const char* path)
{
    bool reload;
    if (path) {
        reload = StrPtr::SCompare(path, enviroFile.Text()) != 0;
        enviroFile.Set(path);
    } else {
        reload = enviroFile.Length() > 0;
        enviroFile.Clear();
    }
    // The old items must go first: their origin is set, so Takes would refuse the new file's
    // values for them. Without a table, Setup will use the new path when it builds one.
    if (symbolTab && reload) {
        symbolTab->RemoveType(ENVIRO);
        LoadEnviro(0);
    }
}

void Enviro::LoadEnviro(int checkSyntax)
{
    if (!symbolTab)
        symbolTab = std::make_unique<EnviroTable>();
    const StrPtr* fp = GetEnviroFile();
    if (!fp)
        return;

    FileSysUPtr f = FileSys::CreateUPtr(TextType(FST_L_CRLF));
    f->Set(StrBuf(*fp));
    Error e;
    f->Open(FOM_READ, &e);
    if (!e.Test())
        ReadConfig(f.get(), &e, checkSyntax, ENVIRO);
    Error ce;
    f->Close(&ce);
}

bool Enviro::Takes(const EnviroItem* a, ItemType kind) const
{
    // A smaller type outranks a larger one. At equal type an item that has an origin is kept, so
    // the first file to set a name wins, and so does the first line within a file.
    return a->type > kind || (a->type == kind && !a->origin.Length());
}

void Enviro::ReadConfig(FileSys* f, Error* e, int checkSyntax, ItemType kind)
{
    Error local;
    if (!e)
        e = &local;
    StrArray lines;
    PrivateFile::ReadLines(f, lines, e);
    if (e->Test())
        return;
    TakeLines(lines, *f->Path(), checkSyntax, kind);
}

void Enviro::TakeLines(StrArray& lines, const StrPtr& path, int checkSyntax, ItemType kind)
{
    StrBuf origin(path);

    for (int i = 0; i < lines.Count(); ++i) {
        StrBuf* line = lines.Edit(i);
        line->TruncateBlanks();
        // A comment sets nothing, tunables included: "#x,rpc=5" would
        // otherwise reach the debug levels through the list syntax.
        if (line->Text()[0] == '#')
            continue;
        const char* eq = strchr(line->Text(), '=');
        if (!eq)
            continue;

        // Every setting line may also name a tunable or a debug area.
        z9debug.SetLevel(line->Text());

        StrBuf name;
        name.Set(line->Text(), static_cast<unsigned>(eq - line->Text()));
        StrBuf value;
        value.Set(eq + 1);

        if (checkSyntax && name.Text()[0] != '#' && !IsKnown(name.Text()) &&
            !Z9Tunable::IsKnown(name.Text())) {
            Error se;
            se.Set(MsgSupp::NoSuchVariable) << name;
            StrBuf text;
            se.Fmt(text);
            z9debug.printf("%s\n", text.Text());
        }

        // The lookup asks the process environment about a new name, so a variable set there
        // already has type ENV when Takes compares it with kind.
        EnviroItem* a = GetItem(name.Text());
        if (!Takes(a, kind))
            continue;

        // "$configdir" has to be replaced now, since configFile moves on with the next file:
        // within /a/cfg it becomes /a. "$home" can wait for GetItem.
        if (configFile.Length() && strstr(value.Text(), "$configdir")) {
            PathSysUPtr dir = PathSys::CreateUPtr();
            dir->Set(configFile);
            dir->ToParent();
            ReplaceAll(value, "$configdir", *dir);
        }
        a->value.Set(value);
        a->type = kind;
        a->origin.Set(origin);
        a->checked = 0;
    }
}

void Enviro::LoadConfig(const StrPtr& dir, int checkSyntax)
{
    ++gen;
    const char* cv = Get("Z9CONFIG");
    if (!cv)
        return;
    // A copy, since cv points into a table item that RemoveType may delete.
    StrBuf name(cv);

    Setup();
    symbolTab->RemoveType(CONFIG);
    LoadEnviro(0);
    configFile.Clear();
    configFiles->Clear();

    PathSysUPtr level = PathSys::CreateUPtr();
    level->Set(dir);
    // The nearest directory comes first and Takes keeps what a file has already set, so when
    // /a/b/cfg and /a/cfg both set Z9CLIENT, the value from /a/b/cfg stays.
    for (;;) {
        PathSysUPtr candidate = PathSys::CreateUPtr();
        candidate->SetLocal(*level, name);
        StrBuf path(*candidate);

        StrArray lines;
        StrBuf refusal;
        if (ReadTrustedSettings(path.Text(), lines, refusal)) {
            // Set before TakeLines, which expands "$configdir" from it. After the walk it names
            // the file found furthest up.
            configFile.Set(path);
            configFiles->Put()->Set(configFile);
            TakeLines(lines, path, checkSyntax, CONFIG);
        } else if (refusal.Length()) {
            z9debug.printf("%s\n", refusal.Text());
        }

        if (!level->ToParent())
            break;
    }
}

void Enviro::Format(const char* var, StrBuf* out, int quiet)
{
    out->Clear();
    if (!var)
        return;
    EnviroItem* a = GetItem(var);

    const char* suffix = "";
    switch (a->type) {
    case CONFIG:
        break;
    case SVC:
        suffix = " (set -S)";
        break;
    case ENV:
        break;
    case ENVIRO:
        suffix = " (enviro)";
        break;
    case USER:
        suffix = " (set)";
        break;
    case SYS:
        suffix = " (set -s)";
        break;
    default:
        return;
    }
    if (!a->value.Length())
        return;

    // Listings never show the password itself.
    if (!strcasecmp(var, passwdVar))
        *out << var << "=********";
    else
        *out << var << "=" << a->value;
    if (quiet)
        return;
    if (a->type == CONFIG)
        *out << " (config '" << a->origin << "')";
    else
        *out << suffix;

    if (!strcmp(var, "Z9CONFIG")) {
        *out << " (config '";
        // Files are listed nearest first, as in (config '/a/b/cfg', '/a/cfg' ). When none was
        // found, GetConfig supplies noconfig.
        if (configFiles->Count()) {
            for (int i = 0; i < configFiles->Count(); ++i) {
                if (i)
                    *out << "', '";
                *out << *configFiles->Get(i);
            }
            *out << "' )";
        } else {
            *out << *GetConfig() << "')";
        }
    }
}

void Enviro::Print(const char* var, int quiet)
{
    StrBuf line;
    Format(var, &line, quiet);
    if (!line.Length())
        return;
    line << "\n";
    fwrite(line.Text(), 1, line.Length(), stdout);
}

void Enviro::List(int quiet)
{
    for (int i = 0; envVars[i]; ++i)
        Print(envVars[i], quiet);
}

bool Enviro::FormatVariable(int i, StrBuf* out)
{
    if (!HasVariable(i))
        return false;
    // True tells only that the index is valid; out is empty for a variable without a value.
    Format(envVars[i], out, 0);
    return true;
}
