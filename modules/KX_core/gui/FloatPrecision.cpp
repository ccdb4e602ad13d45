/*
 * Moves fractional layout rectangles, tooltip text and mouse events between the editor and the
 * framework's widgets. Layout code hands a float rectangle to the positioner, which gives the
 * component whole-pixel bounds and keeps the remainder in localFloatBounds for paint code to read.
 * The slider keeps the framework's press and release handling but computes drags itself from an
 * anchor set at the press, so mouseDown has to run before mouseDrag has any effect. The tooltip
 * functions share one label and store the current id in its properties, which lets the text be
 * rebuilt later.
 */
#include "FloatPrecision.h"

#include <cmath>

namespace kx
{
std::function<bool()> metaKeyQuery = [] { return false; };

bool isControlAndCommandDown (const juce::ModifierKeys& mods)
{
#if JUCE_MAC
    return mods.isCtrlDown() && mods.isCommandDown();
#else
    // The query runs only when Ctrl is already down, and an empty function counts as "not held".
    return mods.isCommandDown() && metaKeyQuery != nullptr && metaKeyQuery();
#endif
}

static const juce::Identifier shownTooltipId { "shownTooltipId" };

void showTooltip (juce::Label* tooltipBar, int id)
{
    if (tooltipBar == nullptr)
        return;
    // The id is kept beside the text because refreshTooltip needs it to look the text up again.
    tooltipBar->getProperties().set (shownTooltipId, id);
    tooltipBar->setText (getTooltipText (id), juce::dontSendNotification);
    tooltipBar->setVisible (true);
}

void hideTooltip (juce::Label* tooltipBar)
{
    if (tooltipBar == nullptr)
        return;
    // Without this removal a later refreshTooltip would put the old text back into the hidden bar.
    tooltipBar->getProperties().remove (shownTooltipId);
    tooltipBar->setText ({}, juce::dontSendNotification);
    tooltipBar->setVisible (false);
}

void refreshTooltip (juce::Label* tooltipBar)
{
    if (tooltipBar == nullptr)
        return;
    if (const auto* id = tooltipBar->getProperties().getVarPointer (shownTooltipId))
        tooltipBar->setText (getTooltipText ((int) *id), juce::dontSendNotification);
    // Repainted even when the text is the same, since setText skips equal strings and the font may
    // have changed.
    tooltipBar->repaint();
}
} // namespace kx

//==============================================================================
void FloatPrecisionPositioner::setFloatBounds (float x, float y, float width, float height)
{
    // The width comes from the two outer edges, not from rounding the width up. With x = 10.7 and
    // width = 20.5 the right edge is 31.2, so the bounds run from 10 to 32, 22 pixels; rounding
    // 20.5 up to 21 would cut the content off.
    const auto x0 = std::floor (x);
    const auto y0 = std::floor (y);
    const auto w = (int) (std::ceil (x + width) - x0);
    const auto h = (int) (std::ceil (y + height) - y0);

    // Set before setBounds, because resized() may run inside that call and must find the new
    // offset.
    localFloatBounds = { juce::jlimit (-1.0f, 1.0f, x - x0), juce::jlimit (-1.0f, 1.0f, y - y0), width, height };

    // setBounds calls resized itself when the size changes; otherwise call it here,
    // so that children follow a pure sub-pixel move. Either way it runs once.
    const bool sizeChanges = owner->getWidth() != w || owner->getHeight() != h;
    // The size comparison has to come before this call; afterwards the owner already has the new
    // size.
    owner->setBounds ((int) x0, (int) y0, w, h);
    if (! sizeChanges)
        owner->resized();
}

void FloatPrecisionPositioner::setCentredFloatBounds (float centreX, float centreY, float width, float height)
{
    setFloatBounds (centreX - width / 2.0f, centreY - height / 2.0f, width, height);
}

FloatPrecisionLabel::FloatPrecisionLabel (const juce::String& componentName, const juce::String& text)
    : juce::Label (componentName, text), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
{
    setJustificationType (juce::Justification::left);
}

