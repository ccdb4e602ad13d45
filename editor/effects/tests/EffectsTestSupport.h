#pragma once

// Helpers of the effects and EQ panel tests, on top of the panel tests' own
// (the product's parameters, mouse events, window clicks).

#include "editor/tests/PanelTestSupport.h"

namespace fxtest
{
using Parameters = kxtest::ProductParameters;
using kxtest::mouseAt;

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

/** Press and release at the centre of `c` (or at a point of it), then the message loop. */
inline void click (juce::Component& c, std::optional<juce::Point<float>> at = {})
{
    kxtest::click (c, at.value_or (c.getLocalBounds().getCentre().toFloat()));
}

inline void runMessages (int ms = 10) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

/** The component alone, painted into a transparent picture of its size. */
inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), false, 1.0f);
}
} // namespace fxtest
