// Lock files: a file's path followed by ".lck", created exclusively, that
// serialises the processes rewriting the file.
#pragma once

class Error;
class FileSys;

class LockFile {
public:
    // Takes the lock of f: the lock file is created exclusively, retried
    // once a second up to filesys.locktry rounds; one older than
    // filesys.lockdelay seconds is removed as abandoned. Returns the open
    // lock file, which deleting releases (the lock file goes with it), or
    // null with e set.
    static FileSys* CreateLock(FileSys* f, Error* e);
};
