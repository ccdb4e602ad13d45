#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <optional>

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
    thread a few times a second: a request that stays unread means a copy that
    no longer answers. The lock file holds the running copy's process id and
    whether it is still starting (its window not yet up) or already ending: a
    second start waits for an ending copy to end and then starts itself. */
class KastolSingleInstance : private Timer
{
public:
    /** folder: where the lock and the pipe live (created when missing). */
    explicit KastolSingleInstance (const File& folder);
    ~KastolSingleInstance() override;

    /** Takes the lock; true when this is the only copy. False when another
        copy holds it, or when the lock file cannot be opened in a folder the
        program could otherwise write to: whyNoLock then says why, and this
        copy must not start, since it could not tell whether another copy uses
        the folder. A folder that cannot be written at all keeps nothing, so a
        copy starts there without the lock. The first copy then listens for
        requests, as "starting" until markRunning. */
    bool acquire();

    /** Why the lock could not be taken, when no other copy holds it; empty otherwise. */
    String whyNoLock() const { return lockProblem; }

    /** The running copy's side: from now on it answers requests promptly
        (its window is up and its message loop runs). */
    void markRunning();
    /** The running copy's side: it is ending and answers no request any more; a
        second start waits for the lock instead. */
    void markEnding();

    enum class Answer
    {
        shown,        // the running copy took the request
        notAnswering, // it holds the lock, is not ending, and did not take the request in time
        notReached,   // there is no one to ask
        ending        // it is ending: wait for it (acquireOnceEnded)
    };

    /** A second copy's request: the running copy is asked to show its window,
        with this command line, and the answer is waited for: answerWaitMs, or
        while the running copy is still starting, until startWaitMs after it
        began to start. */
    Answer askRunningCopyToShow (const String& commandLine);

    static constexpr int answerWaitMs = 2500;
    static constexpr int startWaitMs = 60000;

    /** Whether the copy that holds the lock says it is ending. */
    bool isRunningCopyEnding() const;

    /** A second copy's wait for a copy that is ending: takes the lock once that
        copy has let it go. False when the holder is still ending after endWaitMs,
        or when it no longer says it is ending (another copy took the lock). */
    bool acquireOnceEnded();

    static constexpr int endWaitMs = 60000;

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
    void writeLockState (const char* state);
    /** When the running copy began to start, while it is still starting. */
    std::optional<Time> runningCopyStarting() const;
    /** The lock file's fields: process id, state, ms since 1970 when written. */
    StringArray lockStateFields() const;

    const File folder;
    int lockFd = -1, readFd = -1, keepOpenFd = -1;
    String pending, lockProblem;

    JUCE_DECLARE_NON_COPYABLE (KastolSingleInstance)
};

} // namespace juce
