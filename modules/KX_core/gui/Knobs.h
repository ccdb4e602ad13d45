#pragma once

// Knobs and faders with a value popup and a tooltip-bar text.

#include "FloatPrecision.h"
#include "PictureCopies.h"
#include "Theme.h"

#include <functional>
#include <memory>

namespace kx
{
/** repaint() now on the message thread, or posted there from any other thread. */
void repaintSafely (juce::Component& component);
} // namespace kx

/** The small rounded label that shows a knob's or fader's value. */
class KXSliderValueLabel : public FloatPrecisionComponent, public juce::Timer
{
public:
    KXSliderValueLabel();
    /** Text colour, body colour, inner colour (the ring takes the text colour) and the
        font height as a fraction of the label height. */
    KXSliderValueLabel (juce::Colour text, juce::Colour outerPanel, juce::Colour innerPanel, float fontFactor);

    virtual void setValue (float value);
    virtual void hide();

    void paint (juce::Graphics&) override;
    void timerCallback() override { hide(); }

    /** The text setValue makes of a value (without the suffix). */
    juce::String formatValue (float value) const;

    std::function<juce::String (float value, int decimals)> valueToText;
    juce::String valueText;
    juce::String suffix;
    bool hideScheduled = false;
    juce::Point<float> labelSize { 1.0f, 1.0f }; ///< width and height the control gives the label
    float verticalGap = 1.0f;                     ///< between the label's bottom and the control's top
    float valueScale = 1.0f;
    bool trimTrailingZero = true;
    int decimals = 2;
    float fontHeightFactor = 0.8f;
    std::shared_ptr<KXFonts> fonts;
    std::shared_ptr<KXColors> colours;
    juce::Colour textColour, backgroundColour, outlineColour, innerColour;
};

/** The product form: the same drawing, with the product theme at hand. */
class MorvaneSliderValueLabel : public KXSliderValueLabel
{
public:
    MorvaneSliderValueLabel();

    std::shared_ptr<Fonts> productFonts;
    std::shared_ptr<Colors> colors;
};

/** What knobs and faders share: the value label, the tooltip-bar text and the
    steps of their mouse handling that concern them. */
class KXValueLabelControl
{
public:
    virtual ~KXValueLabelControl() = default;

    /** Places valueLabel next to the control; nothing by default. */
    virtual void positionValueLabel() {}
    /** Gives the label the control's value and, while it shows, places it. */
    virtual void updateValueLabel();

    std::function<void()> additionalOnMouseDown = [] {};
    KXSliderValueLabel* valueLabel = nullptr;
    juce::Label* tooltipBar = nullptr;
    TooltipId tooltipId = TooltipId (0);

protected:
    virtual double getControlValue() = 0;
    virtual bool isControlEnabled() const = 0;
    bool hasEnabledLabel() const { return valueLabel != nullptr && isControlEnabled(); }

    void showLabel (bool showPopups, bool toFront);
    void scheduleLabelHide();
    void labelOnExit();
    void labelOnRelease (const juce::MouseEvent&);
    void labelOnValueChange();
};

/** A rotary knob with a value label and a tooltip text. */
class KXPopupLabelKnob : public FloatPrecisionRotarySlider, public juce::Timer, public KXValueLabelControl
{
public:
    KXPopupLabelKnob();
    explicit KXPopupLabelKnob (const juce::String& name);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void valueChanged() override;
    void timerCallback() override;

    std::function<void()> onValueChangeExtra = [] {};

    /** Whether value labels appear at all (the player's preference). */
    static bool showValuePopups;

protected:
    double getControlValue() override { return getValue(); }
    bool isControlEnabled() const override { return isEnabled(); }
};

/** A horizontal fader with a value label and a tooltip text. */
class PopupLabelSlider : public FloatPrecisionHorizontalSlider, public juce::Timer, public KXValueLabelControl
{
public:
    PopupLabelSlider() : PopupLabelSlider (juce::String()) {}
    explicit PopupLabelSlider (const juce::String& name);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void valueChanged() override;
    void timerCallback() override;

    std::shared_ptr<KXColors> colours;

    static bool showValuePopups;

protected:
    double getControlValue() override { return getValue(); }
    bool isControlEnabled() const override { return isEnabled(); }
};

/** Picture part of knobs drawn from a filmstrip (frames stacked vertically). */
class KXImageSharedAssetComponent
{
public:
    virtual ~KXImageSharedAssetComponent() = default;

    virtual void loadImages() {}
    /** Hands over a filmstrip shared by several knobs; message thread only. */
    virtual void setFilmstrip (juce::Image) {}
    virtual void setHiDpi (bool) {}
    virtual void setScale (double) {}

    bool hiDpi = true;
    double scale = 1.0;
    juce::Rectangle<float> drawBounds;
    int frameCount = 127, frameWidth = 81, frameHeight = 81;
    const juce::Image* filmstrip = nullptr;
    juce::Image currentFrame, resampledFrame;
    /** The render of resampledFrame (see PictureCopies.h); while it is pending the
        knob draws its frame scaled. */
    kx::PictureCopies copies;
};

class PngKnob : public KXPopupLabelKnob, public KXImageSharedAssetComponent
{
public:
    explicit PngKnob (const juce::String& name = {});
    PngKnob (const juce::String& name, int frameCount, int frameWidth, int frameHeight);

    void setFilmstrip (juce::Image) override;
    void setHiDpi (bool) override;
    void setScale (double) override;

    void valueChanged() override;
    void paint (juce::Graphics&) override;
    void positionValueLabel() override;

    /** The frame of the current value: the knob's position along its travel. */
    int getFrameIndex();
    void refreshFrame();

protected:
    juce::Image ownFilmstrip;
};

/** The pan knob: dragging up moves towards the minimum; its frames follow the value. */
class StereoPanKnob : public PngKnob
{
public:
    StereoPanKnob();

    void loadImages() override;
    double valueToProportionOfLength (double value) override;
    double proportionOfLengthToValue (double proportion) override;

    juce::Image knobImage;
};

namespace kx
{
/** Places a value label above a control in the label's parent: centred on the
    control, its bottom verticalGap above the control's top. */
void placeValueLabelAbove (KXSliderValueLabel& label, const juce::Component& control, float centreXInControl);
} // namespace kx
