/*
 * Shows the gate's settings popup: a pair of on/off ticks, a threshold slider lying over a level
 * bar, and a button that puts the threshold back to its default. Attachments tie the on tick and
 * the slider to the parameter tree, so user edits and outside changes pass through the same
 * controls. The on tick's state then decides whether the slider is enabled and the meter active.
 * Layout is worked out in fractions of the float bounds. The window hands the settings component
 * to its wrapper base and keeps a raw pointer to it.
 */
#include "modules/KX_core/editor/popups/GateSettingsWindow.h"

#include <cmath>

GateHorizontalSlider::GateHorizontalSlider() : colours (KXColors::getInstance())
{
    // A closed triangle takes ten floats in the path (three per point and a closing marker), so
    // repaints reuse this storage without growing it.
    marker.preallocateSpace (12);
}

void GateHorizontalSlider::paint (juce::Graphics& g)
{
    // The track is inset by half the marker's width at both ends, so the triangle stays inside the
    // bounds at proportions 0 and 1. With a height of 100 the marker is 55 wide and about 47 high.
    const auto r = localFloatBounds;
    const float p = (float) valueToProportionOfLength (getValue());
    const float b = 0.55f * r.getHeight();
    const float cx = r.getX() + 0.5f * b + p * (r.getWidth() - b), cy = r.getCentreY(), v = 0.85f * b / 2.0f;

    marker.clear();
    // The tip points down, towards the level bar beneath the slider.
    marker.addTriangle (cx - 0.5f * b, cy - v, cx + 0.5f * b, cy - v, cx, cy + v);
    g.setColour ((*colours)[isEnabled() ? 14 : 15]);
    g.fillPath (marker);
}

// Places the label above the slider at the current proportion. The label is a sibling of the
// slider, not a child, so the slider's own position is added to get parent coordinates. The owner
// must have set labelSize and verticalGap first.
void GateHorizontalSlider::positionValueLabel()
{
    if (valueLabel == nullptr)
        return;
    const auto r = localFloatBounds;
    const float p = (float) valueToProportionOfLength (getValue());
    const float lw = valueLabel->labelSize.x, lh = valueLabel->labelSize.y;
    const float centreX = (float) getX() + r.getX() + 0.15f * r.getHeight() + p * (r.getWidth() - 0.3f * r.getHeight());
    const float bottom = (float) getY() + 0.2f * r.getHeight() - valueLabel->verticalGap;
    valueLabel->setFloatBounds (centreX - 0.5f * lw, bottom - lh, lw, lh);
}

//==============================================================================
KXGateLevelMeter::KXGateLevelMeter (bool withTrack) : colours (KXColors::getInstance()), drawTrack (withTrack) {}

// Maps a linear gain to a fraction of the track: -60 dB gives 0, -30 dB gives 0.48, 0 dB gives
// 0.96, and the bar is full from +2.5 dB.
float KXGateLevelMeter::levelToPosition (float level)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative levels,
    // before the logarithm.
    if (! (level > 0.0f))
        return 0.0f;
    const float db = juce::jmax (20.0f * std::log10 (level), -100.0f);
    return juce::jlimit (0.0f, 1.0f, (db + 60.0f) * 0.96f / 60.0f);
}

void KXGateLevelMeter::resized()
{
    const auto r = localFloatBounds;
    const float L = trackLength();
    const auto green = (*colours)[16];
    // The gradient is radial, centred 17% along the track with a radius of 66%. Its opaque stop at
    // 0.5 therefore falls in the middle: for a length of 100 it starts at 17, peaks at 50 and
    // fades out at 83. It depends on the track length, so it is rebuilt with each resize.
    glow = juce::ColourGradient (green.withAlpha (0.0f), r.getX() + 0.17f * L, r.getY() + 0.55f * r.getHeight(),
                                 green.withAlpha (0.0f), r.getX() + L - 0.17f * L, r.getY() + 0.55f * r.getHeight(), true);
    glow.addColour (0.5, green.withAlpha (0.65f));
}

void KXGateLevelMeter::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight(), corner = 0.25f * h, L = trackLength();
    if (drawTrack)
    {
        g.setColour ((*colours)[active ? 18 : 19]);
        g.fillRoundedRectangle (r.getX(), r.getY(), L, h, corner);
    }
    // An inactive meter shows at most its empty track, whatever level holds.
    if (! active)
        return;

    g.setColour ((*colours)[20]);
    g.fillRoundedRectangle (r.getX(), r.getY(), levelToPosition (level) * L, h, corner);
    if (drawGlow)
    {
        g.setGradientFill (glow);
        // Covers exactly the span between the gradient's two transparent ends, so the glow has no
        // visible edge.
        g.fillRoundedRectangle (r.getX() + 0.17f * L, r.getY(), L - 0.34f * L, h, corner);
    }
}

