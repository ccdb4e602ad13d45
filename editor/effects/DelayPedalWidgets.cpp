/*
 * Paints the delay pedal's picture buttons and switches and sends a hovered label's help id to the
 * tooltip bar. The push buttons draw a copy rendered by rescaleImages when drawsCopy accepts it,
 * and otherwise scale the full picture. pressLatch connects input with painting:
 * buttonStateChanged raises it and TapTempoButton clears it once the lit picture is drawn.
 */
#include "editor/effects/DelayPedalWidgets.h"

#include <modules/KX_core/gui/ImageResampler.h>

PngTextButton::PngTextButton (const juce::String& name) : KXTooltipConnectedTextButton (name)
{
    setButtonText (name);
}

void PngTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const bool lit = highlighted || down;
    const auto& picture = lit ? onImage : offImage;
    // The copy is drawn 1:1 at the origin. With neither a copy nor a loaded picture nothing is
    // drawn here, but the overlay still is.
    if (const auto& copy = lit ? resampledOnImage : resampledOffImage; drawsCopy (picture, copy))
        g.drawImageAt (copy, 0, 0);
    else if (picture.isValid())
        g.drawImage (picture, localFloatBounds, juce::RectanglePlacement::stretchToFit);
    paintOverlay (g);
}

// Raises the latch and leaves it up on release. Press and release can both happen before the next
// paint, and the release must not erase the press.
void PngTextButton::buttonStateChanged()
{
    if (! pressLatch)
        pressLatch = isDown();
}

void PngTextButton::rescaleImages()
{
    // The results come back in the order of this list: index 0 is off, index 1 is on.
    orderCopies ({ offImage, onImage }, [this] (std::vector<juce::Image> rendered) {
        resampledOffImage = std::move (rendered[0]);
        resampledOnImage = std::move (rendered[1]);
    });
}

//==============================================================================
void TapTempoButton::paintButton (juce::Graphics& g, bool, bool down)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // After a quick tap, down is already false but the latch is still set: this paint shows the
    // lit picture, and the next one the released picture.
    if (down || pressLatch)
    {
        if (drawsCopy (onImage, resampledOnImage))
            g.drawImageAt (resampledOnImage, 0, 0);
        else if (onImage.isValid())
            g.drawImage (onImage, localFloatBounds, juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid);
        // The press is shown: the next paint may show the released picture.
        pressLatch = false;
        // Without this request the lit picture of a quick tap would stay until something else
        // caused a paint.
        repaint();
    }
    else if (drawsCopy (offImage, resampledOffImage))
    {
        g.drawImageAt (resampledOffImage, 0, 0);
    }
    else if (offImage.isValid())
    {
        g.drawImage (offImage, localFloatBounds, juce::RectanglePlacement::stretchToFit);
    }
    paintOverlay (g);
}

void TapTempoButton::loadImages()
{
    offImage = loadImageAsset ("pedal_button_off");
    onImage = loadImageAsset ("pedal_button_on");
}

//==============================================================================
PedalSwitch::PedalSwitch (const juce::String& name) : PngToggleButton (name, "pedal_switch_up", "pedal_switch_down") {}

void PedalSwitch::loadImages()
{
    PngToggleButton::loadImages();
    disabledOffImage = loadImageAsset ("pedal_switch_down_disabled");
    disabledOnImage = loadImageAsset ("pedal_switch_up_disabled");
}

// Adds the two greyed pictures to the base list, so the names match what loadImages fetches. Keep
// the two in step.
std::vector<std::string> PedalSwitch::getPictureNames() const
{
    auto names = PngToggleButton::getPictureNames();
    names.insert (names.end(), { "pedal_switch_down_disabled", "pedal_switch_up_disabled" });
    return names;
}

// Returns a reference to a member, which is an invalid image until loadImages has filled it;
// paintButton tests for that.
const juce::Image& PedalSwitch::currentPicture() const
{
    const bool on = getToggleState();
    if (isEnabled()) // parents included
        return on ? onImage : offImage;
    return on ? disabledOnImage : disabledOffImage;
}

void PedalSwitch::paintButton (juce::Graphics& g, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (const auto& picture = currentPicture(); picture.isValid())
        g.drawImage (picture, localFloatBounds,
                     juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid | juce::RectanglePlacement::onlyReduceInSize);
}

//==============================================================================
void MorvaneLabelWithTooltip::mouseEnter (const juce::MouseEvent& e)
{
    // The base handler is called as well, so the label keeps its own hover behaviour.
    kx::showTooltip (tooltipBar, tooltipId);
    QuorelLabel::mouseEnter (e);
}

void MorvaneLabelWithTooltip::mouseExit (const juce::MouseEvent& e)
{
    kx::hideTooltip (tooltipBar);
    QuorelLabel::mouseExit (e);
}
