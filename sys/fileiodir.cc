#include "sys/fileiodir.h"

#include "support/error.h"

FileIODir::~FileIODir()
{
    DropOnIntr();
    Cleanup();
}

void FileIODir::Cleanup()
{
    if (isTemp && Path()->Length()) {
        Error e;
        PurgeDir(Path()->Text(), &e);
        // Done: the binary class's clean-up must not try again.
        isTemp = 0;
    }
}
