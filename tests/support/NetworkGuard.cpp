// Linked into every test program (with the test main).
//
// Unit and GUI tests never reach past this machine: every connect() of the
// test process is looked at, and one to any address but loopback (or a local
// socket) is refused and fails the running test. Name lookups inside the C
// library are not seen; nothing of ours makes one without connecting after it.

#include "tests/support/NetworkGuard.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>

extern "C" int __connect (int, const struct sockaddr*, socklen_t);

namespace kxtest
{
bool isLocalAddress (const struct sockaddr* address, socklen_t length)
{
    if (address == nullptr || length < (socklen_t) sizeof (sa_family_t))
        return true; // nothing to reach: the call fails by itself

    switch (address->sa_family)
    {
        case AF_UNSPEC: // dissolves an association
        case AF_UNIX:
        case AF_NETLINK:
            return true;

        case AF_INET:
        {
            if (length < (socklen_t) sizeof (sockaddr_in))
                return true;
            const auto host = ntohl (reinterpret_cast<const sockaddr_in*> (address)->sin_addr.s_addr);
            return (host >> 24) == 127;
        }

        case AF_INET6:
        {
            if (length < (socklen_t) sizeof (sockaddr_in6))
                return true;
            const auto& a = reinterpret_cast<const sockaddr_in6*> (address)->sin6_addr;
            if (IN6_IS_ADDR_LOOPBACK (&a))
                return true;
            return IN6_IS_ADDR_V4MAPPED (&a) && a.s6_addr[12] == 127;
        }

        default:
            return false;
    }
}

std::string describeAddress (const struct sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (address->sa_family == AF_INET)
        inet_ntop (AF_INET, &reinterpret_cast<const sockaddr_in*> (address)->sin_addr, text, sizeof (text));
    else if (address->sa_family == AF_INET6)
        inet_ntop (AF_INET6, &reinterpret_cast<const sockaddr_in6*> (address)->sin6_addr, text, sizeof (text));
    return std::string (text) + " (family " + std::to_string (address->sa_family) + ")";
}

bool networkGuardInstalled() noexcept { return true; }
} // namespace kxtest

extern "C" int connect (int fd, const struct sockaddr* address, socklen_t length)
{
    if (! kxtest::isLocalAddress (address, length))
    {
        ADD_FAILURE() << "network guard: a test tried to connect to " << kxtest::describeAddress (address)
                      << "; tests reach nothing but loopback";
        errno = ENETUNREACH;
        return -1;
    }

    return __connect (fd, address, length);
}
