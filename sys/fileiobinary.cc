/*
 * Moves bytes unchanged between the caller and a descriptor, or passes the calls on to a delegate
 * when one is set. Open picks flags from a table and OpenWith does the opening, leaving its
 * outcome in opened and openFailed, which the later calls check before they act. Reads and writes
 * on the descriptor advance tellpos and feed the checksum as they go. Close either reports an
 * earlier failed open or releases the file, and after FOM_WRITE it also sets the file's time and
 * permissions.
 */
#include "sys/fileiobinary.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/digester.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/runcommand.h"

// Indexed by FileOpenMode, so the rows must keep the order of FOM_READ to FOM_UWRITE. The columns
// are the text for error messages, the flags for binary files, the flags for append files, where
// O_APPEND replaces O_TRUNC, and the standard descriptor used for the path "-". O_CLOEXEC keeps
// the descriptors out of programs this process starts.
const FileIOBinary::OpenMode FileIOBinary::openModes[4] = {
    { "open for read", O_RDONLY | O_CLOEXEC, O_RDONLY | O_CLOEXEC, 0 },
    { "open for write", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 1 },
    { "open for read/write", O_RDWR | O_CREAT | O_CLOEXEC, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC,
        1 },
    { "open for untranslated write", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 1 },
};

FileIOBinary::~FileIOBinary()
{
    DropOnIntr();
    Cleanup();
}

void FileIOBinary::Open(FileOpenMode m, Error* e)
{
    // A mode outside the table gets no flags here and is refused in OpenWith, so the array is
    // never indexed out of bounds.
    int flags = (m >= FOM_READ && m <= FOM_UWRITE) ? openModes[m].bflags : 0;
    if ((type & FST_M_EXCL) && (flags & O_CREAT))
        flags |= O_EXCL;
    OpenWith(m, flags, e);
}

void FileIOBinary::OpenWith(FileOpenMode m, int flags, Error* e)
{
    Error local;
    if (!e)
        e = &local;

    // A second open without a close must not leak the first descriptor.
    if (opened && fd >= 0 && !isStd && !delegate)
        close(fd);
    if (!delegate)
        fd = -1;

    mode = m;
    lastOSError = 0;
    isStd = 0;
    opened = false;
    openFailed = false;
    tellpos = 0;

    if (m < FOM_READ || m > FOM_UWRITE) {
        errno = EINVAL;
        lastOSError = EINVAL;
        e->Sys("open", Path()->Text());
        openFailed = true;
        // Close uses failedMode as an index into openModes, so a valid row is stored in place of
        // the bad mode.
        failedMode = FOM_READ;
        return;
    }

    if (delegate) {
        // The delegate reports into an Error of its own, so an error already in e cannot make a
        // successful open look failed.
        Error de;
        delegate->Open(Path(), m, &de);
        if (de.GetSeverity() != E_EMPTY)
            e->Merge(de);
        opened = !de.Test();
        return;
    }

    const OpenMode& row = openModes[m];

    // The path "-" means standard input for FOM_READ and standard output for the other modes. Text
    // still held by stdio is flushed first, or it would come out after the bytes written straight
    // to the descriptor.
    if (*Path() == "-") {
        if (m == FOM_WRITE)
            fflush(stdout);
        fd = row.standard;
        checkStdio(fd);
        isStd = 1;
        opened = true;
        return;
    }

    // A temporary name is predictable: create it exclusively and never
    // through a link someone planted there, and take another name when
    // it is already taken.
    bool temp = tempCreate && (flags & O_CREAT);
    if (temp)
        flags |= O_EXCL | O_NOFOLLOW;
    // The count covers every name tried: with 3, two taken names are each replaced and a third
    // EEXIST is reported as the failure.
    int tries = temp ? Z9Tunable::Get(Z9TUNE_FILESYS_MAKETMP) : 1;

    for (;;) {
        int f = open(Path()->Text(), flags, 0666);
        if (f >= 0) {
            fd = checkFd(f);
            opened = true;
            // The file now exists, so a later open of the same object must not ask for exclusive
            // creation again.
            if (temp)
                tempCreate = 0;
            return;
        }
        int err = errno;
        if (temp && err == EEXIST && --tries > 0) {
            NextTempName();
            continue;
        }
        lastOSError = err;
        errno = err;
        e->Sys(row.modeName, Path()->Text());
        openFailed = true;
        failedMode = m;
        // Someone else's file is never deleted by this object.
        if ((flags & O_CREAT) && (flags & O_EXCL))
            ClearDeleteOnClose();
        return;
    }
}

bool FileIOBinary::NotOpen(const char* op, Error* e)
{
    if (opened)
        return false;
    if (e) {
        errno = EBADF;
        e->Sys(op, Path()->Text());
    }
    return true;
}

