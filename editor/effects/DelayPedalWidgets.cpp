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
    if (hiDpi)
    {
        if (const auto& picture = lit ? onImage : offImage; picture.isValid())
            g.drawImage (picture, localFloatBounds, juce::RectanglePlacement::stretchToFit);
    }
    else if (const auto& copy = lit ? resampledOnImage : resampledOffImage; copy.isValid())
    {
        g.drawImageAt (copy, 0, 0);
    }
    paintOverlay (g);
}

void PngTextButton::buttonStateChanged()
{
    if (! pressLatch)
        pressLatch = isDown();
}

void PngTextButton::rescaleImages()
{
    resampledOffImage = resampled (offImage);
    resampledOnImage = resampled (onImage);
    kx::repaintSafely (*this);
}

//==============================================================================
void TapTempoButton::paintButton (juce::Graphics& g, bool, bool down)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (down || pressLatch)
    {
        if (hiDpi)
        {
            if (onImage.isValid())
                g.drawImage (onImage, localFloatBounds, juce::RectanglePlacement::xMid | juce::RectanglePlacement::yMid);
        }
        else if (resampledOnImage.isValid())
        {
            g.drawImageAt (resampledOnImage, 0, 0);
        }
        // The press is shown: the next paint may show the released picture.
        pressLatch = false;
        repaint();
    }
    else if (hiDpi)
    {
        if (offImage.isValid())
            g.drawImage (offImage, localFloatBounds, juce::RectanglePlacement::stretchToFit);
    }
    else if (resampledOffImage.isValid())
    {
        g.drawImageAt (resampledOffImage, 0, 0);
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

std::vector<std::string> PedalSwitch::getPictureNames() const
{
    auto names = PngToggleButton::getPictureNames();
    names.insert (names.end(), { "pedal_switch_down_disabled", "pedal_switch_up_disabled" });
    return names;
}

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
    kx::showTooltip (tooltipBar, tooltipId);
    QuorelLabel::mouseEnter (e);
}

void MorvaneLabelWithTooltip::mouseExit (const juce::MouseEvent& e)
{
    kx::hideTooltip (tooltipBar);
    QuorelLabel::mouseExit (e);
}
