// The practice tools' popups and widgets on their own: typed values, the beat
// dots, the round picture buttons, the metronome popup's keys and controls, the
// speed trainer, the reference-pitch control and the tuner's pictures.

#include "EditorTestSupport.h"

#include "modules/KX_core/editor/popups/MetronomePopups.h"
#include "modules/KX_core/editor/popups/TunerPopup.h"

using namespace edtest;

namespace
{
juce::MouseEvent mouseEvent (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> at = {})
{
    const auto now = juce::Time::getCurrentTime();
    // The press and the event share one position and one time, with two clicks and no drag, so a
    // mouseUp built from this reads as a click in place. The component is both the event's target
    // and its originator.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, at, now, 2, false);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

/** The rectangle a float-precision child occupies in its parent. */
juce::Rectangle<float> placed (juce::Component& c, const FloatPrecisionPositioner& p)
{
    // The float bounds are relative to the component's whole-number position, so adding that
    // position gives the exact place in the parent. Callers pass the same object twice, once for
    // each of its two base types.
    return p.localFloatBounds + c.getPosition().toFloat();
}

struct PracticePopupTest : ::testing::Test
{
    // Declared before parent so that JUCE is running before the first component is made and until
    // after the last one is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;

    // 912 is 0.7125 of 1280, the same proportion the caption test uses for its editor sizes.
    void SetUp() override { parent.setSize (1280, 912); }
};
} // namespace

TEST_F (PracticePopupTest, TypedValuesAreClampedAndTheEditorTakesOnlyDigits)
{
    // The first three arguments show up below as the lower limit, the upper limit and the start
    // value.
    MetronomeVerticalTextSlider field (40, 300, 120, 3);
    QuorelCentredLabel label ("bpmValueLabel", "---");
    parent.addAndMakeVisible (field);
    parent.addAndMakeVisible (label);
    field.setBounds (0, 0, 100, 50);
    label.setBounds (0, 0, 100, 50);
    // Attaching replaces the "---" at once; no message loop has to run in between.
    field.attachValueLabel (label);
    EXPECT_EQ (label.getText(), "120");

    struct Case
    {
        const char* typed;
        int value;
    };
    // Text that is no number (letters, or nothing left after the letters were
    // refused) leaves the tempo as it was.
    for (const auto& c : { Case { "250", 250 }, Case { "999", 300 }, Case { "12", 40 }, Case { "300", 300 },
                           Case { "abc", 300 }, Case { "", 300 }, Case { " ", 300 }, Case { "150", 150 }, Case { "abc", 150 } })
    {
        // The rows build on each other. "abc" comes after 300, so text wrongly read as 0 would
        // show up as the lower limit 40, and the last "abc" checks the same from 150, which is
        // neither limit.
        label.setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (field.getValue(), (double) c.value) << c.typed;
        // The label must be rewritten even when the value did not change, or the refused text
        // would stay on show.
        EXPECT_EQ (label.getText(), juce::String (c.value)) << c.typed;
    }

    // A right-button double-click opens nothing; a left one opens the editor, which
    // takes at most three digits and no letters.
    field.mouseDoubleClick (mouseEvent (field, rightButton));
    EXPECT_FALSE (label.isBeingEdited());
    field.mouseDoubleClick (mouseEvent (field, leftButton));
    ASSERT_TRUE (label.isBeingEdited());
    auto* editor = label.getCurrentTextEditor();
    // The old number is removed first, as its digits would count towards the limit of three.
    editor->setText ({}, false);
    // Without the letters this is 4567, and the limit of three digits cuts it to 456.
    editor->insertTextAtCaret ("4a5x67");
    EXPECT_EQ (editor->getText(), "456");
    // Passing true discards the typed text, so 456 is not committed and clamped to 300.
    label.hideEditor (true);

    // A disabled field opens no editor (the trainer's controls while it is off).
    field.setEnabled (false);
    // The handler is called directly, so the refusal has to come from the field's own code and not
    // from how JUCE delivers mouse events.
    field.mouseDoubleClick (mouseEvent (field, leftButton));
    EXPECT_FALSE (label.isBeingEdited());
}

TEST_F (PracticePopupTest, BeatDotsAreCentredAndSpacedAsThirteenDotsFillTheRow)
{
    MetronomePopupDotsComponent dots;
    parent.addAndMakeVisible (dots);
    dots.setFloatBounds (100.0f, 10.0f, 1300.0f, 100.0f);

    // a is the dot width, 0.68 * 95 = 64.6, and g the gap, (1300 - 839.8) / 12 = 38.35.
    // Neighbouring dots therefore start 102.95 apart, whatever the beat count.
    const float a = 0.68f * 95.0f, g = (1300.0f - 13.0f * a) / 12.0f;
    // The counts go up and then down, so dots have to be both shown and hidden again. Four beats
    // take 4 * 64.6 + 3 * 38.35 = 373.45 of the 1300.
    for (const int beats : { 4, 13, 2 })
    {
        SCOPED_TRACE (beats);
        // beatCount is a plain field; the dots are shown and placed by the updateVisibleDots()
        // call that follows.
        dots.beatCount = beats;
        dots.updateVisibleDots();
        for (int i = 0; i < MetronomePopupDotsComponent::maxDots; ++i)
            EXPECT_EQ (dots.dots[(size_t) i]->isVisible(), i < beats) << i;

        const auto first = placed (*dots.dots[0], *dots.dots[0]);
        const auto last = placed (*dots.dots[(size_t) beats - 1], *dots.dots[(size_t) beats - 1]);
        // 650 is half of the row's own width. Dot positions are relative to the row, so its x of
        // 100 does not enter.
        EXPECT_NEAR (0.5f * (first.getX() + last.getRight()), 650.0f, 0.01f) << "centred";
        EXPECT_NEAR (first.getWidth(), a, 0.01f);
        if (beats > 1)
        {
            const auto second = placed (*dots.dots[1], *dots.dots[1]);
            EXPECT_NEAR (second.getX() - first.getX(), a + g, 0.01f);
        }
        if (beats == 13)
            EXPECT_NEAR (last.getRight() - first.getX(), 1300.0f, 0.01f) << "the row fills the width";
    }

    dots.beatCount = 4;
    // Beats count from 0, so with four beats 2 is the third dot and 3 the last valid index.
    dots.lightBeat (2);
    EXPECT_TRUE (dots.dots[2]->lit);
    dots.lightBeat (4); // not below the beat count: the first dot
    // All dots are checked, which also proves that lighting one puts out dot 2 from before.
    for (int i = 0; i < MetronomePopupDotsComponent::maxDots; ++i)
        EXPECT_EQ (dots.dots[(size_t) i]->lit, i == 0) << i;
    dots.clearClickIndicators();
    EXPECT_FALSE (dots.dots[0]->lit);

    // -1 is no beat index, so it would survive if the callback did not run.
    int clicked = -1;
    dots.accentDotClicked = [&] (int beat) { clicked = beat; };
    dots.dots[3]->onClick();
    EXPECT_EQ (clicked, 3);
    // Name and description use the zero-based index: the fourth dot is "Accent 3".
    EXPECT_EQ (dots.dots[3]->getName(), "Accent 3");
    EXPECT_EQ (dots.dots[3]->getDescription(), "Toggle accent beat 3");
}

TEST_F (PracticePopupTest, BeatDotShowsItsAccentItsRingsAndWhetherItIsLit)
{
    // w = 68, h = 100: the rings are centred at (34, 69.4); the accent mark at y 15.
    const auto draw = [] (bool accented, bool lit) {
        // A new dot for each picture keeps one state from leaking into the next.
        MetronomeClickIndicator dot (accented);
        dot.lit = lit;
        dot.setFloatBounds (0.0f, 0.0f, 68.0f, 100.0f);
        // At scale 1 image pixels and component coordinates are the same, so the positions given
        // above can be read straight from the picture.
        return dot.createComponentSnapshot (dot.getLocalBounds(), false, 1.0f);
    };
    // Takes the strongest alpha in a 5 by 5 block, so a thin, smoothed line is found even when it
    // lies a pixel or two off. A result of 0 means the whole block is empty, which is what the "no
    // ring" checks rely on.
    const auto alphaNear = [] (const juce::Image& image, int x, int y) {
        float most = 0.0f;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                most = juce::jmax (most, image.getPixelAt (x + dx, y + dy).getFloatAlpha());
        return most;
    };
    const auto colours = MetronomeColors::getInstance();

    const auto plain = draw (false, false);
    EXPECT_EQ (plain.getPixelAt (34, 69).getAlpha(), 0) << "an unlit dot is a ring";
    // Rings are probed straight above the centre: the inner one 18 pixels up at y 51, the outer
    // one 29 pixels up at y 40.
    EXPECT_GT (alphaNear (plain, 34, 69 - 18), 0.5f) << "the inner ring";
    EXPECT_EQ (alphaNear (plain, 34, 69 - 29), 0.0f) << "no outer ring";
    EXPECT_EQ (alphaNear (plain, 34, 9), 0.0f) << "no accent mark";

    const auto lit = draw (false, true);
    EXPECT_EQ (lit.getPixelAt (34, 69), (*colours)[29]);

    const auto accented = draw (true, true);
    EXPECT_EQ (accented.getPixelAt (34, 69), (*colours)[29]) << "lit inside the accent ring";
    EXPECT_GT (alphaNear (accented, 34, 69 - 29), 0.5f) << "the outer ring";
    EXPECT_GT (alphaNear (accented, 34, 9), 0.5f) << "the accent mark";
}

TEST_F (PracticePopupTest, RoundButtonsShowThePictureOfTheirState)
{
    MetronomeTrainerButton trainer;
    trainer.updateImage();
    EXPECT_EQ (trainer.contentName, "speed_trainer_button_svg");
    // Either flag alone is enough for the "on" picture, and both together change nothing more.
    for (const auto [on, secondOn] : { std::pair { true, false }, std::pair { false, true }, std::pair { true, true } })
    {
        trainer.on = on;
        trainer.secondOn = secondOn;
        trainer.updateImage();
        EXPECT_EQ (trainer.contentName, "speed_trainer_button_on_svg") << on << secondOn;
        // The name alone could be set without a picture behind it; the drawable shows that it was
        // found.
        EXPECT_NE (trainer.contentDrawable, nullptr);
    }

    MetronomeSoundButton sound;
    MetronomeNoteButton note;
    // Value 3 has no sound picture of its own and repeats the third, while the note button has
    // four different ones.
    const char* sounds[] { "sound_1_button_svg", "sound_2_button_svg", "sound_3_button_svg", "sound_3_button_svg" };
    const char* notes[] { "note_quarter_svg", "note_eight_svg", "note_sixteenth_svg", "note_triplet_svg" };
    for (int value = 0; value < 4; ++value)
    {
        sound.value = note.value = value;
        sound.updateImage();
        note.updateImage();
        EXPECT_EQ (sound.contentName, sounds[value]);
        EXPECT_EQ (note.contentName, notes[value]);
    }
}

//==============================================================================
TEST_F (PracticePopupTest, MetronomePopupTempoControlsKeysAndLimits)
{
    MetronomePopupWindow popup;
    parent.addAndMakeVisible (popup);
    popup.setFloatBounds (41.6f, 290.0f, 1196.8f, 325.5f);

    std::vector<int> sent;
    int taps = 0;
    popup.bpmSliderValueChanged = [&] (int bpm) { sent.push_back (bpm); };
    popup.tapTempoButtonClicked = [&] { ++taps; };

    // The start value reaches the owner's callback once the message loop runs.
    pump();
    // Stops the test here if nothing came, since back() on an empty vector is undefined. The
    // number of calls is left open and the last one counts.
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent.back(), 120);
    EXPECT_EQ (popup.tempoValueLabel.getText(), "120");

