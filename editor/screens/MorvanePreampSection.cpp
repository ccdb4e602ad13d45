#include "editor/screens/MorvanePreampSection.h"

MorvanePreampSection::MorvanePreampSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneScreenSection (state, bar), developerPanels (state, bar)
{
    runConstructionProtocol();
}

void MorvanePreampSection::addComponents()
{
    addReferencePicture (cabStrip, { 4.0f, 1637.0f, 2551.0f, 253.0f }, false);
    developerPanels.addTo (*this);
}

void MorvanePreampSection::layoutComponents()
{
    MorvaneScreenSection::layoutComponents();
    developerPanels.layout (localFloatBounds, 0.29f);
}
