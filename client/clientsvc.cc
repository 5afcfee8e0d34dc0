/*
 * Turns a path received from the server into a file object, but only after checking where it
 * points. The path and type variables are looked up first, then the object is created, and
 * CheckFilePath must accept it before the caller gets it. That check refuses NULs, dot-dot
 * components, protected files and anything outside the configured roots, judged as written and
 * again with links followed. PruneRoot reads the same root lists to decide how far up empty
 * directories may be removed. Relative roots are resolved against the process's directory, not the
 * one cached in Client.
 */
#include "client/clientsvc.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "client/clientuser.h"
#include "client/lookuptype.h"
#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "msgs/msgclient.h"
#include "msgs/msgdm.h"
#include "msgs/z9tag.h"
#include "support/error.h"
#include "support/strarray.h"
#include "sys/pathsys.h"

namespace {

// ".." alone or between slashes anywhere in the path.
bool HasDotDotComponent(const StrPtr& p)
{
    const char* s = p.Text();
    const char* end = p.End();
    for (const char* c = s; c + 1 < end; ++c) {
        // Both sides of the dots must be a slash or an end of the path: "a/../b" and ".." match,
        // "a..b" and "..." do not.
        if ((c == s || c[-1] == '/') && c[0] == '.' && c[1] == '.' && (c + 2 == end || c[2] == '/'))
            return true;
    }
    return false;
}

std::string ProcessCwd()
{
    char buf[PATH_MAX];
    return getcwd(buf, sizeof(buf)) ? std::string(buf) : std::string("/");
}

// Joins without tidying up, so dots and double slashes remain. The result is not empty even for an
// empty path.
std::string Absolute(const std::string& p, const std::string& cwd)
{
    if (!p.empty() && p[0] == '/')
        return p;
    return cwd + "/" + p;
}

// The path with its deepest existing ancestor replaced by where that
// really is; the missing components after it are kept as written. False
// when something exists on the way that cannot be resolved (a dangling
// or looping link, a directory that cannot be searched).
bool Canonical(const std::string& abs, std::string& out)
{
    std::string head = abs;
    std::string tail;
    // Each round moves one component from head to tail. If /w/link points to /d and holds no
    // "new", then /w/link/new/f is cut back to /w/link with tail "new/f", and the result is
    // /d/new/f. The loop ends at "/" at the latest.
    for (;;) {
        char buf[PATH_MAX];
        if (realpath(head.c_str(), buf)) {
            out = buf;
            if (!tail.empty()) {
                if (out.empty() || out.back() != '/')
                    out += '/';
                out += tail;
            }
            return true;
        }
        // Only a missing component allows the climb; any other failure means the real place is
        // unknown.
        if (errno != ENOENT && errno != ENOTDIR)
            return false;
        struct stat sb;
        // The entry exists although it could not be resolved, as with a dangling link. Treating it
        // as missing would keep its name as if it were a plain component.
        if (lstat(head.c_str(), &sb) == 0)
            return false;
        size_t slash = head.find_last_of('/');
        if (slash == std::string::npos || head == "/")
            return false;
        std::string last = head.substr(slash + 1);
        // Empty after a trailing or doubled slash; skipping it keeps the tail free of extra
        // slashes.
        if (!last.empty())
            tail = tail.empty() ? last : last + "/" + tail;
        head = slash ? head.substr(0, slash) : std::string("/");
    }
}

// The elements of a ";" list as absolute paths; "." stands for cwd.
std::vector<std::string> Roots(const StrPtr& list, const std::string& cwd)
{
    std::vector<std::string> roots;
    const char* s = list.Text();
    const char* end = list.End();
    // Empty elements are passed over: with cwd "/w", ";./a;b" gives "/w/a" and "/w/b".
    while (s < end) {
        const char* semi = static_cast<const char*>(memchr(s, ';', end - s));
        const char* stop = semi ? semi : end;
        if (stop > s) {
            std::string r(s, stop);
            if (r[0] == '.')
                r = cwd + r.substr(1);
            if (!r.empty())
                roots.push_back(Absolute(r, cwd));
        }
        s = semi ? semi + 1 : end;
    }
    return roots;
}

bool UnderRoot(const std::string& path, const std::string& root)
{
    PathSysUPtr p = PathSys::CreateUPtr();
    p->Set(StrRef(path.c_str(), static_cast<unsigned>(path.size())));
    return p->IsUnderRoot(StrRef(root.c_str(), static_cast<unsigned>(root.size())));
}

// Whether the file, once its existing parents are followed to where they
// really are, still lies inside one of the bounds (followed likewise).
bool ResolvedInside(const StrPtr& path, const std::vector<std::string>& bounds)
{
    std::string cwd = ProcessCwd();
    std::string abs = Absolute(std::string(path.Text(), path.Length()), cwd);
    // A trailing slash names the directory itself: every component of
    // such a path is followed.
    std::string parent, name;
    if (abs.back() == '/') {
        parent = abs;
    } else {
        // The last component is kept as a name and not followed, so a path that names a link is
        // judged by where the link itself lies, not by its target.
        size_t slash = abs.find_last_of('/');
        parent = slash ? abs.substr(0, slash) : std::string("/");
        name = abs.substr(slash + 1);
    }

    std::string real;
    if (!Canonical(parent, real))
        return false;
    if (!name.empty()) {
        if (real.back() != '/')
            real += '/';
        real += name;
    }

    for (const std::string& b : bounds) {
        std::string rb;
        // A bound that cannot be resolved is passed over, and the others may still accept the
        // file.
        if (Canonical(b, rb) && UnderRoot(real, rb))
            return true;
    }
    return false;
}

// The path with its control bytes written as %XX, NULs included.
void Shown(const StrPtr& path, StrBuf& out)
{
    static const char hex[] = "0123456789ABCDEF";
    out.Clear();
    for (const char* p = path.Text(); p < path.End(); ++p) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and pass the test below 0x20.
        // UTF-8 text is thus kept, while a NUL becomes "%00" and 0x1f becomes "%1F".
        unsigned char b = static_cast<unsigned char>(*p);
        if (b < 0x20 || b == 0x7f) {
            char esc[3] = { '%', hex[b >> 4], hex[b & 15] };
            out.Append(esc, 3);
        } else {
            out.Append(p, 1);
        }
    }
}

} // namespace

