// Directories around a file and temporary names.
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "support/error.h"
#include "support/random.h"
#include "support/strarray.h"
#include "support/z9tunable.h"
#include "sys/enviro.h"
#include "sys/fileiobinary.h"
#include "sys/filesys.h"
#include "sys/pathsys.h"
#include "sys/pid.h"

const StrRef DS_STORE_NAME(".DS_Store", 9);

namespace {

const char lclTemp[] = "tmp.%d.%s.%d";
const char gblTemp[] = "/tmp";

thread_local int tempCounter = 0;

// The parent of path in the path syntax; false when there is none.
bool ParentOf(const StrPtr& path, int charSet, StrBuf& parent)
{
    PathSysUPtr p = PathSys::CreateUPtr();
    p->SetCharSet(charSet);
    p->Set(path);
    bool ok = p->ToParent() && p->Length() > 0;
    parent.Set(*p);
    return ok;
}

void JoinLocal(const StrPtr& dir, const StrPtr& name, int charSet, StrBuf& out)
{
    PathSysUPtr p = PathSys::CreateUPtr();
    p->SetCharSet(charSet);
    p->SetLocal(dir, name);
    out.Set(*p);
}

void SysText(StrBuf& out) { Error::StrError(out); }

void TrimSeparators(StrBuf& p)
{
    unsigned n = p.Length();
    while (n > 1 && p.Text()[n - 1] == '/')
        --n;
    p.SetLength(n);
    p.Terminate();
}

// The working directory is read into this many bytes; a longer one
// counts as unreadable.
constexpr size_t cwdBufferSize = 2048;

// A relative path made absolute against the working directory; left as
// it is when that cannot be read.
void MakeAbsolute(StrBuf& p)
{
    if (p.Length() && p.Text()[0] == '/')
        return;
    char cwd[cwdBufferSize];
    if (!getcwd(cwd, sizeof(cwd)))
        return;
    StrBuf full(cwd);
    if (p.Length()) {
        if (full.Length() && full.End()[-1] != '/')
            full.Append("/");
        full.Append(&p);
    }
    p.Set(full);
}

bool HasDotDot(const char* s, const char* end)
{
    while (s < end) {
        while (s < end && *s == '/')
            ++s;
        const char* c = s;
        while (s < end && *s != '/')
            ++s;
        if (s - c == 2 && c[0] == '.' && c[1] == '.')
            return true;
    }
    return false;
}

// Whether dir lies strictly below root, without a ".." that would lead
// back out of it. Both are compared in one form (absolute when they
// differ) with trailing separators dropped, so "root/" and a relative
// spelling of the root still bound the walk.
bool StrictlyBelow(const StrPtr& dirIn, const StrPtr& rootIn, int charSet)
{
    StrBuf dir(dirIn), root(rootIn);
    bool dirAbs = dir.Length() && dir.Text()[0] == '/';
    bool rootAbs = root.Length() && root.Text()[0] == '/';
    if (dirAbs != rootAbs) {
        MakeAbsolute(dir);
        MakeAbsolute(root);
    }
    TrimSeparators(dir);
    TrimSeparators(root);
    if (StrPtr::SCompare(dir.Text(), root.Text()) == 0)
        return false;

    PathSysUPtr p = PathSys::CreateUPtr();
    p->SetCharSet(charSet);
    p->Set(dir);
    bool under = p->IsUnderRoot(root) != 0;
    return under && !HasDotDot(dir.Text() + root.Length(), dir.End());
}

bool SameDir(const StrPtr& a, const char* b)
{
    StrBuf x(a), y(b);
    MakeAbsolute(x);
    TrimSeparators(x);
    TrimSeparators(y);
    return StrPtr::SCompare(x.Text(), y.Text()) == 0;
}

bool IsDirNoFollow(const char* path)
{
    struct stat sb;
    return lstat(path, &sb) == 0 && S_ISDIR(sb.st_mode);
}

} // namespace

void FileSys::TempName(char* buf)
{
    int max = Z9Tunable::Get(Z9TUNE_FILESYS_MAXTMP);
    if (max < 1)
        max = 1;
    long long next = static_cast<long long>(tempCounter) + Random::Integer(1, 100);
    tempCounter = static_cast<int>(next % max);
    char tid[24];
    snprintf(tid, sizeof(tid), "%lld", Pid::GetThreadID64());
    snprintf(buf, TempNameSize, lclTemp, Pid::GetID(), tid, tempCounter);
}

