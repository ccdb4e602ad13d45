#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{

/** One running copy of the program per configuration folder.

    JUCE's own single-instance handling on Linux locks a file in the machine-wide,
    world-writable /var/tmp (so another user's copy, or a lock file anyone
    planted there, silently stops this one) and hands the second start's command
    line to a broadcast that Linux does not deliver. This one keeps an
    open-file-description lock on a file in the player's own configuration
    folder, so copies of other users (or of other configuration folders) never
    meet, and a second start asks the running copy to come to the front through
    a named pipe beside the lock, which the running copy reads on the message
    thread a few times a second. */
class KastolSingleInstance : private Timer
{
public:
    /** folder: where the lock and the pipe live (created when missing). */
    explicit KastolSingleInstance (const File& folder);
    ~KastolSingleInstance() override;

    /** Takes the lock; true when this is the only copy (also when the folder
        cannot hold a lock at all: a copy that cannot tell starts rather than
        stopping without a word). The first copy then listens for requests. */
    bool acquire();

    /** A second copy's request: the running copy is asked to show its window,
        with this command line. True when the request reached it. */
    bool askRunningCopyToShow (const String& commandLine);

    /** The running copy's side: called on the message thread with the command
        line of each second start. */
    std::function<void (const String& commandLine)> onSecondStart;

    File getLockFile() const { return folder.getChildFile ("QRT Mor_Vane 100.lock"); }
    File getRequestPipe() const { return folder.getChildFile ("QRT Mor_Vane 100.requests"); }

    /** How often the running copy looks for requests. */
    static constexpr int pollIntervalMs = 200;

    /** Reads the requests waiting in the pipe now (the timer calls it). */
    void readRequests();

private:
    void timerCallback() override { readRequests(); }
    bool listen();

    const File folder;
    int lockFd = -1, readFd = -1, keepOpenFd = -1;
    String pending;

    JUCE_DECLARE_NON_COPYABLE (KastolSingleInstance)
};

} // namespace juce
