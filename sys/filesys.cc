/*
 * Creates file objects from their type bits and supplies the path, temporary-file and interrupt
 * handling that they share. Create picks the class, stores the type and, if enabled, registers the
 * object with the signaler; an interrupt then reaches FileSysCleanup, which cleans up temporary
 * files. DropOnIntr undoes the registration when the object is destroyed. Path checks and small
 * static helpers make up the rest, several of them working through a short-lived FileIOBinary or
 * PathSys object.
 */
#include "sys/filesys.h"

#include <string.h>
#include <unistd.h>

#include "i18n/charcvt.h"
#include "i18n/charset.h"
#include "i18n/globalcharset.h"
#include "msgs/msgos.h"
#include "support/datetime.h"
#include "support/error.h"
#include "support/strops.h"
#include "support/z9tunable.h"
#include "sys/fileioappend.h"
#include "sys/fileioapple.h"
#include "sys/fileiobinary.h"
#include "sys/fileiobuffer.h"
#include "sys/fileiocompress.h"
#include "sys/fileiodir.h"
#include "sys/fileioempty.h"
#include "sys/fileiosymlink.h"
#include "sys/fileiounicode.h"
#include "sys/hostenv.h"
#include "sys/pathsys.h"
#include "sys/signaler.h"

// Read once per Create; changing it leaves objects that already exist as they are.
std::atomic<bool> Z9FileSysCreateOnIntr { true };

namespace {

int ProcessCharSet() { return GlobalCharSet::Get(); }

LineType LineTypeOf(int type)
{
    switch (type & FST_L_MASK) {
    case FST_L_CR:
        return LineTypeCr;
    case FST_L_CRLF:
        return LineTypeCrLf;
    case FST_L_LFCRLF:
        return LineTypeLfcrlf;
    default:
        return LineTypeRaw;
    }
}

// A ".." component at the start or after a "/", followed by "/" or the end.
bool HasDotDot(const StrPtr& p)
{
    const char* s = p.Text();
    const char* e = p.End();
    // Matches "..", "a/.." and "a/../b" but not "a..b" or "..c", since only whole components
    // count.
    for (const char* q = s; q + 1 < e; ++q)
        if (q[0] == '.' && q[1] == '.' && (q == s || q[-1] == '/') && (q + 2 == e || q[2] == '/'))
            return true;
    return false;
}

void CurrentDir(StrBuf& out)
{
    if (!HostEnv::GetCwd(out))
        out.Clear();
}

} // namespace

void FileSysCleanup(void* p)
{
    // p has to be the FileSys pointer that Create registered, as the cast from void adjusts
    // nothing.
    FileSys* f = static_cast<FileSys*>(p);
    if (f->isTemp)
        f->Cleanup();
}

FileSys::FileSys()
    : mode(FOM_READ), perms(FPM_RO), modTime(0), sizeHint(0), type(FST_TEXT), checksum(nullptr),
      cacheHint(0), delegate(nullptr), allowStatCache(0), statCacheValid(0), cachedModTime(0),
      cachedSize(0), isTemp(0), preserveCWD(0), charSet(ProcessCharSet()),
      content_charSet(ProcessCharSet())
{
}

FileSys::~FileSys()
{
    DropOnIntr();
    if (delegate)
        delegate->Release();
}

// Registration is remembered per object, so an object registered while the
// flag was set is always removed again: the handler must never reach a
// deleted object.
void FileSys::DropOnIntr()
{
    // Destructors along the chain call this too: the first call unregisters while the object is
    // still whole, and later ones find the flag cleared.
    if (onIntr) {
        onIntr = false;
        signaler.DeleteOnIntr(this);
    }
}

FileSys* FileSys::Create(FileSysType type, FileSysBuffer* buffer)
{
    FileSys* f = nullptr;

    // Masks out bits that do not choose the class; line type and compression are taken from the
    // full value.
    switch (type & 0x21F) {
    case FST_TEXT:
        f = new FileIOBuffer(LineTypeOf(type));
        break;
    case FST_BINARY:
        // The text classes need no such choice, because they already derive from FileIOCompress.
        if (type & FST_C_MASK)
            f = new FileIOCompress;
        else
            f = new FileIOBinary;
        break;
    case FST_DIRECTORY:
        f = new FileIODir;
        break;
    case FST_SYMLINK:
        f = new FileIOSymlink;
        break;
    case FST_RESOURCE:
        f = new FileIOResource;
        break;
    case FST_EMPTY:
        f = new FileIOEmpty;
        break;
    case FST_UNICODE:
        f = new FileIOUnicode(LineTypeOf(type));
        break;
    case FST_UTF16:
        f = new FileIOUTF16(LineTypeOf(type));
        break;
    case FST_UTF8:
        f = new FileIOUTF8(LineTypeOf(type));
        break;
    case FST_ATEXT:
        // An append log is written unbuffered and in pieces by several
        // processes: it cannot be one gzip stream.
        if (!(type & 0x800))
            f = new FileIOAppend(LineTypeOf(type));
        break;
    case FST_APPLETEXT:
    case FST_APPLEFILE:
        f = new FileIOApple;
        break;
    default:
        break;
    }

    // An unknown type, or an append log with the bit tested above, yields null, so callers have to
    // check.
    if (!f)
        return nullptr;

    f->type = type;
    f->delegate = buffer;
    if (Z9FileSysCreateOnIntr.load()) {
        signaler.OnIntr(FileSysCleanup, f);
        f->onIntr = true;
    }
    return f;
}

