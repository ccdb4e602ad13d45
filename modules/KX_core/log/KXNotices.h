#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kx
{
/** Writes lines to a file descriptor, one line per call, in the order the calls
    came.

    A line is only queued where it is written; a thread of the writer's own
    writes it out, so that no caller ever waits on a terminal, a pipe nobody
    reads or a slow disk. The queue holds at most maxQueuedLines: beyond that,
    lines are counted and the count is written in their place. */
class LineWriter
{
public:
    explicit LineWriter (int fileDescriptor);
    /** Writes what is still queued, then stops the writing thread. */
    ~LineWriter();

    void write (const juce::String& line);

    /** Waits until every line queued so far is written, or until timeoutMs
        has passed (a stream nobody reads must not hold up the caller for
        ever). Returns true when everything was written. */
    bool flush (int timeoutMs = 1000);

    static constexpr size_t maxQueuedLines = 1000;

private:
    void writeLines();

    const int fileDescriptor;
    std::mutex lock;
    std::condition_variable wake, written;
    std::vector<juce::String> queued;
    size_t dropped = 0;
    size_t numQueued = 0, numWritten = 0;
    bool stopping = false;
    std::thread writer;

    JUCE_DECLARE_NON_COPYABLE (LineWriter)
};

/** What the program tells the player's log: an audio device that stopped, a
    file it refused, a fault. One line on the standard error stream, whether
    a processor exists or not; the caller never waits for the stream.

    The framework's logger (juce::Logger::writeToLog) is not for these: while
    a processor exists it drops every line (see kx::Logger). */
void notice (const juce::String& text);

/** Waits until the notices given so far are written, for at most timeoutMs.
    Returns true when they are. */
bool flushNotices (int timeoutMs = 1000);
} // namespace kx
