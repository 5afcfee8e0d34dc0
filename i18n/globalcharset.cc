/*
 * Holds one character set for the process and, per thread, an alternate with a flag that decides
 * which of the two Set and Get use.
 */
#include "i18n/globalcharset.h"

#include <atomic>

// Written by the client engine while worker threads may read it.
static std::atomic<int> globCharSet { 0 };
// Plain variables are enough here, as no other thread sees them.
static thread_local bool globCharSetUseAlt = false;
static thread_local int globCharSetAlt = 0;

void GlobalCharSet::Set(int cs)
{
    if (globCharSetUseAlt)
        globCharSetAlt = cs;
    else
        globCharSet.store(cs, std::memory_order_relaxed);
}

int GlobalCharSet::Get()
{
    return globCharSetUseAlt ? globCharSetAlt : globCharSet.load(std::memory_order_relaxed);
}

void GlobalCharSet::UseAlt(bool on)
{
    globCharSetUseAlt = on;
    globCharSetAlt = globCharSet.load(std::memory_order_relaxed);
}
