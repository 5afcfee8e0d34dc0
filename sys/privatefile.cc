#include "sys/privatefile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "support/error.h"
#include "support/strarray.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"

void PrivateFile::ReadLines(FileSys* f, StrArray& lines, Error* e)
{
    StrBuf all;
    const int size = FileSys::BufferSize() > 0 ? FileSys::BufferSize() : 4096;
    for (;;) {
        char* p = all.Alloc(static_cast<unsigned>(size));
        int n = f->Read(p, size, e);
        all.SetLength(all.Length() - static_cast<unsigned>(size) + (n > 0 ? n : 0));
        if (n <= 0 || e->Test())
            break;
    }
    all.Terminate();
    if (e->Test())
        return;

    const char* s = all.Text();
    const char* end = all.End();
    while (s < end) {
        const char* nl = static_cast<const char*>(memchr(s, '\n', end - s));
        const char* stop = nl ? nl : end;
        lines.Put()->Set(s, static_cast<unsigned>(stop - s));
        s = nl ? nl + 1 : end;
    }
}

bool PrivateFile::OpenTemp(FileSys* f, const StrPtr& near, FilePerm perms, Error* e)
{
    // The file object's own exclusive create would give the process's
    // umask its say while the content is written.
    StrBuf nearPath(near);
    int tries = Z9Tunable::Get(Z9TUNE_FILESYS_MAKETMP);
    if (tries < 1)
        tries = 1;
    for (int i = 0; i < tries; ++i) {
        f->MakeLocalTemp(nearPath.Text());
        int fd =
            open(f->Path()->Text(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            StrBuf made(*f->Path());
            f->Set(made);
            f->SetDeleteOnClose();
            f->perms = perms;
            f->Open(FOM_WRITE, e);
            return !e->Test();
        }
        if (errno != EEXIST)
            break;
    }
    e->Sys("open for write", f->Path()->Text());
    return false;
}
