/*
 * Registers the strip, the head and the two pedals from back to front and passes the pedals' power
 * clicks on to onPedalSwitched; the base class does the rest from that registration.
 */
#include "editor/screens/MorvaneStompSection.h"

MorvaneStompSection::MorvaneStompSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneScreenSection (state, bar), vaz1 (state, bar), saffrelSky (state, bar), ampPanel (state, bar, true)
{
    runConstructionProtocol();
}

MorvaneStompSection::~MorvaneStompSection()
{
    abandonImageTasks();
}

void MorvaneStompSection::addComponents()
{
    // The strip starts at y 1739, exactly where the head ends (1021 + 718).
    addReferencePicture (cabStrip, { 441.0f, 1739.0f, 1678.0f, 151.0f }, true);
    ampPanel.loadPedalScreenShadow();
    addAmpHead (ampPanel, { 551.0f, 1021.0f, 1458.0f, 718.0f }, MorvaneAmpSubSection::pedalScreensScale, true, true);
    // The pedals stand over the top of the head.
    addEmbeddedPanel (vaz1, { 1366.0f, 168.0f, 590.0f, 1246.0f });
    addEmbeddedPanel (saffrelSky, { 604.0f, 168.0f, 590.0f, 1246.0f });
}

void MorvaneStompSection::setLambdas()
{
    // onPedalSwitched is looked up at each click, so it can be assigned after construction.
    vaz1.onPowerButtonClicked = [this] { onPedalSwitched(); };
    saffrelSky.onPowerButtonClicked = [this] { onPedalSwitched(); };
}
