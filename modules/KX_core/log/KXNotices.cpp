#include "modules/KX_core/log/KXNotices.h"

#include <atomic>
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

// Set once the process's writer is gone (static destruction): a notice given
// after that, from another static's destructor, is written at once.
std::atomic<bool> noticeWriterGone { false };

struct NoticeWriter final : LineWriter
{
    NoticeWriter() : LineWriter (STDERR_FILENO) {}
    ~NoticeWriter() { noticeWriterGone.store (true); }
};

NoticeWriter& noticeWriter()
{
    static NoticeWriter writer;
    return writer;
}
} // namespace

LineWriter::LineWriter (int fd) : fileDescriptor (fd)
{
    queued.reserve (maxQueuedLines);
    writer = std::thread ([this] { writeLines(); });
}

LineWriter::~LineWriter()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    wake.notify_one();
    writer.join();
}

void LineWriter::write (const juce::String& line)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (queued.size() >= maxQueuedLines)
        {
            ++dropped;
            return;
        }

        // Room was reserved up front: a copy of the line (a reference count)
        // is all that happens here.
        queued.push_back (line);
        ++numQueued;
    }
    wake.notify_one();
}

bool LineWriter::flush (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto target = numQueued;
    return written.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this, target] { return numWritten >= target; });
}

void LineWriter::writeLines()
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
            text.append ("(" + std::to_string (lost) + " more lines were not written: too many at once)\n");

        writeAll (fileDescriptor, text);
        const auto count = batch.size();
        batch.clear();

        guard.lock();
        numWritten += count;
        written.notify_all();
    }
}

void notice (const juce::String& text)
{
    if (noticeWriterGone.load())
        writeAll (STDERR_FILENO, text.toStdString() + "\n");
    else
        noticeWriter().write (text);
}

bool flushNotices (int timeoutMs)
{
    return noticeWriterGone.load() || noticeWriter().flush (timeoutMs);
}
} // namespace kx
