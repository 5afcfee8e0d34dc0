// Waiting on one descriptor (or a read and a write descriptor) with
// select(): the descriptor sets are sized for the descriptors, so numbers
// of 1024 and above work too.
#pragma once

#include "support/bitarray.h"

// Bytes the kernel holds for reading on fd; -1 when it cannot tell.
int NetBytesWaiting(int fd);

class NetTcpSelector {
public:
    explicit NetTcpSelector(int fd) : NetTcpSelector(fd, fd) { }
    NetTcpSelector(int readFd, int writeFd);

    NetTcpSelector(const NetTcpSelector&) = delete;
    NetTcpSelector& operator=(const NetTcpSelector&) = delete;

    // Waits at most ms milliseconds (below 0: no limit) for the read
    // descriptor to become readable (when read) or the write descriptor
    // writable (when write); an interrupted wait is repeated. The number of
    // ready descriptors, 0 on timeout, -1 on failure with errno set.
    int Select(bool read, bool write, int ms);

    bool Readable() const;
    bool Writable() const;

    // The read descriptor's peer is still there: nothing to read yet, or
    // bytes waiting (readable with none waiting: it has closed). False when
    // the wait fails.
    bool PeerAlive();

private:
    int rfd;
    int wfd;
    BitArray rd;
    BitArray wr;
};
