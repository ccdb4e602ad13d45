#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{

/** Keeps a desktop window's paint buffer while the window is idle.

    On Linux the framework paints a window into an image that it shares with the X
    server, and lets that image go once three seconds pass without a paint. The
    first paint after such a pause (a screen switch seconds after the last one, as
    a player makes them) then waits for a new image of the whole window: about
    12 MB at 2021 wide, attached by the X server and faulted in page by page while
    it is cleared, which took longer than painting the window itself. A one-pixel
    repaint well within those three seconds keeps the image; painting that pixel
    costs next to nothing. */
class KastolPaintBufferKeeper : private Timer
{
public:
    /** Less than the framework's three seconds, with room for a late timer. */
    static constexpr int intervalMs = 1500;

    explicit KastolPaintBufferKeeper (Component& windowToKeep) : window (windowToKeep)
    {
        startTimer (intervalMs);
    }

    ~KastolPaintBufferKeeper() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (window.isShowing() && ! window.getBounds().isEmpty())
            window.repaint (0, 0, 1, 1);
    }

    Component& window;

    JUCE_DECLARE_NON_COPYABLE (KastolPaintBufferKeeper)
};

} // namespace juce
