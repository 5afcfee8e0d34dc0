/*
 * Stores one Apple stream as two binary files and joins them again on reading. For writing, split
 * passes the data fork on to the data file and the rest to combine, and Close then copies what
 * combine holds into the header file, so a writer that skips Close leaves no header. For reading,
 * Open loads both files into combine and Read only hands out what is there. Times, permissions,
 * renames and deletions are applied to both files.
 */
#include "sys/fileioapple.h"

#include <memory>

#include "support/datetime.h"
#include "support/error.h"
#include "sys/applefork.h"
#include "sys/fileiobinary.h"
#include "sys/pathsys.h"

FileIOApple::FileIOApple()
    : split(new AppleForkSplit), combine(new AppleForkCombine), data(new FileIOBinary),
      header(new FileIOBinary)
{
}

FileIOApple::~FileIOApple()
{
    DropOnIntr();
    // Cleanup has to come before the deletes, because this object's file operations work through
    // header and data.
    if (isTemp)
        Cleanup();
    delete split;
    delete combine;
    delete dataFork;
    delete data;
    delete header;
}

void FileIOApple::Set(const StrPtr& name) { Set(name, nullptr); }

void FileIOApple::Set(const StrPtr& name, Error* e)
{
    FileIO::Set(name, e);
    data->Set(name, e);

    // The header path is built from the last component: for dir/icon, last becomes "icon" and
    // header gets dir/%icon. SetLocal is given a copy of the parent path because p is also the
    // object being rewritten.
    PathSysUPtr p = PathSys::CreateUPtr();
    p->Set(name);
    StrBuf last;
    p->ToParent(&last);
    StrBuf pair;
    pair.Set("%");
    pair.Append(&last);
    p->SetLocal(StrBuf(*p), pair);
    header->Set(*p, e);
}

void FileIOApple::Open(FileOpenMode m, Error* e)
{
    mode = m;
    if (m == FOM_WRITE) {
        if (!dataFork)
            dataFork = new DataFork(data);
        combine->Reset();
        split->AddHandler(dataFork);
        split->AddHandler(combine);
        return;
    }
    if (m != FOM_READ)
        return;

    // Here combine is the only handler, so a data fork stored inside the header file lands in it
    // too. The HasDataFork test below then keeps the data file from adding a second one.
    combine->Reset();
    split->AddHandler(combine);
    header->Open(FOM_READ, e);
    if (e->Test()) {
        e->Set(AppleMsg::ReadHeader);
        split->Done(e);
        return;
    }
    int size = BufferSize();
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(size)]);
    for (;;) {
        int n = header->Read(buf.get(), size, e);
        if (e->Test() || n <= 0)
            break;
        split->Write(buf.get(), n, e);
        if (e->Test())
            break;
    }
    split->Done(e);
    header->Close(e);
    if (e->Test() || combine->HasDataFork())
        return;

    data->Open(FOM_READ, e);
    if (e->Test()) {
        e->Set(AppleMsg::ReadData);
        return;
    }
    combine->WriteOpen(AppleFork::DATA_FORK, e);
    for (;;) {
        int n = data->Read(buf.get(), size, e);
        if (e->Test() || n <= 0)
            break;
        combine->Write(buf.get(), n, e);
        if (e->Test())
            break;
    }
    if (!e->Test())
        combine->WriteClose(e);
    data->Close(e);
}

void FileIOApple::Write(const char* buf, int len, Error* e) { split->Write(buf, len, e); }

int FileIOApple::Read(char* buf, int len, Error* e) { return combine->Read(buf, len, e); }

void FileIOApple::Close(Error* e)
{
    // A reader has nothing left to do, since Open has already closed both files. Resetting the
    // mode before the work makes a second Close do nothing, even when this one fails.
    if (mode != FOM_WRITE)
        return;
    mode = FOM_READ;
    // The end of the stream is checked first: a cut or corrupted stream
    // leaves no AppleDouble file that would pass for a whole one.
    split->Done(e);
    if (e->Test())
        return;
    header->Open(FOM_WRITE, e);
    if (e->Test()) {
        e->Set(AppleMsg::WriteHeader);
        return;
    }
    int size = BufferSize();
    std::unique_ptr<char[]> buf(new char[static_cast<size_t>(size)]);
    for (;;) {
        int n = combine->Read(buf.get(), size, e);
        if (e->Test() || n <= 0)
            break;
        header->Write(buf.get(), n, e);
        if (e->Test())
            break;
    }
    header->Close(e);
}

// The flags are merged, so whatever holds for either file is reported for the pair.
int FileIOApple::Stat() { return header->Stat() | data->Stat(); }

long long FileIOApple::StatModTime()
{
    // The later time wins, so a change to either file counts: 100 and 250 give 250.
    long long a = header->StatModTime(), b = data->StatModTime();
    return a > b ? a : b;
}

long long FileIOApple::StatAccessTime()
{
    long long a = header->StatAccessTime(), b = data->StatAccessTime();
    return a > b ? a : b;
}

void FileIOApple::StatModTimeHP(DateTimeHighPrecision* t)
{
    if (!t)
        return;
    DateTimeHighPrecision a, b;
    header->StatModTimeHP(&a);
    data->StatModTimeHP(&b);
    *t = b < a ? a : b;
}

void FileIOApple::Truncate(Error* e)
{
    header->Truncate(e);
    data->Truncate(e);
}

void FileIOApple::Truncate(offL_t, Error*) { }

void FileIOApple::Chmod(FilePerm p, Error* e)
{
    perms = p;
    // An executable Apple file's data fork is the executable part.
    data->type = (type & FST_M_EXEC) ? FST_XBINARY : FST_BINARY;
    header->type = FST_BINARY;
    header->Chmod(p, e);
    data->Chmod(p, e);
}

void FileIOApple::ChmodTime(Error* e) { ChmodTime(modTime, e); }

void FileIOApple::ChmodTime(long long t, Error* e)
{
    header->ChmodTime(t, e);
    data->ChmodTime(t, e);
}

void FileIOApple::ChmodTimeHP(const DateTimeHighPrecision& t, Error* e)
{
    header->ChmodTimeHP(t, e);
    data->ChmodTimeHP(t, e);
}

bool FileIOApple::HasOnlyPerm(FilePerm p) { return header->HasOnlyPerm(p) && data->HasOnlyPerm(p); }

void FileIOApple::Unlink(Error* e)
{
    header->Unlink(e);
    data->Unlink(e);
}

void FileIOApple::Rename(FileSys* target, Error* e)
{
    std::unique_ptr<FileIOApple> temp;
    // A target of another class is replaced by a temporary pair built on its path, so that both
    // halves still land on matching names.
    FileIOApple* t = (target->type & FST_M_APPLE) ? dynamic_cast<FileIOApple*>(target) : nullptr;
    if (!t) {
        temp.reset(new FileIOApple);
        temp->Set(*target->Path(), e);
        t = temp.get();
    }
    header->Rename(t->header, e);
    data->Rename(t->data, e);
    // Cleared so that the destructor does not run Cleanup for a path this object has given up.
    isTemp = 0;
}
