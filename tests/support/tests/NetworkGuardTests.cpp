/*
 * Checks the guard that keeps tests off the network, first through its address test and then
 * through real calls to connect. Small helpers build the socket addresses. A refused connection
 * must both fail the running test and return an error to the caller, while a loopback connection
 * must go through.
 */
#include "tests/support/NetworkGuard.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
sockaddr_in ipv4 (const char* text, int port = 80)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons ((uint16_t) port);
    inet_pton (AF_INET, text, &a.sin_addr);
    return a;
}

sockaddr_in6 ipv6 (const char* text)
{
    sockaddr_in6 a {};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons (80);
    inet_pton (AF_INET6, text, &a.sin6_addr);
    return a;
}

// Passes the size of the concrete address type, so the length fits the family that the guard reads
// from it.
template <class Address>
bool isLocal (const Address& a)
{
    return kxtest::isLocalAddress (reinterpret_cast<const sockaddr*> (&a), sizeof (a));
}

TEST (NetworkGuard, TellsLoopbackFromEverythingElse)
{
    EXPECT_TRUE (isLocal (ipv4 ("127.0.0.1")));
    EXPECT_TRUE (isLocal (ipv4 ("127.12.0.9")));
    EXPECT_TRUE (isLocal (ipv6 ("::1")));
    EXPECT_TRUE (isLocal (ipv6 ("::ffff:127.0.0.1")));
    sockaddr_un local {};
    local.sun_family = AF_UNIX;
    EXPECT_TRUE (isLocal (local));

    EXPECT_FALSE (isLocal (ipv4 ("192.0.2.10")));
    EXPECT_FALSE (isLocal (ipv4 ("10.1.2.3")));
    EXPECT_FALSE (isLocal (ipv4 ("0.0.0.0")));
    EXPECT_FALSE (isLocal (ipv6 ("2001:db8::1")));
    EXPECT_FALSE (isLocal (ipv6 ("::ffff:192.0.2.10")));
}

// The socket is no socket at all (-1), so even without the guard nothing
// could leave the machine.
TEST (NetworkGuard, AConnectionBeyondLoopbackFailsTheTest)
{
    const auto outside = ipv4 ("192.0.2.10");
    int result = 0, error = 0;
    // Expects one non-fatal failure containing this text and keeps it from failing this test.
    // errno is saved at once, before later calls can change it.
    EXPECT_NONFATAL_FAILURE (
        {
            result = connect (-1, reinterpret_cast<const sockaddr*> (&outside), sizeof (outside));
            error = errno;
        },
        "network guard");
    EXPECT_EQ (result, -1);
    EXPECT_EQ (error, ENETUNREACH);
}

TEST (NetworkGuard, LoopbackConnectionsPass)
{
    const int server = socket (AF_INET, SOCK_STREAM, 0);
    ASSERT_GE (server, 0);
    // Port 0 lets the kernel pick a free port, which getsockname then writes back into address for
    // the client.
    auto address = ipv4 ("127.0.0.1", 0);
    ASSERT_EQ (bind (server, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (listen (server, 1), 0);
    socklen_t length = sizeof (address);
    getsockname (server, reinterpret_cast<sockaddr*> (&address), &length);

    const int client = socket (AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ (connect (client, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0) << std::strerror (errno);
    close (client);
    close (server);
}
} // namespace
