#pragma once

// The tuner window: a PopupWrapper around the tuner display. The display shows the
// note nearest to the input as a picture, the deviation from it on an arc of 21
// LEDs that cross-fade from one to the next, and a red arrow when the note is in
// tune; below sit the mute toggle and the reference pitch of A. The editor base
// feeds it one detector result per tick of the product editor's timer while the
// window is open.

#include "modules/KX_core/editor/HeaderTools.h"
#include "modules/KX_core/editor/popups/TunerWidgets.h"
#include "modules/KX_core/gui/Legends.h"
#include "modules/KX_core/gui/Popups.h"
#include "modules/KX_core/practice/TunerDisplayMath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>

class TunerComponent : public FloatPrecisionComponent
{
public:
    explicit TunerComponent (juce::AudioProcessorValueTreeState& valueTreeState);
    ~TunerComponent() override;

    /** One detector result (<= 0: no pitch, or silence); repaints when the display
        changed. The octave of the pitch plays no part. */
    void showPitch (float pitch);

    /** The deviation as the player reads it: "+3 cents", "-12 cents", "0 cents";
        "-" while no note is shown. */
    juce::String getDeviationText() const;
    /** Note and deviation in words ("A sharp, -4 cents"), or "No note". */
    juce::String getReadingText() const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** LED i's strip of four frames, dark to fully lit (from the image cache). */
    static juce::Image loadLedImage (int ledIndex);
    /** The picture of note i (0 E ... 11 D sharp). */
    static juce::Image loadNoteImage (int noteIndex);

    std::function<void (bool on)> muteButtonClicked = [] (bool) {};
    std::function<void (float hz)> onFineTuneValueChange = [] (float) {};

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Image backgroundImage, arrowImage;
    juce::Rectangle<float> displayBounds { 0.0f, 0.0f, 1.0f, 1.0f }, backgroundBounds { 0.0f, 0.0f, 1.0f, 1.0f };
    TunerLookAndFeel lookAndFeel;
    TunerMuteButton muteButton;
    FineTuneSliderExtended fineTuneSlider;
    /** "REFERENCE A4" over the reference pitch, set from the font: where the display
        is small it keeps the legends' legible size. */
    LegendLabel referenceCaption { "Reference caption", { LegendLabel::Row { { "REFERENCE" }, { "A4" } }, {}, {} } };
    std::shared_ptr<TunerComponentNames> names;

    /** Note text ("-" when none), LED index, deviation, reference pitch, silent ticks. */
    tuner::DisplayState display;
    std::array<juce::Rectangle<float>, tuner::numLeds> ledBounds;
    std::array<juce::Image, tuner::numNotes> noteImages;
    std::array<juce::Image, tuner::numLeds> ledImages;

private:
    void drawLed (juce::Graphics&, int ledIndex, float brightness) const;
};

class TunerPopupWindow : public PopupWrapper
{
public:
    explicit TunerPopupWindow (juce::AudioProcessorValueTreeState& valueTreeState);

    TunerComponent& getTunerComponent() noexcept { return *tunerComponent; }

private:
    TunerComponent* tunerComponent;
};
