#pragma once

// The tuner window: a PopupWrapper around the tuner display. The editor base
// feeds the display from the pitch detector on every tick of the product
// editor's timer while the window is open.

#include "modules/KX_core/gui/Popups.h"
#include "modules/KX_core/practice/TunerDisplayMath.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The display: the note nearest to the input, its mute switch and reference pitch. */
class TunerComponent : public FloatPrecisionComponent
{
public:
    TunerComponent();

    /** One detector result (<= 0: no pitch, or silence); repaints when the display changed. */
    void showPitch (float pitch);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void (bool on)> muteButtonClicked = [] (bool) {};
    std::function<void (float hz)> onFineTuneValueChange = [] (float) {};

    tuner::DisplayState display;
    juce::ToggleButton muteButton { "Mute" };
    std::shared_ptr<PopupColors> popupColours;
    std::shared_ptr<PopupFonts> popupFonts;
};

class TunerPopupWindow : public PopupWrapper
{
public:
    explicit TunerPopupWindow (juce::AudioProcessorValueTreeState& valueTreeState);

    TunerComponent& getTunerComponent() noexcept { return *tunerComponent; }

    juce::AudioProcessorValueTreeState& valueTreeState;

private:
    TunerComponent* tunerComponent;
};
