// Whole-file operations: reading a file into a string and back, comparing,
// copying a file or a byte range, a mode change that falls back to a copy,
// and the content digests by which files are recognised. They work only
// through the object's own virtual operations, so they serve every file
// class alike (a text file is digested as translated content).
#pragma once

#include <cstddef>

#include "sys/filesys.h"

class Error;
class StrBuf;
class StrPtr;

class FileSysOps {
public:
    // Open for read, ReadWhole, Close; at an error the file stays open
    // for the object's destructor.
    static void ReadFile(FileSys* f, StrBuf* buf, Error* e);

    // Replaces buf with everything left to read from the open file.
    static void ReadWhole(FileSys* f, StrBuf* buf, Error* e);

    // Open for write, one Write of all of buf, Close.
    static void WriteFile(FileSys* f, const StrPtr* buf, Error* e);

    // 1 when the contents differ; 0 when they are equal or on failure
    // (the caller tells the two apart by testing e).
    static int Compare(FileSys* f, FileSys* other, Error* e);

    // Chmod, and when the mode cannot be changed in place, a copy with
    // the wanted mode renamed over the file; e is cleared when that works.
    static void Chmod2(FileSys* f, FilePerm perms, Error* e);

    // len bytes from offset offIn of the open f to offset offOut of the
    // open target.
    static void CopyRange(
        FileSys* f, offL_t offIn, size_t len, FileSys* target, offL_t offOut, Error* e);

    // The MD5 of the content as read (upper-case hexadecimal) into
    // digest, when given; returns the number of bytes read.
    static offL_t Digest(FileSys* f, StrBuf* digest, Error* e);

    // The digest of the chosen kind in its class's hexadecimal form; an
    // unknown kind leaves digest alone.
    static void ComputeDigest(FileSys* f, FileDigestType type, StrBuf* digest, Error* e);
};
