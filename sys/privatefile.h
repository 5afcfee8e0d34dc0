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

    // Replaces the file at path with content: a new temporary file beside
    // it, created exclusively for its owner alone, receives the content,
    // is flushed to disk and given the mode perms stand for, all through
    // the descriptor of that create, and is then renamed over path. A name
    // swapped meanwhile never receives the content and is never renamed.
    // False, with e set and path left as it was, on any failure.
    static bool Replace(const StrPtr& path, const StrPtr& content, FilePerm perms, Error* e);
};
