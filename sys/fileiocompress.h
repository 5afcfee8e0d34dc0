// The compressing layer between the binary class and the buffered text
// classes. Only pass-through (FST_C_ASIS and no compression) is here: the
// factory makes no object of the gzip types until the codec exists.
#pragma once

#include "sys/fileiobinary.h"

class FileIOCompress : public FileIOBinary {
public:
    enum CompMode { FIOC_PASS = 0, FIOC_GZIP = 1, FIOC_GUNZIP = 2 };

    FileIOCompress() = default;
    ~FileIOCompress() override;

    void Open(FileOpenMode mode, Error* e) override;

    // The size of the data as callers see it.
    virtual offL_t GetRealSize();
    // Straight to the descriptor layer; the text layer writes its buffer
    // through here.
    virtual void WriteThrough(const char* buf, int len, Error* e);

    int compMode = FIOC_PASS;
    offL_t pos = 0;
    offL_t size = -1;
};
