#pragma once

#include <juce_events/juce_events.h>

namespace juce
{

/** Hands the message loop the X events that Xlib has already read from the
    display connection.

    The message loop sleeps in poll() on the connection's socket and handles X
    events when the socket has data. But Xlib reads every event that has come
    in whenever it waits for a reply, and keeps them in a queue of its own: a
    window property asked for in Component::isShowing, the pointer's position,
    a check for a finished paint. An event read that way during a timer or
    message callback leaves the socket empty, and the loop sees it only when
    the next event arrives. A click made while the editor was busy (laying out
    screens whose pictures had just been rendered, a few seconds after the
    start) then went unanswered until the next click.

    Every intervalMs, on the message thread, events waiting in Xlib's queue
    are dispatched as the loop dispatches them. Without an X display it does
    nothing. */
class KastolXEventPump : private Timer
{
public:
    KastolXEventPump();
    ~KastolXEventPump() override;

    /** Dispatches the events Xlib holds; returns how many there were. */
    int dispatchHeldEvents();

    static constexpr int intervalMs = 10;

private:
    void timerCallback() override { dispatchHeldEvents(); }

    JUCE_DECLARE_NON_COPYABLE (KastolXEventPump)
};

} // namespace juce