// Null means that no conversion is to be done, as when the client has no content character set.
// FromServer converts from UTF-8 to that set, FromClient the other way round.
CharSetCvt* ClientSvc::XCharset(Client* c, XDir dir)
{
    int cs = c->ContentCharset();
    if (!cs)
        return nullptr;
    switch (dir) {
    case FromServer:
        return CharSetCvt::FindCachedCvt(
            c->GetCharSetCvtCache(), CharSetApi::UTF_8, CharSetApi::CharSet(cs));
    case FromClient:
        return CharSetCvt::FindCachedCvt(
            c->GetCharSetCvtCache(), CharSetApi::CharSet(cs), CharSetApi::UTF_8);
    }
    return nullptr;
}

// False wherever writing the file may change its length. Line endings are one such case: "a\nb\n"
// has 4 bytes, but 6 with CRLF. Text therefore qualifies only without a converter and with local
// or LF line endings.
bool ClientSvc::SizeMatchesDepot(FileSysType type, CharSetCvt* cvt)
{
    if (type & FST_M_APPLE)
        return false;
    switch (type & FST_MASK) {
    case FST_RESOURCE:
    case FST_UNICODE:
    case FST_UTF16:
    case FST_UTF8:
        return false;
    case FST_TEXT: {
        int le = type & FST_L_MASK;
        return !cvt && (le == FST_L_LOCAL || le == FST_L_LF);
    }
    default:
        return true;
    }
}

int ClientSvc::CheckFilePath(Client* c, FileSys* f, Error* e, int skipClientPath)
{
    Error local;
    if (!e)
        e = &local;
    const StrPtr& path = *f->Path();

    // What the system calls would see stops at a NUL; what was checked
    // would not.
    if (memchr(path.Text(), 0, path.Length())) {
        StrBuf shown;
        Shown(path, shown);
        e->Set(MsgDm::IdEmbeddedNul) << shown;
        return 0;
    }
    // skipClientPath lifts this test and the root limits below, but not the NUL test or the
    // system-ignore table.
    if (!skipClientPath && HasDotDotComponent(path)) {
        e->Set(MsgDm::IdRelPath) << path;
        return 0;
    }
    if (c->CheckSystemIgnore(path.Text())) {
        e->Set(MsgClient::PathProtected) << path;
        return 0;
    }
    if (skipClientPath)
        return 1;

    const StrPtr& clientPath = c->GetClientPath();
    // Without a client path there is no limit; the temporary directory counts as a bound only
    // beside a client path.
    if (!clientPath.Length())
        return 1;
    const StrPtr& tempPath = c->GetTempPath();
    // The path as written must lie under a bound first; then the same must hold once links are
    // followed. Failing either test ends in the same error.
    if (f->IsUnderPath(clientPath) || f->IsUnderPath(tempPath)) {
        std::string cwd = ProcessCwd();
        std::vector<std::string> bounds = Roots(clientPath, cwd);
        std::vector<std::string> temps = Roots(tempPath, cwd);
        bounds.insert(bounds.end(), temps.begin(), temps.end());
        if (ResolvedInside(path, bounds))
            return 1;
    }
    e->Set(MsgClient::NotUnderPath) << path << clientPath;
    return 0;
}

// The file object serves only to carry the path into the check; the file itself is not opened
// here.
int ClientSvc::CheckPath(Client* c, const StrPtr& path, Error* e)
{
    std::unique_ptr<FileSys> f(FileSys::Create(FST_BINARY));
    f->Set(path);
    return CheckFilePath(c, f.get(), e, 0);
}

