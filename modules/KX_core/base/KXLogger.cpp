#include "modules/KX_core/base/KXLogger.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <utility>

#include <pthread.h>
#include <unistd.h>

namespace kx
{
namespace
{
void writeAll (int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();)
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a closed or broken stream: the lines are lost, nothing else
        done += (size_t) n;
    }
}

/** The writing thread takes none of the process's signals: a stream whose
    reader went away answers with an error instead of ending the program, and
    the signals the program handles reach the threads that expect them. */
void blockSignalsOnThisThread()
{
    sigset_t signals;
    sigemptyset (&signals);
    for (auto s : { SIGPIPE, SIGTERM, SIGHUP, SIGINT })
        sigaddset (&signals, s);
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);
}
} // namespace

Logger::Logger (int fd) : fileDescriptor (fd)
{
    queued.reserve (maxQueuedLines);
    writer = std::thread ([this] { writeLines(); });
}

Logger::~Logger()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    wake.notify_one();
    writer.join();
}

void Logger::logMessage (const juce::String& message)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (queued.size() >= maxQueuedLines)
        {
            ++dropped;
            return;
        }

        // Room was reserved up front: a copy of the message (a reference count)
        // is all that happens here.
        queued.push_back (message);
        ++numQueued;
    }
    wake.notify_one();
}

bool Logger::flush (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto target = numQueued;
    return written.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this, target] { return numWritten >= target; });
}

void Logger::writeLines()
{
    blockSignalsOnThisThread();

    std::vector<juce::String> batch;
    batch.reserve (maxQueuedLines);

    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        wake.wait (guard, [this] { return stopping || ! queued.empty() || dropped > 0; });

        if (queued.empty() && dropped == 0)
            break; // stopping, and everything is written

        batch.swap (queued); // the callers go on with the emptied, reserved vector
        const auto lost = std::exchange (dropped, (size_t) 0);
        guard.unlock();

        std::string text;
        for (const auto& line : batch)
            text.append (line.toStdString()).push_back ('\n');
        if (lost > 0)
            text.append ("(" + std::to_string (lost) + " more log lines were not written: too many at once)\n");

        writeAll (fileDescriptor, text);
        const auto count = batch.size();
        batch.clear();

        guard.lock();
        numWritten += count;
        written.notify_all();
    }
}
} // namespace kx