//==============================================================================
KXGateButtonTooltip::KXGateButtonTooltip (const juce::String& t)
    : FloatPrecisionComponent ("gateResetHoverText"), fonts (KXFonts::getInstance()), colours (KXColors::getInstance()), text (t)
{
    // Lets the mouse through, so the text cannot take hover or clicks from controls under it.
    setInterceptsMouseClicks (false, false);
}

void KXGateButtonTooltip::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    g.setColour ((*colours)[9]);
    g.setFont ((*fonts)[0].withHeight (0.8f * r.getHeight()));
    g.drawText (text, r, juce::Justification::centred, false);
}

//==============================================================================
KXGateDotButton::KXGateDotButton() : colours (KXColors::getInstance()) {}

void KXGateDotButton::mouseEnter (const juce::MouseEvent& e)
{
    if (hoverText != nullptr)
        hoverText->setVisible (true);
    // The base class still needs the event for the button's own hover state.
    FloatPrecisionTextButton::mouseEnter (e);
}

void KXGateDotButton::mouseExit (const juce::MouseEvent& e)
{
    if (hoverText != nullptr)
        hoverText->setVisible (false);
    FloatPrecisionTextButton::mouseExit (e);
}

void KXGateDotButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = localFloatBounds;
    const float h = r.getHeight();
    g.setColour ((*colours)[down ? 22 : (highlighted ? 23 : 24)]);
    g.fillEllipse (r.getX() + 0.15f * h, r.getY() + 0.15f * h, r.getWidth() - 0.3f * h, h - 0.3f * h);
}

//==============================================================================
KXGateSettingsComponent::KXGateSettingsComponent (juce::AudioProcessorValueTreeState& state)
    : FloatPrecisionComponent ("GateSettings"),
      fonts (KXFonts::getInstance()),
      colours (KXColors::getInstance()),
      names (KXComponentNames::getInstance()),
      outlineColours (MetronomeColors::getInstance()),
      valueLabel ((*colours)[9], juce::Colours::black.withAlpha (0.0f), juce::Colours::black.withAlpha (0.3f), 0.75f)
{
    names->gateOn.applyTo (onTick);
    names->gateOff.applyTo (offTick);
    names->gateThreshold.applyTo (thresholdSlider);
    names->gateReset.applyTo (resetButton);

    for (auto* child : std::initializer_list<juce::Component*> { &title, &gateLabel, &onLabel, &offLabel, &onTick, &offTick })
        addAndMakeVisible (child);
    for (auto* label : { &title, &gateLabel, &onLabel, &offLabel, &thresholdLabel })
        label->setColour (juce::Label::textColourId, (*colours)[9]);

    // Without a "Gate-Enable" parameter the ticks stay unbound: each only switches itself.
    if (state.getParameter (enableId.getParamID()) != nullptr)
    {
        // Creating the attachment already copies the parameter into the on tick. The off tick has
        // no attachment: clicking it clears the on tick through the radio group, and that change
        // reaches the parameter.
        enableAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, enableId.getParamID(), onTick);
        onTick.setRadioGroupId (122);
        offTick.setRadioGroupId (122);
        // Also runs on hover and press changes, so it must be harmless to repeat. Clearing a radio
        // button from code selects no other, so when the parameter goes off, the off tick has to
        // be set here. It is set silently.
        onTick.onStateChange = [this] {
            updateGateState();
            if (! onTick.getToggleState())
                offTick.setToggleState (true, juce::dontSendNotification);
        };
        const bool on = state.getRawParameterValue (enableId.getParamID())->load() > 0.5f;
        (on ? onTick : offTick).setToggleState (true, juce::dontSendNotification);
    }

    addAndMakeVisible (thresholdLabel);
    levelMeter.drawGlow = true;
    addAndMakeVisible (levelMeter);
    // Added after the meter so that it lies on top where the two overlap and receives the mouse
    // there.
    addAndMakeVisible (thresholdSlider);

    if (state.getParameter (thresholdId.getParamID()) != nullptr)
        thresholdAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            state, thresholdId.getParamID(), thresholdSlider);

    // Added hidden, unlike the other labels.
    addChildComponent (valueLabel);
    thresholdSlider.valueLabel = &valueLabel;
    valueLabel.decimals = 0;
    valueLabel.trimTrailingZero = false;

    addAndMakeVisible (resetButton);
    addChildComponent (resetHoverText);
    resetButton.hoverText = &resetHoverText;
    // The slider attachment sets the double-click value to the parameter's default, so this button
    // and a double-click give the same result. The notification is what carries the new value on
    // to the parameter.
    resetButton.onClick = [this] {
        thresholdSlider.setValue (thresholdSlider.getDoubleClickReturnValue(), juce::sendNotificationAsync);
    };
}

