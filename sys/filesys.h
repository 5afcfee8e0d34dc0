// The local file object: a path, a file type, an open mode, the permissions
// and time applied at close, and the virtual operations every file class
// supplies. Objects come from FileSys::Create and belong to the caller.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "support/strbuf.h"

class CharSetCvt;
class DateTimeHighPrecision;
class Error;
class FileSysBuffer;
class MD5;
class StrArray;
class StrBufDict;
class StrDict;

typedef long long offL_t;
typedef int FD_PTR;

enum FileSysType : int {
    // Kind
    FST_TEXT = 0x0001,
    FST_BINARY = 0x0002,
    FST_DIRECTORY = 0x0005,
    FST_SYMLINK = 0x0006,
    FST_RESOURCE = 0x0007,
    FST_SPECIAL = 0x0008,
    FST_MISSING = 0x0009,
    FST_CANTTELL = 0x000A,
    FST_EMPTY = 0x000B,
    FST_UNICODE = 0x000C,
    FST_UTF16 = 0x000E,
    FST_UTF8 = 0x000F,
    FST_MASK = 0x000F,

    // Modifiers
    FST_M_APPEND = 0x0010,
    FST_M_EXCL = 0x0020,
    FST_M_SYNC = 0x0040,
    FST_M_EXEC = 0x0100,
    FST_M_APPLE = 0x0200,
    FST_M_COMP = 0x0400,
    FST_M_MASK = 0x0FF0,

    // Compression
    FST_C_ASIS = 0x0400,
    FST_C_GZIP = 0x0800,
    FST_C_GUNZIP = 0x0C00,
    FST_C_MASK = 0x0C00,

    // Line ends
    FST_L_LOCAL = 0x0000,
    FST_L_LF = 0x1000,
    FST_L_CR = 0x2000,
    FST_L_CRLF = 0x3000,
    FST_L_LFCRLF = 0x4000,
    FST_L_MASK = 0xF000,

    // Named combinations
    FST_ATEXT = 0x0011,
    FST_XTEXT = 0x0101,
    FST_RTEXT = 0x1001,
    FST_RXTEXT = 0x1101,
    FST_CBINARY = 0x0402,
    FST_XBINARY = 0x0102,
    FST_APPLETEXT = 0x0201,
    FST_APPLEFILE = 0x0202,
    FST_XAPPLEFILE = 0x0302,
    FST_XUNICODE = 0x010C,
    FST_XUTF16 = 0x010E,
    FST_XUTF8 = 0x010F,
    FST_RCS = 0x1041,
    FST_GZIP = 0x0802,
    FST_GUNZIP = 0x0C02,
    FST_GZIPTEXT = 0x0801
};

enum FileOpenMode : int { FOM_READ = 0, FOM_WRITE = 1, FOM_RW = 2, FOM_UWRITE = 3 };

enum FilePerm : int { FPM_RO = 0, FPM_RW = 1, FPM_ROO = 2, FPM_RXO = 3, FPM_RWO = 4, FPM_RWXO = 5 };

enum LineType : int { LineTypeRaw = 0, LineTypeCr = 1, LineTypeCrLf = 2, LineTypeLfcrlf = 3 };

enum FileStatFlags : int {
    FSF_EXISTS = 0x01,
    FSF_WRITEABLE = 0x02,
    FSF_DIRECTORY = 0x04,
    FSF_SYMLINK = 0x08,
    FSF_SPECIAL = 0x10,
    FSF_EXECUTABLE = 0x20,
    FSF_EMPTY = 0x40,
    FSF_HIDDEN = 0x80
};

enum FileSysAttr : int { FSA_HIDDEN = 1 };

enum FileDigestType : int {
    FS_DIGEST_UNKNOWN = 0,
    FS_DIGEST_MD5 = 1,
    FS_DIGEST_GIT_TEXT_SHA1 = 2,
    FS_DIGEST_GIT_BINARY_SHA1 = 3,
    FS_DIGEST_SHA256 = 4
};

