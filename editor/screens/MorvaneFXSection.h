#pragma once

// Screen 4: the delay and reverb pedals in front of the amp head, over a strip of the
// cabinet. So far the cabinet strip only.

#include "editor/screens/MorvaneScreenSection.h"

class MorvaneFXSection : public MorvaneScreenSection
{
public:
    MorvaneFXSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);

    void addComponents() override;

    /** With one input and one output the delay's ping-pong is off limits. Nothing yet. */
    void setDelayMonoMode (bool /*monoToMono*/) {}

    PngImageComponent cabStrip { "Cab background", "cab_pedals_screen" };
};