KXGateSettingsComponent::~KXGateSettingsComponent()
{
    // The slider holds a plain pointer to a sibling member, so it is cleared before either is
    // destroyed.
    thresholdSlider.valueLabel = nullptr;
    // Attachments deregister from their controls when destroyed, so they go first, whatever the
    // order of the member declarations.
    enableAttachment.reset();
    thresholdAttachment.reset();
}

void KXGateSettingsComponent::updateGateState()
{
    const bool on = onTick.getToggleState();
    thresholdLabel.setColour (juce::Label::textColourId, (*colours)[on ? 9 : 11]);
    thresholdSlider.setEnabled (on);
    levelMeter.active = on;
    levelMeter.repaint();
}

void KXGateSettingsComponent::resized()
{
    const auto r = localFloatBounds;
    const float X = r.getX(), Y = r.getY(), W = r.getWidth(), H = r.getHeight();
    // The title scales with the parent's height, not this component's, so the parent must have its
    // size before this runs. Without a parent the own height stands in.
    const float e = 0.06f * (float) (getParentComponent() != nullptr ? getParentComponent()->getHeight() : getHeight());
    const auto& font = (*fonts)[2];

    title.setCentredBoundsAndFontHeight (font, X + 0.5f * W, Y + 1.2f * e, 0.5f * W, 1.8f * e);

    // y1 and y2 are the centre lines of the two rows; items are placed around them.
    const float y1 = Y + 0.4f * H, y2 = Y + 0.7f * H, s = 0.09f * H;
    placeSettingsRowLabel (gateLabel, font, X, y1, 0.355f * W, 0.1f * H);
    onTick.setFloatBounds (X + 0.38f * W, y1 - 0.5f * s, s, s);
    const float onRight = X + 0.38f * W + s;
    placeSettingsRowLabel (onLabel, font, onRight + 0.01f * W, y1, 0.35f * H, 0.1f * H);
    // Continues from the on label's right edge. Label widths here follow the height, not the
    // width.
    const float offLeft = onRight + 0.01f * W + 0.35f * H + 0.02f * W;
    offTick.setFloatBounds (offLeft, y1 - 0.5f * s, s, s);
    placeSettingsRowLabel (offLabel, font, offLeft + s + 0.01f * W, y1, 0.35f * H, 0.1f * H);

    placeSettingsRowLabel (thresholdLabel, font, X, y2, 0.355f * W, 0.1f * H);
    levelMeter.setFloatBounds (X + 0.38f * W, y2 - 0.012f * H, 0.55f * W, 0.024f * H);

    const float R = 0.125f * H, sliderWidth = 0.92f * 0.55f * W;
    // Shares the meter's left edge but is 0.92 of its width, and is centred 0.05 H above the row
    // line. With H = 200 the marker's tip ends near 135.8, just above the bar's top at 137.6.
    thresholdSlider.setFloatBounds (X + 0.38f * W, y2 - 0.05f * H - 0.5f * R, sliderWidth, R);

    const float S = 0.4f * R;
    const float resetX = X + 0.38f * W + 0.5f * sliderWidth, resetY = y2 + 0.6f * R;
    resetButton.setCentredFloatBounds (resetX, resetY, S, S);

    const float a = 0.75f * R;
    // Only stores the size and gap; positionValueLabel() uses them to place the label.
    valueLabel.labelSize = { 2.0f * a, a };
    valueLabel.verticalGap = 0.1f * a;
    // Sits to the left of the reset button, leaving a gap of 0.6 S between them.
    resetHoverText.setFloatBounds (resetX - 1.1f * S - 5.15f * a, resetY - 0.5f * a, 5.15f * a, a);
}

void KXGateSettingsComponent::paint (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float m = 0.01f * r.getHeight();
    const auto panel = r.reduced (m);
    const float corner = 0.015f * panel.getHeight();
    g.setColour ((*colours)[1]);
    g.fillRoundedRectangle (panel, corner);

    const float t = juce::jmin (0.01f * r.getHeight(), 1.0f);
    g.setColour ((*outlineColours)[MetronomeColors::count - 1]);
    // Pulled in by half the stroke width so the line's outer edge meets the panel's edge instead
    // of spilling over it.
    g.drawRoundedRectangle (panel.reduced (0.5f * t), corner, t);
}

//==============================================================================
KXGateSettingsWindow::KXGateSettingsWindow (juce::AudioProcessorValueTreeState& state)
    : PopupWrapper (std::make_unique<KXGateSettingsComponent> (state)),
      gateComponent (static_cast<KXGateSettingsComponent*> (content.get()))
{
    contentHeightRatio = 0.28f;
    quitSizeRatio = 0.042857144f;
    quitOffsetX = -0.25f;
    quitOffsetY = -0.7f;
}
