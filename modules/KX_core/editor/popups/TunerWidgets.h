#pragma once

// The small pieces the tuner window is built from: its pictures, text colours and
// digital font, its look-and-feel, the mute toggle, the reference-pitch control
// with its arrow buttons and value label, and the picture close button that the
// metronome popup uses as well.

#include "modules/KX_core/gui/Popups.h"

#include <array>
#include <functional>
#include <memory>

/** A tuner picture by name ("TunerBackground", "TunerArrow", "TunerDelete",
    "TunerMuteButton", "up_normal" ... "down_down", ...), decoded once and then
    served from the framework's image cache. An unknown name gives a null image and
    adds nothing to the cache. Message thread. */
juce::Image loadTunerImage (const char* name);

/** The digital font of the reference-pitch value. */
class TunerFonts
{
public:
    TunerFonts();
    static std::shared_ptr<TunerFonts> getInstance();

    juce::Font font;
};

/** 0 value text, 1 value-editor text, 2 value-editor highlighted text, 3 value-editor
    highlight (used at alpha 0.1); all the same warm grey. */
class TunerColors
{
public:
    static std::shared_ptr<TunerColors> getInstance();

    const juce::Colour& operator[] (int position) const { return colours.at ((size_t) position); }
    const std::array<juce::Colour, 4> colours { { juce::Colour (0xFFB2A691u), juce::Colour (0xFFB2A691u),
                                                  juce::Colour (0xFFB2A691u), juce::Colour (0xFFB2A691u) } };
};

/** Text editors get a black rounded background, except the reference-pitch editor
    ("pitchValueEditor"), which is drawn over the display without one. */
class TunerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr const char* pitchValueEditorName = "pitchValueEditor";

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

/** The tuner's mute toggle: the off and on frames of "TunerMuteButton". */
class TunerMuteButton : public FloatPrecisionToggleButton
{
public:
    TunerMuteButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::Image offImage, onImage;
};

/** One of the two arrows beside the reference pitch: a chevron glyphHeight high in
    the middle of its button, which is the arrow's whole target. */
class FineTuneUpDownButton : public FloatPrecisionTextButton
{
public:
    explicit FineTuneUpDownButton (bool up);

    void mouseDown (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    std::function<void()> additionalOnMouseDown = [] {};
    juce::Image normalImage, hoverImage, downImage;
    float glyphHeight = 6.0f;

private:
    const bool isUp;
};

class FineTuneSlider : public FloatPrecisionVerticalSlider
{
public:
    using FloatPrecisionVerticalSlider::FloatPrecisionVerticalSlider;
};

/** The reference pitch: an invisible vertical slider seen through its value label
    ("440 Hz") and two arrow buttons side by side at its right end (down, then up),
    each as high as the control; a double-click types a value. */
class FineTuneSliderExtended : public FineTuneSlider
{
public:
    FineTuneSliderExtended();
    ~FineTuneSliderExtended() override;

    /** Ties the value label to the slider; the constructor calls it. */
    void attachValueLabel();
    /** The label reads hz followed by " Hz" (no notification). */
    void updateReferencePitchLabel (int hz);

    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    std::function<void()> onValueChangeExtra = [] {};
    std::function<void()> onDoubleClick = [] {};
    std::shared_ptr<TunerFonts> fonts;
    std::shared_ptr<TunerColors> colours;
    FineTuneUpDownButton upButton { true }, downButton { false };
    QuorelLabel valueLabel { "fineTuneValueLabel", "_ Hz", juce::Justification::left };

private:
    /** The label's text up to its first space: the number without " Hz". */
    juce::String labelNumber() const;
};

/** The close picture of the tuner and metronome popups. */
class TunerQuitButton : public QuitButton
{
public:
    TunerQuitButton();
};
