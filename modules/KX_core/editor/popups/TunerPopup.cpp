/*
 * Draws the tuner from prepared pictures and passes changes of its two controls on to callbacks.
 * showPitch hands a detector result to the display state and asks for a repaint only when that
 * state reports a change. resized turns shares of the component's bounds into rectangles that the
 * paint methods reuse, so layout has to come before painting. The background lies under the child
 * controls, while the arrow, the note and the LEDs are drawn over them. The popup class at the end
 * wraps this component and sets the wrapper's proportions.
 */
#include "modules/KX_core/editor/popups/TunerPopup.h"

#include "modules/KX_core/gui/ImageAssets.h"

#include <cmath>

namespace
{
/** Strip pictures of the 21 LEDs, flat side first; each holds four frames. */
constexpr const char* ledStrips[tuner::numLeds] {
    "Led_n10_100x77px_png", "Led_n9_107x72px_png", "Led_n8_110x71px_png", "Led_n7_110x68px_png",
    "Led_n6_108x66px_png",  "Led_n5_108x65px_png", "Led_n4_108x63px_png", "Led_n3_104x61px_png",
    "Led_n2_105x59px_png",  "Led_n1_105x58px_png", "Led_0_104x56px_png",  "Led_1_105x58px_png",
    "Led_2_104x59px_png",   "Led_3_105x61px_png",  "Led_4_105x63px_png",  "Led_5_108x65px_png",
    "Led_6_108x66px_png",   "Led_7_105x68px_png",  "Led_8_109x71px_png",  "Led_9_109x72px_png",
    "Led_10_100x77px_png",
};

// display.noteIndex selects from this order directly, so it starts at E, not C: entry 5 is A and
// entry 8 is C.
constexpr const char* notePictures[tuner::numNotes] { "E_png",      "F_png", "Fsharp_png", "G_png",
                                                      "Gsharp_png", "A_png", "Asharp_png", "B_png",
                                                      "C_png",      "Csharp_png", "D_png", "Dsharp_png" };

/** LED rectangles as shares of the display rectangle: x, y, width, height. */
constexpr float ledLayout[tuner::numLeds][4] {
    { 0.093f, 0.614f, 0.043f, 0.114f }, { 0.129f, 0.580f, 0.046f, 0.107f }, { 0.168f, 0.550f, 0.047f, 0.105f },
    { 0.207f, 0.526f, 0.047f, 0.101f }, { 0.246f, 0.507f, 0.046f, 0.098f }, { 0.285f, 0.489f, 0.046f, 0.097f },
    { 0.324f, 0.477f, 0.046f, 0.094f }, { 0.364f, 0.468f, 0.044f, 0.091f }, { 0.403f, 0.462f, 0.045f, 0.088f },
    { 0.442f, 0.459f, 0.045f, 0.086f }, { 0.481f, 0.459f, 0.044f, 0.083f }, { 0.520f, 0.459f, 0.045f, 0.086f },
    { 0.559f, 0.462f, 0.044f, 0.088f }, { 0.598f, 0.468f, 0.045f, 0.091f }, { 0.637f, 0.477f, 0.045f, 0.094f },
    { 0.675f, 0.489f, 0.046f, 0.097f }, { 0.714f, 0.507f, 0.046f, 0.098f }, { 0.753f, 0.526f, 0.045f, 0.101f },
    { 0.791f, 0.550f, 0.046f, 0.105f }, { 0.830f, 0.580f, 0.046f, 0.107f }, { 0.870f, 0.611f, 0.043f, 0.114f },
};

/** Screen readers read the display as text. */
class TunerReadingInterface : public juce::AccessibilityTextValueInterface
{
public:
    // Keeps a reference, not a copy of the text, so each query reads the display as it is then;
    // the tuner must outlive this object.
    explicit TunerReadingInterface (const TunerComponent& t) : tuner (t) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return tuner.getReadingText(); }
    void setValueAsString (const juce::String&) override {}

private:
    const TunerComponent& tuner;
};
} // namespace

