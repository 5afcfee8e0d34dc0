/*
 * Decides whether a path is ignored by turning the lines of ignore files into map patterns and
 * looking for the first one that matches. Reject, RejectDir and List call Build before they use
 * ignoreList. Build fills that list from the defaults and from the files ParseFile has read and
 * cached, while dirDepth and foundDepth record which directory it serves, so that nearby paths can
 * reuse it. Precedence rests on list order alone: defaults, then files nearest the path, and
 * within a file the last line first.
 */
#include "support/ignore.h"

#include <string.h>

#include <string>
#include <vector>

#include "map/maptable.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/z9debug.h"
#include "sys/filesys.h"

namespace {

const char kUnset[] = "unset";
// Markers with these prefixes sit in the same lists as the patterns. RejectCheck recognises them
// by prefix, so that it can name the file and line behind a match.
const char kFile[] = "#FILE ";
const char kLine[] = "#LINE ";
const char kDefaults[] = "- defaults";

std::string Str(const StrPtr& s) { return std::string(s.Text(), s.Length()); }

std::string Slashed(const StrPtr& s)
{
    std::string r = Str(s);
    for (char& c : r)
        if (c == '\\')
            c = '/';
    return r;
}

// Unless caseUse is ST_UNIX, the letters A to Z are folded to lower case; other bytes must be
// equal as they stand.
bool SameByte(unsigned char a, unsigned char b)
{
    if (StrPtr::caseUse == StrPtr::ST_UNIX)
        return a == b;
    if (a >= 'A' && a <= 'Z')
        a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z')
        b = static_cast<unsigned char>(b - 'A' + 'a');
    return a == b;
}

bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameByte(a[i], b[i]))
            return false;
    return true;
}

// Whether directory p is dir or lies below it. Only a whole name counts:
// /ws/ab is not below /ws/a.
bool IsUnder(const std::string& p, const std::string& dir)
{
    // An empty dir is above nothing. Build relies on this when no ignore file has been found yet.
    if (dir.empty() || p.size() < dir.size())
        return false;
    for (size_t i = 0; i < dir.size(); ++i)
        if (!SameByte(p[i], dir[i]))
            return false;
    // The test on the end of dir is for the root: in /ws the byte after "/" is w, not a slash, yet
    // /ws is below it.
    return p.size() == dir.size() || dir.back() == '/' || p[dir.size()] == '/';
}

// The directory holding path ("/" for a name in the root), or "" when the
// path names no directory; a final "/" is not a name of its own.
std::string Parent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t at = path.rfind('/');
    if (at == std::string::npos || path == "/")
        return "";
    // For /ws the slash is at 0 and the result is "/", whose own parent is "". That empty result
    // is what ends the upward loops in Build.
    return at ? path.substr(0, at) : "/";
}

// The directory must not be empty, as its last byte is read. A final slash is not doubled, so the
// root gives /name.
std::string InDir(const std::string& dir, const std::string& name)
{
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool StartsWith(const StrPtr& s, const char* prefix)
{
    size_t n = strlen(prefix);
    return s.Length() >= n && !memcmp(s.Text(), prefix, n);
}

// Accepts null, which ParseFile returns when the table cannot take an item.
bool HasEntries(const IgnoreItem* item) { return item && item->ignoreList->Count() > 0; }

void Dots(std::string& s)
{
    size_t at = 0;
    while ((at = s.find("**", at)) != std::string::npos) {
        s.replace(at, 2, "...");
        // Steps over the dots just written, so *** becomes ...* and the search goes on at the
        // remaining star.
        at += 3;
    }
}

// Takes its own copy, because Insert goes on extending the raw text after emitting it and still
// tests it for a closing **.
void Emit(StrArray* list, std::string s)
{
    Dots(s);
    list->Put()->Set(s.data(), static_cast<unsigned>(s.size()));
}

} // namespace

int IgnorePtrArray::Compare(const void* a, const void* b) const
{
    return static_cast<const IgnoreMap*>(a)->h.Compare(static_cast<const IgnoreMap*>(b)->h, false);
}

// This array owns its items and destroys them with itself.
IgnoreArray::~IgnoreArray()
{
    for (int i = 0; i < Count(); ++i)
        Destroy(Get(i));
}

