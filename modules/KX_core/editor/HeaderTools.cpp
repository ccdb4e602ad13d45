/*
 * Drives the header's picture buttons and the recording dot on top of shared SVG classes. The
 * mouse handlers run extra callbacks around the base class's handling, and the metronome button
 * keeps right clicks away from it. The folder button and the dot are their own timers:
 * startBlinking sets the state, each tick changes a flag, and painting picks the picture from that
 * flag. The folder button stops by itself, while the dot goes on until showSteady.
 */
#include "modules/KX_core/editor/HeaderTools.h"

#include "modules/KX_core/gui/ImageAssets.h"
#include "modules/KX_core/gui/KXSharedInstance.h"

std::shared_ptr<TunerComponentNames> TunerComponentNames::getInstance()
{
    return kx::getSharedInstance<TunerComponentNames>();
}

//==============================================================================
TunerButton::TunerButton() : SVGToggleButton ("TunerButton", "tuner_button_off_svg", "tuner_button_on_svg") {}

void TunerButton::mouseDown (const juce::MouseEvent& e)
{
    if (additionalOnMouseDown != nullptr)
        additionalOnMouseDown();
    SVGToggleButton::mouseDown (e);
}

//==============================================================================
MetronomeAnimatedIconButton::MetronomeAnimatedIconButton()
    : SVGToggleButton ("Metronome", "metronome_button_off_svg", "metronome_button_on_svg"),
      swingDrawable (createDrawableFromResource ("metronome_active_right_svg"))
{
}

void MetronomeAnimatedIconButton::mouseDown (const juce::MouseEvent& e)
{
    // A right press never reaches the base class, so it cannot act as a normal click;
    // additionalOnMouseDown still runs for either button.
    if (! e.mods.isRightButtonDown())
        SVGToggleButton::mouseDown (e);
    if (additionalOnMouseDown != nullptr)
        additionalOnMouseDown();
}

void MetronomeAnimatedIconButton::mouseUp (const juce::MouseEvent& e)
{
    // JUCE still reports the released button in a mouse-up's modifiers, so this matches the test
    // in mouseDown.
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick != nullptr)
            onRightClick();
        return;
    }
    SVGToggleButton::mouseUp (e);
}

void MetronomeAnimatedIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    juce::Drawable* drawable = nullptr;
    float left = r.getX();
    if (playing)
    {
        drawable = beatPhase ? swingDrawable.get() : onDrawable.get();
        // The picture takes 91% of the width and the swing moves it by the other 9%: in a 100
        // pixel button it covers 0 to 91, then 9 to 100.
        if (beatPhase)
            left += 0.09f * r.getWidth();
    }
    else
    {
        drawable = (highlighted || down) ? onDrawable.get() : offDrawable.get();
    }

    if (drawable != nullptr)
        drawable->drawWithin (g, { left, r.getY(), 0.91f * r.getWidth(), r.getHeight() },
                              juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
}

//==============================================================================
RecordingFolderButton::RecordingFolderButton() : SVGToggleButton ("RecordingFolderButton", "folder_svg", "folder_hover_svg") {}

void RecordingFolderButton::startBlinking()
{
    blinkOn = true;
    blinkCount = 0;
    repaint();
    startTimerHz (blinkHz);
}

void RecordingFolderButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (auto* d = (blinkOn || highlighted || down) ? onDrawable.get() : offDrawable.get())
        d->drawWithin (g, localFloatBounds, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void RecordingFolderButton::timerCallback()
{
    // With blinkSteps at 6, ticks one to six flip the flag off, on, off, on, off, on; the seventh
    // switches it off and stops the timer.
    if (blinkCount < blinkSteps)
    {
        ++blinkCount;
        blinkOn = ! blinkOn;
    }
    else
    {
        blinkOn = false;
        stopTimer();
        blinkCount = 0;
    }
    repaint();
}

//==============================================================================
RecRedCircleIndicator::RecRedCircleIndicator() : SVGImage ("RecRedCircleIndicator", "rec_circle_svg")
{
    setInterceptsMouseClicks (false, false);
}

void RecRedCircleIndicator::startBlinking()
{
    dotVisible = false;
    repaint();
    startTimerHz (blinkHz);
}

void RecRedCircleIndicator::showSteady()
{
    stopTimer();
    dotVisible = true;
    repaint();
}

void RecRedCircleIndicator::paint (juce::Graphics& g)
{
    if (dotVisible)
        SVGImage::paint (g);
}

void RecRedCircleIndicator::timerCallback()
{
    dotVisible = ! dotVisible;
    repaint();
    // Called without a test for an empty function, so a replacement must be callable.
    onBlink();
}
