#pragma once

// A plain knob drawn in code, for the hidden developer panels: a grey disc with a
// black pointer sweeping 252 degrees clockwise from 1.3 pi to 2.7 pi (measured from
// twelve o'clock), and an optional blue caption in its lower right corner.
//
// It is an ordinary rotary slider with range 0 to 10 until the caller sets a range
// or binds a parameter; it shows a value popup once the caller gives it a value
// label, and a tooltip-bar text once it has the bar and an id.

#include <modules/KX_core/gui/Knobs.h>

class SimpleKnob : public KXPopupLabelKnob
{
public:
    SimpleKnob();

    void paint (juce::Graphics&) override;
    /** Centred above the knob, its bottom the label's verticalGap above the knob's top. */
    void positionValueLabel() override;

    float startAngle = 1.3f * juce::MathConstants<float>::pi;
    float endAngle = 2.7f * juce::MathConstants<float>::pi;
    std::shared_ptr<Fonts> fonts;
    std::shared_ptr<Colors> colors;
    /** Drawn up to its first "_"; nothing when empty. */
    juce::String caption;
};
