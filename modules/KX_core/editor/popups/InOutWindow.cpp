#include "modules/KX_core/editor/popups/InOutWindow.h"

#include "modules/KX_core/editor/popups/PopupHeading.h"

KXStandaloneInOutSettingsComponent::KXStandaloneInOutSettingsComponent()
    : FloatPrecisionComponent ("InOutSettings"), fonts (KXFonts::getInstance()), colours (KXColors::getInstance())
{
    KXComponentNames::getInstance()->muteOutput.applyTo (muteButton);
    muteButton.setClickingTogglesState (true);
    label.setColour (juce::Label::textColourId, (*colours)[29]);
    addAndMakeVisible (muteButton);
    addAndMakeVisible (label);
}

void KXStandaloneInOutSettingsComponent::setDeviceSelector (std::unique_ptr<juce::Component> selector)
{
    if (deviceSelector != nullptr)
        removeChildComponent (deviceSelector.get());
    deviceSelector = std::move (selector);
    if (deviceSelector != nullptr)
        addAndMakeVisible (deviceSelector.get());
    resized();
}

void KXStandaloneInOutSettingsComponent::resized()
{
    const auto r = localFloatBounds;
    const float u = 0.03f * r.getWidth(), bh = 1.7f * u, bw = 3.4f * bh;
    const float top = r.getY() + 0.06f * r.getHeight();
    muteButton.setBounds (juce::Rectangle<float> (r.getX() + 0.32f * r.getWidth(), top, bw, bh).toNearestInt());
    label.setBoundsAndFontHeight ((*fonts)[2], r.getX() + 0.015f * r.getWidth(), top + 0.5f * (bh - u), 0.29f * r.getWidth(), u);
    if (deviceSelector != nullptr)
        deviceSelector->setBounds (juce::Rectangle<float> (r.getX(), top + bh + 0.03f * r.getHeight(), r.getWidth(),
                                                           r.getHeight() - (top - r.getY()) - bh - 0.06f * r.getHeight())
                                       .toNearestInt());
}

void KXStandaloneInOutSettingsComponent::paint (juce::Graphics& g)
{
    g.setColour ((*colours)[1]);
    g.fillRect (localFloatBounds);
}

//==============================================================================
KXInOutWindow::KXInOutWindow()
{
    drawLogo = false;
    initialiseComponents();
}

void KXInOutWindow::initialiseComponents()
{
    addAndMakeVisible (content);
    addAndMakeVisible (title);
    quitButton->toFront (false);
}

void KXInOutWindow::layoutComponents()
{
    const auto r = localFloatBounds;
    content.setFloatBounds (r.reduced (margin));
    kx::placePopupHeading (title, *this, 0.035f, 0.03f);
}

void KXInOutWindow::createDeviceSelector (juce::AudioDeviceManager& deviceManager, int maxInputs, int maxOutputs)
{
    content.setDeviceSelector (std::make_unique<juce::AudioDeviceSelectorComponent> (
        deviceManager, 0, juce::jmax (0, maxInputs), 0, juce::jmax (0, maxOutputs), false, false, false, false));
}