    // Synchronous notification updates the buttons before setValue() returns, so no pump is needed
    // before checking them.
    popup.tempoSlider.setValue (40.0, juce::sendNotificationSync);
    EXPECT_FALSE (popup.tempoMinusButton.isEnabled());
    EXPECT_TRUE (popup.tempoPlusButton.isEnabled());
    popup.tempoSlider.setValue (300.0, juce::sendNotificationSync);
    EXPECT_TRUE (popup.tempoMinusButton.isEnabled());
    EXPECT_FALSE (popup.tempoPlusButton.isEnabled());

    struct Key
    {
        juce::KeyPress key;
        double from, to;
    };
    // A plain key steps by 10 and one with the command modifier by 1. The first and last rows stop
    // at the limits: 45 - 10 gives 40, not 35, and 295 + 10 gives 300, not 305.
    const Key keys[] { { juce::KeyPress ('-'), 45.0, 40.0 },
                       { juce::KeyPress ('-'), 100.0, 90.0 },
                       { juce::KeyPress ('-', juce::ModifierKeys::commandModifier, 0), 100.0, 99.0 },
                       { juce::KeyPress ('='), 100.0, 110.0 },
                       { juce::KeyPress ('=', juce::ModifierKeys::commandModifier, 0), 100.0, 101.0 },
                       { juce::KeyPress ('='), 295.0, 300.0 } };
    for (const auto& k : keys)
    {
        // Each row sets its own start value, so the rows do not depend on their order.
        popup.tempoSlider.setValue (k.from, juce::sendNotificationSync);
        EXPECT_TRUE (popup.keyPressed (k.key));
        EXPECT_EQ (popup.tempoSlider.getValue(), k.to) << k.key.getTextDescription();
    }
    // The field is updated through the message loop, so it is compared after pumping; 300 is what
    // the last row left.
    pump();
    EXPECT_EQ (popup.tempoField.getValue(), 300.0) << "the field follows the fader";

