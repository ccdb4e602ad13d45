#pragma once

// The reverb pedal of the effects screen: foot switch and lamp, Mix, Size, Low Cut
// and Pre-Delay knobs bound to the "Reverb-..." parameters. A pedal like the two
// overdrives; its value labels show plain numbers with units, the upper row's
// above their knobs, the lower row's (10 % wider) below them.

#include "editor/OverdrivePedals.h"

class MorvaneReverbSubSection : public MorvaneOverdrivePedalSubSection
{
public:
    MorvaneReverbSubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    void attachLabels() override;
    void layoutComponents() override;
};
