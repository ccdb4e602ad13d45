#include "editor/screens/MorvaneStompSection.h"

MorvaneStompSection::MorvaneStompSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneScreenSection (state, bar)
{
    runConstructionProtocol();
}

void MorvaneStompSection::addComponents()
{
    addReferencePicture (cabStrip, { 441.0f, 1739.0f, 1678.0f, 151.0f }, true);
}
