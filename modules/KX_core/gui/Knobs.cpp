/*
 * Gives rotary and horizontal sliders a popup label with their value, and draws knobs from a
 * filmstrip of frames. The mouse handlers, a one-second hover timer and valueChanged all go
 * through the helpers of KXValueLabelControl, which set the label's text, place it, show it and
 * hide it at once or after 400 ms. In PngKnob a new value picks a frame, cuts it from the strip,
 * orders a copy at screen size when not on hi-DPI, and repaints. StereoPanKnob turns the direction
 * of travel round.
 */
#include "Knobs.h"

#include "ImageAssets.h"

#include <cmath>

// One switch for all knobs and one for all horizontal sliders. While a switch is off the label
// still gets its text, but showing it comes down to setVisible (false).
bool KXPopupLabelKnob::showValuePopups = false;
bool PopupLabelSlider::showValuePopups = false;

namespace kx
{
void repaintSafely (juce::Component& component)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        component.repaint();
        return;
    }
    // The component may be deleted before the message thread gets to the call, so the pointer is
    // tested there. It must still exist when repaintSafely is called.
    juce::Component::SafePointer<juce::Component> safe (&component);
    juce::MessageManager::callAsync ([safe] {
        if (safe != nullptr)
            safe->repaint();
    });
}

void placeValueLabelAbove (KXSliderValueLabel& label, const juce::Component& control, float centreXInControl)
{
    // The position is relative to the control's parent. If the label lives in another parent, the
    // point is converted, or the label would be off by the distance between the two.
    auto topLeft = control.getPosition().toFloat();
    if (auto* labelParent = label.getParentComponent(); labelParent != nullptr && labelParent != control.getParentComponent())
        topLeft = labelParent->getLocalPoint (control.getParentComponent(), topLeft);

    const auto w = label.labelSize.x, h = label.labelSize.y;
    // The label's lower edge ends verticalGap above the control. Control at (100, 200), centre 30,
    // label 60 x 20, gap 4: x = 100 + 30 - 30 = 100, y = 200 - 4 - 20 = 176.
    label.setFloatBounds (topLeft.x + centreXInControl - w / 2.0f, topLeft.y - label.verticalGap - h, w, h);
}
} // namespace kx

//==============================================================================
KXSliderValueLabel::KXSliderValueLabel()
    : fonts (KXFonts::getInstance()), colours (KXColors::getInstance())
{
    textColour = (*colours)[9];
    backgroundColour = (*colours)[12];
    outlineColour = (*colours)[9];
    innerColour = backgroundColour;
    // Mouse events pass through to what lies below, so a label that pops up under the pointer does
    // not take the drag from the control.
    setInterceptsMouseClicks (false, false);
}

KXSliderValueLabel::KXSliderValueLabel (juce::Colour text, juce::Colour outerPanel, juce::Colour innerPanel, float fontFactor)
    : KXSliderValueLabel()
{
    textColour = text;
    outlineColour = text;
    backgroundColour = outerPanel;
    innerColour = innerPanel;
    fontHeightFactor = fontFactor;
}

juce::String KXSliderValueLabel::formatValue (float value) const
{
    // A custom formatter takes over completely: it gets the unscaled value, and neither the
    // cutting nor the trimming below applies.
    if (valueToText != nullptr)
        return valueToText (value, decimals);

    // Cut toward minus infinity to the decimals, never rounded up: 1.239 shows "1.23".
    // The small allowance keeps float noise (0.29f is 0.28999999) from cutting a digit.
    const double x = (double) value * (double) valueScale;
    const double scaled = x * std::pow (10.0, juce::jmax (0, decimals));
    // floor goes down for negative values too: -1.239 with two decimals shows "-1.24". The
    // allowance grows with the number: 0.29f scales to 28.9999992, is lifted just above 29 and
    // shows "0.29".
    const double cut = std::floor (scaled + 1.0e-6 * std::max (1.0, std::abs (scaled)));
    auto text = decimals > 0 ? juce::String (cut / std::pow (10.0, decimals), decimals)
                             : juce::String ((juce::int64) cut);
    // One trailing zero of the decimals goes ("1.50" -> "1.5", "2.00" -> "2.0"); a
    // whole number keeps its digits ("50" stays "50") and "0.0" keeps its last digit.
    const bool zeroAfterDigitOfDecimals = text.containsChar ('.') && text.endsWithChar ('0')
                                          && text.length() >= 2 && text[text.length() - 2] != '.';
    // Takes off one zero at most: with three decimals "1.500" becomes "1.50".
    if (trimTrailingZero && zeroAfterDigitOfDecimals)
        text = text.dropLastCharacters (1);
    return text;
}

