// AppleSingle and AppleDouble streams (version 2): a splitter that hands
// each entry of a stream to a handler, and a combiner that collects entries
// and gives them back as one stream.
#pragma once

#include <cstdint>

#include "support/error.h"
#include "support/strbuf.h"

class FileSys;

// The header and the entry descriptors of a stream, numbers big-endian.
class AppleData : public StrBuf {
public:
    enum { HEADER = 26, DESCRIPTOR = 12, MAX_ENTRIES = 1000 };
    enum : uint32_t { SINGLE = 0x00051600, DOUBLE = 0x00051607, VERSION = 0x00020000 };

    uint32_t Get32(int at) const;
    unsigned Get16(int at) const;
    void Put32(int at, uint32_t v);
    void Put16(int at, unsigned v);
    // A new header: magic, version, zero filler and no entries.
    void Start(uint32_t magic);
    void AddDescriptor(uint32_t id, uint32_t offset, uint32_t length);
};

// Receives the entries of a stream, one at a time.
class AppleFork {
public:
    typedef uint32_t EntryId;
    enum : EntryId { DATA_FORK = 1 };

    virtual ~AppleFork() = default;
    virtual int WillHandle(EntryId id) = 0;
    virtual void WriteOpen(EntryId id, Error* e) = 0;
    virtual void Write(const char* buf, int len, Error* e) = 0;
    virtual void WriteClose(Error* e) = 0;
};

class AppleForkSplit {
public:
    enum State { BeforeEndOfHeader = 0, BeforeEndOfIndex = 1, StartingFork = 2, InFork = 3 };
    enum { MAX_HANDLERS = 5 };

    AppleForkSplit() { Reset(); }

    // Handlers are asked in the order added; Done forgets them.
    void AddHandler(AppleFork* h);
    // The next bytes of the stream, split anywhere.
    void Write(const char* buf, int len, Error* e);
    // The end of the stream; the splitter is ready for the next one.
    void Done(Error* e);

private:
    void Reset();
    bool IndexIsSequential() const;

    AppleFork* handler[MAX_HANDLERS];
    int numHandlers;
    AppleData header;
    uint64_t needed;
    int numEntries;
    int currentEntry;
    AppleFork* currentHandler;
    State state;
    uint64_t received; // bytes of the stream so far
};

// Collects entries in memory, spilling them to a temporary file past
// MEMORY_LIMIT bytes, and reads them back as one stream: AppleSingle when
// a data fork was among them, else AppleDouble.
class AppleForkCombine : public AppleFork {
public:
    enum State { Start = 0, Header = 1, Data = 2, Done = 3 };
    enum { MEMORY_LIMIT = 102400 };

    AppleForkCombine();
    ~AppleForkCombine() override;

    int WillHandle(EntryId) override { return 1; }
    void WriteOpen(EntryId id, Error* e) override;
    void Write(const char* buf, int len, Error* e) override;
    void WriteClose(Error* e) override;

    // The combined stream: the bytes copied, 0 once all is read.
    int Read(char* buf, int len, Error* e);

    // Forgets every entry, for a new stream.
    void Reset();

    bool HasDataFork() const { return isSingle; }

private:
    void Finish(Error* e);

    AppleData header;
    StrBuf data;
    int numEntries = 0;
    uint64_t dataLength = 0; // of the current entry; then the read position
    bool isSingle = false;
    FileSys* dataBack = nullptr;
    State state = Start;
    uint64_t dataTotal = 0;
    int headerPos = 0;
};

// The data fork of an Apple file, into its own file.
class DataFork : public AppleFork {
public:
    explicit DataFork(FileSys* f) : file(f) { }
    int WillHandle(EntryId id) override { return id == DATA_FORK; }
    void WriteOpen(EntryId id, Error* e) override;
    void Write(const char* buf, int len, Error* e) override;
    void WriteClose(Error* e) override;

private:
    FileSys* file;
};

// The messages of the Apple formats.
struct AppleMsg {
    static const ErrorId BadHeader;
    static const ErrorId MissingHandler;
    static const ErrorId Corrupted;
    static const ErrorId Premature;
    static const ErrorId ReadHeader;
    static const ErrorId ReadData;
    static const ErrorId WriteHeader;
};
