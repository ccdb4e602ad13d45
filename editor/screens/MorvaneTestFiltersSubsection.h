#pragma once

// The developer filter panel ("FLT DEV"), shown over the pre-amp and cabinet screens
// while the processor's showFilterDevPanel is set. Empty so far.

#include "modules/KX_core/gui/MorvaneSection.h"

class MorvaneTestFiltersSubsection : public MorvaneSection
{
public:
    MorvaneTestFiltersSubsection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
};
