#pragma once

// The layout table of the pictured panels (resources/layout/panels.json, embedded
// as "panels_json"). The art pipeline printed every legend and scale of the panel
// pictures from these rectangles, so the panels place their controls from the same
// numbers: a knob then always sits in its well and its legend under it.
//
// Rectangles are in the reference pixels of their panel (the amp head 2553 x 1256,
// the pedals 590 x 1248) or, for the screens, of the 2560-wide editor canvas whose
// y values include the vertical offset 66. The table is read once; any thread may
// ask (the picture tasks read the selectors' frames).

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kx::layout
{
/** The rectangle of control `id` of `panel` ("amp_head", "pedal_vaz1" ...); an
    empty rectangle, logged once, when the table has none. */
juce::Rectangle<float> control (const juce::String& panel, const juce::String& id);

/** The filmstrip frames of a selector's positions ("positions" of the control). */
std::vector<int> positions (const juce::String& panel, const juce::String& id);

/** The rectangle of child `id` of `screen` ("stomp", "preamp" ...) in the editor canvas. */
juce::Rectangle<float> screenChild (const juce::String& screen, const juce::String& id);

/** The editor canvas: its reference width (2560) and vertical offset (66). */
juce::Point<int> editorReference();
} // namespace kx::layout
