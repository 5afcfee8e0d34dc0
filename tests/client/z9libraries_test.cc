// Process-wide set-up and shut-down of the libraries, in a program of its
// own: OpenSSL takes its allocation functions only before its first use.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <sqlite3.h>

#include "client/z9libraries.h"
#include "support/error.h"
#include "sys/filesys.h"
#include "sys/signaler.h"

namespace {

TEST(Z9Libraries, InitializeAndShutdownEveryLibrary)
{
    Error e;
    Z9Libraries::Initialize(Z9LIBRARIES_INIT_ALL, &e);
    EXPECT_FALSE(e.Test());

    // OpenSSL now allocates through our functions, which must work.
    void* p = OPENSSL_malloc(64);
    ASSERT_NE(p, nullptr);
    OPENSSL_free(p);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_EQ(
        sqlite3_exec(db, "create table t(x); insert into t values(1);", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    CURL* h = curl_easy_init();
    EXPECT_NE(h, nullptr);
    curl_easy_cleanup(h);

    CRYPTO_malloc_fn m = nullptr;
    CRYPTO_realloc_fn r = nullptr;
    CRYPTO_free_fn f = nullptr;
    CRYPTO_get_mem_functions(&m, &r, &f);
    EXPECT_NE(m, CRYPTO_malloc) << "OpenSSL took the library's allocation functions";
    EXPECT_NE(f, CRYPTO_free);

    Z9Libraries::InitializeThread(Z9LIBRARIES_INIT_ALL, &e);
    Z9Libraries::ShutdownThread(Z9LIBRARIES_INIT_OPENSSL, &e);
    Z9Libraries::Shutdown(Z9LIBRARIES_INIT_ALL, &e);
    EXPECT_FALSE(e.Test());
    EXPECT_TRUE(signaler.GetState()) << "the interrupt clean-up is off after shut-down";
    signaler.Enable();
}

TEST(Z9Libraries, FileSysCreateOnIntrSwitch)
{
    Z9Libraries::DisableFileSysCreateOnIntr();
    EXPECT_FALSE(Z9FileSysCreateOnIntr);
    Z9Libraries::EnableFileSysCreateOnIntr();
    EXPECT_TRUE(Z9FileSysCreateOnIntr);
}

} // namespace
