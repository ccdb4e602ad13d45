#pragma once

// A mouse click for GUI tests that goes the window system's way, so that mouse
// listeners (which a direct call of mouseDown skips) hear it as well.

#include <juce_gui_basics/juce_gui_basics.h>

namespace kxtest
{
/** A press and release delivered as the window system delivers them: through the
    peer of `top` (put on the desktop for it), so mouse listeners see them too.
    `position` is in `top`'s coordinates. */
inline void windowClick (juce::Component& top, juce::Point<float> position)
{
    if (top.getPeer() == nullptr)
        top.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    top.setVisible (true);
    auto* peer = top.getPeer();
    const auto t = juce::Time::currentTimeMillis();
    const auto mouse = juce::MouseInputSource::InputSourceType::mouse;
    const auto pressure = juce::MouseInputSource::defaultPressure;
    peer->handleMouseEvent (mouse, position, {}, pressure, 0.0f, t);
    peer->handleMouseEvent (mouse, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), pressure, 0.0f, t + 10);
    peer->handleMouseEvent (mouse, position, {}, pressure, 0.0f, t + 20);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace kxtest
