/*
 * Stacks the EQ screen from the back forwards: cabinet strip, amp head, then the EQ panel.
 */
#include "editor/screens/MorvaneEQSection.h"

MorvaneEQSection::MorvaneEQSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneScreenSection (state, bar), ampPanel (state, bar, true), eqPanel (state, bar)
{
    runConstructionProtocol();
}

MorvaneEQSection::~MorvaneEQSection()
{
    abandonImageTasks();
}

void MorvaneEQSection::addComponents()
{
    addReferencePicture (cabStrip, { 19.0f, 1745.0f, 2522.0f, 145.0f }, true);
    // The rail starts at the strip's left edge, hence the same 19.
    cabinetRailEnd = 19.0f + cabinetRailWidth;
    ampPanel.loadScreenShadow ("shadow_amp_eq_screen");
    addAmpHead (ampPanel, { 183.0f, 665.0f, 2194.0f, 1080.0f }, MorvaneAmpSubSection::eqScreenScale, true, false);
    // The panel reaches down to y 937, past the head's top at 665.
    addEmbeddedPanel (eqPanel, { 617.0f, 488.0f, 1326.0f, 449.0f });
}
