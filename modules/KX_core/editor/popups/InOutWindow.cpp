/*
 * Lays out and paints the standalone audio settings popup: a shared window frame, a mute switch
 * and a device selector that arrives after construction. Until createDeviceSelector passes a
 * selector to the content, the content holds just the mute row and its layout skips the rest.
 * Sizes flow downwards: the window gives its full bounds to the content, which derives its rows
 * from its own width and height and writes the row metrics into the selector before placing it.
 */
#include "modules/KX_core/editor/popups/InOutWindow.h"

#include "modules/KX_core/gui/FloatPrecision.h"

KXSettingsPopupWindow::KXSettingsPopupWindow() : fonts (KXFonts::getInstance()), colours (KXColors::getInstance())
{
    drawLogo = false;
    setQuitButton (new PopupQuitButton());
}

void KXSettingsPopupWindow::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    if (drawShadow)
    {
        // Four faint black rectangles, each 0.2 of the margin further in, overlap so that the
        // shadow darkens towards the panel. With a margin of 10 they are inset by 0, 2, 4 and 6,
        // and the panel by 10.
        const float d = 0.2f * margin;
        g.setColour (juce::Colours::black.withAlpha (0.05f));
        for (int i = 0; i < 4; ++i)
        {
            const float k = (float) i * d;
            g.fillRoundedRectangle (r.getX() + k, r.getY() + k, r.getWidth() - 2.0f * k, r.getHeight() - 2.0f * k,
                                    (r.getHeight() - 2.0f * k) * 0.015f);
        }
    }
    g.setColour ((*colours)[1]);
    g.fillRoundedRectangle (r.reduced (margin), cornerSize);
}

//==============================================================================
KXMuteToggleButton::KXMuteToggleButton() : fonts (KXFonts::getInstance()), colours (KXColors::getInstance()) {}

void KXMuteToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    g.setColour ((*colours)[down ? 25 : (highlighted ? 26 : 27)]);
    g.fillRoundedRectangle (r, 0.15f * r.getHeight());

    g.setColour ((*colours)[29]);
    g.setFont ((*fonts)[1].withHeight (0.55f * r.getHeight()));
    g.drawText (getToggleState() ? onText : offText, r, juce::Justification::centred, true);
}

//==============================================================================
KXStandaloneInOutSettingsComponent::KXStandaloneInOutSettingsComponent()
    : FloatPrecisionComponent ("InOutSettings"), fonts (KXFonts::getInstance()), colours (KXColors::getInstance())
{
    setLookAndFeel (&lookAndFeel);
    KXComponentNames::getInstance()->muteOutput.applyTo (muteButton);
    muteButton.setClickingTogglesState (true);
    addAndMakeVisible (muteButton);
    addAndMakeVisible (label);
}

KXStandaloneInOutSettingsComponent::~KXStandaloneInOutSettingsComponent()
{
    // The look-and-feel is a member and dies before the component base class, so it is detached
    // first.
    setLookAndFeel (nullptr);
}

void KXStandaloneInOutSettingsComponent::setDeviceSelector (std::unique_ptr<KXDeviceSelector> selector)
{
    deviceSelector = std::move (selector);
    // A null selector is accepted and just removes the old one.
    if (deviceSelector != nullptr)
        addAndMakeVisible (*deviceSelector);
    // The bounds have not changed, so the new selector gets its place through this direct call.
    resized();
}

void KXStandaloneInOutSettingsComponent::resized()
{
    const auto r = localFloatBounds;
    const float x0 = r.getX(), y0 = r.getY(), W = r.getWidth(), H = r.getHeight();
    // The row unit follows the width: with W = 1000, u is 30 and the button is 51 high and 173.4
    // wide.
    const float u = 0.03f * W, bh = 1.7f * u, bw = 3.4f * bh;

    muteButton.setFloatBounds (x0 + 0.32f * W, y0 + 0.03f * H, bw, bh);
    placeSettingsRowLabel (label, (*fonts)[2], x0 + 0.015f * W, y0 + 0.03f * H + 0.5f * bh, 0.32f * W - 0.03f * W, u);

    if (deviceSelector != nullptr)
    {
        // These metrics are written before setFloatBounds, so that a layout it triggers already
        // sees them.
        deviceSelector->itemHeight = 1.5f * u;
        deviceSelector->labelHeight = u;
        deviceSelector->labelWidth = 0.32f * W - 0.03f * W;
        deviceSelector->controlsX = 0.32f * W;
        deviceSelector->labelX = x0 + 0.015f * W;
        deviceSelector->rowSpacing = 0.03f * H;

        // With the device-type row (ALSA and JACK both offered) the rows keep one
        // spacing, the type row's gap included, and shrink it where needed so that
        // the test row still fits in the window.
        const float height = H - bh - 0.09f * H;
        if (deviceSelector->deviceTypeBox != nullptr)
        {
            const float itemHeight = deviceSelector->itemHeight, testRowHeight = 1.7f * u;
            // With W = 1000 and H = 800, height is 677; eleven items of 45 and the test row of 51
            // leave 131, so fit is about 15.4, below the cap of 24. A negative remainder becomes
            // 0.
            const float fit = (height - 11.0f * itemHeight - testRowHeight) / 8.5f;
            deviceSelector->rowSpacing = juce::jlimit (0.0f, 0.03f * H, fit);
            deviceSelector->typeRowGap = deviceSelector->rowSpacing;
        }
        deviceSelector->setFloatBounds (x0, y0 + bh + 0.06f * H, W, height);
    }
}

void KXStandaloneInOutSettingsComponent::paint (juce::Graphics& g)
{
    g.setColour ((*colours)[1]);
    g.fillRect (localFloatBounds);
}

//==============================================================================
KXInOutWindow::KXInOutWindow()
{
    addAndMakeVisible (title);
    addAndMakeVisible (content);
    // The content fills the window, so the close button is raised above it to stay reachable.
    quitButton->toFront (false);
}

void KXInOutWindow::layoutContent()
{
    const auto r = localFloatBounds;
    content.setFloatBounds (r);
    titleHeight = 0.038f * referenceHeight();
    title.setCentredBoundsAndFontHeight ((*fonts)[2], r.getX() + 0.5f * r.getWidth(), r.getY() + 0.5f * titleHeight,
                                         0.25f * r.getWidth(), 0.5f * titleHeight);
}

void KXInOutWindow::createDeviceSelector (juce::AudioDeviceManager& deviceManager, int maxInputs, int maxOutputs)
{
    // Negative channel counts become 0, which keeps each maximum at or above its minimum.
    content.setDeviceSelector (std::make_unique<KXAudioDeviceSelectorComponent> (
        deviceManager, 0, juce::jmax (0, maxInputs), 0, juce::jmax (0, maxOutputs), false, false, false, false));
}