//==============================================================================
FloatPrecisionSlider::FloatPrecisionSlider (const juce::String& name, juce::Slider::SliderStyle style)
    : juce::Slider (name), FloatPrecisionPositioner (static_cast<juce::Component&> (*this))
{
    setSliderStyle (style);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setTitle (name);
    setWantsKeyboardFocus (true);

    // The framework's own drag logic only ever sees presses (mouseDrag below does
    // the dragging), so a press never moves the value: no jump to the mouse, and
    // velocity mode with the mode-swap key off makes its first zero-length drag
    // step a no-op.
    setSliderSnapsToMousePosition (false);
    setVelocityBasedMode (true);
    // The last argument stops a held modifier from switching the framework's drag mode, which
    // leaves Ctrl or Command free for fine drags.
    setVelocityModeParameters (1.0, 1, 0.0, false);
}

// The minimum of 1 keeps the division in mouseDrag valid. At 250, a plain 25-pixel drag moves the
// value by a tenth of its travel.
double FloatPrecisionSlider::getDragPixelsForFullRange() const
{
    // The framework's drag sensitivity (250 pixels by default) for knobs and faders
    // alike, whatever the widget's size.
    return (double) juce::jmax (1, getMouseDragSensitivity());
}

// The anchor is stored as a proportion of the travel, not as a value, so a skewed range still
// follows the mouse evenly.
void FloatPrecisionSlider::rebaseDrag (const juce::MouseEvent& e)
{
    dragAnchor = lastDragPosition = e.position;
    dragAnchorProportion = valueToProportionOfLength (getValue());
    dragIsFine = kx::isFineDragModifierDown (e.mods);
}

void FloatPrecisionSlider::mouseDown (const juce::MouseEvent& e)
{
    if (kx::isControlAndCommandDown (e.mods))
        return;

    // Alt-click is the framework's shortcut for the double-click value. It must not start a drag,
    // or the slightest movement would pull the value away from the one just restored.
    const bool singleClickToValue = isDoubleClickReturnEnabled()
                                    && e.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier);
    // An empty range is excluded because it has no meaningful proportion to drag through.
    dragActive = isEnabled() && ! e.mods.isPopupMenu() && ! singleClickToValue && getMaximum() > getMinimum();
    if (dragActive)
        rebaseDrag (e);

    // Called even when no drag starts, since the framework handles the popup menu and the
    // Alt-click here.
    juce::Slider::mouseDown (e);
}

void FloatPrecisionSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (kx::isControlAndCommandDown (e.mods) || ! dragActive)
        return;

    // A change of the fine modifier re-bases the drag where the last event left it,
    // so the movement since then counts in the new mode and the value never jumps.
    if (kx::isFineDragModifierDown (e.mods) != dragIsFine)
    {
        // For example, with 250 pixels for the range and a start at 0.5, 25 plain pixels lead to
        // 0.6. If Ctrl then goes down, the next 25 pixels add only 0.01.
        dragAnchor = lastDragPosition;
        dragAnchorProportion = valueToProportionOfLength (getValue());
        dragIsFine = ! dragIsFine;
    }
    // Updated after the modifier check, which needs the position of the previous event.
    lastDragPosition = e.position;

    // Screen y grows downwards, so the vertical difference is reversed to make an upward drag
    // raise the value.
    const bool alongX = isHorizontal() || getSliderStyle() == RotaryHorizontalDrag;
    const double travel = alongX ? (double) (e.position.x - dragAnchor.x) : (double) (dragAnchor.y - e.position.y);
    const double factor = dragIsFine ? kx::fineDragFactor : 1.0;
    // Only the result is limited, not the travel. From 0.9, a 50-pixel drag stops at 1.0, and the
    // mouse must come back to within 25 pixels of the anchor before the value falls.
    const double proportion = juce::jlimit (0.0, 1.0, dragAnchorProportion + factor * travel / getDragPixelsForFullRange());

    setValue (snapValue (proportionOfLengthToValue (proportion), absoluteDrag), juce::sendNotificationSync);
}