void KXSliderValueLabel::setValue (float value)
{
    valueText = formatValue (value);
    kx::repaintSafely (*this);
}

void KXSliderValueLabel::hide()
{
    // Stopping the timer and clearing the flag cancels a delayed hide, so it cannot strike when
    // the label is shown again.
    stopTimer();
    hideScheduled = false;
    setVisible (false);
}

void KXSliderValueLabel::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    auto inset = [&] (float d) {
        return juce::Rectangle<float> (r.getX() + d, r.getY() + d,
                                       juce::jmax (0.0f, r.getWidth() - 2.0f * d), juce::jmax (0.0f, h - 2.0f * d));
    };

    // Three nested shapes, all in proportion to the height. At h = 50 the insets are 3 and 7.5,
    // which leaves a 3 wide rim in the background colour and a 4.5 wide outline around the inner
    // panel.
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (r, 0.288f * h);
    g.setColour (outlineColour);
    g.fillRoundedRectangle (inset (0.06f * h), 0.216f * h);
    g.setColour (innerColour);
    g.fillRoundedRectangle (inset (0.15f * h), 0.18f * h);

    g.setColour (textColour);
    g.setFont ((*fonts)[0].withHeight (fontHeightFactor * h));
    g.drawText (valueText + suffix, r, juce::Justification::centred, true);
}

MorvaneSliderValueLabel::MorvaneSliderValueLabel()
    : productFonts (Fonts::getInstance()), colors (Colors::getInstance())
{
}

//==============================================================================
void KXValueLabelControl::updateValueLabel()
{
    if (valueLabel == nullptr)
        return;
    // The text is kept current even while hidden, but the label is placed only when visible.
    // Callers therefore show it before calling this, or place it themselves.
    valueLabel->setValue ((float) getControlValue());
    if (valueLabel->isVisible())
        positionValueLabel();
}

// Expects a label to be there; the callers test for it first. With showPopups false it hides a
// visible label.
void KXValueLabelControl::showLabel (bool showPopups, bool toFront)
{
    valueLabel->setVisible (showPopups);
    if (toFront)
        valueLabel->toFront (false);
}

void KXValueLabelControl::scheduleLabelHide()
{
    valueLabel->startTimer (400);
    // Tells labelOnExit to leave the label alone, so it stays for its 400 ms even if the pointer
    // moves away.
    valueLabel->hideScheduled = true;
}

void KXValueLabelControl::labelOnExit()
{
    kx::hideTooltip (tooltipBar);
    if (valueLabel != nullptr && ! valueLabel->hideScheduled)
        valueLabel->hide();
}

void KXValueLabelControl::labelOnRelease (const juce::MouseEvent& e)
{
    if (! hasEnabledLabel())
        return;
    if (e.mods.isAltDown())
        scheduleLabelHide();
    else
        valueLabel->hide();
}

// A new value cancels a delayed hide, so the label stays up while the value is moving.
void KXValueLabelControl::labelOnValueChange()
{
    if (valueLabel == nullptr)
        return;
    updateValueLabel();
    valueLabel->stopTimer();
    valueLabel->hideScheduled = false;
}

//==============================================================================
KXPopupLabelKnob::KXPopupLabelKnob() : KXPopupLabelKnob (juce::String()) {}

KXPopupLabelKnob::KXPopupLabelKnob (const juce::String& name) : FloatPrecisionRotarySlider (name) {}

void KXPopupLabelKnob::mouseEnter (const juce::MouseEvent& e)
{
    startTimer (1000);
    kx::showTooltip (tooltipBar, tooltipId);
    FloatPrecisionRotarySlider::mouseEnter (e);
}

void KXPopupLabelKnob::mouseExit (const juce::MouseEvent& e)
{
    stopTimer();
    labelOnExit();
    FloatPrecisionRotarySlider::mouseExit (e);
}

void KXPopupLabelKnob::mouseDown (const juce::MouseEvent& e)
{
    // Ends the hover wait, so the timer cannot fire in the middle of a drag.
    stopTimer();
    if (additionalOnMouseDown != nullptr)
        additionalOnMouseDown();
    FloatPrecisionRotarySlider::mouseDown (e); // drops Control+Command itself

    if (hasEnabledLabel())
    {
        showLabel (showValuePopups, false);
        updateValueLabel();
        if (e.mods.isAltDown())
            scheduleLabelHide();
    }
}

