/*
 * Waits with select() on a read and a write descriptor, which may be the same one, and asks the
 * kernel how many bytes can be read. Select() rebuilds the sets rd and wr for a wait, and
 * Readable() and Writable() only look up the bits which that wait left behind. PeerAlive() runs a
 * wait of its own with no delay, so it replaces earlier results.
 */
#include "net/netselect.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <sys/select.h>

#include <cstring>

namespace {

unsigned SetBits(int a, int b)
{
    int hi = a > b ? a : b;
    return hi + 1 > 1024 ? static_cast<unsigned>(hi + 1) : 1024u;
}

void Zero(BitArray& b) { memset(b.Words(), 0, static_cast<size_t>(b.Size() / 8)); }

} // namespace

int NetBytesWaiting(int fd)
{
    int n = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &n) < 0)
        return -1;
    return n;
}

NetTcpSelector::NetTcpSelector(int readFd, int writeFd)
    : rfd(readFd), wfd(writeFd), rd(SetBits(readFd, writeFd)), wr(SetBits(readFd, writeFd))
{
}

int NetTcpSelector::Select(bool read, bool write, int ms)
{
    if ((read && rfd < 0) || (write && wfd < 0)) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        // select() overwrites the sets, so a repeat after EINTR must start again from empty ones.
        Zero(rd);
        Zero(wr);
        int nfds = 0;
        if (read) {
            rd.tas(static_cast<unsigned>(rfd));
            nfds = rfd + 1;
        }
        if (write) {
            wr.tas(static_cast<unsigned>(wfd));
            if (wfd + 1 > nfds)
                nfds = wfd + 1;
        }
        timeval tv;
        timeval* tp = nullptr;
        if (ms >= 0) {
            // 2500 ms become 2 s and 500000 us.
            tv.tv_sec = ms / 1000;
            tv.tv_usec = (ms % 1000) * 1000;
            tp = &tv;
        }
        int n = select(nfds, read ? reinterpret_cast<fd_set*>(rd.Words()) : nullptr,
            write ? reinterpret_cast<fd_set*>(wr.Words()) : nullptr, nullptr, tp);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Zero(rd);
            Zero(wr);
        }
        return n;
    }
}

bool NetTcpSelector::Readable() const { return rfd >= 0 && rd[static_cast<unsigned>(rfd)]; }

bool NetTcpSelector::Writable() const { return wfd >= 0 && wr[static_cast<unsigned>(wfd)]; }

bool NetTcpSelector::PeerAlive()
{
    int n = Select(true, false, 0);
    if (n < 0)
        return false;
    return n == 0 || NetBytesWaiting(rfd) >= 1;
}