    // The T key taps, with any modifier; no other key is taken, not even those
    // whose description ends in "t" (the arrow keys, Insert).
    for (const auto& key : { juce::KeyPress ('t'), juce::KeyPress ('t', juce::ModifierKeys::shiftModifier, 'T'),
                             juce::KeyPress ('T', juce::ModifierKeys::commandModifier, 0) })
        EXPECT_TRUE (popup.keyPressed (key)) << key.getTextDescription();
    for (const auto& key : { juce::KeyPress (juce::KeyPress::leftKey), juce::KeyPress (juce::KeyPress::rightKey),
                             juce::KeyPress (juce::KeyPress::insertKey), juce::KeyPress ('x') })
        EXPECT_FALSE (popup.keyPressed (key)) << key.getTextDescription();
    pump();
    // One tap for each of the three T presses and none for the four refused keys.
    EXPECT_EQ (taps, 3);

    // A fractional drag shows and sends its whole number and settles on it.
    sent.clear();
    // The fraction is cut off, not rounded: 137.6 becomes 137, where rounding would give 138.
    popup.tempoSlider.setValue (137.6, juce::sendNotificationSync);
    pump();
    EXPECT_EQ (popup.tempoSlider.getValue(), 137.0);
    EXPECT_EQ (popup.tempoValueLabel.getText(), "137");
    // Checks all values sent on the way, so an owner that acts on each call does not see a 138
    // first.
    for (const int bpm : sent)
        EXPECT_EQ (bpm, 137);

