#pragma once

// Screen 4: the delay and reverb pedals standing on the amp head (shown at 0.571 of
// the screen's scale), over a strip of the cabinet.

#include "editor/MorvaneAmpSubSection.h"
#include "editor/PedalWidgets.h"
#include "editor/effects/DelayPedal.h"
#include "editor/effects/ReverbPedal.h"
#include "editor/screens/MorvaneScreenSection.h"

class MorvaneFXSection : public MorvaneScreenSection
{
public:
    MorvaneFXSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    ~MorvaneFXSection() override;

    void addComponents() override;

    /** With one input and one output the delay's ping-pong is off limits. */
    void setDelayMonoMode (bool monoToMono) { delay.setMonoMode (monoToMono); }

    MorvaneDelaySubSection delay;
    MorvaneReverbSubSection reverb;
    MorvaneAmpSubSection ampPanel;
    CabBackgroundForPedalPanelPng cabStrip { "Cab background" };
};
