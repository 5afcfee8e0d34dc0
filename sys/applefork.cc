/*
 * Takes AppleSingle and AppleDouble streams apart and builds them, with AppleData doing the
 * big-endian numbers. The splitter is a state machine fed in pieces of any size: it gathers the
 * header, then the descriptors, then passes each entry's bytes to a handler that accepts its id,
 * and Done must follow to notice a cut stream. The combiner is itself such a handler: it stores
 * descriptors and bytes, and its first Read fixes the offsets and starts giving the stream back.
 * Entries must be complete before that Read, because dataLength then becomes the read position.
 */
#include "sys/applefork.h"

#include <cstring>

#include "support/error.h"
#include "sys/filesys.h"

const ErrorId AppleMsg::BadHeader = { ErrorOf(ES_OS, 0x60, E_FAILED, EV_NONE, 0),
    "Bad AppleSingle/Double header." };
const ErrorId AppleMsg::MissingHandler = { ErrorOf(ES_OS, 0x61, E_FATAL, EV_NONE, 0),
    "Missing AppleSingle/Double handler." };
const ErrorId AppleMsg::Corrupted = { ErrorOf(ES_OS, 0x62, E_FAILED, EV_NONE, 0),
    "AppleSingle/Double corrupted." };
const ErrorId AppleMsg::Premature = { ErrorOf(ES_OS, 0x63, E_FAILED, EV_NONE, 0),
    "Premature end of AppleSingle/Double data." };
const ErrorId AppleMsg::ReadHeader = { ErrorOf(ES_OS, 0x64, E_FAILED, EV_NONE, 0),
    "Unable to read AppleDouble Header." };
const ErrorId AppleMsg::ReadData = { ErrorOf(ES_OS, 0x65, E_FAILED, EV_NONE, 0),
    "Unable to read AppleDouble Data." };
const ErrorId AppleMsg::WriteHeader = { ErrorOf(ES_OS, 0x66, E_FAILED, EV_NONE, 0),
    "Unable to write AppleDouble Header." };

// ---- AppleData ----

uint32_t AppleData::Get32(int at) const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(Text()) + at;
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
        static_cast<uint32_t>(p[2]) << 8 | p[3];
}

unsigned AppleData::Get16(int at) const
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(Text()) + at;
    return static_cast<unsigned>(p[0]) << 8 | p[1];
}

void AppleData::Put32(int at, uint32_t v)
{
    char* p = Text() + at;
    p[0] = static_cast<char>(v >> 24);
    p[1] = static_cast<char>(v >> 16);
    p[2] = static_cast<char>(v >> 8);
    p[3] = static_cast<char>(v);
}

void AppleData::Put16(int at, unsigned v)
{
    char* p = Text() + at;
    p[0] = static_cast<char>(v >> 8);
    p[1] = static_cast<char>(v);
}

// Lays out 26 bytes: magic at 0, version at 4, filler from 8 and the entry count at 24. The count
// stays zero until AppleForkCombine::Finish knows it.
void AppleData::Start(uint32_t magic)
{
    Clear();
    char zero[HEADER] = {};
    Append(zero, HEADER);
    Put32(0, magic);
    Put32(4, VERSION);
}

void AppleData::AddDescriptor(uint32_t id, uint32_t offset, uint32_t length)
{
    // The old length is where the new descriptor starts: 26 for the first, 38 for the second.
    // Put32 needs the bytes to exist already.
    int at = static_cast<int>(Length());
    char zero[DESCRIPTOR] = {};
    Append(zero, DESCRIPTOR);
    Put32(at, id);
    Put32(at + 4, offset);
    Put32(at + 8, length);
}

// ---- AppleForkSplit ----

void AppleForkSplit::Reset()
{
    numHandlers = 0;
    header.Clear();
    needed = AppleData::HEADER;
    numEntries = 0;
    currentEntry = 0;
    currentHandler = nullptr;
    state = BeforeEndOfHeader;
    received = 0;
}

void AppleForkSplit::AddHandler(AppleFork* h)
{
    if (numHandlers < MAX_HANDLERS)
        handler[numHandlers++] = h;
}

// The entries' data are read as following the descriptors in order; a
// descriptor that places its data anywhere else (or past the end of the
// stream) would have the data read as the wrong entry.
bool AppleForkSplit::IndexIsSequential() const
{
    // The data start right after the last descriptor. With two entries that is at 50, so a first
    // entry of 10 bytes must give offset 50 and the second 60. In 64 bits the sum cannot wrap
    // round.
    uint64_t at = AppleData::HEADER + static_cast<uint64_t>(numEntries) * AppleData::DESCRIPTOR;
    for (int i = 0; i < numEntries; ++i) {
        int d = AppleData::HEADER + i * AppleData::DESCRIPTOR;
        if (header.Get32(d + 4) != at)
            return false;
        at += header.Get32(d + 8);
    }
    return true;
}

