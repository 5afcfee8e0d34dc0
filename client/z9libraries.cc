/*
 * Sets up and tears down the libraries chosen by a bit mask, and gives OpenSSL and libcurl one
 * common set of allocation functions built on the C heap. Initialize runs once for the process
 * before the libraries are used and Shutdown when they are done with; ShutdownThread serves a
 * thread that is ending. The last three methods only change process-wide switches held elsewhere.
 */
#include "client/z9libraries.h"

#include <curl/curl.h>
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

#include "msgs/msgclient.h"
#include "net/netutils.h"
#include "support/datetime.h"
#include "support/digester.h"
#include "support/error.h"
#include "sys/filesys.h"
#include "sys/signaler.h"
#include "sys/zlibopt.h"

// The whole z9 family rests on the C heap, so a block from z9malloc, z9calloc, z9realloc or
// z9strdup may be released by either z9free.
void* z9malloc(size_t size) { return malloc(size); }
void* z9malloc(size_t size, const char*, int) { return malloc(size); }
void* z9realloc(void* p, size_t size) { return realloc(p, size); }
void* z9realloc(void* p, size_t size, const char*, int) { return realloc(p, size); }
void z9free(void* p) { free(p); }
void z9free(void* p, const char*, int) { free(p); }
void* z9calloc(size_t n, size_t size) { return calloc(n, size); }
char* z9strdup(const char* s) { return strdup(s); }

namespace {

// Matches OpenSSL's callback signature; the source file and line it passes are handed on, and the
// overload ignores them.
void* SslMalloc(size_t n, const char* f, int l) { return z9malloc(n, f, l); }
void* SslRealloc(void* p, size_t n, const char* f, int l) { return z9realloc(p, n, f, l); }
void SslFree(void* p, const char* f, int l) { z9free(p, f, l); }
void* CurlMalloc(size_t n) { return z9malloc(n); }
void* CurlRealloc(void* p, size_t n) { return z9realloc(p, n); }
void CurlFree(void* p) { z9free(p); }

} // namespace

// Each bit is tested on its own, so a caller may set up a subset. OpenSSL comes before libcurl
// because libcurl's global set-up can itself start OpenSSL, which would then allocate before the
// functions are replaced.
void Z9Libraries::Initialize(int libraries, Error* e)
{
    if (libraries & Z9LIBRARIES_INIT_Z9) {
        DateTime::Centralize(0);
        signaler.Init();
        NetUtils::InitNetwork();
        // Warms up the digest's processor-specific code paths.
        BLAKE3 warm;
        warm.Update(StrRef("abc"));
        StrBuf discard;
        warm.Final(discard);
    }
    if (libraries & Z9LIBRARIES_INIT_OPENSSL) {
        // OpenSSL takes new allocation functions only before its first allocation and returns 0
        // after that. The failure is put in e, but the steps below still run.
        if (!CRYPTO_set_mem_functions(SslMalloc, SslRealloc, SslFree))
            e->Set(MsgClient::DevErr)
                << "CRYPTO_set_mem_functions(): Could not set OpenSSL allocation functions.";
        // Without an exit handler OpenSSL does not clean itself up when the process exits, so its
        // state stays usable for code that runs late.
        OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
    }
    if (libraries & Z9LIBRARIES_INIT_SQLITE)
        sqlite3_initialize();
    if (libraries & Z9LIBRARIES_INIT_CURL)
        curl_global_init_mem(
            CURL_GLOBAL_ALL, CurlMalloc, CurlFree, CurlRealloc, z9strdup, z9calloc);
}

void Z9Libraries::Shutdown(int libraries, Error*)
{
    // SQLite and libcurl go first, while the network layer and OpenSSL beneath them are still up.
    if (libraries & Z9LIBRARIES_INIT_SQLITE)
        sqlite3_shutdown();
    if (libraries & Z9LIBRARIES_INIT_CURL)
        curl_global_cleanup();
    if (libraries & Z9LIBRARIES_INIT_Z9) {
        signaler.Disable();
        NetUtils::CleanupNetwork();
    }
    if (libraries & Z9LIBRARIES_INIT_OPENSSL) {
        // The argument 1 unloads the built-in configuration modules as well as the loaded ones.
        CONF_modules_unload(1);
        OPENSSL_thread_stop();
    }
}

// Nothing to prepare: OpenSSL creates its per-thread state on first use.
void Z9Libraries::InitializeThread(int, Error*) { }

// Frees the state of the calling thread, so the ending thread must call it itself.
void Z9Libraries::ShutdownThread(int libraries, Error*)
{
    if (libraries & Z9LIBRARIES_INIT_OPENSSL)
        OPENSSL_thread_stop();
}

void Z9Libraries::DisableZlibOptimization() { z9zlibng_disable_optimization(); }

void Z9Libraries::DisableFileSysCreateOnIntr() { Z9FileSysCreateOnIntr = false; }

void Z9Libraries::EnableFileSysCreateOnIntr() { Z9FileSysCreateOnIntr = true; }