FileSysUPtr FileSys::CreateUPtr(FileSysType type) { return FileSysUPtr(Create(type, nullptr)); }

FileSysUPtr FileSys::CreateGlobalTempUPtr(FileSysType type)
{
    FileSysUPtr f(Create(type, nullptr));
    if (f) {
        f->SetDeleteOnClose();
        f->MakeGlobalTemp();
    }
    return f;
}

int FileSys::BufferSize() { return Z9Tunable::Get(Z9TUNE_FILESYS_BUFSIZE); }

FilePerm FileSys::Perm(const char* perms)
{
    return perms && strcmp(perms, "rw") == 0 ? FPM_RW : FPM_RO;
}

bool FileSys::IsRelative(const StrPtr& path, Error* e)
{
    if (path.Length() == 0) {
        if (e)
            e->Set(MsgOs::PathTooShortToClassify) << path << 0 << "a relative path";
        return true;
    }
    return path.Text()[0] != '/';
}

int FileSys::FileExists(const char* path)
{
    if (!path)
        return 0;
    FileIOBinary f;
    f.Set(StrRef(path));
    return (f.Stat() & FSF_EXISTS) ? 1 : 0;
}

bool FileSys::MakePathWriteable(const StrPtr& oldFile, StrBuf& newFile, Error*)
{
    PathSysUPtr p = PathSys::CreateUPtr();
    p->Set(oldFile);
    StrBuf last;
    p->ToParent(&last);
    bool noParent = p->Length() == 0;
    if (noParent)
        return false;

    FileIOBinary f;
    f.Set(oldFile);
    // Noted before the open, which may create the file; only a file the probe itself made is
    // removed again.
    bool existed = (f.Stat() & FSF_EXISTS) != 0;
    Error te;
    f.Open(FOM_RW, &te);
    bool opened = !te.Test();
    f.Close(&te);
    if (!existed && opened)
        f.Unlink();

    // A failed open or close makes the caller fall back to the name held in last; true means that
    // newFile was set.
    if (te.GetSeverity() >= E_WARN) {
        newFile.Set(last);
        return true;
    }
    return false;
}

void FileSys::SetPath(const StrPtr& name)
{
    // Setting the object's own path skips the copy onto itself but still resets the state below.
    if (name.Text() != path.Text())
        path.Set(name);
    statCacheValid = 0;
    tempCreate = 0;
}

void FileSys::Set(const StrPtr& name) { SetPath(name); }

void FileSys::Set(const StrPtr& name, Error*) { SetPath(name); }

void FileSys::StatModTimeHP(DateTimeHighPrecision* t)
{
    if (t)
        *t = DateTimeHighPrecision(0, 0);
}

void FileSys::Cleanup()
{
    Error e;
    Close(&e);
    // A temporary name this object never created may be someone else's
    // file by now.
    if (isTemp && !tempCreate)
        Unlink(nullptr);
}

int FileSys::NeedMkDir()
{
    PathSysUPtr p = PathSys::CreateUPtr();
    p->SetCharSet(charSet);
    p->Set(*Path());
    p->ToParent();
    int need = FileExists(p->Text()) ? 0 : 1;
    return need;
}

int FileSys::IsUnderPath(const StrPtr& roots)
{
    if (roots.Length() == 0)
        return 1;
    // Such a path could climb out of a root that it seems to start with, so it is refused before
    // any comparison.
    if (HasDotDot(*Path()))
        return 0;

    StrBuf cwd;
    CurrentDir(cwd);

    PathSysUPtr p = PathSys::CreateUPtr();
    p->SetCharSet(charSet);
    if (IsRelative(*Path()))
        p->Set(cwd);
    else
        p->Set(*Path());

    int under = 0;
    const char* s = roots.Text();
    const char* end = roots.End();
    while (s < end && !under) {
        const char* semi = static_cast<const char*>(memchr(s, ';', end - s));
        const char* stop = semi ? semi : end;
        if (stop > s) {
            StrBuf root;
            // With /w as the current directory, the roots /a;./b are tested as /a and then /w/b;
            // empty entries between semicolons are skipped.
            if (*s == '.') {
                root.Set(cwd);
                root.Append(s + 1, static_cast<unsigned>(stop - s - 1));
            } else {
                root.Set(s, static_cast<unsigned>(stop - s));
            }
            // root is empty when the entry is a lone dot and the current directory is unknown; it
            // must not match.
            if (root.Length() && p->IsUnderRoot(root))
                under = 1;
        }
        s = semi ? semi + 1 : end;
    }
    return under;
}

void FileSys::LowerCasePath()
{
    if (CharSetApi::isUnicode(charSet)) {
        StrBuf folded;
        // Folds into a separate string, so path is replaced only on success; a nonzero return
        // falls through to StrOps::Lower.
        if (CharSetCvt::Utf8Fold(&path, &folded) == 0) {
            path.Set(folded);
            return;
        }
    }
    StrOps::Lower(path);
}
