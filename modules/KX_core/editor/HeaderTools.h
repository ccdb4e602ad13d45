#pragma once

// The practice tools' buttons in the editor's header: tuner, metronome, recordings
// folder and the blinking recording dot. The editor base owns them and installs
// their click callbacks.

#include "modules/KX_core/gui/Buttons.h"
#include "modules/KX_core/gui/KXComponentNames.h"

#include <functional>
#include <memory>

/** Accessibility texts of the tuner's controls. */
class TunerComponentNames
{
public:
    static std::shared_ptr<TunerComponentNames> getInstance();

    const KXComponentNames::Entry mute { "Mute", "Mutes audio", "Mutes the audio while tuning the instrument" };
    const KXComponentNames::Entry referencePitch { "Tuner Pitch", "Tuner Pitch value", "Set referefence pitch for the tuner." };
    const KXComponentNames::Entry tuner { "Tuner", "Open tuner window", "Opens a floating tuner window." };
};

/** Opens the tuner window. */
class TunerButton : public SVGToggleButton
{
public:
    TunerButton();

    void mouseDown (const juce::MouseEvent&) override;

    std::function<void()> additionalOnMouseDown = [] {};
};

/** Opens the metronome popup; a right click starts or stops the metronome. While
    it plays, the icon swings on every beat (beatPhase). */
class MetronomeAnimatedIconButton : public SVGToggleButton
{
public:
    MetronomeAnimatedIconButton();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::function<void()> additionalOnMouseDown = [] {};
    std::function<void()> onRightClick = [] {};
    std::unique_ptr<juce::Drawable> swingDrawable;
    bool beatPhase = false;
    bool playing = false;
};

/** Opens the recordings folder; after a save it blinks (startBlinking). */
class RecordingFolderButton : public SVGToggleButton, private juce::Timer
{
public:
    static constexpr int blinkHz = 4;

    RecordingFolderButton();

    /** Shows the hover picture and blinks blinkSteps times at 4 Hz. */
    void startBlinking();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    void timerCallback() override;

    bool blinkOn = false;
    int blinkCount = 0;
    int blinkSteps = 6;
};

/** The red dot beside the record button: steady, or blinking at 2 Hz while recording. */
class RecRedCircleIndicator : public SVGImage, private juce::Timer
{
public:
    static constexpr int blinkHz = 2;

    RecRedCircleIndicator();

    void startBlinking();   ///< dark first, then lit, 500 ms each
    void showSteady();

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    bool dotVisible = true;
    /** Called on every blink while the dot blinks (the recorder's check-in). */
    std::function<void()> onBlink = [] {};
};
