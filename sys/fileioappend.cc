#include "sys/fileioappend.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgs/msgos.h"
#include "support/error.h"
#include "support/z9debug.h"
#include "sys/runcommand.h"

namespace {

const ErrorId TiredOfWaiting = { ErrorOf(ES_OS, 0, E_FAILED, EV_NONE, 1),
    "Tired of waiting for %file% to be writeable." };

// Reopenings a write allows before it gives up on a file that stays
// read-only.
const int maxReopens = 9;

} // namespace

FileIOAppend::~FileIOAppend() { DropOnIntr(); }

void FileIOAppend::Open(FileOpenMode m, Error* e)
{
    compMode = FIOC_PASS;
    pos = 0;
    size = -1;
    int flags = (m >= FOM_READ && m <= FOM_UWRITE) ? openModes[m].aflags : 0;
    OpenWith(m, flags, e);
    if (openFailed)
        ClearDeleteOnClose();
    rcv = 0;
    snd = 0;
    ptr = iobuf.Text();
}

// Appends go out unbuffered and untranslated, one lock per append, so the
// lines of several processes never interleave.
void FileIOAppend::Write(const char* buf, int len, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (NotOpen("write", e))
        return;
    if (delegate) {
        FileIOBinary::Write(buf, len, e);
        return;
    }

    for (int reopens = 0;;) {
        if (lockFile(fd, LOCKF_EX) < 0) {
            e->Sys("Write() lock", Path()->Text());
            return;
        }

        struct stat sb;
        if (fstat(fd, &sb) < 0) {
            e->Sys("Write() fstat", Path()->Text());
        } else if (sb.st_mode & S_IWUSR) {
            FileIOBinary::Write(buf, len, e);
        } else {
            // Rotated by another process and made read-only: the path now
            // names a new file, or will once the rotation is done.
            int r = close(fd);
            fd = -1;
            opened = false;
            if (r < 0) {
                e->Sys("Write() close", Path()->Text());
            } else {
                Open(mode, e);
                if (e->Test())
                    return;
                if (++reopens >= maxReopens) {
                    e->Set(TiredOfWaiting) << *Path();
                    return;
                }
                continue;
            }
        }

        if (lockFile(fd, LOCKF_UN) < 0)
            e->Sys("Write() unlock", Path()->Text());
        return;
    }
}

void FileIOAppend::Close(Error* e)
{
    mode = FOM_READ;
    FileIOBuffer::Close(e);
}

offL_t FileIOAppend::GetSize()
{
    if (fd < 0 || lockFile(fd, LOCKF_SH) < 0)
        return FileIOBinary::GetSize();
    offL_t s = FileIOBinary::GetSize();
    lockFile(fd, LOCKF_UN);
    return s;
}

offL_t FileIOAppend::GetCurrentSize()
{
    FileSysUPtr f = FileSys::CreateUPtr(FST_BINARY);
    if (!f)
        return -1;
    f->Set(*Path());
    return f->GetSize();
}

void FileIOAppend::Rename(FileSys* target, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    Open(FOM_WRITE, e);
    if (e->Test())
        return;

    if (lockFile(fd, LOCKF_EX) < 0) {
        e->Sys("Rename() lock", Path()->Text());
        Close(e);
        return;
    }

    if (rename(Path()->Text(), target->Path()->Text()) < 0) {
        int err = errno;
        if (z9debug.Level(DT_SERVER) > 3)
            z9debug.printf("Rename failed, doing copy/truncate instead: %s %s %s\n", Path()->Text(),
                target->Path()->Text(), strerror(err));
        mode = FOM_READ;

        // The lock stays held through a duplicate of the descriptor until
        // the file is truncated: a line appended between the copy and the
        // truncation would otherwise be lost.
        int held = dup(fd);
        Close(e);
        Copy(target, FPM_RO, e);
        if (!e->Test())
            Truncate(e);
        if (held >= 0) {
            if (lockFile(held, LOCKF_UN) < 0)
                e->Sys("Rename() UNLOCK for copying", Path()->Text());
            close(held);
        }
        return;
    }

    target->Chmod(FPM_RO, e);
    if (lockFile(fd, LOCKF_UN) < 0)
        e->Sys("Rename() UNLOCK", Path()->Text());
    mode = FOM_READ;

    if (!e->Test()) {
        struct stat sb;
        if (fstat(fd, &sb) < 0) {
            e->Sys("Rename() fstat", Path()->Text());
        } else if (sb.st_mode & S_IWUSR) {
            e->Set(MsgOs::ChmodBetrayal)
                << *Path() << *target->Path() << static_cast<long long>(sb.st_mode)
                << static_cast<long long>(sb.st_ino);
        }
    }
    Close(e);
}
