/*
 * Draws integers and characters from the C library's random(), seeding it on first use from the
 * process id and the time.
 */
#include "support/random.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "support/strbuf.h"

namespace {

void Seed()
{
    // The exchange lets a single caller through, so later calls do not restart the sequence.
    static std::atomic<bool> seeded { false };
    if (seeded.exchange(true))
        return;
    srandom(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
}

} // namespace

int Random::Integer(int low, int high)
{
    Seed();
    // The span is taken in 64 bits so that the whole int range does not wrap.
    long long span = static_cast<long long>(high) - low + 1;
    // A reversed range gives low instead of a modulo by zero or less.
    if (span <= 0)
        return low;
    return static_cast<int>(low + random() % span);
}

void Random::String(StrBuf* buf, int length, char lowchar, char hichar)
{
    Seed();
    buf->Clear();
    if (length <= 0) {
        buf->Terminate();
        return;
    }
    // Both ends count: 'a' to 'z' gives 26.
    int span = static_cast<unsigned char>(hichar) - static_cast<unsigned char>(lowchar) + 1;
    if (span <= 0)
        span = 1;
    char* p = buf->Alloc(static_cast<unsigned>(length));
    for (int i = 0; i < length; ++i)
        p[i] = static_cast<char>(static_cast<unsigned char>(lowchar) + random() % span);
    buf->Terminate();
}
