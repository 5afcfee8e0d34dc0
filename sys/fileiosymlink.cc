/*
 * Holds a link's target in memory from open to close. Opening for read loads the target and an LF
 * into value, and Read hands that out by offset; any other mode just collects what is written. The
 * link appears on disk only when Close runs after FOM_WRITE, so a failure to create it is reported
 * there.
 */
#include "sys/fileiosymlink.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "support/error.h"
#include "support/z9tunable.h"

FileIOSymlink::~FileIOSymlink()
{
    DropOnIntr();
    Cleanup();
}

void FileIOSymlink::Open(FileOpenMode m, Error* e)
{
    value.Clear();
    offset = 0;
    mode = m;
    opened = false;
    if (m != FOM_READ) {
        opened = true;
        return;
    }

    int max = Z9Tunable::Get(Z9TUNE_FILESYS_MAXSYMLINK);
    std::vector<char> buf(static_cast<size_t>(max > 0 ? max : 1));
    ssize_t n = readlink(Path()->Text(), buf.data(), buf.size());
    if (n < 0) {
        if (e)
            e->Sys("readlink", Path()->Text());
        return;
    }
    // readlink adds no terminating zero, so the length comes from n.
    value.Set(buf.data(), static_cast<unsigned>(n));
    value.Append("\n");
    opened = true;
}

int FileIOSymlink::Read(char* buf, int len, Error* e)
{
    if (!opened) {
        errno = EBADF;
        if (e)
            e->Sys("read", Path()->Text());
        return -1;
    }
    // A target a/b is 4 bytes with its LF: reads of 3 return 3, then 1, then 0.
    int left = static_cast<int>(value.Length()) - offset;
    int n = left < len ? left : len;
    if (n <= 0)
        return 0;
    memcpy(buf, value.Text() + offset, n);
    offset += n;
    return n;
}

void FileIOSymlink::Write(const char* buf, int len, Error* e)
{
    if (!opened) {
        errno = EBADF;
        if (e)
            e->Sys("write", Path()->Text());
        return;
    }
    if (len > 0)
        value.Append(buf, static_cast<unsigned>(len));
}

void FileIOSymlink::Close(Error* e)
{
    Error local;
    if (!e)
        e = &local;
    bool wasOpen = opened;
    // Cleared first, so a second Close creates nothing.
    opened = false;
    if (wasOpen && mode == FOM_WRITE && value.Length() && !e->Test()) {
        const char* lf = static_cast<const char*>(memchr(value.Text(), '\n', value.Length()));
        if (lf) {
            value.SetLength(static_cast<unsigned>(lf - value.Text()));
            value.Terminate();
        }
        // symlink() never replaces what is there, so a temporary name
        // that someone took in the meantime only costs another name.
        int tries = tempCreate ? Z9Tunable::Get(Z9TUNE_FILESYS_MAKETMP) : 1;
        for (;;) {
            if (symlink(value.Text(), Path()->Text()) == 0) {
                // FileSys::Cleanup unlinks a temporary name only once tempCreate is 0, that is,
                // once the object made it.
                tempCreate = 0;
                break;
            }
            // A tunable value of 3 allows 3 attempts in all; errors other than EEXIST stop at
            // once.
            if (tempCreate && errno == EEXIST && --tries > 0) {
                NextTempName();
                continue;
            }
            e->Sys("symlink", Path()->Text());
            break;
        }
    }
    value.Clear();
}

// lstat gives the time of the link itself, not of its target; 0 stands for failure.
long long FileIOSymlink::StatModTime()
{
    struct stat sb;
    if (lstat(Path()->Text(), &sb) < 0)
        return 0;
    return sb.st_mtime;
}

long long FileIOSymlink::StatAccessTime()
{
    struct stat sb;
    if (lstat(Path()->Text(), &sb) < 0)
        return 0;
    return sb.st_atime;
}