int IgnoreTable::Compare(const void* a, const void* b) const
{
    return static_cast<const IgnoreItem*>(a)->ignoreFile.SCompare(
        static_cast<const IgnoreItem*>(b)->ignoreFile);
}

// The copy gets a list of its own, an empty one when the source has none, so its ignoreList is
// never null.
void* IgnoreTable::Copy(const void* src) const
{
    const IgnoreItem* from = static_cast<const IgnoreItem*>(src);
    IgnoreItem* to = new IgnoreItem;
    to->ignoreFile = from->ignoreFile;
    to->ignoreList = new IgnoreArray;
    if (from->ignoreList)
        for (int i = 0; i < from->ignoreList->Count(); ++i)
            to->ignoreList->PutItem(from->ignoreList->Item(i));
    return to;
}

void IgnoreTable::Dump(void* e, StrBuf& buf) const
{
    buf.Append(&static_cast<IgnoreItem*>(e)->ignoreFile);
}

// A key with just the path is enough, since Compare looks at nothing but ignoreFile.
IgnoreItem* IgnoreTable::GetItem(const StrPtr& path) const
{
    IgnoreItem key;
    key.ignoreFile = path;
    return static_cast<IgnoreItem*>(Get(&key));
}

IgnoreItem* IgnoreTable::PutItem(const StrPtr& path, Error* e)
{
    if (IgnoreItem* found = GetItem(path))
        return found;
    IgnoreItem key;
    key.ignoreFile = path;
    return static_cast<IgnoreItem*>(Put(&key, e, Insert));
}

Ignore::Ignore() : ignoreTable(new IgnoreTable), ignoreFiles(new StrArray) { }

Ignore::~Ignore()
{
    // The list in force goes first, before the defaults and the table whose items it was filled
    // from.
    delete ignoreList;
    delete defaultList;
    delete ignoreTable;
    delete ignoreFiles;
}

void Ignore::Insert(StrArray* list, const char* line, const char* d, int lineno)
{
    std::string s = line;
    const std::string asRead = s;
    std::string b;
    // With this text in front, the patterns of such a line can match only paths that begin with it
    // too. A following ! is then no longer the first byte, so ToEntries does not take the line as
    // an exclusion.
    if (s.find("*****") != std::string::npos || s.find("...") != std::string::npos)
        b = "### SENSELESS JUXTAPOSITION ";
    // The ! moves ahead of the directory, as in !/ws/foo, because ToEntries looks for it in the
    // first byte.
    if (!s.empty() && s[0] == '!') {
        b += "!";
        s.erase(0, 1);
    }
    // A leading slash ties the line to the ignore file's own directory, so /foo yields no
    // any-depth patterns.
    bool anchored = !s.empty() && s[0] == '/';
    if (anchored)
        s.erase(0, 1);

    std::string base = d ? d : "";
    b += base;
    if (!base.empty() && base.back() != '/')
        b += "/";
    std::string e = b + "...";

    b += s;
    std::string r;
    if (!anchored && !s.empty() && s[0] == '*') {
        // The dots already cover leading stars, so they are dropped: *.o in /ws becomes /ws/....o,
        // which serves the directory itself and everything below.
        r = s.substr(
            s.find_first_not_of('*') == std::string::npos ? s.size() : s.find_first_not_of('*'));
        e += r;
    } else {
        r = s;
        e += "/" + s;
    }

    // A line such as build/ means the contents of a directory: it gives /ws/build/... and
    // /ws/.../build/..., but no pattern for a file called build.
    bool dirOnly = !asRead.empty() && asRead.back() == '/';
    if (dirOnly) {
        b += "...";
        e += "...";
    }
    bool plain = s.find('*') == std::string::npos || anchored;
    bool starred = r.find('*') != std::string::npos;
    // The direct form is left out for lines like *.o, where the any-depth form already includes
    // it.
    if (plain || starred)
        Emit(list, b);
    if (!anchored)
        Emit(list, e);

    // The second round covers what lies below a matched directory. Lines ending in a slash or in
    // ** reach that far already.
    if (!dirOnly && !(b.size() >= 2 && b.compare(b.size() - 2, 2, "**") == 0)) {
        b += "/...";
        e += "/...";
        if (plain || starred)
            Emit(list, b);
        if (!anchored)
            Emit(list, e);
    }
    std::string marker = std::string(kLine) + std::to_string(lineno) + ":" + asRead;
    list->Put()->Set(marker.data(), static_cast<unsigned>(marker.size()));
}

