#include "editor/screens/MorvaneFXSection.h"

MorvaneFXSection::MorvaneFXSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneScreenSection (state, bar)
{
    runConstructionProtocol();
}

void MorvaneFXSection::addComponents()
{
    addReferencePicture (cabStrip, { 441.0f, 1739.0f, 1678.0f, 151.0f }, true);
}
