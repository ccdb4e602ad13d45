#pragma once

// What the two developer panels share: their dark rounded panel, their captions'
// look and the size of their knobs' value popups.

#include "editor/SimpleKnob.h"

#include <modules/KX_core/gui/FloatPrecision.h>
#include <modules/KX_core/gui/Theme.h>

#include <array>

namespace kx::developerpanel
{
/** Light grey text, no border, transparent to the mouse. */
inline void styleCaption (QuorelCentredLabel& label, const Colors& colors)
{
    label.setColour (juce::Label::textColourId, colors[76]); // (200, 200, 200)
    label.setInterceptsMouseClicks (false, false);
    label.setBorderSize ({});
}

/** A value popup 0.65 x the knob high, 3.5 times as wide, 0.1 of its height above the knob. */
inline void sizeValueLabel (MorvaneSliderValueLabel& label, float knobSize)
{
    const float h = 0.65f * knobSize;
    label.labelSize = { 3.5f * h, h };
    label.verticalGap = 0.1f * h;
}

template <size_t n>
void connectValueLabels (std::array<SimpleKnob, n>& knobs, std::array<MorvaneSliderValueLabel, n>& labels)
{
    for (size_t i = 0; i < n; ++i)
        knobs[i].valueLabel = &labels[i];
}

/** Black at 75 %, corners 0.01 of the height. */
inline void paintDarkPanel (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (juce::Colours::black.withAlpha (0.75f));
    g.fillRoundedRectangle (r, 0.01f * r.getHeight());
}
} // namespace kx::developerpanel
