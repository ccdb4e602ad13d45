#include "editor/screens/MorvaneTestFiltersSubsection.h"

MorvaneTestFiltersSubsection::MorvaneTestFiltersSubsection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneSection (state, bar, false)
{
    runConstructionProtocol();
}
