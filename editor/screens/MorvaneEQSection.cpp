#include "editor/screens/MorvaneEQSection.h"

MorvaneEQSection::MorvaneEQSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneScreenSection (state, bar)
{
    runConstructionProtocol();
}

void MorvaneEQSection::addComponents()
{
    addReferencePicture (cabStrip, { 19.0f, 1745.0f, 2522.0f, 145.0f }, true);
}
