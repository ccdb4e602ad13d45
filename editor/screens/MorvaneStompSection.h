#pragma once

// Screen 0: the two overdrive pedals (Saffrel Sky on the left, VAZ-1 on the right)
// standing in front of the amp head, shown at 0.571 of the screen's scale, over a
// strip of the cabinet.

#include "editor/MorvaneAmpSubSection.h"
#include "editor/OverdrivePedals.h"
#include "editor/PedalWidgets.h"
#include "editor/screens/MorvaneScreenSection.h"

class MorvaneStompSection : public MorvaneScreenSection
{
public:
    MorvaneStompSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvaneStompSection() override;

    void addComponents() override;
    void setLambdas() override;

    Morvane808SubSection vaz1;
    MorvaneSaffrelSubSection saffrelSky;
    MorvaneAmpSubSection ampPanel;
    CabBackgroundForPedalPanelPng cabStrip { "Cab background" };
};
