#include "editor/screens/MorvanePreampSection.h"

MorvanePreampSection::MorvanePreampSection (juce::AudioProcessorValueTreeState& state, juce::Label* bar)
    : MorvaneScreenSection (state, bar), ampPanel (state, bar, true), developerPanels (state, bar)
{
    runConstructionProtocol();
}

MorvanePreampSection::~MorvanePreampSection()
{
    abandonImageTasks();
}

void MorvanePreampSection::addComponents()
{
    addReferencePicture (cabStrip, { 4.0f, 1637.0f, 2551.0f, 253.0f }, false);
    cabinetRailEnd = 4.0f + cabinetRailWidth;
    // Placed by layoutComponents: centred on the screen.
    addAmpHead (ampPanel, {}, 1.0, false, false);
    developerPanels.addTo (*this);
}

void MorvanePreampSection::layoutComponents()
{
    MorvaneScreenSection::layoutComponents();

    // The head's own picture size on the editor's grid, centred horizontally on the
    // screen, 384 down the grid.
    const float s = (float) placementInEditor.getWidth() / (float) juce::jmax (1, editorReference.x);
    const float w = 2553.0f * s, h = 1256.0f * s;
    ampPanel.setFloatBounds (localFloatBounds.getCentreX() - 0.5f * w,
                             (384.0f - (float) editorReference.y) * s - (float) placementInEditor.getY(), w, h);

    developerPanels.layout (localFloatBounds, 0.29f);
}
