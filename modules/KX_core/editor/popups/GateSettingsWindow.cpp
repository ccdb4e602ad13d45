#include "modules/KX_core/editor/popups/GateSettingsWindow.h"

KXGateSettingsComponent::KXGateSettingsComponent (juce::AudioProcessorValueTreeState& state)
    : FloatPrecisionComponent ("GateSettings"), valueTreeState (state), colours (KXColors::getInstance())
{
    gateSwitch.setColour (juce::ToggleButton::textColourId, (*colours)[9]);
    gateSwitch.setColour (juce::ToggleButton::tickColourId, (*colours)[9]);
    addAndMakeVisible (gateSwitch);
}

void KXGateSettingsComponent::updateGateState()
{
    const auto* value = valueTreeState.getRawParameterValue ("Gate-Enable");
    gateSwitch.setToggleState (value != nullptr && value->load() > 0.5f, juce::dontSendNotification);
}

void KXGateSettingsComponent::resized()
{
    const auto r = localFloatBounds;
    gateSwitch.setBounds (juce::Rectangle<float> (r.getX() + 0.05f * r.getWidth(), r.getCentreY() - 0.15f * r.getHeight(),
                                                  0.3f * r.getWidth(), 0.3f * r.getHeight())
                              .toNearestInt());
}

void KXGateSettingsComponent::paint (juce::Graphics& g)
{
    g.setColour ((*colours)[1]);
    g.fillRoundedRectangle (localFloatBounds, 0.015f * localFloatBounds.getHeight());
}

//==============================================================================
KXGateSettingsWindow::KXGateSettingsWindow (juce::AudioProcessorValueTreeState& state)
    : PopupWrapper (std::make_unique<KXGateSettingsComponent> (state)),
      gateComponent (static_cast<KXGateSettingsComponent*> (content.get()))
{
    contentHeightRatio = 0.28f;
    quitSizeRatio = 0.0428f;
    quitOffsetX = -0.25f;
    quitOffsetY = -0.7f;
}