void AppleForkSplit::Write(const char* buf, int len, Error* e)
{
    if (e->Test() || len < 0)
        return;
    // Lets Done tell a stream that never began, which is no error, from one that was cut short in
    // the header.
    received += static_cast<uint64_t>(len);

    // One call can pass through several states. The loop also goes on when len has reached zero,
    // so an entry without bytes is opened and closed at once and does not wait for another call.
    for (;;) {
        if (state == BeforeEndOfHeader || state == BeforeEndOfIndex) {
            int take = static_cast<uint64_t>(len) < needed ? len : static_cast<int>(needed);
            header.Append(buf, take);
            buf += take;
            len -= take;
            needed -= static_cast<uint64_t>(take);
            if (needed)
                return;
            if (state == BeforeEndOfHeader) {
                uint32_t magic = header.Get32(0);
                unsigned count = header.Get16(24);
                if (header.Get32(4) != AppleData::VERSION ||
                    (magic != AppleData::SINGLE && magic != AppleData::DOUBLE) ||
                    count > AppleData::MAX_ENTRIES) {
                    e->Set(AppleMsg::BadHeader);
                    return;
                }
                numEntries = static_cast<int>(count);
                // The descriptors are appended behind the header in the same buffer, so descriptor
                // i lies at 26 + 12 * i. With a count of zero, needed is zero and the next round
                // goes straight to the index check.
                needed = static_cast<uint64_t>(count) * AppleData::DESCRIPTOR;
                state = BeforeEndOfIndex;
                continue;
            }
            if (!IndexIsSequential()) {
                e->Set(AppleMsg::Corrupted);
                return;
            }
            state = StartingFork;
            currentEntry = 0;
            continue;
        }

        if (state == StartingFork) {
            if (currentEntry >= numEntries) {
                if (len > 0)
                    e->Set(AppleMsg::Corrupted);
                return;
            }
            int d = AppleData::HEADER + currentEntry * AppleData::DESCRIPTOR;
            AppleFork::EntryId id = header.Get32(d);
            needed = header.Get32(d + 8);
            currentHandler = nullptr;
            // The first handler that accepts the id wins, so one that takes every id, like
            // AppleForkCombine, belongs after the more specific ones.
            for (int i = 0; i < numHandlers && !currentHandler; ++i)
                if (handler[i]->WillHandle(id))
                    currentHandler = handler[i];
            if (!currentHandler) {
                e->Set(AppleMsg::MissingHandler);
                return;
            }
            currentHandler->WriteOpen(id, e);
            if (e->Test())
                return;
            state = InFork;
            continue;
        }

        // InFork
        if (needed) {
            if (!len)
                return;
            int take = static_cast<uint64_t>(len) < needed ? len : static_cast<int>(needed);
            currentHandler->Write(buf, take, e);
            if (e->Test())
                return;
            buf += take;
            len -= take;
            needed -= static_cast<uint64_t>(take);
            if (needed)
                return;
        }
        currentHandler->WriteClose(e);
        if (e->Test())
            return;
        ++currentEntry;
        state = StartingFork;
    }
}

void AppleForkSplit::Done(Error* e)
{
    if (!e->Test()) {
        // Write leaves InFork once an entry is complete and closed, so here bytes are missing. The
        // handler is closed first to keep its open and close calls paired.
        if (state == InFork) {
            currentHandler->WriteClose(e);
            e->Set(AppleMsg::Premature);
        } else if (received && (state != StartingFork || currentEntry < numEntries)) {
            // Cut inside the header, the descriptors or between entries:
            // what came is not the whole file.
            e->Set(AppleMsg::Premature);
        }
    }
    Reset();
}

// ---- AppleForkCombine ----

AppleForkCombine::AppleForkCombine() { Reset(); }

AppleForkCombine::~AppleForkCombine() { delete dataBack; }

void AppleForkCombine::Reset()
{
    header.Start(AppleData::DOUBLE);
    data.Clear();
    numEntries = 0;
    dataLength = 0;
    isSingle = false;
    delete dataBack;
    dataBack = nullptr;
    state = Start;
    dataTotal = 0;
    headerPos = 0;
}