void FileSys::SetTempIn(const StrPtr& dir)
{
    char name[TempNameSize];
    TempName(name);
    StrBuf full;
    JoinLocal(dir, StrRef(name), charSet, full);
    Set(full);
    tempCreate = 1;
}

void FileSys::NextTempName()
{
    StrBuf dir;
    ParentOf(*Path(), charSet, dir);
    SetTempIn(dir);
}

void FileSys::PickTempIn(const StrPtr& dir, int tries)
{
    for (int i = 0; i < tries; ++i) {
        SetTempIn(dir);
        if (!(Stat() & (FSF_EXISTS | FSF_SYMLINK)))
            break;
    }
}

void FileSys::MakeLocalTemp(char* file)
{
    StrBuf dir;
    ParentOf(StrRef(file ? file : ""), charSet, dir);
    PickTempIn(dir, Z9Tunable::Get(Z9TUNE_FILESYS_MAKETMP));
}

void FileSys::MakeGlobalTemp()
{
    StrBuf dir;
    {
        Enviro env;
        env.SetCharSet(charSet);
        const char* d = env.Get("TEMP");
        if (!d)
            d = env.Get("TMP");
        dir.Set(d ? d : gblTemp);
    }
    PickTempIn(dir, 10);
}

void FileSys::MkDir(const StrPtr& p, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (e->Test())
        return;

    StrBuf parent;
    if (!ParentOf(p, charSet, parent))
        return;

    struct stat sb;
    if (stat(parent.Text(), &sb) == 0 && S_ISDIR(sb.st_mode) && sb.st_nlink != 0)
        return;

    MkDir(parent, e);
    if (e->Test())
        return;
    // An existing name is ignored: a plain file in the way surfaces when
    // the file itself is opened.
    if (mkdir(parent.Text(), 0777) < 0 && errno != EEXIST)
        e->Sys("mkdir", parent.Text());
}

// With preserveRoot set the walk removes only directories strictly below
// it: a path that is not under the root, or that leaves it through "..",
// never makes it remove a directory outside.
void FileSys::RmDir(const StrPtr& p, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (e->Test())
        return;

    StrBuf parent;
    if (!ParentOf(p, charSet, parent))
        return;

    if (preserveCWD) {
        char cwd[cwdBufferSize];
        if (!getcwd(cwd, sizeof(cwd))) {
            StrBuf text;
            SysText(text);
            e->Sys("getcwd", text.Text());
            return;
        }
        if (SameDir(parent, cwd))
            return;
    }
    if (preserveRoot.Length() && !StrictlyBelow(parent, preserveRoot, charSet))
        return;

    if (rmdir(parent.Text()) == 0) {
        RmDir(parent, e);
        return;
    }

    // A directory that holds only the desktop metadata file counts as
    // empty.
    StrBuf dsPath;
    JoinLocal(parent, DS_STORE_NAME, charSet, dsPath);
    if (!FileExists(dsPath.Text()))
        return;

    FileIOBinary d;
    d.Set(parent);
    Error se;
    std::unique_ptr<StrArray> list(d.ScanDir(&se));
    int count = list ? list->Count() : 0;
    if (count != 1)
        return;

    if (unlink(dsPath.Text()) < 0) {
        e->Sys("unlink", dsPath.Text());
        return;
    }
    if (rmdir(parent.Text()) == 0)
        RmDir(parent, e);
}

// Entries are judged without following links: a link inside the tree is
// removed, never purged through, so a purge cannot reach into whatever a
// link points at.
void FileSys::PurgeDir(const char* dir, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (!dir || !FileExists(dir))
        return;

    FileIOBinary d;
    d.Set(StrRef(dir));
    std::unique_ptr<StrArray> list(d.ScanDir(e));
    if (!list)
        return;

    for (int i = 0; i < list->Count() && !e->Test(); ++i) {
        StrBuf entry;
        JoinLocal(StrRef(dir), *list->Get(i), charSet, entry);
        if (IsDirNoFollow(entry.Text()))
            PurgeDir(entry.Text(), e);
        else if (unlink(entry.Text()) < 0)
            e->Sys("unlink", entry.Text());
    }

    if (e->Test())
        return;
    d.Chmod(FPM_RW);
    if (rmdir(dir) < 0) {
        StrBuf text;
        SysText(text);
        e->Sys("rmdir", text.Text());
    }
}