void FloatPrecisionSlider::mouseUp (const juce::MouseEvent& e)
{
    if (kx::isControlAndCommandDown (e.mods))
        return;
    dragActive = false;
    juce::Slider::mouseUp (e);
}

void FloatPrecisionSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (kx::isControlAndCommandDown (e.mods))
        return;
    juce::Slider::mouseDoubleClick (e);
}

//==============================================================================
QuorelLabel::QuorelLabel (const juce::String& text, int justificationFlags)
    : QuorelLabel (text.toLowerCase() + "_label", text, justificationFlags)
{
}

QuorelLabel::QuorelLabel (const juce::String& componentName, const juce::String& text, int justificationFlags)
    : FloatPrecisionLabel (componentName, text)
{
    setJustificationType (juce::Justification::left);
    setJustificationType (juce::Justification (justificationFlags));
}

void QuorelLabel::setBoundsAndFontHeight (juce::Font font, float x, float y, float width, float height)
{
    setFloatBounds (x, y, width, height);
    setFont (font.withHeight (height));
}

void QuorelLabel::setCentredBoundsAndFontHeight (juce::Font font, float centreX, float centreY, float width, float height)
{
    setCentredFloatBounds (centreX, centreY, width, height);
    setFont (font.withHeight (height));
}

QuorelCentredLabel::QuorelCentredLabel (const juce::String& componentName, const juce::String& text)
    : QuorelLabel (componentName, text, juce::Justification::centred)
{
}

//==============================================================================
void KXTooltipConnectedToggleButton::mouseEnter (const juce::MouseEvent& e)
{
    // A null bar is accepted, so a button without one still gets its normal hover handling.
    kx::showTooltip (tooltipBar, tooltipId);
    FloatPrecisionToggleButton::mouseEnter (e);
}

void KXTooltipConnectedToggleButton::mouseExit (const juce::MouseEvent& e)
{
    kx::hideTooltip (tooltipBar);
    FloatPrecisionToggleButton::mouseExit (e);
}

// Withholding the press keeps the host's gesture from toggling the button or drawing it pressed.
void KXTooltipConnectedToggleButton::mouseDown (const juce::MouseEvent& e)
{
    if (! kx::isControlAndCommandDown (e.mods))
        FloatPrecisionToggleButton::mouseDown (e);
}

void KXTooltipConnectedToggleButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! kx::isControlAndCommandDown (e.mods))
        FloatPrecisionToggleButton::mouseDrag (e);
}

void KXTooltipConnectedToggleButton::mouseUp (const juce::MouseEvent& e)
{
    if (! kx::isControlAndCommandDown (e.mods))
        FloatPrecisionToggleButton::mouseUp (e);
}

void KXTooltipConnectedTextButton::mouseEnter (const juce::MouseEvent& e)
{
    kx::showTooltip (tooltipBar, tooltipId);
    FloatPrecisionTextButton::mouseEnter (e);
}

void KXTooltipConnectedTextButton::mouseExit (const juce::MouseEvent& e)
{
    kx::hideTooltip (tooltipBar);
    FloatPrecisionTextButton::mouseExit (e);
}

//==============================================================================
void SvgToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Loading waits for the first paint because a virtual call in the base constructor would not
    // reach the subclass. A null off drawing is the only sign of "not loaded", so loadDrawables
    // runs again on each paint until it is set.
    if (offDrawable == nullptr)
        loadDrawables();

    if (auto* d = getToggleState() ? onDrawable.get() : offDrawable.get())
        d->drawWithin (g, localFloatBounds, juce::RectanglePlacement::stretchToFit, 1.0f);

    // Drawn last so that it lies over the picture, and also when the drawing for the current state
    // is null.
    paintOverlay (g, highlighted, down);
}
