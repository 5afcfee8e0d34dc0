/*
 * Implements path-level file operations with POSIX and Linux calls: status, truncation, renaming,
 * permissions, times and extended attributes. They work on Path(), not on an open descriptor.
 * Rename is the involved one: when the plain rename fails and one path contains the other, it can
 * move the source to a temporary name, make or remove directories, and rename again. File modes
 * are masked with a umask read once per process, and Stat can leave the modification time for
 * StatModTime to reuse.
 */
#include "sys/fileio.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <memory>
#include <vector>

#include "msgs/msgsupp.h"
#include "support/datetime.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/strbufdict.h"
#include "support/z9tunable.h"
#include "sys/fileiobinary.h"

namespace {

// The mask can only be read by setting one, so it is 0 until the second call puts the old value
// back. Umask keeps the result in a static local, which limits this to one time per process.
int ReadUmask()
{
    mode_t m = umask(0);
    umask(m);
    return static_cast<int>(m);
}

// Whether the directory dir holds more than one object: a single entry
// that is a directory is judged by its own entries. False with ok cleared
// when a directory cannot be listed.
bool HoldsMoreThanOne(const StrPtr& dir, bool& ok)
{
    FileIOBinary d;
    d.Set(dir);
    Error e;
    std::unique_ptr<StrArray> list(d.ScanDir(&e));
    if (!list || e.Test()) {
        ok = false;
        return false;
    }
    bool more = false;
    if (list->Count() >= 2) {
        more = true;
    } else if (list->Count() == 1) {
        StrBuf sub;
        sub.Set(dir);
        sub.Append("/");
        sub.Append(list->Get(0));
        struct stat sb;
        // lstat does not follow links, so a link to a directory counts as a single object and is
        // not entered. With a/b holding only the directory c, and c holding x and y, the recursion
        // answers true; an empty directory answers false.
        if (lstat(sub.Text(), &sb) == 0 && S_ISDIR(sb.st_mode))
            more = HoldsMoreThanOne(sub, ok);
    }
    return more;
}

} // namespace

int FileIO::Umask()
{
    static const int mask = ReadUmask();
    return mask;
}

FileIO::FileIO() { (void)Umask(); }

int FileIO::Stat()
{
    struct stat sb;
    if (lstat(Path()->Text(), &sb) < 0)
        return 0;

    int flags = FSF_EXISTS;
    if (S_ISLNK(sb.st_mode)) {
        // A link is described by its target, with FSF_SYMLINK added. If the target is missing the
        // answer lacks FSF_EXISTS, so both Truncate methods do nothing for such a link.
        if (stat(Path()->Text(), &sb) < 0)
            return FSF_SYMLINK;
        flags |= FSF_SYMLINK;
    }

    if (sb.st_mode & S_IWUSR)
        flags |= FSF_WRITEABLE;
    if (sb.st_mode & S_IXUSR)
        flags |= FSF_EXECUTABLE;
    if (S_ISDIR(sb.st_mode))
        flags |= FSF_DIRECTORY | FSF_SPECIAL;
    else if (!S_ISREG(sb.st_mode))
        flags |= FSF_SPECIAL;
    if (sb.st_size == 0)
        flags |= FSF_EMPTY;

    if (allowStatCache && !(flags & FSF_SYMLINK)) {
        cachedSize = sb.st_size;
        cachedModTime = sb.st_mtime;
        statCacheValid = 1;
    }
    return flags;
}

long long FileIO::StatModTime()
{
    if (allowStatCache && statCacheValid)
        return DateTime::Centralize(cachedModTime);
    struct stat sb;
    if (stat(Path()->Text(), &sb) < 0)
        return 0;
    return DateTime::Centralize(sb.st_mtime);
}

long long FileIO::StatAccessTime()
{
    struct stat sb;
    if (stat(Path()->Text(), &sb) < 0)
        return 0;
    return DateTime::Centralize(sb.st_atime);
}