    // Typing a tempo moves the fader.
    popup.tempoValueLabel.setText ("64", juce::sendNotificationSync);
    pump();
    EXPECT_EQ (popup.tempoSlider.getValue(), 64.0);
    EXPECT_EQ (sent.back(), 64);
}

TEST_F (PracticePopupTest, RegressionTypedTempoBoxStopsShortOfTheBpmCaption)
{
    // While a tempo was typed, its box covered the left pixels of the "B" of "BPM"
    // (the popup as the product places it in a 1350-pixel editor). At every width
    // the box ends a pixel or more before the caption's ink, and the widest tempo
    // still fits in it.
    for (const float editorWidth : { 700.0f, 970.0f, 1350.0f, 2560.0f })
    {
        SCOPED_TRACE (editorWidth);
        // Built anew for each width, so no layout or open editor carries over from the previous
        // size.
        MetronomePopupWindow popup;
        parent.setSize ((int) editorWidth, (int) (0.7125f * editorWidth));
        parent.addAndMakeVisible (popup);
        // At 1350 the popup is 911.25 wide and about 247.9 high, centred in a parent 961 pixels
        // high.
        const float w = 0.675f * editorWidth, h = 0.272f * w;
        popup.setFloatBounds (0.5f * (editorWidth - w), 0.5f * ((float) parent.getHeight() - h), w, h);

        popup.tempoField.onDoubleClick();
        auto* box = popup.tempoValueLabel.getCurrentTextEditor();
        ASSERT_NE (box, nullptr);
        // The box and the caption live in different components, so both are converted to the
        // popup's coordinates before they are compared.
        const auto boxInPopup = popup.getLocalArea (box, box->getLocalBounds());

        auto& caption = popup.tempoCaption;
        const auto shot = caption.createComponentSnapshot (caption.getLocalBounds(), true, 1.0f);
        int firstInkedColumn = -1;
        // Searches column by column from the left for the first pixel that is not fully
        // transparent. The break leaves just the inner loop; the outer one ends because
        // firstInkedColumn is no longer negative.
        for (int x = 0; x < shot.getWidth() && firstInkedColumn < 0; ++x)
            for (int y = 0; y < shot.getHeight(); ++y)
                if (shot.getPixelAt (x, y).getAlpha() > 0)
                {
                    firstInkedColumn = x;
                    break;
                }
        // -1 would mean the caption drew nothing, and the position worked out from it would be
        // meaningless.
        ASSERT_GE (firstInkedColumn, 0);
        const int captionInk = popup.getLocalPoint (&caption, juce::Point<int> (firstInkedColumn, 0)).x;
        // getRight() is the column just after the box, so a strict "less than" leaves at least one
        // free column before the ink.
        EXPECT_LT (boxInPopup.getRight(), captionInk) << "box " << boxInPopup.toString() << ", caption ink from " << captionInk;

        const auto& font = popup.tempoValueLabel.getFont();
        EXPECT_LE (font.getStringWidthFloat ("300"), (float) boxInPopup.getWidth());

        // The popup is local to this pass while parent lives on, so the editor is closed and the
        // popup detached before it is destroyed.
        popup.tempoValueLabel.hideEditor (true);
        parent.removeChildComponent (&popup);
    }
}

