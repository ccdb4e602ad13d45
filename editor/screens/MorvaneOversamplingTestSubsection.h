#pragma once

// The oversampling developer panel ("OS DEV"), shown at the editor's top right while
// the processor's showOversamplingDevPanel is set. Empty so far.

#include "modules/KX_core/gui/MorvaneSection.h"

class MorvaneOversamplingTestSubsection : public MorvaneSection
{
public:
    MorvaneOversamplingTestSubsection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    /** Shows the controls of the chosen mode; the editor calls it after a quality change. */
    void updateVisibility() {}
};