// Loads all pictures once, so painting only picks from the arrays. A picture that is invalid stays
// in its slot and is skipped when painting.
TunerComponent::TunerComponent (juce::AudioProcessorValueTreeState& state)
    : FloatPrecisionComponent ("TunerComponent"),
      valueTreeState (state),
      backgroundImage (loadTunerImage ("TunerBackground")),
      arrowImage (loadTunerImage ("TunerArrow")),
      names (TunerComponentNames::getInstance())
{
    for (int i = 0; i < tuner::numNotes; ++i)
        noteImages[(size_t) i] = loadNoteImage (i);
    for (int i = 0; i < tuner::numLeds; ++i)
        ledImages[(size_t) i] = loadLedImage (i);

    setLookAndFeel (&lookAndFeel);

    names->mute.applyTo (muteButton);
    names->referencePitch.applyTo (fineTuneSlider);
    addAndMakeVisible (muteButton);
    addAndMakeVisible (fineTuneSlider);
    referenceCaption.dimColour = juce::Colour (178, 166, 145).withAlpha (150.0f / 255.0f);
    addAndMakeVisible (referenceCaption);

    // A drag moves the value relative to where it began; a press does not make it jump to the
    // pointer.
    fineTuneSlider.setSliderSnapsToMousePosition (false);
    fineTuneSlider.setRange (400.0, 480.0, 1.0);
    fineTuneSlider.setSkewFactor (1.0);
    // The slider uses onValueChange itself to refresh its label, so the tuner hooks in through
    // onValueChangeExtra; assigning onValueChange here would leave the label stale. The display
    // gets the new pitch before the outside callback runs.
    fineTuneSlider.onValueChangeExtra = [this] {
        display.referencePitch = (float) fineTuneSlider.getValue();
        if (onFineTuneValueChange != nullptr)
            onFineTuneValueChange (display.referencePitch);
    };

    muteButton.onClick = [this] {
        if (muteButtonClicked != nullptr)
            muteButtonClicked (muteButton.getToggleState());
    };
}

TunerComponent::~TunerComponent()
{
    // lookAndFeel is a member and is destroyed before the Component base, so it has to be detached
    // while both still exist.
    setLookAndFeel (nullptr);
}

// The cache key carries this index, not the number in the resource name: index 10 pairs
// "Tuner_Diode_10" with Led_0_104x56px_png. An index outside the table gives a null image.
juce::Image TunerComponent::loadLedImage (int ledIndex)
{
    if (! juce::isPositiveAndBelow (ledIndex, tuner::numLeds))
        return {};
    return loadCachedImageResource ("Tuner_Diode_" + juce::String (ledIndex) + "@kx_core_tuner_assets",
                                    ledStrips[ledIndex]);
}

juce::Image TunerComponent::loadNoteImage (int noteIndex)
{
    if (! juce::isPositiveAndBelow (noteIndex, tuner::numNotes))
        return {};
    return loadCachedImageResource ("Tuner_Note_" + juce::String (noteIndex) + "@kx_core_tuner_assets",
                                    notePictures[noteIndex]);
}

void TunerComponent::showPitch (float pitch)
{
    // A result that leaves the display as it was ends here, without a repaint or a message to
    // screen readers.
    if (! display.showPitch (pitch))
        return;

    repaint();
    // JUCE returns no handler while the component has no native window.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

juce::String TunerComponent::getDeviationText() const
{
    if (display.noNoteShown || display.noteText == "-")
        return "-";
    // The deviation is in semitones: 0.034 gives 3 cents, -0.12 gives -12.
    const int cents = juce::roundToInt (100.0f * display.deviation);
    // Zero is a case of its own because "%+d" would print "+0"; -0.004 also rounds to it.
    return cents == 0 ? juce::String ("0 cents") : juce::String::formatted ("%+d cents", cents);
}

// Puts a space before "sharp" so that it is read as a word: "Asharp" at -0.04 becomes "A sharp, -4
// cents".
juce::String TunerComponent::getReadingText() const
{
    if (display.noNoteShown || display.noteText == "-")
        return "No note";
    return display.noteText.replace ("sharp", " sharp") + ", " + getDeviationText();
}

std::unique_ptr<juce::AccessibilityHandler> TunerComponent::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::label, juce::AccessibilityActions(),
        juce::AccessibilityHandler::Interfaces { std::make_unique<TunerReadingInterface> (*this) });
}

//==============================================================================
void TunerComponent::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, backgroundBounds, juce::RectanglePlacement::stretchToFit);
}

// Paints one LED as a blend of two frames of its strip, or as the dark frame alone when the
// brightness is zero or less.
void TunerComponent::drawLed (juce::Graphics& g, int ledIndex, float brightness) const
{
    const auto& strip = ledImages[(size_t) ledIndex];
    if (! strip.isValid())
        return;

    const int frameWidth = strip.getWidth(), frameHeight = strip.getHeight() / tuner::numLedFrames;
    const auto& bounds = ledBounds[(size_t) ledIndex];
    // Skips a frame past the strip's end and a share nobody would see, so both halves of a blend
    // can be passed unchecked.
    const auto drawFrame = [&] (int frame, float opacity) {
        if (frame >= tuner::numLedFrames || opacity <= 0.0f)
            return;
        g.setOpacity (opacity);
        g.drawImage (strip.getClippedImage ({ 0, frame * frameHeight, frameWidth, frameHeight }), bounds,
                     juce::RectanglePlacement::stretchToFit);
    };

    if (brightness <= 0.0f)
    {
        drawFrame (0, 1.0f);
    }
    else
    {
        const auto frames = tuner::ledFrames (brightness);
        drawFrame (frames.lowerFrame, frames.lowerOpacity);
        drawFrame (frames.upperFrame, frames.upperOpacity);
    }
    // The opacity stays set in the graphics context, so later drawing would otherwise inherit the
    // last blend's value.
    g.setOpacity (1.0f);
}

