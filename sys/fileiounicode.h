// Text files converted between the library's UTF-8 and another encoding on
// the way to disk: with a converter the caller supplies (FST_UNICODE), as
// UTF-16 with a byte-order mark (FST_UTF16), or as checked UTF-8 with or
// without a mark (FST_UTF8). Line ends are translated on the UTF-8 side.
#pragma once

#include "sys/fileiobuffer.h"

class FileIOUnicode : public FileIOBuffer {
public:
    explicit FileIOUnicode(LineType lt);
    ~FileIOUnicode() override;

    void Translator(CharSetCvt* c) override;
    void Close(Error* e) override;
    void FlushBuffer(Error* e) override;
    void FillBuffer(Error* e) override;

    CharSetCvt* trans = nullptr;
    StrFixed tbuf;
    int tsz = 0;
};

class FileIOUTF16 : public FileIOUnicode {
public:
    explicit FileIOUTF16(LineType lt);
    ~FileIOUTF16() override;

    void Set(const StrPtr& name) override;
    void Set(const StrPtr& name, Error* e) override;
    // The class keeps its own converter.
    void Translator(CharSetCvt*) override { }
    void Open(FileOpenMode mode, Error* e) override;
    void Close(Error* e) override;

protected:
    // Installs c as this object's own converter, opening as a buffered
    // text file in between.
    void OpenWith(FileOpenMode mode, CharSetCvt* c, Error* e);
    virtual void SetContentCharSet();

private:
    CharSetCvt* own = nullptr;
};

class FileIOUTF8 : public FileIOUTF16 {
public:
    explicit FileIOUTF8(LineType lt);

    void Set(const StrPtr& name, Error* e) override;
    void Open(FileOpenMode mode, Error* e) override;

protected:
    void SetContentCharSet() override;
};
