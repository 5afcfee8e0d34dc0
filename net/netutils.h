// Static socket helpers: options, socket buffer sizes, address texts and
// the machine's own interfaces.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include "support/strbuf.h"

class Error;
class StrArray;
class IntArray;

class NetUtils {
public:
    // Nothing to prepare on this platform.
    static int InitNetwork() { return 0; }
    // The same, a failure reported in e for an endpoint being made.
    static void InitNetwork(Error* e);
    static void CleanupNetwork() { }

    // The system calls; a failure is only traced.
    static int setsockopt(const char* module, int fd, int level, int optname, const void* optval,
        socklen_t optlen, const char* name);
    static int getsockopt(const char* module, int fd, int level, int optname, void* optval,
        socklen_t* optlen, const char* name);

    // Mode 0 sets TCP_NODELAY; any other leaves Nagle's algorithm on.
    static void SetNagle(int fd, int mode);
    static void SetNagle(int fd);
    static void SetQuickAck(int fd, bool enable);
    static void SetQuickAck(int fd);
    static void SetupSocketSizes(int fd, bool afterReload);

    static const void* GetInAddr(const sockaddr* sa);
    static socklen_t GetAddrSize(const sockaddr* sa);
    static int GetInPort(const sockaddr* sa);
    static bool IsAddrUnspecified(const sockaddr* sa);
    static bool SetAddrUnspecified(sockaddr* sa);
    static bool IsAddrIPv4(const sockaddr* sa) { return sa && sa->sa_family == AF_INET; }
    static bool IsAddrIPv6(const sockaddr* sa) { return sa && sa->sa_family == AF_INET6; }

    static bool IsIpV4Address(const char* text, bool allowPrefix);
    static bool IsIpV6Address(const char* text, bool allowPrefix);
    static bool IsMACAddress(const char* text, bool& brackets);
    static bool IsAddrUnspecified(const char* text);
    static bool IsLocalAddress(const char* addr, bool localMac);

    // Address-format flags: 1 the host name when it resolves, 2 append ":"
    // and the port.
    static void GetAddress(int family, const sockaddr* sa, int flags, StrBuf& out);
    static void IpBytesToStr(const unsigned char* bytes, bool ipv6, StrBuf& out);
    static void MacBytesToStr(const unsigned char* bytes, StrBuf& out);

    static bool FindIPByMAC(const char* mac, StrBuf& ipv4, StrBuf& ipv6);
    static bool FindAllIPsFromAllNICs(StrArray* list, IntArray* indexes, bool recordIPv4,
        bool recordIPv6, bool recordMAC, bool loopback);
    static bool GetAllIPAndMACAddresses(StrArray* list, bool loopback);
    static bool GetAllIPAndMACAddresses(StrArray* v4, StrArray* v6, StrArray* mac,
        IntArray* v4Indexes, IntArray* v6Indexes, IntArray* macIndexes, bool loopback);
    static bool IsAddressOnNIC(const StrPtr& address, StrBuf* first, bool loopback);
    static bool GetAddressesFromFQDN(const StrPtr& name, StrArray& out);
};