TEST_F (PracticePopupTest, MetronomePopupButtonsBeatsVolumeAndTrainerButton)
{
    MetronomePopupWindow popup;
    parent.addAndMakeVisible (popup);
    popup.setFloatBounds (41.6f, 290.0f, 1196.8f, 325.5f);

    int played = 0, paused = 0, background = 0, trainerClicks = 0;
    std::vector<int> beatRequests;
    popup.playButtonClicked = [&] { ++played; };
    popup.pauseButtonClicked = [&] { ++paused; };
    popup.backgroundClicked = [&] { ++background; };
    popup.trainerButtonClicked = [&] { ++trainerClicks; };
    popup.beatsButtonClicked = [&] (int beats) { beatRequests.push_back (beats); };

    EXPECT_TRUE (popup.playButton.isVisible());
    EXPECT_FALSE (popup.pauseButton.isVisible());
    popup.playButton.onClick();
    EXPECT_FALSE (popup.playButton.isVisible());
    EXPECT_TRUE (popup.pauseButton.isVisible());
    // Lit by hand so that the pause click has something to clear.
    popup.dots.lightBeat (0);
    popup.pauseButton.onClick();
    EXPECT_TRUE (popup.playButton.isVisible());
    EXPECT_FALSE (popup.dots.dots[0]->lit);
    EXPECT_EQ (played, 1);
    EXPECT_EQ (paused, 1);

    // 2 and 13 are the ends of the beat range, where one button goes dead; 7 stands for everything
    // between.
    for (const auto [count, minus, plus] : { std::tuple { 2, false, true }, std::tuple { 7, true, true },
                                             std::tuple { 13, true, false } })
    {
        popup.beatCount = count;
        popup.updateBeatsDisplay();
        EXPECT_EQ (popup.beatsMinusButton.isEnabled(), minus) << count;
        EXPECT_EQ (popup.beatsPlusButton.isEnabled(), plus) << count;
        EXPECT_EQ (popup.beatCountLabel.getText(), juce::String (count));
    }
    // The count is still 13 from the loop. The requests are 12 and 14 because the popup does not
    // change its own count; if it did, the second would be 13. Calling onClick directly also gets
    // past the disabled plus button.
    popup.beatsMinusButton.onClick();
    popup.beatsPlusButton.onClick();
    EXPECT_EQ (beatRequests, (std::vector<int> { 12, 14 })) << "the owner decides; the popup asks";

    // The volume button shows and hides its slider; a click on the background hides it.
    popup.volumeButton.onClick();
    EXPECT_TRUE (popup.volumeSlider.isVisible());
    EXPECT_EQ (popup.volumeButton.contentName, "volume_button_on_svg");
    popup.volumeButton.onClick();
    EXPECT_FALSE (popup.volumeSlider.isVisible());
    // Opens the slider a third time so that the background click has something to close.
    popup.volumeButton.onClick();
    popup.mouseUp (mouseEvent (popup, leftButton, { 5.0f, 5.0f }));
    EXPECT_FALSE (popup.volumeSlider.isVisible());
    EXPECT_FALSE (popup.volumeButton.on);
    // Just the click on the popup itself counts; the button clicks before it did not reach this
    // callback.
    EXPECT_EQ (background, 1);

    // The trainer button's own flag flips on its clicks; note, sound and volume turn it off.
    popup.trainerButton.onClick();
    EXPECT_TRUE (popup.trainerButton.on);
    EXPECT_EQ (popup.trainerButton.contentName, "speed_trainer_button_on_svg");
    // One click does two things here: it turns the trainer flag off and opens the slider, which
    // the next trainer click has to close again.
    popup.volumeButton.onClick();
    EXPECT_FALSE (popup.trainerButton.on);
    EXPECT_TRUE (popup.volumeSlider.isVisible());
    popup.trainerButton.onClick();
    EXPECT_FALSE (popup.volumeSlider.isVisible()) << "the trainer button closes the volume slider";
    popup.noteButton.onClick();
    EXPECT_FALSE (popup.trainerButton.on);
    // The two direct clicks are reported, but being switched off by the volume and note buttons is
    // not.
    EXPECT_EQ (trainerClicks, 2);
}

