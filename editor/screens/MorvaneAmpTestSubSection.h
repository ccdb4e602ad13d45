#pragma once

// The developer amp panel ("AMP DEV"), shown over the pre-amp and cabinet screens
// while the processor's showAmpDevPanel is set. Empty so far.

#include "modules/KX_core/gui/MorvaneSection.h"

class MorvaneAmpTestSubSection : public MorvaneSection
{
public:
    MorvaneAmpTestSubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
};
