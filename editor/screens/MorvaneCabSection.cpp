#include "editor/screens/MorvaneCabSection.h"

MorvaneCabSection::MorvaneCabSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar, juce::ValueTree tree)
    : MorvaneScreenSection (state, bar), guiState (tree), developerPanels (state, bar)
{
    runConstructionProtocol();
}

void MorvaneCabSection::addComponents()
{
    addReferencePicture (background, { 441.0f, 726.0f, 1679.0f, 1164.0f }, true);
    developerPanels.addTo (*this);
}

void MorvaneCabSection::layoutComponents()
{
    MorvaneScreenSection::layoutComponents();
    developerPanels.layout (localFloatBounds, 0.2f);
}
