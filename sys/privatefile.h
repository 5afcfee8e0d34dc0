// The small per-user files that are read whole and replaced whole: the
// environment file and the tickets and trust files. A replacement is
// written to a temporary file beside the original that only its owner can
// read from the moment it exists, and then renamed over it.
#pragma once

class Error;
class FileSys;
class StrArray;
class StrPtr;
enum FilePerm : int;

class PrivateFile {
public:
    // The rest of the open file f, split at each LF; the LFs are not kept
    // (the file's line-end type has already made its line ends LF).
    static void ReadLines(FileSys* f, StrArray& lines, Error* e);

    // Points f at a new temporary file beside near, created for its owner
    // alone, and opens it for writing; perms take effect when f closes.
    // Deleting f removes the file unless a rename has taken it. False,
    // with e set, when no such file could be made or opened.
    static bool OpenTemp(FileSys* f, const StrPtr& near, FilePerm perms, Error* e);
};