// An application's I/O delegate: the descriptor-based file classes hand it
// open, read, write, close and seek instead of the file system.
class FileSysBuffer {
public:
    virtual ~FileSysBuffer() = default;
    virtual void Release() = 0;
    virtual void Open(StrPtr* path, FileOpenMode mode, Error* e) = 0;
    virtual void Write(const char* buf, int len, Error* e) = 0;
    virtual int Read(char* buf, int len, Error* e) = 0;
    virtual void Close(Error* e) = 0;
    virtual void Seek(offL_t, Error*) { }
    virtual void SizeHint(offL_t size) = 0;
};

class FileSys;
typedef std::unique_ptr<FileSys> FileSysUPtr;

// While set (the start), every object FileSys::Create makes registers an
// interrupt clean-up, so temporary files go when the user interrupts.
extern std::atomic<bool> Z9FileSysCreateOnIntr;

// ".DS_Store": desktop metadata that does not make a directory occupied.
extern const StrRef DS_STORE_NAME;

// The interrupt callback of the factory's objects.
void FileSysCleanup(void* f);

class FileSys {
public:
    FileSys();
    FileSys(const FileSys&) = delete;
    FileSys& operator=(const FileSys&) = delete;

    // Factory and static operations.
    static FileSys* Create(FileSysType type, FileSysBuffer* buffer = nullptr);
    static FileSysUPtr CreateUPtr(FileSysType type);
    static FileSysUPtr CreateGlobalTempUPtr(FileSysType type);
    static int BufferSize();
    static FilePerm Perm(const char* perms);
    static bool IsRelative(const StrPtr& path, Error* e = nullptr);
    static int FileExists(const char* path);
    static bool MakePathWriteable(const StrPtr& oldFile, StrBuf& newFile, Error* e);

    // Temporary names (no directory) fill at most TempNameSize bytes.
    static constexpr size_t TempNameSize = 50;
    static void TempName(char* buf);

    // The lock file beside f (see LockFile), null with e set on failure.
    static FileSys* CreateLock(FileSys* f, Error* e);

    // Virtual operations, in slot order.
    virtual void SetBufferSize(size_t) { }
    virtual void SetCacheHint() { cacheHint = 1; }
    virtual void SetDigest(MD5* m) { checksum = m; }
    virtual MD5* GetDigest() { return checksum; }
    virtual ~FileSys();
    virtual void SetAtomicRename() { }
    virtual void Set(const StrPtr& name);
    virtual void Set(const StrPtr& name, Error* e);
    virtual StrPtr* Path() { return &path; }
    virtual int DoIndirectWrites() { return delegate ? 0 : 1; }
    virtual void Translator(CharSetCvt*) { }

    virtual void Open(FileOpenMode mode, Error* e) = 0;
    virtual void Write(const char* buf, int len, Error* e) = 0;
    virtual int Read(char* buf, int len, Error* e) = 0;
    virtual void Close(Error* e) = 0;