namespace {

// A line's texts as entries; false when a pattern is beyond what the
// matcher can hold, and the line is then left out.
bool ToEntries(const StrArray& texts, std::vector<IgnoreMap>& out)
{
    for (int i = 0; i < texts.Count(); ++i) {
        const StrBuf* t = texts.Get(i);
        IgnoreMap m;
        if (t->Length() && t->Text()[0] == '!') {
            m.exclude = true;
            m.h = StrRef(t->Text() + 1, t->Length() - 1);
        } else {
            m.h = *t;
        }
        Error e;
        // Line markers skip the limits because they are never matched against a path.
        if (!StartsWith(m.h, kLine) && (m.h.Overflows() || m.h.TooWild(&e)))
            return false;
        out.push_back(m);
    }
    return true;
}

} // namespace

IgnoreItem* Ignore::ParseFile(const StrPtr& path, const StrPtr& base)
{
    // The cache key is the path alone; base is used only on the first reading. Later changes to
    // the file on disk are not seen while the item stays in the table.
    if (IgnoreItem* cached = ignoreTable->GetItem(path))
        return cached;
    Error e;
    // The item is stored before the file is opened, so a file that cannot be opened leaves an
    // empty item and is not tried again.
    IgnoreItem* item = ignoreTable->PutItem(path, &e);
    if (!item)
        return nullptr;
    if (!item->ignoreList)
        item->ignoreList = new IgnoreArray;

    FileSysUPtr f(FileSys::Create(static_cast<FileSysType>(FST_TEXT | FST_L_CRLF)));
    f->Set(path);
    f->Open(FOM_READ, &e);
    if (e.Test())
        return item;

    std::vector<IgnoreMap> entries;
    StrBuf raw;
    std::string baseDir = Str(base);
    int lineno = 0;
    while (f->ReadLine(&raw, &e) != 0 && !e.Test()) {
        // Blank and comment lines are counted too, so the reported number agrees with the file.
        ++lineno;
        std::string s = Str(raw);
        size_t first = s.find_first_not_of(" \t\r\v\f");
        if (first == std::string::npos)
            continue;
        s = s.substr(first, s.find_last_not_of(" \t\r\v\f") - first + 1);
        if (s[0] == '#')
            continue;
        // A backslash lets a name begin with #: the line \#tmp stands for #tmp.
        if (s.size() > 1 && s[0] == '\\' && s[1] == '#')
            s.erase(0, 1);
        // A NUL cannot be part of a path; the line ends there.
        s.resize(strlen(s.c_str()));
        if (s.empty())
            continue;
        StrArray texts;
        Insert(&texts, s.c_str(), baseDir.c_str(), lineno);
        ToEntries(texts, entries);
    }
    f->Close(&e);
    // Without patterns no file marker is added either, so HasEntries stays false for a file of
    // comments alone.
    if (entries.empty())
        return item;

    IgnoreMap fileMarker;
    std::string marker = kFile + Str(path);
    fileMarker.h = StrRef(marker.data(), static_cast<unsigned>(marker.size()));
    item->ignoreList->PutItem(&fileMarker);
    // Going backwards gives later lines precedence and puts each line marker ahead of its
    // patterns. With *.o followed by !a.o, the exclusion is met first and a.o is kept.
    for (size_t i = entries.size(); i-- > 0;)
        item->ignoreList->PutItem(&entries[i]);
    return item;
}

void Ignore::InsertDefaults(const char* config)
{
    delete defaultList;
    defaultList = new IgnoreArray;
    StrArray texts;
    std::string c = config ? config : "";
    if (!c.empty())
        Insert(&texts, ("**/" + c).c_str(), "", 1);
    Insert(&texts, "**/.z9root", "", c.empty() ? 1 : 2);
    std::string marker = std::string(kFile) + kDefaults;
    texts.Put()->Set(marker.data(), static_cast<unsigned>(marker.size()));

    // For a config named cfg this is .../cfg/..., the pattern for paths below a directory of that
    // name. It is dropped, so the default rejects the name itself but not such contents.
    std::string skip = ".../" + c + "/...";
    // The backward walk brings the file marker, added last, to the front, as in the lists from
    // ParseFile.
    for (int i = texts.Count(); i-- > 0;) {
        const StrBuf* t = texts.Get(i);
        if (!c.empty() && Str(*t) == skip)
            continue;
        IgnoreMap m;
        m.h = *t;
        defaultList->PutItem(&m);
    }
}

