#pragma once

// The hidden developer amp panel ("AMP DEV") of the pre-amp and cabinet screens:
// seven captioned groups of knobs and two switches named after tuning values of
// the amp model. It is connected to nothing: no parameter, callback or tooltip;
// its controls change only themselves (knobs start at 0 and switches off, keep
// their state while hidden, and are never saved).

#include "editor/SimpleKnob.h"

#include <modules/KX_core/gui/Buttons.h>
#include <modules/KX_core/gui/MorvaneSection.h>

#include <array>
#include <memory>
#include <vector>

class MorvaneAmpTestSubSection : public MorvaneSection
{
public:
    MorvaneAmpTestSubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvaneAmpTestSubSection() override;

    void addComponents() override;
    void attachLabels() override;
    void layoutComponents() override;
    void paintWithoutBackground (juce::Graphics&) override;

    /** The knob or switch with this caption (null for none). */
    juce::Component* control (const juce::String& caption);
    /** The label with this text (null for none). */
    QuorelCentredLabel* label (const juce::String& text);

    MorvaneLeftRightColorCodedToggleButton masterSelect, zoltOn;
    std::array<SimpleKnob, 28> knobs;
    std::array<MorvaneSliderValueLabel, 28> valueLabels;
    /** The seven group headers, then one caption per control. */
    std::vector<std::unique_ptr<QuorelCentredLabel>> captions;
    /** x of the five separators, stored by the layout for painting. */
    std::array<float, 5> separators {};
};
