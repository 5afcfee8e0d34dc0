// The 256 constants the chunking's rolling hash adds, indexed by byte value.
#pragma once

extern const unsigned long long ChunkGear[256];