void Ignore::BuildIgnoreFiles(const StrPtr& ignoreName)
{
    // The parsed flag is needed because an empty setting equals the initial ignoreStr and would
    // otherwise seem to have been handled.
    if (parsed && Str(ignoreName) == Str(ignoreStr))
        return;
    parsed = true;
    ignoreStr = ignoreName;
    ignoreFiles->Clear();
    relatives = 0;

    std::string s = Str(ignoreName);
    std::vector<std::string> names;
    if (s.find_first_of(";:") != std::string::npos) {
        for (char& c : s) {
            if (c == '\\')
                c = '/';
            else if (c == ':')
                c = ';';
        }
        size_t p = 0;
        while (p <= s.size()) {
            size_t end = s.find(';', p);
            if (end == std::string::npos)
                end = s.size();
            // Empty pieces are dropped, so a;;b gives two names.
            if (end > p)
                names.push_back(s.substr(p, end - p));
            p = end + 1;
        }
    } else if (!s.empty()) {
        names.push_back(s);
    }
    for (const std::string& n : names) {
        ignoreFiles->Put()->Set(n.data(), static_cast<unsigned>(n.size()));
        // Names without a slash are looked for in each directory from the path upwards; relatives
        // tells Build whether that search is needed.
        if (n.find('/') == std::string::npos)
            ++relatives;
    }
}

// Appends to out, without clearing it, the names of the kinds asked for, and returns how many it
// added.
int Ignore::GetIgnoreFiles(const StrPtr& ignoreName, int absolute, int relative, StrArray& out)
{
    BuildIgnoreFiles(ignoreName);
    int added = 0;
    for (int i = 0; i < ignoreFiles->Count(); ++i) {
        const StrBuf* n = ignoreFiles->Get(i);
        bool isRelative = !strchr(n->Text(), '/');
        if (isRelative ? relative : absolute) {
            out.Put()->Set(n);
            ++added;
        }
    }
    return added;
}

