#pragma once

// The delay pedal of the effects screen: foot switch and lamp, Mix, Time, Note and
// Feedback knobs, the Ping Pong and Sync switches, a Tap Tempo foot button and a
// small display, bound to the seven "Delay-..." parameters.
//
// The repeat interval is set one of two ways. Sync off: in milliseconds, with the
// Time knob, by typing into the display (double-click it) or by tapping. Sync on:
// as a note value (the delay stage turns it into time with the tempo), with the
// Note knob or by tapping. Only the controls of the current way are shown.
//
// Like the other pedals it keeps its widgets drawing their full-size pictures
// scaled at paint time; only its face follows the display scale.

#include "editor/PedalWidgets.h"
#include "editor/effects/DelayPedalWidgets.h"
#include "editor/effects/TapTempoManager.h"

#include <modules/KX_core/gui/MorvaneSection.h>

#include <array>
#include <memory>

class MorvaneDelaySubSection : public MorvaneSection
{
public:
    MorvaneDelaySubSection (juce::AudioProcessorValueTreeState&, juce::Label* tooltipBar);
    ~MorvaneDelaySubSection() override;

    void setLambdas() override;
    void loadImages (bool wait) override;
    void attachParameters() override;
    void addComponents() override;
    void layoutComponents() override;
    void attachLabels() override;
    void initialiseTooltips() override;
    bool handlesChildScale() const override { return true; }

    /** Shows the Time or the Note controls by the Sync switch and writes both displays. */
    void updateSyncMode();
    /** The note display from the Note knob ("-" outside the thirteen values). */
    void updateNoteText();
    /** With one input and one output channel ping-pong cannot play: its switch is
        disabled and shows the stored state greyed. */
    void setMonoMode (bool mono);

    /** The thirteen "Delay-Note" values, by index. */
    static const std::array<const char*, 13> noteTexts;

    /** A typed time in milliseconds: optional sign and the leading digits, 0 for
        none; never overflows (the knob then keeps it within 30 ... 910). */
    static int parseTypedTime (const juce::String& text);

    /** Runs after every change of the foot switch, once the lamp shows it. */
    std::function<void()> onPowerButtonClicked = [] {};

    TapTempoManager tapTempo;
    PedalLed lamp;
    PedalButton footSwitch { "Delay Power Button" };
    TapTempoButton tapButton { "Tap Tempo Button" };
    ExpandedButtonOverlay footSwitchArea { footSwitch }, tapButtonArea { tapButton };
    PedalKnob mixKnob { "Delay Mix Knob" }, timeKnob { "Delay Time Knob" }, noteKnob { "Delay Note Knob" },
        feedbackKnob { "Delay Feedback Knob" };
    PedalSwitch pingPongSwitch { "Delay Ping Pong Button" }, syncSwitch { "Delay Sync Button" };
    MorvaneSliderValueLabel feedbackValueLabel, mixValueLabel;
    MorvaneLabelWithTooltip noteDisplay { "0/0", juce::Justification::centred };
    MorvaneLabelWithTooltip timeDisplay { "0000", juce::Justification::left };
    QuorelLabel unitLabel { "MS", juce::Justification::right };

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> footSwitchAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> timeAttachment, noteAttachment, feedbackAttachment,
        mixAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> pingPongAttachment, syncAttachment;
    juce::Image knobPicture; ///< "pedal_knob", shared by the four knobs
};
