#pragma once

// Screen 1: the amp head at full size over a strip of the cabinet, with the two
// developer panels hidden over it. So far the strip and the (empty) developer panels.

#include "editor/screens/DeveloperPanels.h"
#include "editor/screens/MorvaneScreenSection.h"

class MorvanePreampSection : public MorvaneScreenSection
{
public:
    MorvanePreampSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    void addComponents() override;
    void layoutComponents() override;

    DeveloperPanels developerPanels;
    /** Always drawn from its full-size picture, scaled into its rectangle. */
    PngImageComponent cabStrip { "Cab background", "cab_amp_background" };
};
