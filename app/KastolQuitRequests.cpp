#include "app/KastolQuitRequests.h"

#include "modules/KX_core/log/KXNotices.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace juce
{

namespace
{
    constexpr std::array<int, 3> handledSignals { SIGTERM, SIGHUP, SIGINT };

    // What the signal handler reaches: plain values, since it may run on any
    // thread at any moment.
    std::atomic<int> wakeFd { -1 };
    std::atomic<long long> firstRequestNs { 0 };
    static_assert (std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free,
                   "the signal handler may only touch lock-free atomics");

    int readFd = -1;
    std::array<struct sigaction, handledSignals.size()> previousActions {};
    KastolQuitRequests* current = nullptr;

    // Xlib's I/O error handler, reached through the library the framework
    // loaded (no link against Xlib, and none of its headers here).
    using IOErrorHandler = int (*) (void* display);
    using SetIOErrorHandler = IOErrorHandler (*) (IOErrorHandler);
    void* xlib = nullptr;
    SetIOErrorHandler setIOErrorHandler = nullptr;
    IOErrorHandler previousIOErrorHandler = nullptr;

    long long monotonicNs()
    {
        timespec now {};
        ::clock_gettime (CLOCK_MONOTONIC, &now); // async-signal-safe
        return (long long) now.tv_sec * 1000000000LL + now.tv_nsec;
    }

    void onSignal (int number)
    {
        const auto savedErrno = errno;
        const auto now = monotonicNs();
        long long first = 0;

        if (! firstRequestNs.compare_exchange_strong (first, now)
            && now - first >= (long long) KastolQuitRequests::forceAfterMs * 1000000LL)
        {
            static constexpr char text[] = "QRT Mor_Vane 100 did not end after the request to quit: ending at once\n";
            (void) ! ::write (STDERR_FILENO, text, sizeof (text) - 1);

            struct sigaction own {};
            own.sa_handler = SIG_DFL;
            sigemptyset (&own.sa_mask);
            ::sigaction (number, &own, nullptr);
            ::raise (number); // delivered, with its own action, when this handler returns
        }
        else if (const int fd = wakeFd.load(); fd >= 0)
        {
            const auto byte = (unsigned char) number;
            (void) ! ::write (fd, &byte, 1); // never blocks: a full pipe already wakes the loop
        }

        errno = savedErrno;
    }

    int onDisplayGone (void*)
    {
        // Xlib holds the display here and ends the process once this returns:
        // nothing below may talk to the X server.
        if (current != nullptr && current->onDisplayLost != nullptr && MessageManager::existsAndIsCurrentThread())
            current->onDisplayLost();

        return 0;
    }
} // namespace

KastolQuitRequests::KastolQuitRequests()
{
    jassert (current == nullptr);
    current = this;
    firstRequestNs = 0;

    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        readFd = fds[0];
        wakeFd = fds[1];
        LinuxEventLoop::registerFdCallback (readFd, [this] (int) { readRequests(); });
    }
    else
    {
        kx::notice ("cannot make the pipe for quit requests: " + String (std::strerror (errno))
                    + "; a logout or Ctrl+C will end the program without saving");
    }

    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset (&action.sa_mask);
    for (auto s : handledSignals)
        sigaddset (&action.sa_mask, s);

    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction (handledSignals[i], &action, &previousActions[i]);

    if ((xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) != nullptr)
    {
        setIOErrorHandler = reinterpret_cast<SetIOErrorHandler> (::dlsym (xlib, "XSetIOErrorHandler"));
        if (setIOErrorHandler != nullptr)
            previousIOErrorHandler = setIOErrorHandler (onDisplayGone);
    }
}

KastolQuitRequests::~KastolQuitRequests()
{
    if (setIOErrorHandler != nullptr)
        setIOErrorHandler (previousIOErrorHandler);
    setIOErrorHandler = nullptr;
    previousIOErrorHandler = nullptr;
    if (xlib != nullptr)
        ::dlclose (xlib);
    xlib = nullptr;

    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction (handledSignals[i], &previousActions[i], nullptr);

    if (readFd >= 0)
    {
        LinuxEventLoop::unregisterFdCallback (readFd);
        ::close (wakeFd.exchange (-1));
        ::close (readFd);
        readFd = -1;
    }

    current = nullptr;
}

void KastolQuitRequests::readRequests()
{
    unsigned char numbers[64];
    int first = 0;

    for (;;)
    {
        const auto n = ::read (readFd, numbers, sizeof (numbers));
        if (n <= 0)
            break;
        if (first == 0)
            first = numbers[0];
    }

    // One request is enough: the quit that follows runs to its end (and is
    // retried by itself while popups are open).
    if (first != 0 && std::exchange (requested, true) == false && onQuitRequest != nullptr)
        onQuitRequest (first);
}

} // namespace juce
