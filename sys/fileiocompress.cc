#include "sys/fileiocompress.h"

FileIOCompress::~FileIOCompress() { DropOnIntr(); }

void FileIOCompress::Open(FileOpenMode m, Error* e)
{
    compMode = FIOC_PASS;
    pos = 0;
    size = -1;
    FileIOBinary::Open(m, e);
}

offL_t FileIOCompress::GetRealSize()
{
    if (size == -1)
        size = GetSize();
    return size;
}

void FileIOCompress::WriteThrough(const char* buf, int len, Error* e)
{
    FileIOBinary::Write(buf, len, e);
}
