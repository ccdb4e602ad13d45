#pragma once

// Screen 4: the delay and reverb pedals in front of the amp head (shown at 0.571 of
// the screen's scale), over a strip of the cabinet. So far the strip and the amp head.

#include "editor/MorvaneAmpSubSection.h"
#include "editor/screens/MorvaneScreenSection.h"

class MorvaneFXSection : public MorvaneScreenSection
{
public:
    MorvaneFXSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    ~MorvaneFXSection() override;

    void addComponents() override;

    /** With one input and one output the delay's ping-pong is off limits. Nothing yet. */
    void setDelayMonoMode (bool /*monoToMono*/) {}

    MorvaneAmpSubSection ampPanel;
    PngImageComponent cabStrip { "Cab background", "cab_pedals_screen" };
};
