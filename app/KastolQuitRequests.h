#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{

/** Turns the ways a desktop session ends a program into calls on the message
    thread, so that the program can save the player's state on its way out.

    SIGTERM (a logout, a shutdown, kill), SIGHUP (the terminal closed) and
    SIGINT (Ctrl+C) reach a handler that only writes the signal's number to a
    pipe; the message loop wakes on the pipe and calls onQuitRequest. A program
    that does not end after such a request can still be stopped: a further one
    at least forceAfterMs after the first ends it at once, with the signal's
    own action.

    When the X server goes away (the session closed, the display killed), Xlib
    calls its I/O error handler and then ends the process itself, leaving no
    way to go on: the handler installed here calls onDisplayLost first, on the
    message thread.

    One at a time per process; the destructor puts back the handlers it found. */
class KastolQuitRequests
{
public:
    KastolQuitRequests();
    ~KastolQuitRequests();

    /** On the message thread, with the signal's number. */
    std::function<void (int signalNumber)> onQuitRequest;

    /** On the message thread, just before Xlib ends the process. */
    std::function<void()> onDisplayLost;

    static constexpr int forceAfterMs = 5000;

private:
    void readRequests();

    bool requested = false;

    JUCE_DECLARE_NON_COPYABLE (KastolQuitRequests)
};

} // namespace juce