    virtual int Stat() = 0;
    virtual int LinkCount() { return -1; }
    virtual long long StatModTime() = 0;
    virtual long long StatAccessTime() = 0;
    virtual void StatModTimeHP(DateTimeHighPrecision* t);
    virtual void Truncate(Error* e) = 0;
    virtual void Truncate(offL_t offset, Error* e) = 0;
    virtual void Unlink(Error* e = nullptr) = 0;
    virtual void UnlinkNoRetry(Error* e = nullptr) { Unlink(e); }
    virtual void Rename(FileSys* target, Error* e) = 0;
    virtual void Chmod(FilePerm perms, Error* e = nullptr) = 0;
    virtual void ChmodTime(Error* e) = 0;
    virtual void ChmodTimeHP(const DateTimeHighPrecision&, Error*) { }
    virtual void SetAttribute(FileSysAttr, Error*) { }
    virtual void SetExtendedAttribute(StrPtr*, StrPtr*, Error*) { }
    virtual void SetExtendedAttributes(StrDict*, Error*) { }
    virtual void GetExtendedAttribute(StrPtr*, StrBuf*, Error*) { }
    virtual void GetExtendedAttributes(StrBufDict*, Error*) { }
    virtual void Fsync(Error*) { }
    virtual bool HasOnlyPerm(FilePerm) { return true; }
    virtual FD_PTR GetFd() { return -1; }
    virtual int GetOwner() { return 0; }
    virtual offL_t GetSize() { return 0; }
    virtual offL_t GetCurrentSize() { return 0; }
    virtual void Seek(offL_t, Error*) { }
    virtual offL_t Tell() { return 0; }
    virtual void DepotSize(offL_t& len, Error*) { len = -1; }
    virtual void MakeLocalTemp(char* file);
    virtual void SetDeleteOnClose() { isTemp = 1; }
    virtual void ClearDeleteOnClose() { isTemp = 0; }
    virtual int RetryCreate() { return 0; }
    virtual StrArray* ScanDir(Error* e);
    virtual void MkDir(const StrPtr& path, Error* e);
    virtual void PurgeDir(const char* dir, Error* e);
    virtual void RmDir(const StrPtr& path, Error* e);
    virtual int ReadLine(StrBuf* line, Error* e);
    virtual offL_t Digest(StrBuf* digest, Error* e);
    virtual void Cleanup();
    virtual void ComputeDigest(FileDigestType type, StrBuf* digest, Error* e);

    // Member operations.
    int NeedMkDir();
    int IsUnderPath(const StrPtr& roots);
    void LowerCasePath();
    void CheckForAtomicRename(Error*) { }
    void MakeGlobalTemp();
    void Copy(FileSys* target, FilePerm perms, Error* e);

    // The type of the file at the path, from the file system alone, and
    // from its first bytes as well (scan: bytes to examine, negative for
    // the tunable). Neither reports an error.
    FileSysType CheckTypeStat(int probeOpen);
    FileSysType CheckType(int scan);
    static int BinaryScanSize(int scan);
    static bool LooksCompressed(const char* buf, int len);
    static bool LooksHighEntropy(const char* buf, int len);

    // Whole-file operations (see FileSysOps).
    void ReadFile(StrBuf* buf, Error* e);
    void ReadWhole(StrBuf* buf, Error* e);
    void WriteFile(const StrPtr* buf, Error* e);
    int Compare(FileSys* other, Error* e);
    void Chmod2(FilePerm perms, Error* e);
    void CopyRange(offL_t offIn, size_t len, FileSys* target, offL_t offOut, Error* e);

    // Members, all public: the client engine sets several directly.
    FileOpenMode mode;
    FilePerm perms;
    long long modTime;
    offL_t sizeHint;
    StrBuf path;
    FileSysType type;
    MD5* checksum;
    int cacheHint;
    FileSysBuffer* delegate;
    int allowStatCache;
    int statCacheValid;
    long long cachedModTime;
    offL_t cachedSize;
    int isTemp;
    int preserveCWD;
    StrBuf preserveRoot;
    int charSet;
    int content_charSet;

protected:
    // The path was chosen by MakeLocalTemp or MakeGlobalTemp and this
    // object has not created the file yet: its first create is exclusive
    // and never follows a link, and clean-up leaves the name alone.
    int tempCreate = 0;

    // Places a fresh temporary name in dir (a directory path, may be
    // empty) and marks it for exclusive creation.
    void SetTempIn(const StrPtr& dir);

    // Another fresh temporary name beside the present one, after an
    // exclusive create found the name taken.
    void NextTempName();

    // Leaves the interrupt handler's list; the concrete classes call it
    // first thing in their destructors, before any of their state goes.
    void DropOnIntr();

private:
    void SetPath(const StrPtr& name);

    // Temporary names in dir until one is free or tries are spent; the
    // last one stays set either way.
    void PickTempIn(const StrPtr& dir, int tries);

    // Registered with the interrupt handler by Create.
    bool onIntr = false;
};