TEST_F (PracticePopupTest, SpeedTrainerIsDarkAndLockedWhileOff)
{
    MetronomeTrainerPopupWindow trainer;
    parent.addAndMakeVisible (trainer);
    trainer.setFloatBounds (100.0f, 300.0f, 940.0f, 170.0f);
    const auto colours = MetronomeColors::getInstance();

    std::vector<bool> switched;
    std::vector<int> jumps, intervals;
    trainer.isOnValueChanged = [&] (bool on) { switched.push_back (on); };
    trainer.jumpValueChanged = [&] (int n) { jumps.push_back (n); };
    trainer.intervalValueChanged = [&] (int n) { intervals.push_back (n); };
    // Lets any start values arrive first. They are then cleared, so the later back() checks see
    // values caused by the typing.
    pump();
    jumps.clear();
    intervals.clear();

    // Takes a new snapshot on each call, so the same spot near the corner shows the panel colour
    // of the current state.
    const auto innerPanel = [&] {
        return trainer.createComponentSnapshot (trainer.getLocalBounds(), false, 1.0f).getPixelAt (20, 20);
    };
    EXPECT_FALSE (trainer.jumpControl.isEnabled());
    EXPECT_FALSE (trainer.intervalValueLabel.isEnabled());
    EXPECT_EQ (trainer.firstLabel.findColour (juce::Label::textColourId), (*colours)[38]);
    EXPECT_EQ (innerPanel(), (*colours)[34]);

    // The switch notifies synchronously, so the callback, the enabled state and the colours are
    // all checked without pumping.
    trainer.tickBox.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (switched, std::vector<bool> { true });
    EXPECT_TRUE (trainer.jumpControl.isEnabled());
    EXPECT_TRUE (trainer.intervalValueLabel.isEnabled());
    EXPECT_EQ (trainer.firstLabel.findColour (juce::Label::textColourId), (*colours)[37]);
    EXPECT_EQ (trainer.jumpValueLabel.findColour (juce::Label::textColourId), (*colours)[39]);
    EXPECT_EQ (innerPanel(), (*colours)[33]);

    // Both values lie outside their ranges: 0 is raised to the jump's lower limit of 1, and 70 is
    // cut to the interval's upper limit of 50.
    trainer.jumpValueLabel.setText ("0", juce::sendNotificationSync);
    trainer.intervalValueLabel.setText ("70", juce::sendNotificationSync);
    // The owner's callbacks are read after the message loop has run, and they must carry the
    // clamped numbers, not the typed ones.
    pump();
    EXPECT_EQ (trainer.jumpControl.getValue(), 1.0);
    EXPECT_EQ (trainer.intervalControl.getValue(), 50.0);
    EXPECT_EQ (jumps.back(), 1);
    EXPECT_EQ (intervals.back(), 50);
    EXPECT_EQ (trainer.intervalValueLabel.getText(), "50");

    // Switched off, the values stay.
    trainer.tickBox.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (trainer.jumpControl.isEnabled());
    EXPECT_EQ (trainer.intervalControl.getValue(), 50.0);
}

