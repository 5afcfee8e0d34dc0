/*
 * Exercises RpcUtility on a scratch credentials directory named by the Z9SSLDIR environment
 * variable. Its one test generates a key and certificate, compares the printed fingerprint with
 * one obtained through the certificate helper, and then follows the change check through a series
 * of calls. The order of those calls matters, because a check that notices a change also takes
 * note of it, so the next one reports nothing.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "msgs/msgrpc.h"
#include "rpc/rpcservice.h"
#include "rpc/rpcutility.h"
#include "support/error.h"
#include "tests/net/sslcerts.h"

namespace {

std::string Fmt(const Error& e)
{
    StrBuf b;
    e.Fmt(b);
    return b.Text();
}

// Moves a file's modification time a minute ahead.
void Touch(const std::string& path)
{
    // The jump of a minute keeps the new time distinct from the generation time even on file
    // systems with coarse timestamps.
    struct timespec times[2] = { { time(nullptr) + 60, 0 }, { time(nullptr) + 60, 0 } };
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(RpcUtility, GenerateFingerprintAndNoticeChanges)
{
    ssltest::CertDir d;
    std::string creds = d.Path("creds");
    ASSERT_EQ(mkdir(creds.c_str(), 0700), 0);
    setenv("Z9SSLDIR", creds.c_str(), 1);

    Error e;
    RpcUtility::Generate(Generate_Credentials, &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    testing::internal::CaptureStdout();
    RpcUtility::Generate(Generate_Fingerprint, &e);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(e.Test()) << Fmt(e);
    EXPECT_EQ(out, "Fingerprint: " + d.ToolFingerprint(creds + "/certificate.txt") + "\n");

    // A second generation does not overwrite.
    RpcUtility::Generate(Generate_Credentials, &e);
    EXPECT_TRUE(e.CheckId(MsgRpc::SslDirHasCreds)) << Fmt(e);
    e.Clear();

    long long kt = 0, ct = 0;
    RpcUtility::GetModTimes(&kt, &ct, &e);
    EXPECT_GT(kt, 0);
    EXPECT_GT(ct, 0);

    EXPECT_TRUE(RpcUtility::CheckCertsChanged(&e));
    EXPECT_FALSE(RpcUtility::CheckCertsChanged(&e));
    Touch(creds + "/certificate.txt");
    // A clear-text service takes no notice; a TLS one does, once.
    RpcService tcp, tls;
    tcp.SetEndpoint("127.0.0.1:1", &e);
    tls.SetEndpoint("ssl:127.0.0.1:1", &e);
    ASSERT_FALSE(e.Test()) << Fmt(e);
    RpcUtility::CheckCertsChanged(&tcp, &e);
    RpcUtility::CheckCertsChanged(&tls, &e);
    EXPECT_FALSE(RpcUtility::CheckCertsChanged(&e));
    Touch(creds + "/privatekey.txt");
    RpcUtility::CheckCertsChanged(&tcp, &e);
    // Only the clear-text service was asked since the key was touched, so the change is still
    // waiting here.
    EXPECT_TRUE(RpcUtility::CheckCertsChanged(&e));
    EXPECT_FALSE(e.Test()) << Fmt(e);
    unsetenv("Z9SSLDIR");
}

} // namespace