void KXPopupLabelKnob::mouseDrag (const juce::MouseEvent& e)
{
    FloatPrecisionRotarySlider::mouseDrag (e);
    if (hasEnabledLabel())
        updateValueLabel();
}

void KXPopupLabelKnob::mouseUp (const juce::MouseEvent& e)
{
    // The base class dropped the press of this combination, so the release is kept from it as
    // well.
    if (kx::isControlAndCommandDown (e.mods))
        return;
    FloatPrecisionRotarySlider::mouseUp (e);
    labelOnRelease (e);
}

void KXPopupLabelKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    FloatPrecisionRotarySlider::mouseDoubleClick (e);
    if (hasEnabledLabel())
    {
        showLabel (showValuePopups, false);
        updateValueLabel();
        // Has to come last: a value change reported while the base class handles the double click
        // would stop the label's timer again.
        scheduleLabelHide();
    }
}

void KXPopupLabelKnob::timerCallback()
{
    // JUCE timers repeat; stopping here makes the hover wait fire once.
    stopTimer();
    if (valueLabel == nullptr)
        return;

    if (valueLabel->isVisible())
    {
        if (! isMouseOver (true))
            valueLabel->hide();
        return;
    }
    // updateValueLabel does not place a hidden label, so that is done here, before it is shown,
    // and it never appears at an old position.
    positionValueLabel();
    updateValueLabel();
    valueLabel->setVisible (showValuePopups);
}

void KXPopupLabelKnob::valueChanged()
{
    labelOnValueChange();
    if (onValueChangeExtra != nullptr)
        onValueChangeExtra();
}

//==============================================================================
PopupLabelSlider::PopupLabelSlider (const juce::String& name)
    : FloatPrecisionHorizontalSlider (name), colours (KXColors::getInstance())
{
}

void PopupLabelSlider::mouseEnter (const juce::MouseEvent& e)
{
    startTimer (1000);
    kx::showTooltip (tooltipBar, tooltipId);
    FloatPrecisionHorizontalSlider::mouseEnter (e);
}

void PopupLabelSlider::mouseExit (const juce::MouseEvent& e)
{
    stopTimer();
    labelOnExit();
    FloatPrecisionHorizontalSlider::mouseExit (e);
}

// Same sequence as in KXPopupLabelKnob, except that the label is also brought to the front,
// without taking keyboard focus.
void PopupLabelSlider::mouseDown (const juce::MouseEvent& e)
{
    stopTimer();
    if (additionalOnMouseDown != nullptr)
        additionalOnMouseDown();
    FloatPrecisionHorizontalSlider::mouseDown (e);

    if (hasEnabledLabel())
    {
        showLabel (showValuePopups, true);
        updateValueLabel();
        if (e.mods.isAltDown())
            scheduleLabelHide();
    }
}

void PopupLabelSlider::mouseDrag (const juce::MouseEvent& e)
{
    FloatPrecisionHorizontalSlider::mouseDrag (e);
    if (hasEnabledLabel())
        updateValueLabel();
}

void PopupLabelSlider::mouseUp (const juce::MouseEvent& e)
{
    if (kx::isControlAndCommandDown (e.mods))
        return;
    FloatPrecisionHorizontalSlider::mouseUp (e);
    labelOnRelease (e);
}

void PopupLabelSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    FloatPrecisionHorizontalSlider::mouseDoubleClick (e);
    if (hasEnabledLabel())
    {
        showLabel (showValuePopups, true);
        updateValueLabel();
        scheduleLabelHide();
    }
}

void PopupLabelSlider::timerCallback()
{
    stopTimer();
    if (valueLabel == nullptr)
        return;
    positionValueLabel();
    updateValueLabel();
    showLabel (showValuePopups, true);
}

void PopupLabelSlider::valueChanged()
{
    labelOnValueChange();
}

//==============================================================================
PngKnob::PngKnob (const juce::String& name) : KXPopupLabelKnob (name) {}

PngKnob::PngKnob (const juce::String& name, int frames, int width, int height) : KXPopupLabelKnob (name)
{
    frameCount = frames;
    frameWidth = width;
    frameHeight = height;
}

