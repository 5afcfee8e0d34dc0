// Whole-file operations of FileSys that work through the object's own
// virtual operations.
#include "sys/filesysops.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>

#include <memory>

#include "support/digester.h"
#include "support/error.h"
#include "support/strarray.h"
#include "support/strbuf.h"

namespace {

// Git and SHA-256 digests read in blocks of this size.
const int DigestBlock = 4096;

// One read; a negative count is a failure even from a class that forgot
// to say so, so that no digest or copy is made of part of a file, and a
// count beyond len (a class of someone else's) never reaches past buf.
int ReadSome(FileSys* f, char* buf, int len, Error* e)
{
    int n = f->Read(buf, len, e);
    if (n < 0 && !e->Test()) {
        errno = EIO;
        e->Sys("read", f->Path()->Text());
    }
    return n < 0 ? 0 : n > len ? len : n;
}

// Fills buf unless the file ends first: a class may return short counts
// in the middle of a file, and a comparison must not take that for a
// difference.
int ReadFull(FileSys* f, char* buf, int len, Error* e)
{
    int got = 0;
    while (got < len) {
        int n = ReadSome(f, buf + got, len - got, e);
        if (e->Test() || n == 0)
            break;
        got += n;
    }
    return got;
}

void CloseQuietly(FileSys* f)
{
    Error ce;
    f->Close(&ce);
}

// Reads the open f to its end, handing each block to use until it answers
// false, then closes f; false at an error (f is then closed without a
// second report).
template <class Use> bool ReadBlocks(FileSys* f, char* buf, int size, Error* e, Use use)
{
    for (;;) {
        int n = ReadSome(f, buf, size, e);
        if (e->Test()) {
            CloseQuietly(f);
            return false;
        }
        if (n == 0 || !use(n))
            break;
    }
    f->Close(e);
    return !e->Test();
}

void GitHeader(ShaDigester& sha, offL_t count)
{
    StrBuf head;
    head << "blob " << static_cast<long long>(count);
    sha.Update(head.Text(), head.Length() + 1); // with its NUL
}

// The Git blob hash with the size counted by a first pass over the content
// as read (a symbolic link's value without its trailing LF).
void GitTextSha1(FileSys* f, StrBuf* digest, Error* e)
{
    char buf[DigestBlock];
    const bool link = (f->type & FST_MASK) == FST_SYMLINK;

    f->Open(FOM_READ, e);
    if (e->Test())
        return;
    offL_t count = 0;
    char last = 0;
    StrBuf value; // a link's value, when it fits one read buffer
    bool read = ReadBlocks(f, buf, DigestBlock, e, [&](int n) {
        if (link && count + n <= DigestBlock)
            value.Append(buf, static_cast<unsigned>(n));
        count += n;
        last = buf[n - 1];
        return true;
    });
    if (!read)
        return;
    if (link && count > 0 && last == '\n')
        --count;

    Sha1Digester sha(e);
    if (e->Test())
        return;
    GitHeader(sha, count);

    if (link && value.Length() >= count) {
        sha.Update(value.Text(), static_cast<unsigned>(count));
    } else {
        // The header promised count bytes: a file that grew since the
        // first pass adds nothing more.
        f->Open(FOM_READ, e);
        if (e->Test())
            return;
        offL_t left = count;
        read = ReadBlocks(f, buf, DigestBlock, e, [&](int n) {
            int use = n < left ? n : static_cast<int>(left);
            sha.Update(buf, static_cast<unsigned>(use));
            left -= use;
            return left > 0;
        });
        if (!read)
            return;
    }
    sha.Final(*digest);
}

// One pass of the content into a digester; the size from the disk when
// gitSize is set (the Git blob hash of a binary file).
void OnePass(FileSys* f, ShaDigester& d, bool gitSize, Error* e, StrBuf* digest)
{
    f->Open(FOM_READ, e);
    if (e->Test())
        return;
    if (gitSize) {
        offL_t size = f->GetSize();
        if (size < 0) {
            e->Sys("stat", f->Path()->Text());
            CloseQuietly(f);
            return;
        }
        GitHeader(d, size);
    }
    char buf[DigestBlock];
    bool read = ReadBlocks(f, buf, DigestBlock, e, [&](int n) {
        d.Update(buf, static_cast<unsigned>(n));
        return true;
    });
    if (read)
        d.Final(*digest);
}

} // namespace

