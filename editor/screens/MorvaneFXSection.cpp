/*
 * Stacks the delay and reverb pedals over the amp head and a cabinet strip, and routes both
 * pedals' power clicks to one shared handler.
 */
#include "editor/screens/MorvaneFXSection.h"

MorvaneFXSection::MorvaneFXSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneScreenSection (state, bar), delay (state, bar), reverb (state, bar), ampPanel (state, bar, true)
{
    runConstructionProtocol();
}

MorvaneFXSection::~MorvaneFXSection()
{
    // Runs while the pictured members still exist; they are destroyed after this body.
    abandonImageTasks();
}

void MorvaneFXSection::addComponents()
{
    // Stacking, bottom first: the strip, the head, then the pedals over its top.
    addReferencePicture (cabStrip, { 441.0f, 1739.0f, 1678.0f, 151.0f }, true);
    ampPanel.loadPedalScreenShadow();
    addAmpHead (ampPanel, { 551.0f, 1021.0f, 1458.0f, 718.0f }, MorvaneAmpSubSection::pedalScreensScale, true, true);
    // The pedals end at y 1414, overlapping the head from 1021 down.
    addEmbeddedPanel (delay, { 604.0f, 168.0f, 590.0f, 1246.0f });
    addEmbeddedPanel (reverb, { 1366.0f, 168.0f, 590.0f, 1246.0f });
    delay.onPowerButtonClicked = [this] { onPedalSwitched(); };
    reverb.onPowerButtonClicked = [this] { onPedalSwitched(); };
}