void Ignore::Build(const StrPtr& path, const StrPtr& ignoreName, const char* config)
{
    bool debug = z9debug.Level(DT_MAP) > 4;
    // New defaults make the assembled list out of date, so both are dropped together. A null
    // config leaves a name stored earlier in force.
    if ((config && strcmp(config, configName.Text())) || (!config && !configName.Length())) {
        delete ignoreList;
        ignoreList = nullptr;
        delete defaultList;
        defaultList = nullptr;
        configName.Set(config ? config : "");
    }
    if (!defaultList)
        InsertDefaults(configName.Length() ? configName.Text() : nullptr);

    auto putDefaults = [this](IgnorePtrArray* list) {
        for (int i = 0; i < defaultList->Count(); ++i)
            list->PutItem(defaultList->Item(i));
    };

    // "unset": the defaults alone, whatever list was in force before.
    if (Str(ignoreName) == kUnset) {
        if (!unsetInForce) {
            delete ignoreList;
            ignoreList = nullptr;
            // With the depths cleared, no later path can be taken as a neighbour of the list that
            // was in force before.
            dirDepth.Clear();
            foundDepth.Clear();
            unsetInForce = true;
        }
        if (!ignoreList)
            ignoreList = new IgnorePtrArray;
        if (!ignoreList->Count())
            putDefaults(ignoreList);
        return;
    }

    std::string p = Parent(Slashed(path));
    std::string depth = Str(dirDepth);
    std::string found = Str(foundDepth);
    // A list made from another setting is never reused.
    bool fresh = unsetInForce || !parsed || Str(ignoreName) != Str(ignoreStr);
    // The flag is lowered only after fresh has used it. The unset branch leaves ignoreStr alone,
    // so returning to the former setting would otherwise look like no change.
    unsetInForce = false;

    if (!fresh && ignoreList && !depth.empty()) {
        if (SameText(p, depth)) {
            if (debug)
                z9debug.printf("Ignore optimization - same directory: %s\n", p.c_str());
            return;
        }
        // Going up without passing the deepest file that has entries changes nothing. With the
        // list made for /ws/a/b and foundDepth /ws, a path in /ws/a can use it as it is.
        if (IsUnder(depth, p) && !IsUnder(p, depth) && !found.empty() && IsUnder(p, found)) {
            dirDepth.Set(p.data(), static_cast<unsigned>(p.size()));
            if (debug)
                z9debug.printf(
                    "Ignore optimization - higher directory, higher than last found ignorefile: "
                    "%s vs %s\n",
                    p.c_str(), found.c_str());
            return;
        }
    }

    BuildIgnoreFiles(ignoreName);
    dirDepth.Set(p.data(), static_cast<unsigned>(p.size()));

    if (!fresh && relatives && ignoreList && !p.empty() && (found.empty() || IsUnder(p, found))) {
        // The list holds the files with entries of foundDepth and above; a
        // directory between p and foundDepth with a file of entries, cached
        // or new, needs a new list.
        bool rebuild = false;
        for (std::string dir = p; !dir.empty() && !rebuild; dir = Parent(dir)) {
            // Files from here upwards are in the list already, so just the directories between p
            // and foundDepth need a look.
            if (!found.empty() && SameText(dir, found))
                break;
            for (int i = 0; i < ignoreFiles->Count() && !rebuild; ++i) {
                const StrBuf* n = ignoreFiles->Get(i);
                if (strchr(n->Text(), '/'))
                    continue;
                std::string file = InDir(dir, Str(*n));
                StrRef key(file.c_str(), static_cast<unsigned>(file.size()));
                IgnoreItem* item = ignoreTable->GetItem(key);
                if (item) {
                    rebuild = HasEntries(item);
                } else if (FileSys::FileExists(file.c_str())) {
                    rebuild = true;
                } else {
                    Error e;
                    // Remembers the missing file as an empty item, so the next path in this
                    // directory needs no call to FileExists.
                    if (IgnoreItem* absent = ignoreTable->PutItem(key, &e))
                        if (!absent->ignoreList)
                            absent->ignoreList = new IgnoreArray;
                }
            }
        }
        if (!rebuild) {
            if (debug)
                z9debug.printf("Ignore optimization - lower directory, no additional ignorefiles: "
                               "%s\n",
                    p.c_str());
            return;
        }
    }

    IgnorePtrArray* list = new IgnorePtrArray;
    // Defaults go in first, and as the first match decides, no line of an ignore file can overrule
    // them.
    putDefaults(list);
    int newFiles = 0;
    std::string deepest;
    for (int i = 0; i < ignoreFiles->Count(); ++i) {
        std::string name = Str(*ignoreFiles->Get(i));
        if (name.find('/') != std::string::npos) {
            // A name with a slash is read without a base directory, so its patterns are not tied
            // to one. It also stays out of newFiles and deepest, since it applies wherever the
            // path lies.
            IgnoreItem* item =
                ParseFile(StrRef(name.c_str(), static_cast<unsigned>(name.size())), StrRef::Null());
            for (int k = 0; HasEntries(item) && k < item->ignoreList->Count(); ++k)
                list->PutItem(item->ignoreList->Item(k));
            continue;
        }
        // Climbing from the path's own directory puts the nearest file first, so its lines win
        // over those from directories above.
        for (std::string dir = p; !dir.empty(); dir = Parent(dir)) {
            std::string file = InDir(dir, name);
            IgnoreItem* item = ParseFile(StrRef(file.c_str(), static_cast<unsigned>(file.size())),
                StrRef(dir.c_str(), static_cast<unsigned>(dir.size())));
            if (!HasEntries(item))
                continue;
            for (int k = 0; k < item->ignoreList->Count(); ++k)
                list->PutItem(item->ignoreList->Item(k));
            ++newFiles;
            // The directories tried are p and its ancestors, so the longest name is the deepest.
            if (dir.size() > deepest.size())
                deepest = dir;
        }
    }

    // When no relative file has entries, the old list can stay: patterns it took from such files
    // elsewhere begin with their own directory.
    if (newFiles || !ignoreList || fresh) {
        if (debug)
            z9debug.printf("Ignore %sbuilt - %d new files, %d lines: %s\n", ignoreList ? "re" : "",
                newFiles, list->Count(), p.c_str());
        delete ignoreList;
        ignoreList = list;
        foundDepth.Set(deepest.data(), static_cast<unsigned>(deepest.size()));
    } else {
        if (debug)
            z9debug.printf("Ignore not rebuilt - no new files found: %s\n", p.c_str());
        delete list;
    }

    if (z9debug.Level(DT_MAP) > 3) {
        z9debug.printf("\n\tIgnore list:\n\n");
        for (int i = 0; i < ignoreList->Count(); ++i) {
            IgnoreMap* m = ignoreList->Item(i);
            z9debug.printf("\t%s%s\n", m->exclude ? "!" : "", m->h.Text());
        }
        z9debug.printf("\n");
    }
}

