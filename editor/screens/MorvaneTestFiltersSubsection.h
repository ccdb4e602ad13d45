#pragma once

// The hidden developer filter panel ("FLT DEV") of the pre-amp and cabinet
// screens: four test filters with a Freq, a Q and a Gain knob each. It is connected
// to nothing: no parameter, callback or tooltip; its knobs change only themselves
// (they start at 0, keep their values while hidden, and are never saved).

#include "editor/SimpleKnob.h"

#include <modules/KX_core/gui/MorvaneSection.h>

#include <array>
#include <memory>
#include <vector>

class MorvaneTestFiltersSubsection : public MorvaneSection
{
public:
    MorvaneTestFiltersSubsection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvaneTestFiltersSubsection() override;

    void addComponents() override;
    void attachLabels() override;
    void layoutComponents() override;
    void paintWithoutBackground (juce::Graphics&) override;

    /** "Filter 1" to "Filter 4", then "Freq", "Q" and "Gain" four times each. */
    std::vector<std::unique_ptr<QuorelCentredLabel>> captions;
    /** Freq of filters 1 to 4, Q of filters 1 to 4, Gain of filters 1 to 4. */
    std::array<SimpleKnob, 12> knobs;
    std::array<MorvaneSliderValueLabel, 12> valueLabels;
};