void TunerComponent::paintOverChildren (juce::Graphics& g)
{
    const auto r = localFloatBounds;
    const float X = r.getX(), Y = r.getY(), W = r.getWidth(), H = r.getHeight();

    if (display.arrowShown() && arrowImage.isValid())
    {
        // 1.143 is 64 / 56, the proportions in the arrow's resource name.
        const float aw = 0.024f * W;
        g.drawImage (arrowImage, { X + 0.5f * W - 0.5f * aw, Y + 0.5872f * H, aw, 1.143f * aw },
                     juce::RectanglePlacement::stretchToFit);
    }

    if (! display.noNoteShown && display.noteText != "-" && juce::isPositiveAndBelow (display.noteIndex, tuner::numNotes))
    {
        const auto& note = noteImages[(size_t) display.noteIndex];
        // The left edge is 0.3 of the width before the centre line, not half, so the picture's
        // middle sits 0.2 of its width to the right.
        const float nh = 0.155f * H, nw = 1.481f * nh;
        if (note.isValid())
            g.drawImage (note, { X + 0.5f * W - 0.3f * nw, Y + 0.755f * H - 0.5f * nh, nw, nh },
                         juce::RectanglePlacement::stretchToFit);
    }

    const auto brightness = display.leds();
    for (int i = 0; i < tuner::numLeds; ++i)
        drawLed (g, i, brightness[(size_t) i]);
}

void TunerComponent::resized()
{
    const auto r = localFloatBounds;
    const float X = r.getX(), Y = r.getY(), W = r.getWidth(), H = r.getHeight();

    // The picture's height follows from its width, not from H. With W = 1000 and H = 300 it is
    // 977.7 by 266.2, and the display inside it, trimmed on both sides, 955.7 by 244.0.
    const float bw = 0.977673f * W, bh = 0.272288f * bw;
    backgroundBounds = { X + 0.5f * W - 0.5f * bw, Y + 0.083f * H, bw, bh };
    displayBounds = backgroundBounds.reduced (0.011f * W, 0.037f * H);

    const float x0 = displayBounds.getX(), y0 = displayBounds.getY();
    const float wd = displayBounds.getWidth(), hd = displayBounds.getHeight();
    for (int i = 0; i < tuner::numLeds; ++i)
    {
        const auto* f = ledLayout[i];
        ledBounds[(size_t) i] = { x0 + f[0] * wd, y0 + f[1] * hd, f[2] * wd, f[3] * hd };
    }

    // 2.57 is the 198 by 77 shape of a mute frame; subtracting mw fixes the right edge, so the
    // button grows to the left.
    const float mh = 0.11f * H, mw = 2.57f * mh;
    muteButton.setFloatBounds (X + 0.87525f * W - mw, Y + 0.789f * H, mw, mh);

    // The reference pitch, wide enough for its value and its two arrows.
    const float fh = 0.078f * H;
    fineTuneSlider.setFloatBounds (X + 0.13f * W, Y + 0.805f * H, 5.25f * fh, fh);

    // Its caption where the display's picture leaves room for it: capitals 0.7 % of
    // the picture's width high, their middle 77.5 % down it, the text from 12.6 %
    // of its width.
    const float row = 0.007f * bw / kx::capitalHeightPerTextHeight (referenceCaption.font);
    const float captionLeft = backgroundBounds.getX() + 0.126f * bw;
    referenceCaption.placeFor ({ captionLeft, backgroundBounds.getY() + 0.775f * bh - 0.5f * row, 0.082f * bw, row }, 1.0f,
                               false);
    // Done after placing, since the text's start is known only then: text starting 3 pixels right
    // of captionLeft moves by -3.
    referenceCaption.moveBy (captionLeft - referenceCaption.textSpan().getStart());
}

//==============================================================================
TunerPopupWindow::TunerPopupWindow (juce::AudioProcessorValueTreeState& state)
    : PopupWrapper (std::make_unique<TunerComponent> (state)),
      tunerComponent (static_cast<TunerComponent*> (content.get()))
{
    contentHeightRatio = 0.301693f;
    quitSizeRatio = 0.038f;
    quitOffsetX = -0.5f;
    quitOffsetY = 0.018f;
    drawBackground = false;
}
