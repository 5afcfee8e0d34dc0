// Every library function that takes an Error* accepts null: it fails as it
// would with an error object, and the caller learns of it only from the
// result.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "net/netendpoint.h"
#include "net/netportparser.h"
#include "net/nettransport.h"
#include "support/strbuf.h"
#include "support/strops.h"
#include "sys/fileiobinary.h"
#include "sys/privatefile.h"
#include "sys/readfile.h"
#include "sys/runcommand.h"
#include "tests/sys/tempdir.h"

namespace {

TEST(NullError, FailuresWithoutAnErrorObject)
{
    tempdir::TempDir dir;

    // An identifier the checks refuse.
    StrBuf bad("-x y");
    StrOps::CheckStr(&bad, 0, nullptr);

    // Reading and writing a file that is not open.
    FileIOBinary f;
    f.Set(StrRef((dir / "missing").c_str()));
    char buf[4];
    EXPECT_LE(f.Read(buf, sizeof buf, nullptr), 0);
    f.Write("x", 1, nullptr);
    f.Seek(1, nullptr);

    // A replacement in a directory that does not exist.
    std::string nowhere = dir / "no/such/file";
    EXPECT_FALSE(PrivateFile::Replace(StrRef(nowhere.c_str()), StrRef("x"), FPM_RWO, nullptr));

    // A fast reader on a file that cannot be opened.
    ReadFile r;
    r.Open(&f, nullptr);

    // A command that cannot start, and one that fails.
    RunCommand rc;
    RunArgv missing("/no/such/program");
    EXPECT_NE(rc.Run(missing, nullptr, 0), 0);
    RunCommandIo io;
    StrBuf out;
    RunArgv fails("/bin/false");
    EXPECT_NE(io.Run(fails, StrRef(""), out, nullptr), 0);

    // A port string that is not valid, and a connection nobody accepts.
    NetPortParser pp("tcp:a,b:1666");
    EXPECT_FALSE(pp.IsValid(nullptr));
    std::unique_ptr<NetEndPoint> ep(NetEndPoint::Create("127.0.0.1:1", nullptr));
    ASSERT_TRUE(ep);
    std::unique_ptr<NetTransport> t(ep->Connect(nullptr));
    EXPECT_FALSE(t);
}

} // namespace
