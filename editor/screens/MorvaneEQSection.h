#pragma once

// Screen 3: the 10-band EQ panel over the amp head, over a strip of the cabinet.
// So far the cabinet strip only.

#include "editor/screens/MorvaneScreenSection.h"

class MorvaneEQSection : public MorvaneScreenSection
{
public:
    MorvaneEQSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    void addComponents() override;

    PngImageComponent cabStrip { "Cab background", "cab_eq_screen" };
};
