#include "editor/screens/MorvaneOversamplingTestSubsection.h"

MorvaneOversamplingTestSubsection::MorvaneOversamplingTestSubsection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
    runConstructionProtocol();
}
