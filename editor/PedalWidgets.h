#pragma once

// The widgets every pedal is made of: the knob, the foot switch, the status lamp,
// an invisible, larger click area around a small button, and the cabinet strip
// under the pedals.
//
// A pedal panel uses them like this:
//   - PedalKnob (name): give it a MorvaneSliderValueLabel (knob.valueLabel), the
//     tooltip bar and a TooltipId, a slider attachment, and the pedal's shared
//     filmstrip "pedal_knob" (127 frames of 122 x 122) with setFilmstrip. Until
//     the filmstrip arrives it draws nothing and still takes the mouse. Its value
//     label floats centred above it: bottom edge verticalGap above the knob's top
//     (a negative gap moves it down; the label's labelSize sets its size).
//   - PedalButton (name): a toggle (a click toggles it; a button attachment sets it
//     from the parameter with a synchronous notification, which also runs onClick).
//     loadImages() fetches "pedal_button_off" and "pedal_button_on" (run it on a
//     picture task). It always looks released, except for at least one frame after
//     each press: show the state with a PedalLed.
//   - PedalLed: set isOn, then repaint; loadImages() fetches "pedal_led_on".
//   - ExpandedButtonOverlay (target): add it above the target and give it the
//     target's bounds enlarged (the pedals use 10 pixels on every side); moves,
//     enters, exits, presses and releases on it work the target.
//   - CabBackgroundForPedalPanelPng (name): the static picture "cab_pedals_screen".
//
// The pedals leave their widgets in hi-DPI mode: the pictures are scaled at paint
// time, whatever the display.

#include <modules/KX_core/gui/Buttons.h>
#include <modules/KX_core/gui/PictureWidgets.h>

/** A pedal knob: a 127-frame filmstrip of 122 x 122 shared by the pedal's knobs. */
class PedalKnob : public PngKnob
{
public:
    explicit PedalKnob (const juce::String& name);
};

/** The foot switch. */
class PedalButton : public PngToggleButton
{
public:
    explicit PedalButton (const juce::String& name);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** The pedal's status lamp. */
class PedalLed : public PngLed
{
public:
    PedalLed() : PngLed ({}, "pedal_led_on") {}
};

/** The top of the cabinet under the pedals and the small amp head. */
class CabBackgroundForPedalPanelPng : public PngImageComponent
{
public:
    explicit CabBackgroundForPedalPanelPng (const juce::String& name) : PngImageComponent (name, "cab_pedals_screen") {}
};