void PngKnob::setFilmstrip (juce::Image image)
{
    // The frames are cut and painted here; a picture task hands its picture over
    // (MorvaneSection::startPictureHandOver) instead of calling this itself.
    JUCE_ASSERT_MESSAGE_THREAD
    ownFilmstrip = std::move (image);
    // refreshFrame reads the strip through this pointer and does nothing while it is null, so it
    // has to be set first.
    filmstrip = &ownFilmstrip;
    refreshFrame();
}

void PngKnob::setHiDpi (bool flag)
{
    // The flag decides whether refreshFrame orders a copy at screen size, so a change has to run
    // it again.
    hiDpi = flag;
    refreshFrame();
}

void PngKnob::setScale (double newScale)
{
    scale = newScale;
    refreshFrame();
}

int PngKnob::getFrameIndex()
{
    const double range = getMaximum() - getMinimum();
    // An empty range would divide by zero below, and without frames the index would come out as
    // -1.
    if (frameCount < 1 || range <= 0.0)
        return 0;
    // The frame follows the value from the range's start (skew applied): frame 0
    // shows the minimum. The normalised form is not used, since a range may run
    // backwards in it ("Pan" has its maximum at 0).
    double p = juce::jlimit (0.0, 1.0, (getValue() - getMinimum()) / range);
    // With a skew of 0.5, a quarter of the range becomes 0.25 ^ 0.5 = 0.5, so the middle frame
    // shows there, matching the slider's own travel.
    if (const auto skew = getSkewFactor(); skew != 1.0 && skew > 0.0)
        p = std::pow (p, skew);
    // 101 frames at half the range: 50.5 is cut to frame 50. At the maximum p * frameCount is 101,
    // one past the end, hence the limit to 100.
    return juce::jmin (frameCount - 1, (int) (p * frameCount));
}

void PngKnob::refreshFrame()
{
    if (filmstrip == nullptr || ! filmstrip->isValid())
        return;

    // Frames are stacked from top to bottom: frame 50 at a height of 64 starts at y = 3200. The
    // intersection keeps a strip shorter than frameCount says from being read past its end; a
    // frame wholly outside gives a null image.
    const auto area = juce::Rectangle<int> (0, getFrameIndex() * frameHeight, frameWidth, frameHeight)
                          .getIntersection (filmstrip->getBounds());
    currentFrame = area.isEmpty() ? juce::Image() : filmstrip->getClippedImage (area);
    if (! hiDpi && currentFrame.isValid())
        copies.orderResampled (currentFrame, { (int) (frameWidth * scale), (int) (frameHeight * scale) }, resampledFrame, *this);
    kx::repaintSafely (*this);
}

void PngKnob::valueChanged()
{
    // The frame is renewed before the base class runs onValueChangeExtra, so that callback already
    // finds the new one.
    refreshFrame();
    KXPopupLabelKnob::valueChanged();
}

void PngKnob::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    drawBounds = localFloatBounds;
    // Off hi-DPI the frame's copy 1:1, unless a newer one is on its way: until then
    // the frame scaled, as on hi-DPI.
    if (! hiDpi && resampledFrame.isValid() && ! copies.isPending())
        g.drawImageAt (resampledFrame, 0, 0);
    else if (currentFrame.isValid())
        g.drawImage (currentFrame, drawBounds, juce::RectanglePlacement::stretchToFit);
}

void PngKnob::positionValueLabel()
{
    if (valueLabel != nullptr)
        kx::placeValueLabelAbove (*valueLabel, *this, localFloatBounds.getWidth() / 2.0f);
}

//==============================================================================
StereoPanKnob::StereoPanKnob() : PngKnob ("Stereo Pan") {}

void StereoPanKnob::loadImages()
{
    knobImage = loadImageAsset ("stereo_pan_knob");
    setFilmstrip (knobImage);
}

// Mirrors the travel, so the maximum lies at proportion 0. The two overrides must stay inverse to
// each other: from -1 to 1 without skew, 0.5 gives 1 - 0.75 = 0.25, and 0.25 leads back through
// 0.75 to 0.5. getFrameIndex works from the value itself and is not mirrored.
double StereoPanKnob::valueToProportionOfLength (double value)
{
    return 1.0 - juce::Slider::valueToProportionOfLength (value);
}

double StereoPanKnob::proportionOfLengthToValue (double proportion)
{
    return juce::Slider::proportionOfLengthToValue (1.0 - proportion);
}