//==============================================================================
TEST_F (PracticePopupTest, ReferencePitchIsTypedArrowedAndKeyed)
{
    FineTuneSliderExtended pitch;
    parent.addAndMakeVisible (pitch);
    pitch.setFloatBounds (160.0f, 298.0f, 110.0f, 29.0f);
    // The range comes before the value, since a value is clamped to the range in force when it is
    // set.
    pitch.setRange (400.0, 480.0, 1.0);
    pitch.setValue (440.0, juce::sendNotificationSync);
    EXPECT_EQ (pitch.valueLabel.getText(), "440 Hz");

    struct Case
    {
        const char* typed;
        double value;
    };
    // The unit may be typed along with the number, as in "455 Hz". 999 and 12 end at the limits
    // 480 and 400, and text without a number leaves 400 in place.
    for (const auto& c : { Case { "455 Hz", 455.0 }, Case { "999", 480.0 }, Case { "12", 400.0 }, Case { "", 400.0 },
                           Case { "abc", 400.0 } })
    {
        pitch.valueLabel.setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (pitch.getValue(), c.value) << c.typed;
        // The label is written back with its unit, even when the value stayed the same.
        EXPECT_EQ (pitch.valueLabel.getText(), juce::String ((int) c.value) + " Hz") << c.typed;
    }

    // A double-click opens the editor whatever modifiers are held; it holds the
    // number alone and takes three digits at most.
    pitch.setValue (442.0, juce::sendNotificationSync);
    pitch.mouseDoubleClick (mouseEvent (pitch, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier
                                                                    | juce::ModifierKeys::ctrlModifier
                                                                    | juce::ModifierKeys::shiftModifier)));
    ASSERT_TRUE (pitch.valueLabel.isBeingEdited());
    auto* editor = pitch.valueLabel.getCurrentTextEditor();
    EXPECT_EQ (editor->getName(), "pitchValueEditor");
    EXPECT_EQ (editor->getText(), "442");
    // The whole number is selected, so the first key typed replaces it.
    EXPECT_EQ (editor->getHighlightedText(), "442");
    editor->setText ({}, false);
    // As in the tempo field, the letters drop out and 4567 is cut to 456.
    editor->insertTextAtCaret ("4x5y67");
    EXPECT_EQ (editor->getText(), "456");
    // 456 lies within the range, so it would become the pitch if the text were not discarded.
    pitch.valueLabel.hideEditor (true);

    // The arrows stop at the ends of the range.
    pitch.setValue (400.0, juce::sendNotificationSync);
    pitch.downButton.onClick();
    pump();
    EXPECT_EQ (pitch.getValue(), 400.0);
    pitch.setValue (480.0, juce::sendNotificationSync);
    pitch.upButton.onClick();
    pump();
    EXPECT_EQ (pitch.getValue(), 480.0);
    // Starts from 480, where the up arrow had no effect, and shows that one click moves by 1.
    pitch.downButton.onClick();
    pump();
    EXPECT_EQ (pitch.getValue(), 479.0);

    struct KeyCase
    {
        juce::KeyPress key;
        bool handled;
        double value;
    };
    pitch.setValue (440.0, juce::sendNotificationSync);
    // The rows form a chain, each starting from the value the last one left: 440, 400, 480, 479,
    // 400, 401. Delete acts like Home. The last two keys are refused, which must both return false
    // and leave 401 alone.
    for (const auto& k : { KeyCase { juce::KeyPress (juce::KeyPress::homeKey), true, 400.0 },
                           KeyCase { juce::KeyPress (juce::KeyPress::endKey), true, 480.0 },
                           KeyCase { juce::KeyPress (juce::KeyPress::pageDownKey), true, 479.0 },
                           KeyCase { juce::KeyPress (juce::KeyPress::deleteKey), true, 400.0 },
                           KeyCase { juce::KeyPress (juce::KeyPress::pageUpKey), true, 401.0 },
                           KeyCase { juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::shiftModifier, 0), false, 401.0 },
                           KeyCase { juce::KeyPress ('x'), false, 401.0 } })
    {
        EXPECT_EQ (pitch.keyPressed (k.key), k.handled) << k.key.getTextDescription();
        EXPECT_EQ (pitch.getValue(), k.value) << k.key.getTextDescription();
    }
}

