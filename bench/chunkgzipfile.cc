// The program on the library's side of chunkmap_gzip_vs_tools.sh:
//   chunkgzipfile map <path>              builds the file's chunk map
//   chunkgzipfile gzip <level> <in> <out> writes in as the gzip file out
//   chunkgzipfile gunzip <in> <out>       reads the gzip file in into out
// The map mode prints the chunk count and the map's verify hash.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "support/chunkmap.h"
#include "support/error.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"

namespace {

int Fail(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    fprintf(stderr, "chunkgzipfile: %s", b.Text());
    return 1;
}

// Copies in to out through file objects of the two types.
int Copy(int inType, const char* in, int outType, const char* out)
{
    FileSysUPtr src(FileSys::Create(static_cast<FileSysType>(inType)));
    FileSysUPtr dst(FileSys::Create(static_cast<FileSysType>(outType)));
    src->Set(StrRef(in));
    dst->Set(StrRef(out));
    dst->perms = FPM_RW;
    Error e;
    src->Open(FOM_READ, &e);
    dst->Open(FOM_WRITE, &e);
    if (e.Test())
        return Fail(e);
    int size = FileSys::BufferSize();
    std::unique_ptr<char[]> buf(new char[size]);
    for (;;) {
        int n = src->Read(buf.get(), size, &e);
        if (n <= 0 || e.Test())
            break;
        dst->Write(buf.get(), n, &e);
        if (e.Test())
            break;
    }
    src->Close(&e);
    dst->Close(&e);
    return e.Test() ? Fail(e) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && !strcmp(argv[1], "map")) {
        ChunkMap m;
        StrRef path(argv[2]);
        Error e;
        m.Create(&path, &e);
        if (e.Test())
            return Fail(e);
        StrBuf vh;
        m.GetVerifyHash(vh);
        printf("%zu %s\n", m.ChunkCount(), vh.Text());
        return 0;
    }
    if (argc == 5 && !strcmp(argv[1], "gzip")) {
        Z9Tunable::Set((std::string("zlib.compression.level=") + argv[2]).c_str());
        return Copy(FST_BINARY, argv[3], FST_GZIP, argv[4]);
    }
    if (argc == 4 && !strcmp(argv[1], "gunzip"))
        return Copy(FST_GZIP, argv[2], FST_BINARY, argv[3]);
    fprintf(
        stderr, "usage: chunkgzipfile map <path> | gzip <level> <in> <out> | gunzip <in> <out>\n");
    return 2;
}
