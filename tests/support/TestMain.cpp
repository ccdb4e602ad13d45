// Entry point of every test program.
//
// CTest runs each test case as a process of its own, many at once. Cases that
// write settings, presets or recordings must not race on the same files, so
// each process moves HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR into a fresh
// folder of its own and removes it again when it ends. Child processes (death
// tests) inherit the parent's folder. The folder's "Settings.xml" points the
// store-version check at a local document, and tests/support/NetworkGuard.cpp
// fails any test that connects to more than loopback.
//
// A write to a pipe or socket whose other end is gone (the X server's
// connection, the framework's message queue while it shuts down, a child's
// pipe) must fail with EPIPE where it is made, as it does in the program,
// not end the whole test process with SIGPIPE: the process ignores SIGPIPE.

#include "tests/support/NetworkGuard.h"
#include "tests/support/OfflineSettings.h"

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
constexpr const char* inheritedMarker = "KX_TEST_PROCESS_HOME";

int removeEntry (const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove (path);
}

std::string makePrivateHome()
{
    if (std::getenv (inheritedMarker) != nullptr)
        return {};

    // CTest names the program's own folder; a program started by hand works in
    // the temporary folder, so it never touches the user's own settings either.
    const char* base = std::getenv ("KX_TEST_HOME");
    if (base == nullptr || *base == '\0')
        base = std::getenv ("TMPDIR");
    if (base == nullptr || *base == '\0')
        base = "/tmp";

    std::string pattern = std::string (base) + "/kx-test-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
    {
        // Better no test at all than one that writes into the real home folder.
        std::perror (("cannot create a test folder in " + std::string (base)).c_str());
        std::exit (1);
    }

    const auto config = pattern + "/config";
    const auto documents = pattern + "/Documents";
    mkdir (config.c_str(), 0700);
    mkdir (documents.c_str(), 0700);

    if (! kxtest::writeOfflineSettings (config, pattern))
        std::perror ("cannot write the test settings");

    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    setenv (inheritedMarker, pattern.c_str(), 1);
    return pattern;
}
} // namespace

int main (int argc, char** argv)
{
    std::signal (SIGPIPE, SIG_IGN);

    const auto privateHome = makePrivateHome();

    if (! kxtest::networkGuardInstalled())
        return 1;

    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();

    if (! privateHome.empty())
        nftw (privateHome.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);

    return result;
}