StrArray* FileSys::ScanDir(Error* e)
{
    DIR* d = opendir(Path()->Text());
    if (!d) {
        if (e)
            e->Sys("opendir", Path()->Text());
        return nullptr;
    }
    StrArray* list = new StrArray;
    while (struct dirent* ent = readdir(d)) {
        if (strcmp(ent->d_name, ".") == 0 || strcmp(ent->d_name, "..") == 0)
            continue;
        list->Put()->Set(ent->d_name);
    }
    closedir(d);
    return list;
}

int FileSys::ReadLine(StrBuf* line, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    line->Clear();
    const unsigned max = static_cast<unsigned>(BufferSize());
    bool any = false;
    for (;;) {
        if (line->Length() >= max)
            return -1;
        char c;
        if (Read(&c, 1, e) != 1)
            return any ? -1 : 0;
        any = true;
        if (c == '\n')
            return 1;
        line->Extend(c);
        line->Terminate();
    }
}

void FileSys::Copy(FileSys* target, FilePerm p, Error* e)
{
    Error local;
    if (!e)
        e = &local;

    Open(FOM_READ, e);
    if (e->Test())
        return;

    target->perms = p;
    target->Open(FOM_WRITE, e);
    if (e->Test()) {
        CloseQuietly(this);
        return;
    }

    const int size = BufferSize();
    std::unique_ptr<char[]> buf(new char[size]);
    for (;;) {
        int n = ReadSome(this, buf.get(), size, e);
        if (n == 0 || e->Test())
            break;
        target->Write(buf.get(), n, e);
        if (e->Test())
            break;
    }

    // Both are closed whatever happened; the mode is given only to a
    // complete copy.
    bool failed = e->Test();
    Close(e);
    target->Close(e);
    if (!failed && !e->Test())
        target->Chmod(p, e);
}

void FileSysOps::ReadFile(FileSys* f, StrBuf* buf, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    f->Open(FOM_READ, e);
    if (e->Test())
        return;
    ReadWhole(f, buf, e);
    if (e->Test())
        return;
    f->Close(e);
}

void FileSysOps::ReadWhole(FileSys* f, StrBuf* buf, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    buf->Clear();
    const int size = FileSys::BufferSize();
    for (;;) {
        unsigned had = buf->Length();
        char* p = buf->Alloc(static_cast<unsigned>(size));
        int n = f->Read(p, size, e);
        if (n > size)
            n = size;
        buf->SetLength(had + (n > 0 ? static_cast<unsigned>(n) : 0));
        buf->Terminate();
        if (n <= 0 || e->Test())
            break;
    }
}

void FileSysOps::WriteFile(FileSys* f, const StrPtr* buf, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    f->Open(FOM_WRITE, e);
    if (e->Test())
        return;
    // A Write takes an int: a buffer past its range goes in pieces rather
    // than as a negative count that writes nothing.
    const unsigned piece = 1u << 30;
    const char* p = buf->Text();
    unsigned left = buf->Length();
    do {
        unsigned n = left < piece ? left : piece;
        f->Write(p, static_cast<int>(n), e);
        if (e->Test())
            return;
        p += n;
        left -= n;
    } while (left > 0);
    f->Close(e);
}

int FileSysOps::Compare(FileSys* f, FileSys* other, Error* e)
{
    Error local;
    if (!e)
        e = &local;

    f->Open(FOM_READ, e);
    if (e->Test())
        return 0;
    other->Open(FOM_READ, e);
    if (e->Test()) {
        CloseQuietly(f);
        return 0;
    }

    const int size = FileSys::BufferSize();
    std::unique_ptr<char[]> a(new char[size]);
    std::unique_ptr<char[]> b(new char[size]);
    int differ = 0;
    for (;;) {
        int na = ReadFull(f, a.get(), size, e);
        int nb = e->Test() ? 0 : ReadFull(other, b.get(), size, e);
        if (e->Test()) {
            differ = 0;
            break;
        }
        if (na != nb || memcmp(a.get(), b.get(), static_cast<size_t>(na)) != 0) {
            differ = 1;
            break;
        }
        if (na == 0)
            break;
    }

    CloseQuietly(f);
    CloseQuietly(other);
    return differ;
}