// Returns the bytes read, 0 at the end of the file or -1 on failure. A short count from the system
// is passed on as it is, so callers that need more must ask again.
int FileIOBinary::Read(char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (NotOpen("read", e))
        return -1;
    if (delegate) {
        // An application's count is believed only up to the room it had:
        // the buffered classes index their buffers by it.
        int n = delegate->Read(buf, len, e);
        return len >= 0 && n > len ? len : n;
    }
    if (len <= 0)
        return 0;

    ssize_t n;
    do {
        n = read(fd, buf, static_cast<size_t>(len));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        e->Sys("read", Path()->Text());
        return -1;
    }
    tellpos += n;
    if (n > 0 && checksum)
        checksum->Update(
            reinterpret_cast<const unsigned char*>(buf), static_cast<unsigned long>(n));
    return static_cast<int>(n);
}

// A short count is only progress: the rest goes again until everything is
// written or the system refuses.
void FileIOBinary::Write(const char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (NotOpen("write", e))
        return;
    if (delegate) {
        delegate->Write(buf, len, e);
        if (!e->Test() && checksum && len > 0)
            checksum->Update(
                reinterpret_cast<const unsigned char*>(buf), static_cast<unsigned long>(len));
        return;
    }
    if (len <= 0)
        return;

    const char* p = buf;
    size_t left = static_cast<size_t>(len);
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            e->Sys("write", Path()->Text());
            break;
        }
        // No progress without an error is reported as a full disk; trying again could loop
        // forever.
        if (n == 0) {
            errno = ENOSPC;
            e->Sys("write", Path()->Text());
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }

    // Bytes that went out before a failure still count: if 6 of 10 were written, tellpos moves by
    // 6 and the checksum covers those 6.
    offL_t written = p - buf;
    tellpos += written;
    if (written > 0 && checksum)
        checksum->Update(
            reinterpret_cast<const unsigned char*>(buf), static_cast<unsigned long>(written));
}

void FileIOBinary::Close(Error* e)
{
    Error local;
    if (!e)
        e = &local;

    if (!opened) {
        // The failure of the open is what the caller hears about; the
        // path is not touched.
        if (openFailed) {
            // Clearing the flag makes the failure be reported once. An error the caller already
            // holds is left alone.
            openFailed = false;
            if (!e->Test()) {
                errno = lastOSError ? lastOSError : EBADF;
                e->Sys(openModes[failedMode].modeName, Path()->Text());
            }
        }
        return;
    }

    if (delegate) {
        opened = false;
        delegate->Close(e);
        return;
    }

    // A standard stream belongs to the whole process, so it is only forgotten here, not closed.
    if (isStd) {
        opened = false;
        fd = -1;
        return;
    }

    // Both this and the cache hint need the descriptor, so they come before the close.
    if (type & FST_M_SYNC)
        Fsync(e);

    if (cacheHint && Z9Tunable::Get(Z9TUNE_FILESYS_CACHEHINT))
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);

    if (close(fd) < 0)
        e->Sys("close", Path()->Text());
    // Forgotten even when close fails: the number may already be free for reuse, and a second
    // close could hit another file.
    fd = -1;
    opened = false;

    // The time is set after the last write, which would otherwise move it again. A caller that
    // wants neither step sets mode to FOM_READ first, as FileIOAppend does.
    if (mode == FOM_WRITE) {
        if (modTime)
            ChmodTime(modTime, e);
        Chmod(perms, e);
    }
}

int FileIOBinary::LinkCount()
{
    struct stat sb;
    if (fd < 0 || fstat(fd, &sb) < 0)
        return -1;
    return static_cast<int>(sb.st_nlink);
}

void FileIOBinary::Fsync(Error* e)
{
    if (fd < 0 || isStd)
        return;
    if (fsync(fd) < 0 && e)
        e->Sys("fsync", Path()->Text());
}

offL_t FileIOBinary::GetSize()
{
    struct stat sb;
    // An open file is measured through its descriptor, which stays right even if the path now
    // names another file. The cached size is used only for a file that is not open.
    if (fd >= 0) {
        if (fstat(fd, &sb) < 0)
            return -1;
        return sb.st_size;
    }
    if (allowStatCache && statCacheValid)
        return cachedSize;
    if (stat(Path()->Text(), &sb) < 0)
        return -1;
    return sb.st_size;
}

void FileIOBinary::Seek(offL_t offset, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (NotOpen("seek", e))
        return;
    if (delegate)
        delegate->Seek(offset, e);
    else if (lseek(fd, offset, SEEK_SET) < 0)
        e->Sys("seek", Path()->Text());
    tellpos = offset;
}

// True when the last open failed because the name was already taken; each new open resets
// lastOSError.
int FileIOBinary::RetryCreate() { return lastOSError == EEXIST; }