void FileIO::StatModTimeHP(DateTimeHighPrecision* t)
{
    if (!t)
        return;
    struct stat sb;
    if (stat(Path()->Text(), &sb) < 0) {
        *t = DateTimeHighPrecision(0, 0);
        return;
    }
    *t = DateTimeHighPrecision(
        DateTime::Centralize(sb.st_mtim.tv_sec), static_cast<int>(sb.st_mtim.tv_nsec));
}

void FileIO::Truncate(offL_t offset, Error* e)
{
    if (!(Stat() & FSF_EXISTS))
        return;
    if (truncate(Path()->Text(), offset) < 0 && e)
        e->Sys("truncate", Path()->Text());
}

void FileIO::Truncate(Error* e)
{
    if (!(Stat() & FSF_EXISTS))
        return;
    if (truncate(Path()->Text(), 0) == 0)
        return;
    // The second attempt has no O_CREAT, so a file that vanished since Stat is not created anew,
    // and the mode 0666 has no effect.
    int fd = open(Path()->Text(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) {
        close(fd);
        return;
    }
    if (e)
        e->Sys("truncate", Path()->Text());
}

void FileIO::Unlink(Error* e)
{
    if (Path()->Length() == 0)
        return;
    if (unlink(Path()->Text()) < 0 && e)
        e->Sys("unlink", Path()->Text());
}

int FileIO::OsRename(StrPtr* source, StrPtr* target, FileSys*)
{
    return rename(source->Text(), target->Text());
}

void FileIO::Rename(FileSys* target, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    StrPtr* src = Path();
    StrPtr* dst = target->Path();

    if (OsRename(src, dst, target) == 0) {
        ClearDeleteOnClose();
        return;
    }

    // This substring test only sorts out unrelated paths; the helpers check further. A helper that
    // rejects the pair returns without an error and leaves current as the source, so the last
    // rename repeats the first and reports its failure.
    if (!strstr(src->Text(), dst->Text()) && !strstr(dst->Text(), src->Text())) {
        e->Sys("rename", dst->Text());
        return;
    }

    // One path is a file that is to take the place of a directory of the
    // same name, or the reverse.
    StrBuf current;
    current.Set(*src);
    if (src->Length() < dst->Length())
        RenameSourceSubstrInTargetSubdir(current, target, e);
    else
        RenameTargetSubStrSubdirInSource(current, target, e);
    if (e->Test())
        return;

    if (OsRename(&current, dst, target) < 0) {
        e->Sys("rename", dst->Text());
        return;
    }
    ClearDeleteOnClose();
}

// The aside name is taken exclusively: a name planted there in the
// meantime is never replaced, another is tried instead.
bool FileIO::RenameAside(const StrPtr& base, StrBuf& current, FileSys*)
{
    // source keeps the present name because current is overwritten by each candidate. On success
    // current says where the file now is, and Rename goes on from there; on failure it holds the
    // last name tried, which the callers put in their message.
    StrBuf source;
    source.Set(current);
    int tries = Z9Tunable::Get(Z9TUNE_FILESYS_MAKETMP);
    for (int i = 0; i < tries; ++i) {
        char name[TempNameSize];
        TempName(name);
        current.Set(base);
        current.Append(name);
        int r = renameat2(AT_FDCWD, source.Text(), AT_FDCWD, current.Text(), RENAME_NOREPLACE);
        if (r < 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the exclusive form.
            struct stat sb;
            if (lstat(current.Text(), &sb) == 0)
                continue;
            r = rename(source.Text(), current.Text());
        }
        if (r == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A source a/b that is to become a/b/c: the file moves aside so that the
// directory a/b can be made.
void FileIO::RenameSourceSubstrInTargetSubdir(StrBuf& current, FileSys* target, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    StrPtr* src = Path();
    StrPtr* dst = target->Path();
    unsigned n = src->Length();
    // The length tests come first so that the character at n exists. With source a/b, n is 3:
    // a/b/c has a slash there and goes on, a/bc does not and is left alone.
    if (dst->Length() < n || dst->Length() == n || dst->Text()[n] != '/' ||
        strncmp(dst->Text(), src->Text(), n) != 0)
        return;

    if (!RenameAside(*src, current, target)) {
        e->Set(MsgSupp::RenameTempFailed) << current;
        return;
    }

    Error me;
    MkDir(*dst, &me);
    if (me.Test()) {
        *e = me;
        e->Set(MsgSupp::RenameMkdirFailed) << *src;
    }
}

// A source a/b/c that is to become a/b, a directory now: it may go only
// when the directory holds nothing but the source's own chain.
void FileIO::RenameTargetSubStrSubdirInSource(StrBuf& current, FileSys* target, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    StrPtr* src = Path();
    StrPtr* dst = target->Path();
    if (!(target->Stat() & FSF_DIRECTORY) || !strstr(src->Text(), dst->Text()))
        return;

    bool ok = true;
    bool more = HoldsMoreThanOne(*dst, ok);
    // HoldsMoreThanOne returns false for a directory it could not list, so ok has to be tested
    // before more, or such a directory would pass as removable.
    if (!ok) {
        e->Set(MsgSupp::RenameDirSearchFailed) << *dst;
        return;
    }
    if (more) {
        e->Set(MsgSupp::RenameDirNotEmpty) << *dst;
        return;
    }

    // The aside name is built from the target's path: a file put next to the source, inside the
    // directory, would keep that directory from being removed.
    if (!RenameAside(*dst, current, target)) {
        e->Set(MsgSupp::RenameTempFailed) << current;
        return;
    }

    Error re;
    RmDir(*src, &re);
    if (re.Test()) {
        *e = re;
        e->Set(MsgSupp::RenameRmdirFailed) << *src;
    }
}

int FileIO::PermMode(FilePerm p, bool exec)
{
    int full = exec ? 0777 : 0666;
    int m;
    switch (p) {
    case FPM_RO:
        // For a plain file 0666 & 0155 is 0044, and with 0400 added 0444; for an executable one
        // 0155 | 0400 is 0555.
        m = (full & 0155) | 0400;
        break;
    case FPM_RW:
        m = full;
        break;
    case FPM_ROO:
        m = (full & 0111) | 0400;
        break;
    case FPM_RXO:
        m = 0500;
        break;
    case FPM_RWO:
        m = 0600;
        break;
    case FPM_RWXO:
        m = 0700;
        break;
    default:
        m = full;
        break;
    }
    // chmod ignores the process umask, so it is applied here: under 022, FPM_RW for a plain file
    // becomes 0644.
    return m & ~Umask();
}

void FileIO::Chmod(FilePerm p, Error* e)
{
    // chmod follows links and would change the target's mode instead.
    if ((type & FST_MASK) == FST_SYMLINK)
        return;

    int m = PermMode(p, (type & FST_M_EXEC) != 0);

    if (chmod(Path()->Text(), static_cast<mode_t>(m)) < 0 && e)
        e->Sys("chmod", Path()->Text());
}

void FileIO::ChmodTime(Error* e)
{
    if (modTime)
        ChmodTime(modTime, e);
}

void FileIO::ChmodTime(long long t, Error* e)
{
    struct utimbuf ut;
    ut.actime = time(nullptr);
    ut.modtime = static_cast<time_t>(DateTime::Localize(t));
    if (utime(Path()->Text(), &ut) < 0 && e)
        e->Sys("utime", Path()->Text());
}

void FileIO::ChmodTimeHP(const DateTimeHighPrecision& t, Error* e)
{
    struct timespec ts[2];
    clock_gettime(CLOCK_REALTIME, &ts[0]);
    ts[1].tv_sec = static_cast<time_t>(DateTime::Localize(t.Seconds()));
    ts[1].tv_nsec = t.Nanos();
    if (utimensat(AT_FDCWD, Path()->Text(), ts, 0) < 0 && e)
        e->Sys("utimensat", Path()->Text());
}

bool FileIO::HasOnlyPerm(FilePerm p)
{
    struct stat sb;
    if (stat(Path()->Text(), &sb) < 0)
        return false;
    int want;
    switch (p) {
    case FPM_RO:
        want = 0222;
        break;
    case FPM_RW:
        want = 0666;
        break;
    case FPM_ROO:
        want = 0400;
        break;
    case FPM_RXO:
        want = 0500;
        break;
    case FPM_RWO:
        want = 0600;
        break;
    case FPM_RWXO:
        want = 0700;
        break;
    default:
        want = 0;
        break;
    }
    // Only the nine permission bits are compared, so set-id and sticky bits do not matter, but
    // every one of the nine must agree: 0640 is not FPM_RWO.
    return static_cast<int>(sb.st_mode & 0777) == want;
}

int FileIO::GetOwner()
{
    struct stat sb;
    if (stat(Path()->Text(), &sb) < 0)
        return 0;
    return static_cast<int>(sb.st_uid);
}

void FileIO::SetExtendedAttribute(StrPtr* name, StrPtr* value, Error* e)
{
    if (!name)
        return;
    if (!value || value->Length() == 0) {
        if (removexattr(Path()->Text(), name->Text()) < 0 && e)
            e->Sys("removexattr", Path()->Text());
        return;
    }
    if (setxattr(Path()->Text(), name->Text(), value->Text(), value->Length(), 0) < 0 && e)
        e->Sys("setxattr", Path()->Text());
}

void FileIO::SetExtendedAttributes(StrDict* vals, Error* e)
{
    if (!vals)
        return;
    // The local Error lets the loop stop at the first failure even when the caller passed none.
    // Attributes set before that stay set.
    Error local;
    Error* err = e ? e : &local;
    StrRef var, val;
    for (int i = 0; vals->GetVar(i, var, val); ++i) {
        StrBuf n(var), v(val);
        SetExtendedAttribute(&n, &v, err);
        if (err->Test())
            return;
    }
}

void FileIO::GetExtendedAttribute(StrPtr* name, StrBuf* value, Error* e)
{
    if (!value)
        return;
    value->Clear();
    if (!name)
        return;
    std::vector<char> buf(1024);
    for (;;) {
        ssize_t n = getxattr(Path()->Text(), name->Text(), buf.data(), buf.size());
        if (n >= 0) {
            if (n > 0)
                value->Set(buf.data(), static_cast<unsigned>(n));
            return;
        }
        if (errno != ERANGE) {
            if (e)
                e->Sys("getxattr", Path()->Text());
            return;
        }
        // ERANGE says the value is larger than the buffer. A value of 3000 bytes is read on the
        // third call, after sizes 1024 and 2048 were too small.
        buf.resize(buf.size() * 2);
    }
}

void FileIO::GetExtendedAttributes(StrBufDict* vals, Error* e)
{
    if (!vals)
        return;
    vals->Clear();
    std::vector<char> buf(1024);
    ssize_t n;
    for (;;) {
        n = listxattr(Path()->Text(), buf.data(), buf.size());
        if (n >= 0)
            break;
        if (errno != ERANGE) {
            if (e)
                e->Sys("listxattr", Path()->Text());
            return;
        }
        buf.resize(buf.size() * 2);
    }
    // listxattr returns the names one after another, each ended by a zero byte. For user.a and
    // user.bc n is 15, and p visits offsets 0 and 7.
    for (const char* p = buf.data(); p < buf.data() + n; p += strlen(p) + 1) {
        StrBuf name(p);
        StrBuf value;
        // Each attribute gets its own Error: one that cannot be read is left out, and the rest are
        // still collected without touching e.
        Error ve;
        GetExtendedAttribute(&name, &value, &ve);
        if (ve.GetSeverity() <= E_INFO)
            vals->SetVar(name, value);
    }
}
