#pragma once

// Every test program refuses connections to anything but loopback and local
// sockets, and fails the test that tried (tests/support/NetworkGuard.cpp).

#include <sys/socket.h>

#include <string>

namespace kxtest
{
/** True for a local socket or a loopback address: what tests may reach. */
bool isLocalAddress (const struct sockaddr* address, socklen_t length);

std::string describeAddress (const struct sockaddr* address);

/** Called by the test main, so that the guard is linked into every program. */
bool networkGuardInstalled() noexcept;
} // namespace kxtest
