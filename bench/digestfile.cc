// digestfile [-l] [-b bytes] [-v] <md5|sha256|blake3> <path>
//
// Digests a whole file the way the library does and prints the digest in
// lower-case hexadecimal, for side-by-side timing with the system's tools
// (bench/digest_vs_tools.sh).
//
// By default the library's own whole-file operations run: MD5 through
// FileSysOps::Digest (reads of filesys.bufsize bytes), SHA-256 through
// FileSysOps::ComputeDigest (reads of 4096 bytes). BLAKE3 has no whole-file
// operation, so it always takes the read loop below.
//
// -l   a plain loop instead: the file object read in filesys.bufsize blocks
//      into the Digester of the algorithm.
// -b   sets filesys.bufsize first (the tunable's own syntax: 1m, 256k).
// -v   names the path taken and BLAKE3's SIMD degree on standard error.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>

#include "support/digester.h"
#include "support/error.h"
#include "support/strbuf.h"
#include "support/z9tunable.h"
#include "sys/filesys.h"
#include "sys/filesysops.h"

// From the BLAKE3 sources compiled into the library: how many chunks its
// chosen routine hashes at once (16 AVX-512, 8 AVX2, 4 SSE, 1 portable).
extern "C" size_t blake3_simd_degree(void);

namespace {

int Usage()
{
    fprintf(stderr, "usage: digestfile [-l] [-b bytes] [-v] <md5|sha256|blake3> <path>\n");
    return 2;
}

bool Failed(const Error& e)
{
    if (!e.Test())
        return false;
    StrBuf msg;
    e.Fmt(msg, EF_NEWLINE);
    fprintf(stderr, "digestfile: %s", msg.Text());
    return true;
}

// The file object in blocks of filesys.bufsize into a digester.
void ReadLoop(FileSys* f, Digester* d, StrBuf* out, Error* e)
{
    f->Open(FOM_READ, e);
    if (e->Test())
        return;
    const int size = FileSys::BufferSize();
    std::unique_ptr<char[]> buf(new char[size]);
    for (;;) {
        int n = f->Read(buf.get(), size, e);
        if (n <= 0 || e->Test())
            break;
        d->Update(buf.get(), static_cast<unsigned>(n));
    }
    if (e->Test())
        return;
    f->Close(e);
    if (!e->Test())
        d->FinalLower(*out);
}

} // namespace

int main(int argc, char** argv)
{
    bool loop = false, verbose = false;
    int opt;
    while ((opt = getopt(argc, argv, "lb:v")) != -1) {
        switch (opt) {
        case 'l':
            loop = true;
            break;
        case 'b':
            Z9Tunable::Set("filesys.bufsize", optarg);
            break;
        case 'v':
            verbose = true;
            break;
        default:
            return Usage();
        }
    }
    if (argc - optind != 2)
        return Usage();
    const std::string alg = argv[optind];
    const char* path = argv[optind + 1];

    Digester::DigestAlg kind;
    if (alg == "md5")
        kind = Digester::MD5DIG;
    else if (alg == "sha256")
        kind = Digester::SHA256;
    else if (alg == "blake3")
        kind = Digester::BLAKE3;
    else
        return Usage();
    if (kind == Digester::BLAKE3)
        loop = true;

    FileSysUPtr f = FileSys::CreateUPtr(FST_BINARY);
    f->Set(StrRef(path));

    Error e;
    StrBuf out;
    const char* how;
    if (!loop && kind == Digester::MD5DIG) {
        how = "FileSysOps::Digest";
        FileSysOps::Digest(f.get(), &out, &e);
    } else if (!loop) {
        how = "FileSysOps::ComputeDigest(FS_DIGEST_SHA256)";
        FileSysOps::ComputeDigest(f.get(), FS_DIGEST_SHA256, &out, &e);
    } else {
        how = "read loop into Digester";
        std::unique_ptr<Digester> d(Digester::Create(kind, 0, &e));
        if (!Failed(e))
            ReadLoop(f.get(), d.get(), &out, &e);
    }
    if (Failed(e))
        return 1;
    if (verbose) {
        fprintf(stderr, "digestfile: %s %s, filesys.bufsize %d", alg.c_str(), how,
            FileSys::BufferSize());
        if (kind == Digester::BLAKE3)
            fprintf(stderr, ", BLAKE3 SIMD degree %zu", blake3_simd_degree());
        fputc('\n', stderr);
    }

    // MD5's text form is upper case; the tools print lower case.
    std::string hex = out.Text();
    for (char& c : hex)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    printf("%s\n", hex.c_str());
    return 0;
}
