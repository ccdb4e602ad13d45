#pragma once

// Screen 1: the amp head at full size, centred over a strip of the cabinet, with the
// two developer panels hidden over it (the editor's "FLT DEV" and "AMP DEV" toggles
// show them). The screen paints nothing itself.

#include "editor/MorvaneAmpSubSection.h"
#include "editor/screens/DeveloperPanels.h"
#include "editor/screens/MorvaneScreenSection.h"

class MorvanePreampSection : public MorvaneScreenSection
{
public:
    MorvanePreampSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvanePreampSection() override;

    void addComponents() override;
    void layoutComponents() override;

    MorvaneAmpSubSection ampPanel;
    DeveloperPanels developerPanels;
    /** Always drawn from its full-size picture, scaled into its rectangle. */
    PngImageComponent cabStrip { "Cab background", "cab_amp_background" };
};
