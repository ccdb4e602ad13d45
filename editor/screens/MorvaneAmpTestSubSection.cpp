#include "editor/screens/MorvaneAmpTestSubSection.h"

MorvaneAmpTestSubSection::MorvaneAmpTestSubSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
    runConstructionProtocol();
}
