/*
 * Reading gathers the whole file in one buffer and then cuts it into lines. Replacing works
 * through one descriptor, held open from create to rename, and the device and inode behind it
 * decide whether the temporary name may still be renamed or removed. A null Error is swapped for a
 * local one, so each step can test for failure.
 */
#include "sys/privatefile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/error.h"
#include "support/strarray.h"
#include "support/z9tunable.h"
#include "sys/fileio.h"
#include "sys/filesys.h"

// A failed read leaves lines untouched, since cutting starts after the last read.
void PrivateFile::ReadLines(FileSys* f, StrArray& lines, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    StrBuf all;
    const int size = FileSys::BufferSize() > 0 ? FileSys::BufferSize() : 4096;
    for (;;) {
        char* p = all.Alloc(static_cast<unsigned>(size));
        int n = f->Read(p, size, e);
        // Alloc lengthened the buffer by size, so the part the read did not fill comes off again:
        // 100 bytes held and 10 read give 4196 - 4096 + 10 = 110.
        all.SetLength(all.Length() - static_cast<unsigned>(size) + (n > 0 ? n : 0));
        if (n <= 0 || e->Test())
            break;
    }
    all.Terminate();
    if (e->Test())
        return;

    const char* s = all.Text();
    const char* end = all.End();
    // An empty line gives an empty entry, but a final LF adds none: "a\n\nb\n" yields "a", "" and
    // "b".
    while (s < end) {
        const char* nl = static_cast<const char*>(memchr(s, '\n', end - s));
        const char* stop = nl ? nl : end;
        lines.Put()->Set(s, static_cast<unsigned>(stop - s));
        s = nl ? nl + 1 : end;
    }
}

namespace {

bool WriteAll(int fd, const char* p, size_t n)
{
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Whether name still leads to the file open on fd.
bool NameIsOurs(const char* name, int fd)
{
    // lstat does not follow links, so a symbolic link put at the name fails the match.
    struct stat byName, byFd;
    return lstat(name, &byName) == 0 && fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
        byName.st_ino == byFd.st_ino;
}

} // namespace

bool PrivateFile::Replace(const StrPtr& path, const StrPtr& content, FilePerm perms, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    // The name comes from the file object's own temporary-name rule.
    FileSysUPtr namer = FileSys::CreateUPtr(FST_BINARY);
    StrBuf nearPath(path);
    int tries = Z9Tunable::Get(Z9TUNE_FILESYS_MAKETMP);
    if (tries < 1)
        tries = 1;
    int fd = -1;
    for (int i = 0; i < tries && fd < 0; ++i) {
        namer->MakeLocalTemp(nearPath.Text());
        fd =
            open(namer->Path()->Text(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // A name already taken earns another try; any other failure ends the loop at once.
        if (fd < 0 && errno != EEXIST)
            break;
    }
    StrBuf temp(*namer->Path());
    if (fd < 0) {
        e->Sys("open for write", temp.Text());
        return false;
    }

    const char* failedOp = nullptr;
    if (!WriteAll(fd, content.Text(), content.Length()))
        failedOp = "write";
    else if (fsync(fd) < 0)
        failedOp = "fsync";
    else if (fchmod(fd, static_cast<mode_t>(FileIO::PermMode(perms, false))) < 0)
        failedOp = "chmod";
    else if (!NameIsOurs(temp.Text(), fd)) {
        errno = EEXIST;
        failedOp = "rename (temporary file replaced)";
    } else if (rename(temp.Text(), nearPath.Text()) < 0)
        failedOp = "rename";

    if (failedOp) {
        e->Sys(failedOp, temp.Text());
        // Only our own file goes; what another put in its place stays.
        if (NameIsOurs(temp.Text(), fd))
            unlink(temp.Text());
    }
    // Open until here so that the inode number cannot be reused while NameIsOurs compares it.
    close(fd);
    return !failedOp;
}
