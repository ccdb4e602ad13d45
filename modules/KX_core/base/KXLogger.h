#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace kx
{
/** The logger installed while a processor exists: every line goes to a file
    descriptor (the standard error stream unless told otherwise), one line per
    message, in the order the messages came.

    A message is only queued where it is logged; a thread of the logger's own
    writes it out, so that no caller ever waits on a terminal, a pipe nobody
    reads or a slow disk. The queue holds at most maxQueuedLines: beyond that,
    lines are counted and the count is written in their place. */
class Logger final : public juce::Logger
{
public:
    explicit Logger (int fileDescriptor = 2);
    /** Writes what is still queued, then stops the writing thread. */
    ~Logger() override;

    void logMessage (const juce::String& message) override;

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

    JUCE_DECLARE_NON_COPYABLE (Logger)
};
} // namespace kx
