#pragma once

// The widgets of the cabinet screen: the picture fader and the cabinet mix
// fader with its two percentage labels, the ZOLT switch, knob and value label,
// the cabinet background with its modern and vintage halves, the still
// pictures, and the angle knob, previous/next buttons and angle label of each
// cabinet.
//
// Pictures: every widget here takes its pictures in loadImages() on the
// message thread (the panels decode them on picture tasks first, see
// PictureTasks.h). With hiDpi set a widget draws its full-size picture into its
// float rectangle; otherwise it draws a copy resampled ("lanczos3") to its
// scale, pixel for pixel.

#include "modules/KX_core/gui/Buttons.h"
#include "modules/KX_core/gui/Knobs.h"
#include "modules/KX_core/gui/PictureWidgets.h"

#include <string>

/** A fader drawn from a filmstrip of frames stacked top to bottom, with an
    optional hover filmstrip of the same geometry. The frame follows the value
    itself (not the slider's proportion): frame = trunc ((value - min) / step),
    step = (max - min) / frameCount, at most frameCount - 1. */
class PngSlider : public PopupLabelSlider, public KXImageAssetComponent
{
public:
    PngSlider (const juce::String& name, int frameCount, int frameWidth, int frameHeight, bool horizontal,
               bool hasHoverPicture);

    void valueChanged() override;
    void paint (juce::Graphics&) override;
    void positionValueLabel() override;

    void setHiDpi (bool flag) override;
    void setScale (double newScale) override;
    void rescaleImages() override { refreshFrame(); }

    /** The frame of the current value. */
    int getFrameIndex() const;
    /** Cuts the current frame (and hover frame) and renders their copies. */
    void refreshFrame();

    const int frameCount, frameWidth, frameHeight;
    juce::Image filmstrip, hoverFilmstrip, framePicture, hoverFramePicture, resampledFrame, resampledHoverFrame;
    const bool horizontal, hasHoverPicture;
    /** The value label sits at a fixed spot (the track's left end, or above a vertical fader) instead of following the thumb. */
    bool fixedHorizontalLabel = false, fixedVerticalLabel = false;
};

/** The cabinet mix: "Speaker-Mix" 0 (left cabinet alone) at the right end of
    the track, 100 (right cabinet alone) at the left end. The direction is
    fixed here, whatever normalisation the parameter uses. */
class CabMixFader : public PngSlider
{
public:
    CabMixFader();

    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;
    void loadImages() override;
};

/** One of the two percentage labels of the cabinet mix. The fader's own label
    shows the left cabinet's share (100 - mix) and publishes the right one's
    (mix) in a shared value; the follower shows that value, and appears, hides
    and moves with the fader's label. */
class MixSliderValueLabel : public MorvaneSliderValueLabel, public juce::ComponentListener, public juce::Value::Listener
{
public:
    MixSliderValueLabel (juce::Value& sharedValue, bool isFollower);
    ~MixSliderValueLabel() override;

    void setValue (float mix) override;
    void valueChanged (juce::Value&) override;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;

    const bool follower;
    const juce::String valueSuffix { "%" };
    juce::Value value;
    /** The follower's offset from the followed label (210, 15 pixels at the
        2560 reference width) is multiplied by this: the panel's scale. */
    float offsetScale = 1.0f;

private:
    void follow (juce::Component& followed);
};

/** The ZOLT amount: the value in its shortest form and " %". */
class ZOLTvalueLabel : public MorvaneSliderValueLabel
{
public:
    void setValue (float amount) override;

    const juce::String valueSuffix { " %" };
};

/** The microphone angle: whole degrees, truncated (the owner sets the suffix " °"). */
class MorvaneAngleValueLabel : public MorvaneSliderValueLabel
{
public:
    void setValue (float degrees) override;
};

/** The ZOLT on/off slide switch. */
class ZOLTOnPngButton : public PngToggleButton
{
public:
    ZOLTOnPngButton();
};

/** A knob drawn from one filmstrip picture of its own. */
class CabFilmstripKnob : public PngKnob
{
public:
    CabFilmstripKnob (const juce::String& name, int frames, int width, int height, std::string assetName);
    void loadImages() override;

    const std::string assetName;
};

class CabAmountKnob : public CabFilmstripKnob
{
public:
    CabAmountKnob() : CabFilmstripKnob ("Speaker Dynamics Amount knob", 127, 220, 222, "amount_knob") {}
};

class CabAngleKnob : public CabFilmstripKnob
{
public:
    CabAngleKnob() : CabFilmstripKnob ("Mic Angle knob", 127, 162, 162, "angle_knob") {}
};

class CabAmountKnobBackgroundPng : public PngImageComponent
{
public:
    CabAmountKnobBackgroundPng() : PngImageComponent ("Knob Background", "amount_knob_background") {}
};

class CabZOLTLogo : public PngImageComponent
{
public:
    CabZOLTLogo() : PngImageComponent ("ZOLT Logo", "ZOLT_logo") {}
};

class CabMixDropShadow : public PngImageComponent
{
public:
    CabMixDropShadow() : PngImageComponent ("Speaker Mix label", "speaker_mix") {}
};

/** The two cabinets: each half shows the modern ("cab") or the vintage ("cab2")
    cabinet by the type of its side (1 modern or custom IR, 2 vintage). */
class CabBackgroundPng : public PngImageComponent
{
public:
    CabBackgroundPng();

    void loadImages() override;
    std::vector<juce::Image> getPicturesToResample() const override;
    void setResampledCopies (std::vector<juce::Image>) override;
    void paint (juce::Graphics&) override;

    juce::Image& modernPicture = image;
    juce::Image& resampledModernPicture = resampledImage;
    juce::Image vintagePicture, resampledVintagePicture;
    const float splitRatio = 0.506f;
    int leftCabType = 1, rightCabType = 1;
};

/** A chevron button stepping to the previous or the next entry. */
class MorvanePrevNextButton : public MorvaneTextButton
{
public:
    explicit MorvanePrevNextButton (bool isNextButton);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    const bool isNext;
};