TEST_F (PracticePopupTest, TunerPicturesComeFromTheirTableAndTheCache)
{
    EXPECT_FALSE (loadTunerImage ("NoSuchPicture").isValid());
    // Asked a second time because a remembered miss must give an invalid image too.
    EXPECT_FALSE (loadTunerImage ("NoSuchPicture").isValid());
    EXPECT_FALSE (loadTunerImage (nullptr).isValid());

    const auto arrow = loadTunerImage ("TunerArrow");
    // Needed before the cache check: two invalid images both have null pixel data and would
    // compare equal without proving anything.
    ASSERT_TRUE (arrow.isValid());
    EXPECT_EQ (arrow.getBounds(), juce::Rectangle<int> (0, 0, 56, 64));
    // Images are shared handles, so the same pixel data pointer means the second call returned the
    // stored picture and did not load it again.
    EXPECT_EQ (loadTunerImage ("TunerArrow").getPixelData(), arrow.getPixelData()) << "served from the cache";

    for (int i = 0; i < tuner::numLeds; ++i)
    {
        const auto strip = TunerComponent::loadLedImage (i);
        ASSERT_TRUE (strip.isValid()) << i;
        // A strip holds its frames one above the other, so its height must divide evenly or the
        // frames would be cut in the wrong places.
        EXPECT_EQ (strip.getHeight() % tuner::numLedFrames, 0) << i;
    }
    for (int i = 0; i < tuner::numNotes; ++i)
        EXPECT_TRUE (TunerComponent::loadNoteImage (i).isValid()) << i;
    // The loop above needs a valid strip for each index below numLeds, so 21 lies past the last
    // one and must give an invalid image.
    EXPECT_FALSE (TunerComponent::loadLedImage (21).isValid());

    TunerMuteButton mute;
    EXPECT_EQ (mute.offImage.getBounds(), juce::Rectangle<int> (0, 0, 198, 77));
    // (99, 38) is the middle of the 198 by 77 picture. A difference there shows that the two
    // states are not the same frame cut out twice.
    EXPECT_NE (mute.offImage.getPixelAt (99, 38), mute.onImage.getPixelAt (99, 38)) << "two different frames";
}
