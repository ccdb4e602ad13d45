#pragma once

// Screen 3: the 10-band EQ panel over the amp head (shown at 0.860 of the screen's
// scale), over a strip of the cabinet.

#include "editor/MorvaneAmpSubSection.h"
#include "editor/effects/EQPanel.h"
#include "editor/screens/MorvaneScreenSection.h"

class MorvaneEQSection : public MorvaneScreenSection
{
public:
    MorvaneEQSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    ~MorvaneEQSection() override;

    void addComponents() override;

    MorvaneAmpSubSection ampPanel;
    MorvaneEQSubSection eqPanel;
    CabBackgroundForEQPanelPng cabStrip { "Cab background" };
};
