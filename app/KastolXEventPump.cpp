#include "app/KastolXEventPump.h"

// The framework's X types and its table of Xlib's functions (it loads Xlib at
// run time): declared only with this set, and only in this file.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace juce
{

KastolXEventPump::KastolXEventPump()
{
    startTimer (intervalMs);
}

KastolXEventPump::~KastolXEventPump()
{
    stopTimer();
}

int KastolXEventPump::dispatchHeldEvents()
{
    auto* windowSystem = XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return 0;

    auto& x = *X11Symbols::getInstance();
    int held = 0;
    {
        // QueuedAlready: counts what Xlib holds, without reading the socket.
        XWindowSystemUtilities::ScopedXLock lock;
        held = x.xEventsQueued (display, QueuedAlready);
    }

    // The loop's own callback for the connection: it takes every event Xlib
    // holds or can read, as when poll() wakes it.
    if (held > 0)
        LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));

    return held;
}

} // namespace juce
