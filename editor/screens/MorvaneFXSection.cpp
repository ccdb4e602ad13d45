#include "editor/screens/MorvaneFXSection.h"

MorvaneFXSection::MorvaneFXSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneScreenSection (state, bar), ampPanel (state, bar, true)
{
    runConstructionProtocol();
}

MorvaneFXSection::~MorvaneFXSection()
{
    waitForImageTasks();
}

void MorvaneFXSection::addComponents()
{
    addReferencePicture (cabStrip, { 441.0f, 1739.0f, 1678.0f, 151.0f }, true);
    ampPanel.loadPedalScreenShadow();
    addAmpHead (ampPanel, { 551.0f, 1021.0f, 1458.0f, 718.0f }, MorvaneAmpSubSection::pedalScreensScale, true, true);
}