void FileSysOps::Chmod2(FileSys* f, FilePerm perms, Error* e)
{
    Error local;
    if (!e)
        e = &local;

    f->Chmod(perms, e);
    if (!e->Test())
        return;

    FileSysUPtr temp = FileSys::CreateUPtr(f->type);
    if (!temp)
        return;
    temp->SetDeleteOnClose();
    temp->MakeLocalTemp(f->Path()->Text());

    Error ce;
    f->Copy(temp.get(), perms, &ce);
    if (!ce.Test())
        temp->Rename(f, &ce);
    // Renamed or not, the temporary name is removed with the object only
    // while it still holds the copy.
    temp.reset();

    if (ce.GetSeverity() <= E_INFO)
        e->Clear();
}

void FileSysOps::CopyRange(
    FileSys* f, offL_t offIn, size_t len, FileSys* target, offL_t offOut, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (len == 0 || e->Test())
        return;

    f->Seek(offIn, e);
    if (e->Test())
        return;
    target->Seek(offOut, e);
    if (e->Test())
        return;

    const int size = FileSys::BufferSize();
    std::unique_ptr<char[]> buf(new char[size]);
    while (len > 0) {
        int want = len < static_cast<size_t>(size) ? static_cast<int>(len) : size;
        int n = ReadSome(f, buf.get(), want, e);
        if (n == 0 || e->Test())
            break;
        target->Write(buf.get(), n, e);
        if (e->Test())
            break;
        len -= static_cast<size_t>(n);
    }
}

offL_t FileSysOps::Digest(FileSys* f, StrBuf* digest, Error* e)
{
    Error local;
    if (!e)
        e = &local;

    f->Open(FOM_READ, e);
    if (e->Test())
        return 0;

    std::unique_ptr<MD5> md5;
    if (digest)
        md5.reset(new MD5(e));

    const int size = FileSys::BufferSize();
    std::unique_ptr<char[]> buf(new char[size]);
    offL_t total = 0;
    if (e->Test()) {
        // No digester to feed.
        CloseQuietly(f);
        return total;
    }
    bool read = ReadBlocks(f, buf.get(), size, e, [&](int n) {
        if (md5)
            md5->Update(
                reinterpret_cast<const unsigned char*>(buf.get()), static_cast<unsigned long>(n));
        total += n;
        return true;
    });
    if (read && md5)
        md5->Final(*digest);
    return total;
}

void FileSysOps::ComputeDigest(FileSys* f, FileDigestType type, StrBuf* digest, Error* e)
{
    Error local;
    if (!e)
        e = &local;
    if (!digest)
        return;

    switch (type) {
    case FS_DIGEST_MD5:
        f->Digest(digest, e);
        break;
    case FS_DIGEST_GIT_TEXT_SHA1:
        GitTextSha1(f, digest, e);
        break;
    case FS_DIGEST_GIT_BINARY_SHA1: {
        Sha1Digester sha(e);
        if (!e->Test())
            OnePass(f, sha, true, e, digest);
        break;
    }
    case FS_DIGEST_SHA256: {
        Sha256Digester sha(e);
        if (!e->Test())
            OnePass(f, sha, false, e, digest);
        break;
    }
    default:
        break;
    }
}

// The members forward to the operations above.

void FileSys::ReadFile(StrBuf* buf, Error* e) { FileSysOps::ReadFile(this, buf, e); }

void FileSys::ReadWhole(StrBuf* buf, Error* e) { FileSysOps::ReadWhole(this, buf, e); }

void FileSys::WriteFile(const StrPtr* buf, Error* e) { FileSysOps::WriteFile(this, buf, e); }

int FileSys::Compare(FileSys* other, Error* e) { return FileSysOps::Compare(this, other, e); }

void FileSys::Chmod2(FilePerm perms, Error* e) { FileSysOps::Chmod2(this, perms, e); }

void FileSys::CopyRange(offL_t offIn, size_t len, FileSys* target, offL_t offOut, Error* e)
{
    FileSysOps::CopyRange(this, offIn, len, target, offOut, e);
}

offL_t FileSys::Digest(StrBuf* digest, Error* e) { return FileSysOps::Digest(this, digest, e); }

void FileSys::ComputeDigest(FileDigestType type, StrBuf* digest, Error* e)
{
    FileSysOps::ComputeDigest(this, type, digest, e);
}