// Returns 1 to reject and 0 to keep. The list must already have been built for this path.
int Ignore::RejectCheck(const StrPtr& path, bool isDir, StrBuf* line)
{
    std::string p = Slashed(path);
    // The final slash lets a directory meet patterns like /ws/build/..., which a file /ws/build
    // cannot match.
    if (isDir && (p.empty() || p.back() != '/'))
        p += "/";
    StrRef target(p.c_str(), static_cast<unsigned>(p.size()));
    bool debug = z9debug.Level(DT_MAP) > 2;
    const char* kind = isDir ? "dir" : "file";

    // Stands for everything below the directory, to be joined with exclusions. Given out/ and then
    // !out/keep.c, the directory /ws/out/ does not match the exclusion itself, but the two
    // overlap, so it is kept and keep.c can still be reached.
    MapTable dirTable;
    if (isDir) {
        std::string all = p + "...";
        StrRef a(all.c_str(), static_cast<unsigned>(all.size()));
        dirTable.Insert(a, a, MfMap);
    }

    std::string file = "NONE", rule;
    for (int i = 0; ignoreList && i < ignoreList->Count(); ++i) {
        IgnoreMap* m = ignoreList->Item(i);
        if (StartsWith(m->h, kFile)) {
            file.assign(m->h.Text() + strlen(kFile), m->h.Length() - strlen(kFile));
            continue;
        }
        if (StartsWith(m->h, kLine)) {
            rule.assign(m->h.Text() + strlen(kLine), m->h.Length() - strlen(kLine));
            continue;
        }
        int coff = 0;
        MapParams params;
        bool hit = m->h.Match1(target, coff) == 0 && m->h.Match2(target, params);
        // A directory under which an exclusion could keep a file is kept.
        if (!hit && isDir && m->exclude)
            hit = dirTable.JoinCheck(LHS, m->h);
        if (!hit)
            continue;
        if (debug)
            z9debug.printf("\n\t%s[%s]\n\tmatch[%s%s]%s\n\tignore[%s]\n\n", kind, p.c_str(),
                m->exclude ? "+" : "-", m->h.Text(), m->exclude ? "KEEP" : "REJECT", file.c_str());
        // The rule already holds number and text, so the result reads like /ws/names:3:*.o. The
        // caller's buffer is left untouched when nothing matches.
        if (line) {
            std::string l = file + ":" + rule;
            line->Set(l.data(), static_cast<unsigned>(l.size()));
        }
        return m->exclude ? 0 : 1;
    }
    if (debug)
        z9debug.printf("\n\t%s[%s]\n\tmatch[+NONE]KEEP\n\tignore[NONE]\n\n", kind, p.c_str());
    return 0;
}

int Ignore::Reject(const StrPtr& path, const StrPtr& ignoreName, const char* config, StrBuf* line)
{
    Build(path, ignoreName, config);
    return RejectCheck(path, false, line);
}

int Ignore::RejectDir(
    const StrPtr& path, const StrPtr& ignoreName, const char* config, StrBuf* line)
{
    Build(path, ignoreName, config);
    return RejectCheck(path, true, line);
}

// Shows the assembled list in matching order, markers included, with the ! put back before
// exclusions. The result counts whatever out held beforehand as well.
int Ignore::List(const StrPtr& path, const StrPtr& ignoreName, const char* config, StrArray* out)
{
    Build(path, ignoreName, config);
    for (int i = 0; ignoreList && i < ignoreList->Count(); ++i) {
        IgnoreMap* m = ignoreList->Item(i);
        StrBuf* t = out->Put();
        if (m->exclude)
            t->Set("!");
        t->Append(&m->h);
    }
    return out->Count();
}
