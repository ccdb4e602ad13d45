#pragma once

// The metronome popup and the speed trainer popup that opens over it. The editor
// base owns both (standalone application only), opens the metronome popup from the
// header button, installs every callback below and feeds the engine's state back
// (clicks light the dots, tap tempo and the trainer move the tempo). The popups
// themselves never touch the engine.

#include "modules/KX_core/editor/popups/MetronomeWidgets.h"
#include "modules/KX_core/editor/popups/TunerWidgets.h"
#include "modules/KX_core/gui/Popups.h"

#include <functional>

class MetronomePopupWindow : public KXPopupWindow
{
public:
    static constexpr int minBpm = 40, maxBpm = 300, defaultBpm = 120;
    static constexpr int minBeats = 2, maxBeats = 13;

    MetronomePopupWindow();

    void initialiseComponents() override;
    void layoutComponents() override;
    void layoutQuitButton() override;
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** "t" (and every key whose description ends in "t") taps; "-" and "=" move the
        tempo by 10, by 1 with the command key. */
    bool keyPressed (const juce::KeyPress&) override;

    /** Minus and plus follow the limits 2 and 13; the label shows the count. */
    void updateBeatsDisplay();
    /** Hides the volume slider and turns its button off, when the slider is shown. */
    void closeVolumeSlider();

    std::function<void()> backgroundClicked = [] {};
    std::function<void()> tapTempoButtonClicked = [] {};
    std::function<void()> noteButtonClicked = [] {};
    std::function<void()> trainerButtonClicked = [] {};
    std::function<void()> soundButtonClicked = [] {};
    std::function<void()> volumeButtonClicked = [] {};
    std::function<void()> playButtonClicked = [] {};
    std::function<void()> pauseButtonClicked = [] {};
    std::function<void (int bpm)> bpmSliderValueChanged = [] (int) {};
    std::function<void (int beats)> beatsButtonClicked = [] (int) {};
    std::function<void (int beat)> accentDotClicked = [] (int) {};
    std::function<void (float dB)> volumeValueChanged = [] (float) {};

    std::shared_ptr<MetronomeFonts> fonts;
    std::shared_ptr<MetronomeColors> colours;
    int beatCount = 4;

    QuorelCentredLabel tempoCaption { "bpmTextLabel", "BPM" };
    MetronomeVerticalTextSlider tempoField { minBpm, maxBpm, defaultBpm, 3 };
    QuorelCentredLabel tempoValueLabel { "bpmValueLabel", "---" };
    MetronomeTapTempoButton tapTempoButton;
    MetronomePopupPlayButton playButton;
    MetronomePopupPauseButton pauseButton;
    MetronomeBpmHorizontalSlider tempoSlider;
    MetronomePopupMinusButton tempoMinusButton;
    MetronomePopupPlusButton tempoPlusButton;
    MetronomePopupDotsComponent dots;
    QuorelCentredLabel beatCountLabel { "beatsLabel", "_" };
    QuorelCentredLabel beatsCaption { "beatsTxtLabel", "BEATS" };
    MetronomePopupMinusButton beatsMinusButton;
    MetronomePopupPlusButton beatsPlusButton;
    MetronomeNoteButton noteButton;
    MetronomeTrainerButton trainerButton;
    MetronomeSoundButton soundButton;
    MetronomeVolumeButton volumeButton;
    MetronomePopupSlider volumeSlider;

private:
    void setLambdas();
    void turnTrainerButtonOff();
};

/** The speed trainer's tick box: a rounded square, ticked while on. */
class MetronomeTrainerTickToggleButton : public FloatPrecisionToggleButton
{
public:
    MetronomeTrainerTickToggleButton();

    void resized() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Path tick;
    std::shared_ptr<MetronomeColors> colours;
};

/** "INCREASE SPEED BY" n "BPM EVERY" m "BAR(S)", and the tick box that switches the
    trainer on. The panel lightens while the trainer is on. */
class MetronomeTrainerPopupWindow : public KXPopupWindow
{
public:
    MetronomeTrainerPopupWindow();

    void initialiseComponents() override;
    void layoutComponents() override;
    void paint (juce::Graphics&) override;

    /** Controls and their labels enabled and lit while the tick box is on. */
    void updateEnabledState();

    std::function<void (int bpm)> jumpValueChanged = [] (int) {};
    std::function<void (int bars)> intervalValueChanged = [] (int) {};
    std::function<void (bool on)> isOnValueChanged = [] (bool) {};

    std::shared_ptr<MetronomeFonts> fonts;
    std::shared_ptr<MetronomeColors> colours;
    MetronomeVerticalTextSlider jumpControl { 1, 99, 10, 2 };
    MetronomeVerticalTextSlider intervalControl { 1, 50, 1, 2 };
    QuorelLabel firstLabel { "firstLabel", "INCREASE SPEED BY", juce::Justification::left };
    QuorelLabel secondLabel { "secondLabel", "BPM EVERY", juce::Justification::left };
    QuorelLabel thirdLabel { "thirdLabel", "BAR(S)", juce::Justification::left };
    QuorelCentredLabel jumpValueLabel { "firstLabel", "-" };
    QuorelCentredLabel intervalValueLabel { "secondLabel", "-" };
    MetronomeTrainerTickToggleButton tickBox;

private:
    void setLambdas();
};