// The caller owns the returned object. On failure the result is null and the error has already
// been shown here.
FileSys* ClientSvc::FileFromPathNoVar(
    Client* c, const StrPtr* path, FileSysType type, const StrPtr* utf8bom, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    ClientUser* ui = c->GetUi();
    FileSys* f = ui ? ui->File(type) : FileSys::Create(type);
    if (!f) {
        e->Set(MsgClient::FileOpenError);
        c->OutputError(e);
        return nullptr;
    }
    f->content_charSet = c->ContentCharset();
    // For UTF-8 files a numeric utf8bom overrides the client's character set: 1 asks for a byte
    // order mark, any other number for none.
    if ((type & FST_MASK) == FST_UTF8 && utf8bom && utf8bom->IsNumeric(0))
        f->content_charSet = utf8bom->Atoi() == 1 ? CharSetApi::UTF_8_BOM : CharSetApi::UTF_8;
    f->Set(*path, e);
    if (e->Test() || !CheckFilePath(c, f, e, 0)) {
        delete f;
        c->OutputError(e);
        return nullptr;
    }
    return f;
}

FileSys* ClientSvc::FileFromPath(Client* c, const char* pathVar, const char* typeVar, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    StrPtr* path = c->TransFname()->GetVar(pathVar, e);
    if (!path)
        return nullptr;
    StrPtr* code = c->GetVar(typeVar);
    StrPtr* utf8bom = c->GetVar(Z9Tag::v_utf8bom);

    Error te;
    FileSysType type = LookupType(code, &te);
    if (te.Test()) {
        // Servers from level 54 on get an error for an unknown type; with older ones the work goes
        // on with the type LookupType returned.
        if (c->protocolServer >= 54) {
            e->Merge(te);
            return nullptr;
        }
    }
    return FileFromPathNoVar(c, path, type, utf8bom, e);
}

FileSys* ClientSvc::FileFromPath(Client* c, const char* pathVar, Error* e)
{
    return FileFromPath(c, pathVar, Z9Tag::v_type, e);
}

FileSys* ClientSvc::File(Client* c, Error* e)
{
    return FileFromPath(c, Z9Tag::v_path, Z9Tag::v_type, e);
}

// Sets root to the directory that limits pruning, or leaves it empty when neither a client path
// nor a client root is given. Paths are compared as written, without following links.
void ClientSvc::PruneRoot(Client* c, const StrPtr& path, const StrPtr* clientRoot, StrBuf& root)
{
    root.Clear();
    std::string cwd = ProcessCwd();
    std::string abs = Absolute(std::string(path.Text(), path.Length()), cwd);

    std::string bound;
    const StrPtr& clientPath = c->GetClientPath();
    if (clientPath.Length()) {
        std::vector<std::string> roots = Roots(clientPath, cwd);
        std::vector<std::string> temps = Roots(c->GetTempPath(), cwd);
        roots.insert(roots.end(), temps.begin(), temps.end());
        // The longest matching root wins: with "/w;/w/a", the file /w/a/b/f is bound by /w/a.
        for (const std::string& r : roots)
            if (UnderRoot(abs, r) && r.size() > bound.size())
                bound = r;
        // Outside every bound nothing may go.
        if (bound.empty())
            bound = abs;
    }
    if (clientRoot && clientRoot->Length()) {
        std::string cr = Absolute(std::string(clientRoot->Text(), clientRoot->Length()), cwd);
        // The deeper of the two wins; an unrelated client root holds
        // nothing of the file, so nothing is removed.
        if (bound.empty() || !UnderRoot(bound, cr))
            bound = cr;
    }
    root.Set(bound.c_str(), static_cast<unsigned>(bound.size()));
}

// A missing name and an unfamiliar one both give FS_DIGEST_UNKNOWN, so callers need no null test
// of their own.
FileDigestType clientFileDigestType(const StrPtr* name)
{
    if (!name)
        return FS_DIGEST_UNKNOWN;
    if (!StrPtr::SCompare(name->Text(), Z9Tag::v_digestTypeMD5))
        return FS_DIGEST_MD5;
    if (!StrPtr::SCompare(name->Text(), Z9Tag::v_digestTypeGitText))
        return FS_DIGEST_GIT_TEXT_SHA1;
    if (!StrPtr::SCompare(name->Text(), Z9Tag::v_digestTypeGitBinary))
        return FS_DIGEST_GIT_BINARY_SHA1;
    if (!StrPtr::SCompare(name->Text(), Z9Tag::v_digestTypeSHA256))
        return FS_DIGEST_SHA256;
    return FS_DIGEST_UNKNOWN;
}

int clientDirectoryEntryCount(StrPtr* dir, Error* e)
{
    std::unique_ptr<FileSys> f(FileSys::Create(FST_TEXT));
    f->Set(*dir);
    int st = f->Stat();
    // A link to a directory counts as no directory, so its target is not scanned.
    if (!(st & FSF_DIRECTORY) || (st & FSF_SYMLINK))
        return 0;
    std::unique_ptr<StrArray> names(f->ScanDir(e));
    // A failed scan also gives 0; e tells it apart from an empty directory.
    return names ? names->Count() : 0;
}
