#include "modules/KX_core/editor/popups/TunerPopup.h"

#include "modules/KX_core/editor/HeaderTools.h"

TunerComponent::TunerComponent()
    : FloatPrecisionComponent ("TunerComponent"),
      popupColours (PopupColors::getInstance()),
      popupFonts (PopupFonts::getInstance())
{
    TunerComponentNames::getInstance()->mute.applyTo (muteButton);
    muteButton.setClickingTogglesState (true);
    muteButton.onClick = [this] {
        if (muteButtonClicked != nullptr)
            muteButtonClicked (muteButton.getToggleState());
    };
    addAndMakeVisible (muteButton);
}

void TunerComponent::showPitch (float pitch)
{
    if (display.showPitch (pitch))
        repaint();
}

void TunerComponent::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    g.setColour (popupColours->panelBackground);
    g.fillRoundedRectangle (r, 0.03f * r.getHeight());
    g.setColour (popupColours->lightGrey);
    g.setFont (popupFonts->medium.withHeight (0.4f * r.getHeight()));
    g.drawText (display.noteText.replace ("sharp", "#"), r, juce::Justification::centred, false);
}

void TunerComponent::resized()
{
    const auto r = localFloatBounds;
    muteButton.setBounds (juce::Rectangle<float> (r.getX() + 0.03f * r.getWidth(), r.getBottom() - 0.25f * r.getHeight(),
                                                  0.15f * r.getWidth(), 0.18f * r.getHeight())
                              .toNearestInt());
}

//==============================================================================
TunerPopupWindow::TunerPopupWindow (juce::AudioProcessorValueTreeState& state)
    : PopupWrapper (std::make_unique<TunerComponent>()),
      valueTreeState (state),
      tunerComponent (static_cast<TunerComponent*> (content.get()))
{
    contentHeightRatio = 0.3017f;
    quitSizeRatio = 0.038f;
    quitOffsetX = -0.5f;
    quitOffsetY = 0.018f;
    drawBackground = false;
}
