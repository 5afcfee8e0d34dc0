// Process-wide and per-thread set-up of the libraries the client uses.
#pragma once

#include <cstddef>

class Error;

// Each library has its own bit, so values combine with |: SQLite and libcurl together are 2 | 4 =
// 6. ALL is the sum 1 + 2 + 4 + 8 = 15 and must grow with a new bit.
enum Z9LibrariesInits {
    Z9LIBRARIES_INIT_Z9 = 1,
    Z9LIBRARIES_INIT_SQLITE = 2,
    Z9LIBRARIES_INIT_CURL = 4,
    Z9LIBRARIES_INIT_OPENSSL = 8,
    Z9LIBRARIES_INIT_ALL = 15
};

class Z9Libraries {
public:
    // Only the OpenSSL step reports through e.
    static void Initialize(int libraries, Error* e);
    static void Shutdown(int libraries, Error* e);
    static void InitializeThread(int libraries, Error* e);
    static void ShutdownThread(int libraries, Error* e);

    static void DisableZlibOptimization();
    static void DisableFileSysCreateOnIntr();
    static void EnableFileSysCreateOnIntr();
};

// The allocation functions handed to OpenSSL and libcurl.
void* z9malloc(size_t size);
// file and line fit OpenSSL's callback type and are ignored.
void* z9malloc(size_t size, const char* file, int line);
void* z9realloc(void* p, size_t size);
void* z9realloc(void* p, size_t size, const char* file, int line);
void z9free(void* p);
void z9free(void* p, const char* file, int line);
void* z9calloc(size_t n, size_t size);
// The caller owns the copy and releases it with z9free.
char* z9strdup(const char* s);
