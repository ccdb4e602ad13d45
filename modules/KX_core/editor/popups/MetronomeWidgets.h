#pragma once

// The metronome popups' own widgets: the typed-or-dragged value field, the drawn
// buttons (tap tempo, play, pause, minus, plus), the tempo fader, the volume
// slider, the row of accent dots that light with the beat, and the four round
// picture buttons (note value, speed trainer, sound, volume). Colours and fonts
// come from MetronomeColors and MetronomeFonts; every size is a share of the
// widget's float rectangle.

#include "modules/KX_core/gui/FloatPrecision.h"
#include "modules/KX_core/gui/KXComponentNames.h"
#include "modules/KX_core/gui/Theme.h"

#include <array>
#include <functional>
#include <memory>

/** "metronome", "metronome_hover", "metronome_active_right", "metronome_active_left",
    "FaderHandle", "FaderHoverHandle": decoded once, then from the image cache. Any
    other name gives a null image. */
juce::Image loadMetronomeImage (const juce::String& name);

/** An invisible drag surface under a value label: a vertical drag changes the
    value, a double-click types one (attachValueLabel). */
class MetronomeVerticalTextSlider : public FloatPrecisionMinimalSlider
{
public:
    MetronomeVerticalTextSlider (int minimum, int maximum, int defaultValue, int maximumDigits);

    /** The label shows the whole-number value; a double-click opens its editor for
        at most maximumDigits digits; a typed number is clamped into the range; the
        label's colour follows hover and press while the slider is enabled. */
    void attachValueLabel (QuorelLabel& label);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override {}

    std::function<void()> onDoubleClick = [] {};
    std::function<void()> onMouseEnter = [] {};
    std::function<void()> onMouseExit = [] {};
    std::function<void()> onMouseDown = [] {};
    std::function<void()> onMouseUp = [] {};
    std::function<void()> onValueChangeExtra = [] {};

    std::shared_ptr<MetronomeColors> colours;
    std::shared_ptr<MetronomeFonts> fonts;
    const int minimum, maximum, defaultValue, maximumDigits;
};

class MetronomeTapTempoButton : public FloatPrecisionTextButton
{
public:
    MetronomeTapTempoButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::shared_ptr<MetronomeColors> colours;
    std::shared_ptr<MetronomeFonts> fonts;
};

/** Base of the four drawn buttons: the state colour (pressed, hovered, normal). */
class MetronomeDrawnButton : public FloatPrecisionTextButton
{
public:
    MetronomeDrawnButton();

protected:
    juce::Colour stateColour (bool highlighted, bool down, int normal, int hovered, int pressed) const;

    std::shared_ptr<MetronomeColors> colours;
};

class MetronomePopupPlayButton : public MetronomeDrawnButton
{
public:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class MetronomePopupPauseButton : public MetronomeDrawnButton
{
public:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

class MetronomePopupMinusButton : public MetronomeDrawnButton
{
public:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

protected:
    /** The sign's colour: grey while disabled. */
    juce::Colour signColour (bool highlighted, bool down) const;
};

class MetronomePopupPlusButton : public MetronomePopupMinusButton
{
public:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** The tempo fader: a thin dark track and a picture handle. */
class MetronomeBpmHorizontalSlider : public FloatPrecisionHorizontalSlider
{
public:
    MetronomeBpmHorizontalSlider();
    void paint (juce::Graphics&) override;

    std::shared_ptr<MetronomeColors> colours;
    juce::Image handle, hoveredHandle;
};

/** The volume slider: a white bar with a triangle pointing down. */
class MetronomePopupSlider : public FloatPrecisionHorizontalSlider
{
public:
    MetronomePopupSlider();
    void paint (juce::Graphics&) override;

private:
    juce::Path thumb;
};

/** One beat: a ring, filled while it is the beat being played; an accented beat
    carries ">" and an outer ring. Clicking it toggles the accent (through its owner). */
class MetronomeClickIndicator : public FloatPrecisionTextButton
{
public:
    explicit MetronomeClickIndicator (bool accented);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::shared_ptr<MetronomeColors> colours;
    std::shared_ptr<MetronomeFonts> fonts;
    bool lit = false;
    bool accented;
};

/** The row of 13 beat dots, of which the first beatCount show, centred, spaced as
    13 dots fill the width. */
class MetronomePopupDotsComponent : public FloatPrecisionComponent
{
public:
    static constexpr int maxDots = 13;

    MetronomePopupDotsComponent();

    /** Dot i visible exactly when i < beatCount; then the row is laid out again. */
    void updateVisibleDots();
    void layoutDots();
    /** Every dot unlit. */
    void clearClickIndicators();
    /** Lights dot `beat` only (dot 0 when beat is not below the beat count). */
    void lightBeat (int beat);

    void resized() override;

    std::function<void (int beat)> accentDotClicked = [] (int) {};
    std::shared_ptr<KXComponentNames> componentNames;
    std::array<std::unique_ptr<MetronomeClickIndicator>, maxDots> dots;
    float dotWidth = 0.0f, dotHeight = 0.0f, gap = 0.0f, dotTop = 0.0f;
    int beatCount = 7;
    int litBeat = 0;
};

/** A round picture button: its content drawing, and the hover ring over it while
    hovered or pressed. Subclasses choose the drawing from on, secondOn and value
    in updateImage, which the owner calls after changing them. */
class MetronomePopupCircleTextButton : public FloatPrecisionTextButton
{
public:
    MetronomePopupCircleTextButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    virtual void updateImage() {}

    std::unique_ptr<juce::Drawable> hoverDrawable, contentDrawable;
    juce::String contentName; ///< the drawing's resource name
    bool on = false;
    bool secondOn = false;
    int value = 0;

protected:
    void setContent (const char* resourceName);
};

/** Quarter, eighth, sixteenth notes or triplets (value 0..3). */
class MetronomeNoteButton : public MetronomePopupCircleTextButton
{
public:
    void updateImage() override;
};

/** Lit while the speed trainer popup is open (on) or the trainer runs (secondOn). */
class MetronomeTrainerButton : public MetronomePopupCircleTextButton
{
public:
    void updateImage() override;
};

/** Click sound 1, 2 or 3 (value 0, 1, other). */
class MetronomeSoundButton : public MetronomePopupCircleTextButton
{
public:
    void updateImage() override;
};

/** Lit while the volume slider is shown (on). */
class MetronomeVolumeButton : public MetronomePopupCircleTextButton
{
public:
    void updateImage() override;
};
