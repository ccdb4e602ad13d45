#pragma once

// Screen 0: the two overdrive pedals in front of the amp head, over a strip of the
// cabinet. So far the cabinet strip only.

#include "editor/screens/MorvaneScreenSection.h"

class MorvaneStompSection : public MorvaneScreenSection
{
public:
    MorvaneStompSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    void addComponents() override;

    PngImageComponent cabStrip { "Cab background", "cab_pedals_screen" };
};