void AppleForkCombine::WriteOpen(EntryId id, Error*)
{
    if (id == DATA_FORK)
        isSingle = true;
    header.AddDescriptor(id, 0, 0);
    dataLength = 0;
}

void AppleForkCombine::Write(const char* buf, int len, Error* e)
{
    if (len <= 0)
        return;
    // The limit is tested before the new bytes are added, so memory can pass it by one write. The
    // next write moves everything to the file, and later bytes follow there, which keeps the
    // entries in order.
    if (!dataBack && data.Length() > MEMORY_LIMIT) {
        dataBack = FileSys::Create(FST_BINARY);
        if (!dataBack) {
            e->Set(AppleMsg::Corrupted);
            return;
        }
        dataBack->SetDeleteOnClose();
        dataBack->MakeGlobalTemp();
        dataBack->Open(FOM_WRITE, e);
        if (e->Test())
            return;
        dataBack->Write(data.Text(), static_cast<int>(data.Length()), e);
        if (e->Test())
            return;
        data.Clear();
    }
    if (dataBack)
        dataBack->Write(buf, len, e);
    else
        data.Append(buf, len);
    dataLength += static_cast<uint64_t>(len);
    dataTotal += static_cast<uint64_t>(len);
}

void AppleForkCombine::WriteClose(Error*)
{
    // The newest descriptor is the last 12 bytes. With one entry the header has 38 bytes, d is 26
    // and the length goes to 34.
    int d = static_cast<int>(header.Length()) - AppleData::DESCRIPTOR;
    if (d >= AppleData::HEADER)
        header.Put32(d + 8, static_cast<uint32_t>(dataLength));
    ++numEntries;
}

void AppleForkCombine::Finish(Error* e)
{
    // Only now is the number of descriptors final, and with it the place of the first data byte.
    // Entries of 10 and 5 bytes get the offsets 50 and 60.
    uint64_t at = AppleData::HEADER + static_cast<uint64_t>(numEntries) * AppleData::DESCRIPTOR;
    for (int i = 0; i < numEntries; ++i) {
        int d = AppleData::HEADER + i * AppleData::DESCRIPTOR;
        header.Put32(d + 4, static_cast<uint32_t>(at));
        at += header.Get32(d + 8);
    }
    header.Put16(24, static_cast<unsigned>(numEntries));
    if (isSingle)
        header.Put32(0, AppleData::SINGLE);
    if (dataBack) {
        dataBack->Close(e);
        if (!e->Test())
            dataBack->Open(FOM_READ, e);
    }
    // From here on dataLength counts the bytes given back, from 0 up to dataTotal.
    dataLength = 0;
    headerPos = 0;
    state = Header;
}

int AppleForkCombine::Read(char* buf, int len, Error* e)
{
    if (state == Start) {
        Finish(e);
        if (e->Test())
            return 0;
    }
    int done = 0;
    if (state == Header) {
        int left = static_cast<int>(header.Length()) - headerPos;
        int take = left < len ? left : len;
        memcpy(buf, header.Text() + headerPos, static_cast<size_t>(take));
        headerPos += take;
        done += take;
        if (headerPos == static_cast<int>(header.Length()))
            state = Data;
    }
    // Data follow in the same call that ends the header, and a short read from the temporary file
    // just goes round again. With 38 header bytes, 10 data bytes and len 40, the calls return 40,
    // 8 and 0.
    while (state == Data && done < len) {
        uint64_t left = dataTotal - dataLength;
        if (!left) {
            state = Done;
            break;
        }
        int want = static_cast<uint64_t>(len - done) < left ? len - done : static_cast<int>(left);
        int got;
        if (dataBack) {
            got = dataBack->Read(buf + done, want, e);
            if (e->Test())
                return 0;
            if (got <= 0) {
                // The temporary file lost data under us.
                e->Set(AppleMsg::Corrupted);
                return 0;
            }
        } else {
            memcpy(buf + done, data.Text() + dataLength, static_cast<size_t>(want));
            got = want;
        }
        dataLength += static_cast<uint64_t>(got);
        done += got;
    }
    return done;
}

// ---- DataFork ----

void DataFork::WriteOpen(EntryId, Error* e) { file->Open(FOM_WRITE, e); }

// The splitter opens and closes the file around these writes. No destructor deletes it, so it
// stays with the caller.
void DataFork::Write(const char* buf, int len, Error* e) { file->Write(buf, len, e); }

void DataFork::WriteClose(Error* e) { file->Close(e); }
