#pragma once

// The picture widgets of the amp head: knobs cut from one filmstrip ("amp_knob",
// 127 frames of 244 x 237), the power and mini toggle switches, the tube and
// channel selectors (fixed frames of the knob filmstrip), the power lamp, the
// lit legends that follow a switch (set from the font, so that they stay legible on
// a small head), and the unlit face shown while the amp is off.
//
// Each widget takes its component name from the amp panel. A widget receives
// clicks only inside its clickable area (hitTest), so the stacked gain and volume
// knobs and the neighbouring switches never take each other's clicks.

#include <modules/KX_core/gui/Legends.h>
#include <modules/KX_core/gui/PictureWidgets.h>

/** A knob of the amp head. Draws nothing until the panel hands it the shared filmstrip. */
class AmpKnob : public PngKnob
{
public:
    explicit AmpKnob (const juce::String& name);

    /** The centred square of half the knob's width. */
    bool hitTest (int x, int y) override;
};

/** The power toggle: "amp_switch_power_down" at 0, "amp_switch_power_up" at 1. */
class AmpPowerSwitch : public ThreePositionPngSwitchKnob
{
public:
    explicit AmpPowerSwitch (const juce::String& name);

    /** A square of 0.68 x the width, centred horizontally, from the top edge. */
    bool hitTest (int x, int y) override;
};

/** A mini toggle with two positions: lever left at 0, right at 1. */
class AmpTwoPositionHorizontalSwitchKnob : public ThreePositionPngSwitchKnob
{
public:
    explicit AmpTwoPositionHorizontalSwitchKnob (const juce::String& name);

    /** 0.77 x the width wide, centred horizontally, 0.88 of that high from the top. */
    bool hitTest (int x, int y) override;
};

/** A mini toggle with three positions: left, centre, right. */
class AmpThreePositionHorizontalSwitchKnob : public ThreePositionPngSwitchKnob
{
public:
    explicit AmpThreePositionHorizontalSwitchKnob (const juce::String& name);

    bool hitTest (int x, int y) override;
};

/** A selector drawn as fixed frames of the knob filmstrip; its frames arrive with
    loadImages (a picture task). Until then it is invisible but clickable. */
class AmpSelectorKnob : public ThreePositionPngSwitchKnob
{
public:
    /** `layoutId`: the control of the layout table whose "positions" are the frames. */
    AmpSelectorKnob (const juce::String& name, juce::String layoutId);

    void loadImages() override;
    std::vector<std::string> getPictureNames() const override { return { "amp_knob" }; }
    /** The centred square of half the widget's width. */
    bool hitTest (int x, int y) override;

    /** The filmstrip frame shown at each position (empty before loadImages). */
    std::vector<int> frames;

private:
    juce::String layoutId;
};

/** Power tubes: 6L6 at 0 (frame 53), EL34 at 1 (frame 72). */
class TubeChoiceAmpKnob : public AmpSelectorKnob
{
public:
    explicit TubeChoiceAmpKnob (const juce::String& name) : AmpSelectorKnob (name, "tube_model") {}
};

/** Channels 1, 2, 3 at 0, 1, 2 (frames 52, 63, 74). */
class ChannelChoiceAmpKnob : public AmpSelectorKnob
{
public:
    explicit ChannelChoiceAmpKnob (const juce::String& name) : AmpSelectorKnob (name, "channel") {}
};

/** The power lamp ("amp_led_on" while lit). */
class AmpLed : public PngLed
{
public:
    AmpLed() : PngLed ({}, "amp_led_on") {}
};

/** LO / FEED / HI: LO lit at 0, HI lit at 1. */
class AmpFeedbackStateLabel : public LegendLabel
{
public:
    explicit AmpFeedbackStateLabel (const juce::String& name)
        : LegendLabel (name, { Row { { "LO", true }, { "FEED" }, { "HI" } }, Row { { "LO" }, { "FEED" }, { "HI", true } }, Row {} }) {}
};

/** CLEAN LO EQ: "LO EQ" unlit at 0, lit at 1. */
class AmpLoEqStateLabel : public LegendLabel
{
public:
    explicit AmpLoEqStateLabel (const juce::String& name)
        : LegendLabel (name, { Row { { "CLEAN" }, { "LO EQ" } }, Row { { "CLEAN" }, { "LO EQ", true } }, Row {} }) {}
};

/** M45: unlit at 0, lit at 1. */
class AmpM4SStateLabel : public LegendLabel
{
public:
    explicit AmpM4SStateLabel (const juce::String& name) : LegendLabel (name, { Row { { "M45" } }, Row { { "M45", true } }, Row {} }) {}
};

/** I / BRIGHT / II: "I" lit at 0, nothing lit at 1, "II" lit at 2. */
class AmpBrightStateLabel : public LegendLabel
{
public:
    explicit AmpBrightStateLabel (const juce::String& name)
        : LegendLabel (name, { Row { { "I", true }, { "BRIGHT" }, { "II" } }, Row { { "I" }, { "BRIGHT" }, { "II" } },
                               Row { { "I" }, { "BRIGHT" }, { "II", true } } }) {}
};

/** The unlit upper face faded in over the amp while it is off. It never takes a
    click: the controls beneath it stay reachable. */
class AmpOffImageComponent : public PngImageComponent
{
public:
    explicit AmpOffImageComponent (const juce::String& name);
};
