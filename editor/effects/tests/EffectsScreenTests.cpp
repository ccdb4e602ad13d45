/*
 * Checks the delay and reverb pedals on their own and then together on the effects screen. The
 * delay tests drive one pedal through typed text, taps, clicks and parameter changes, and read the
 * result back from the parameters and the displays. Parameter changes are followed by a run of the
 * message queue before the widgets are read. Tap series are fed with made-up times where the
 * length of an interval matters, so those results do not depend on the speed of the machine. The
 * widget tests call the paint and mouse handlers directly.
 */
#include "EffectsTestSupport.h"

#include "editor/screens/MorvaneFXSection.h"

#include <gtest/gtest.h>

using namespace std::chrono;

namespace
{
// The pedal stands alone, without a screen around it. Its origin is deliberately fractional here,
// so layout checks also cover the way float rectangles become integer bounds; 295 by 624 is half
// of the 590 by 1248 design size.
struct DelayPedal : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    fxtest::Parameters parameters;
    juce::Label tooltipBar;
    MorvaneDelaySubSection delay { parameters.parameters, &tooltipBar };

    DelayPedal()
    {
        delay.setFloatBounds (0.3f, 0.2f, 295.0f, 624.0f);
        delay.setVisible (true);
    }

    /** Types into the time display as a player does and commits it. */
    void typeTime (const juce::String& text)
    {
        delay.timeDisplay.showEditor();
        auto* editor = delay.timeDisplay.getCurrentTextEditor();
        // A failed ASSERT leaves just this helper, not the test that called it; it keeps the lines
        // below from using a null editor.
        ASSERT_NE (editor, nullptr);
        // With the old text selected, the insertion replaces it; an empty string therefore clears
        // the display.
        editor->selectAll();
        editor->insertTextAtCaret (text);
        // The argument says whether to discard the edit; false commits the text.
        delay.timeDisplay.hideEditor (false); // Return, or the focus lost
        fxtest::runMessages();
    }
};

// Adds a switch between free time and note values, set through the parameter as a preset would.
struct Sync : DelayPedal
{
    void set (bool on)
    {
        parameters.setPlain ("Delay-Sync", on ? 1.0f : 0.0f);
        fxtest::runMessages();
    }
};
} // namespace

TEST_F (DelayPedal, ShowsTheTimeOrTheNoteControlsBySync)
{
    EXPECT_TRUE (delay.timeKnob.isVisible() && delay.timeDisplay.isVisible() && delay.unitLabel.isVisible());
    EXPECT_FALSE (delay.noteKnob.isVisible() || delay.noteDisplay.isVisible());
    // These are the defaults: sync off, 330 ms and, further down, note index 4, shown as 1/8D.
    EXPECT_EQ (delay.timeDisplay.getText(), "330");
    EXPECT_EQ (delay.unitLabel.getText(), "MS");

    parameters.setPlain ("Delay-Sync", 1.0f); // a preset or the host
    fxtest::runMessages();
    EXPECT_TRUE (delay.noteKnob.isVisible() && delay.noteDisplay.isVisible());
    EXPECT_FALSE (delay.timeKnob.isVisible() || delay.timeDisplay.isVisible() || delay.unitLabel.isVisible());
    EXPECT_EQ (delay.noteDisplay.getText(), "1/8D");

    parameters.setPlain ("Delay-Note", 12.0f);
    fxtest::runMessages();
    EXPECT_EQ (delay.noteDisplay.getText(), "1/1");
}

TEST_F (DelayPedal, TypedTimesEndInsideTheRange)
{
    // Times snap to steps of 5 and are held between 30 and 910: 333 becomes 335, 7 becomes 30 and
    // 999 becomes 910. In the second group the filter acts first: "-50" loses its minus, "1e9" is
    // left as 19 and so ends at 30, "12,5" turns into 125, and the long row of nines is cut to
    // 999.
    const std::pair<const char*, float> cases[] = {
        { "333", 335.0f }, { "", 30.0f },   { "7", 30.0f },   { "999", 910.0f }, { "250", 250.0f },
        // Only digits reach the display, three at most.
        { "abc", 30.0f },  { "-50", 50.0f }, { "1e9", 30.0f }, { "12,5", 125.0f }, { "9999999", 910.0f },
    };
    for (auto [typed, expected] : cases)
    {
        // None of the cases ends at 500, so a commit that did nothing cannot pass.
        parameters.setPlain ("Delay-Time", 500.0f);
        fxtest::runMessages();
        typeTime (typed);
        EXPECT_EQ (parameters.plain ("Delay-Time"), expected) << "typed \"" << typed << "\"";
        // The display must show the corrected value, not the text that was typed.
        EXPECT_EQ (delay.timeDisplay.getText(), juce::String ((int) expected)) << typed;
    }
}

TEST_F (DelayPedal, TextReachingTheDisplayOtherwiseIsParsedSafely)
{
    // No editor filter stands in the way here, so the parser sees the signs and commas itself.
    // "420,5" stops at the comma and gives 420, where typing would have dropped the comma; "-400"
    // is negative and ends at the minimum, and a number too long for an integer ends at the
    // maximum.
    const std::pair<const char*, float> cases[] = {
        { "", 30.0f },     { "abc", 30.0f },  { "-400", 30.0f }, { "1e9", 30.0f }, { "420,5", 420.0f },
        { "  615", 615.0f }, { "99999999999999999999999", 910.0f }, { "+90", 90.0f },
    };
    for (auto [text, expected] : cases)
    {
        parameters.setPlain ("Delay-Time", 500.0f);
        fxtest::runMessages();
        // The synchronous notification makes the display's listeners run inside this call, as if
        // an edit had just been committed.
        delay.timeDisplay.setText (text, juce::sendNotificationSync);
        fxtest::runMessages();
        const float value = parameters.plain ("Delay-Time");
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_EQ (value, expected) << "\"" << text << "\"";
    }
}

TEST_F (DelayPedal, DisplayEditorTakesThreeDigitsInTheDisplayFont)
{
    delay.timeDisplay.showEditor();
    auto* editor = delay.timeDisplay.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The fresh editor has the old text selected, so this replaces "330". The letter is dropped
    // before the length is limited: "12a45" leaves 1245, of which 124 fits.
    editor->insertTextAtCaret ("12a45");
    EXPECT_EQ (editor->getText(), "124");
    EXPECT_EQ (editor->getFont().getTypefaceName(), (*delay.fonts)[15].getTypefaceName());
    EXPECT_NEAR (editor->getFont().getHeight(), 0.9f * delay.timeDisplay.localFloatBounds.getHeight(), 0.01f);
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xFFB2C9E1));
    delay.timeDisplay.hideEditor (false);
    fxtest::runMessages();
    // The committed 124 snaps to the nearest step of 5.
    EXPECT_EQ (parameters.plain ("Delay-Time"), 125.0f);
}

TEST_F (Sync, TapsSetTheTimeOrTheNote)
{
    const auto t0 = steady_clock::now();
    set (false);
    delay.tapTempo.tap (t0);
    // The first tap only starts the timing; this one reports 333 ms, which goes to the time
    // because sync is off.
    delay.tapTempo.tap (t0 + milliseconds (333));
    fxtest::runMessages();
    EXPECT_EQ (parameters.plain ("Delay-Time"), 335.0f);
    EXPECT_EQ (parameters.plain ("Delay-Note"), 4.0f) << "unchanged";
    EXPECT_EQ (delay.timeDisplay.getText(), "335");

    set (true);
    delay.tapTempo.setTempoSource ([] { return 120; });
    // The pause of more than 1999 ms starts a new series, so the 333 ms from before do not enter
    // the average.
    delay.tapTempo.tap (t0 + seconds (10));
    delay.tapTempo.tap (t0 + seconds (10) + milliseconds (500));
    fxtest::runMessages();
    // 120 BPM times 0.5 s gives f = 60, which falls between the bounds 52.5 and 70 and picks index
    // 6, a quarter.
    EXPECT_EQ (parameters.plain ("Delay-Note"), 6.0f);
    EXPECT_EQ (parameters.plain ("Delay-Time"), 335.0f) << "unchanged";
    EXPECT_EQ (delay.noteDisplay.getText(), "1/4");

    set (false);
    delay.tapTempo.tap (t0 + seconds (20));
    // 1500 ms is still within the longest pause of 1999 ms, so it counts as an interval and is
    // reported in full; the limit of 910 comes from the parameter.
    delay.tapTempo.tap (t0 + seconds (21) + milliseconds (500));
    fxtest::runMessages();
    EXPECT_EQ (parameters.plain ("Delay-Time"), 910.0f) << "a tapped 1500 ms snaps to the range";
}

TEST_F (DelayPedal, TapButtonClickTaps)
{
    int reports = 0;
    // Replaces the pedal's own handler, so the clicks are counted and set no time. They are timed
    // by the real clock and have to follow each other within 1999 ms to form one interval.
    delay.tapTempo.onTimeUpdate = [&] (int, int) { ++reports; };
    fxtest::click (delay.tapButton);
    fxtest::click (delay.tapButton);
    EXPECT_EQ (reports, 1);
    EXPECT_EQ (delay.tapButton.getName(), "Tap Tempo Button");
    EXPECT_EQ ((int) delay.tapButton.tooltipId, 87);
}

TEST_F (DelayPedal, MonoDisablesPingPongShowingTheStoredState)
{
    // The picture comparisons below need loaded images.
    delay.loadImages (true);
    parameters.setPlain ("Delay-Ping-Pong", 1.0f);
    fxtest::runMessages();
    delay.setMonoMode (true);
    EXPECT_FALSE (delay.pingPongSwitch.isEnabled());
    EXPECT_TRUE (delay.pingPongSwitch.getToggleState());
    // Two empty images compare equal, so the comparison on the next line means something only once
    // the picture is known to exist.
    EXPECT_TRUE (delay.pingPongSwitch.currentPicture().isValid());
    EXPECT_TRUE (delay.pingPongSwitch.currentPicture() == delay.pingPongSwitch.disabledOnImage);

    // The click is aimed at a point of the pedal, not handed to the switch, so the disabled state
    // can take effect.
    kxtest::windowClick (delay, delay.pingPongSwitch.getBounds().getCentre().toFloat());
    EXPECT_EQ (parameters.plain ("Delay-Ping-Pong"), 1.0f) << "a disabled switch cannot be clicked";
    EXPECT_TRUE (delay.pingPongSwitch.getToggleState()) << "it still shows the stored state";
    EXPECT_TRUE (delay.pingPongSwitch.currentPicture() == delay.pingPongSwitch.disabledOnImage);

    delay.setMonoMode (false);
    EXPECT_TRUE (delay.pingPongSwitch.isEnabled());
    EXPECT_TRUE (delay.pingPongSwitch.currentPicture() == delay.pingPongSwitch.onImage);
    // The stored state was on throughout, so the first click that gets through turns it off.
    kxtest::windowClick (delay, delay.pingPongSwitch.getBounds().getCentre().toFloat());
    EXPECT_EQ (parameters.plain ("Delay-Ping-Pong"), 0.0f);

    // A switch inside a disabled parent is greyed too.
    delay.setEnabled (false);
    // JUCE counts a component as enabled only if its parents are too; the sync switch itself was
    // not touched and is off, hence the disabled-off picture.
    EXPECT_TRUE (delay.syncSwitch.currentPicture() == delay.syncSwitch.disabledOffImage);
}

TEST_F (DelayPedal, FootSwitchAndTheClickAreasAroundTheButtons)
{
    int reports = 0;
    delay.onPowerButtonClicked = [&] { ++reports; };
    // The click area reaches 10 pixels beyond the switch on each side, so a point 6 pixels outside
    // the corner misses the switch and hits the area. The assertion confirms that before the click
    // relies on it.
    const auto outside = delay.footSwitch.getBounds().getTopLeft().toFloat().translated (-6.0f, -6.0f);
    ASSERT_EQ (delay.getComponentAt (outside.roundToInt()), &delay.footSwitchArea);
    kxtest::windowClick (delay, outside);
    EXPECT_EQ (parameters.plain ("Delay-On"), 1.0f);
    EXPECT_TRUE (delay.lamp.isOn);
    // One click must give one report, although it changes both the button and the parameter.
    EXPECT_EQ (reports, 1);

    parameters.setPlain ("Delay-On", 0.0f); // a preset
    fxtest::runMessages();
    EXPECT_FALSE (delay.lamp.isOn);
    // A change from outside is reported as well, not just a click.
    EXPECT_EQ (reports, 2);

    int taps = 0;
    delay.tapTempo.onTimeUpdate = [&] (int, int) { ++taps; };
    const auto nearTap = delay.tapButton.getBounds().getBottomRight().toFloat().translated (6.0f, 6.0f);
    ASSERT_EQ (delay.getComponentAt (nearTap.roundToInt()), &delay.tapButtonArea);
    kxtest::windowClick (delay, nearTap);
    kxtest::windowClick (delay, nearTap);
    // Two clicks make one interval. A click that tapped twice would raise the count.
    EXPECT_EQ (taps, 1);
}

TEST_F (DelayPedal, PlacesItsControlsOnThePedal)
{
    // The scale is 0.5, so the Mix knob starts at 0.3 + 42.5 = 42.8 and 0.2 + 235.5 = 235.7 and is
    // 61 wide.
    const float k = 295.0f / 590.0f;
    const auto mix = delay.mixKnob.getBounds();
    EXPECT_EQ (mix, kxtest::floatRule (0.3f + 85.0f * k, 0.2f + 471.0f * k, 122.0f * k, 122.0f * k));
    // The two knobs can share one place because sync shows one and hides the other.
    EXPECT_EQ (delay.timeKnob.getBounds(), delay.noteKnob.getBounds());
    EXPECT_EQ (delay.footSwitchArea.getBounds(), delay.footSwitch.getBounds().expanded (10));
    const float H = 624.0f, D = 0.105f * H, E = 0.019f * H;
    const float cx = 0.3f + 0.5005f * 295.0f, cy = 0.2f + 0.5063f * H;
    EXPECT_EQ (delay.noteDisplay.getBounds(), kxtest::floatRule (cx - D / 2.0f, cy - E / 2.0f, D, E));
    // The unit takes the right 40 % of the same box: D is 65.52 here, so the label begins 39.3
    // from its left edge and is 26.2 wide.
    EXPECT_EQ (delay.unitLabel.getBounds(), kxtest::floatRule (cx - D / 2.0f + 0.6f * D, cy - E / 2.0f, 0.4f * D, E));
    EXPECT_NEAR (delay.timeDisplay.getFont().getHeight(), 0.9f * E, 0.01f);

    // Value labels of Mix and Feedback: whole per cent, above their knobs.
    parameters.setPlain ("Delay-Mix", 37.0f);
    fxtest::runMessages();
    // No mouse press brings the label up here, so it is shown, filled and placed by hand.
    delay.mixValueLabel.setVisible (true);
    delay.mixKnob.updateValueLabel();
    delay.mixKnob.positionValueLabel();
    EXPECT_EQ (delay.mixValueLabel.valueText + delay.mixValueLabel.suffix, "37 %");
    EXPECT_LT (delay.mixValueLabel.getBottom(), delay.mixKnob.getY());
}

TEST (DelayPedalWidgets, TapButtonLightsOnlyWhenPressedAndForOneFrameAfterAShortPress)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TapTempoButton button ("Tap Tempo Button");
    button.loadImages();
    button.setFloatBounds (0.0f, 0.0f, 83.0f, 83.0f);
    // Paints into a clear image with the hover and press flags passed in, so no mouse or window is
    // needed. Every call is a real paint and uses up a pending latch.
    auto draw = [&button] (bool highlighted, bool down) {
        juce::Image image (juce::Image::ARGB, 83, 83, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    };
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        // Looks at every third pixel in both directions, which is enough to tell the two pictures
        // apart and quicker than a full comparison.
        for (int y = 0; y < a.getHeight(); y += 3)
            for (int x = 0; x < a.getWidth(); x += 3)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    const auto off = draw (false, false);
    const auto pressed = draw (false, true);
    // If both states looked alike, the comparisons below would hold whatever the button did.
    ASSERT_FALSE (same (off, pressed));
    EXPECT_TRUE (same (draw (true, false), off)) << "hover does not light it";

    button.pressLatch = true; // a press that ended before it was painted
    EXPECT_TRUE (same (draw (false, false), pressed));
    // The paint before this one has used up the latch, so the same flags now give the released
    // picture. This is why the two calls must stay in this order.
    EXPECT_TRUE (same (draw (false, false), off)) << "then released";

    // The plain picture button lights on hover too.
    PngTextButton plain ("b");
    // Both buttons get the same pictures, so a difference can come only from the way they treat
    // hover.
    plain.offImage = button.offImage;
    plain.onImage = button.onImage;
    plain.setFloatBounds (0.0f, 0.0f, 83.0f, 83.0f);
    juce::Image hovered (juce::Image::ARGB, 83, 83, true);
    {
        juce::Graphics g (hovered);
        plain.paintButton (g, true, false);
    }
    EXPECT_FALSE (same (hovered, off));
}

TEST (DelayPedalWidgets, LabelWithTooltipShowsItsTextInTheBar)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Label bar;
    MorvaneLabelWithTooltip label ("0000", juce::Justification::left);
    // The name is made from the initial text.
    EXPECT_EQ (label.getName(), "0000_label");
    const auto e = kxtest::mouseAt (label, {}, {}, {});
    // Comes before the bar is assigned on purpose: entering without a bar must be harmless.
    label.mouseEnter (e); // no bar: nothing
    label.tooltipBar = &bar;
    label.tooltipId = delayTimeDisplayEditable;
    label.mouseEnter (e);
    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getText(), getTooltipText (delayTimeDisplayEditable));
    // An ID without a text would satisfy the comparison above with two empty strings.
    EXPECT_FALSE (bar.getText().isEmpty());
    label.mouseExit (e);
    EXPECT_FALSE (bar.isVisible());
    EXPECT_TRUE (bar.getText().isEmpty());
}

//==============================================================================
TEST (ReverbPedal, ValueLabelsLampAndNames)
{
    juce::ScopedJuceInitialiser_GUI gui;
    fxtest::Parameters parameters;
    // Set before the pedal exists, so the lamp has to take its state from the parameter during
    // construction instead of waiting for a change.
    parameters.setPlain ("Reverb-On", 1.0f);
    MorvaneReverbSubSection reverb (parameters.parameters, nullptr);
    EXPECT_TRUE (reverb.lamp.isOn) << "lit from the start when on";
    reverb.setFloatBounds (0.0f, 0.0f, 295.0f, 624.0f);

    const char* names[] = { "Reverb Mix Knob", "Reverb Size Knob", "Reverb Low Cut Knob", "Reverb Pre-Delay Knob" };
    // The tooltip numbers follow a different order from the knobs, so they cannot be derived from
    // the index.
    const int tooltips[] = { 91, 89, 92, 90 };
    const char* defaults[] = { "50 %", "5.5", "50 Hz", "0 ms" };
    for (size_t i = 0; i < 4; ++i)
    {
        auto& knob = *reverb.knobs[i];
        EXPECT_EQ (knob.getName(), names[i]);
        EXPECT_EQ ((int) knob.tooltipId, tooltips[i]);
        knob.valueLabel->setVisible (true);
        knob.updateValueLabel();
        knob.positionValueLabel();
        // Size has no unit: its suffix is empty and its one decimal stays.
        EXPECT_EQ (knob.valueLabel->valueText + knob.valueLabel->suffix, defaults[i]);
    }
    EXPECT_EQ (reverb.footSwitch.getName(), "Reverb Power Button");
    EXPECT_EQ ((int) reverb.footSwitch.tooltipId, 88);

    // Values truncated, not rounded.
    reverb.knobs[0]->valueLabel->setValue (35.7f);
    // Rounding would give 36 % and 13 ms; both values are chosen to tell the two apart.
    reverb.knobs[3]->valueLabel->setValue (12.9f);
    EXPECT_EQ (reverb.knobs[0]->valueLabel->valueText + reverb.knobs[0]->valueLabel->suffix, "35 %");
    EXPECT_EQ (reverb.knobs[3]->valueLabel->valueText + reverb.knobs[3]->valueLabel->suffix, "12 ms");

    // Upper row above, lower row below and 10 % wider.
    auto& mixLabel = *reverb.knobs[0]->valueLabel;
    // Index 2 is the first knob of the lower row; 0 and 1 form the upper one.
    auto& lowCutLabel = *reverb.knobs[2]->valueLabel;
    EXPECT_LT (mixLabel.getBottom(), reverb.knobs[0]->getY());
    EXPECT_GT (lowCutLabel.getY(), reverb.knobs[2]->getBottom());
    EXPECT_NEAR (lowCutLabel.localFloatBounds.getWidth(), 1.1f * mixLabel.localFloatBounds.getWidth(), 0.01f);

    int reports = 0;
    reverb.onPowerButtonClicked = [&] { ++reports; };
    parameters.setPlain ("Reverb-On", 0.0f); // a preset switches it off
    fxtest::runMessages();
    EXPECT_FALSE (reverb.lamp.isOn);
    EXPECT_EQ (reports, 1);
}

//==============================================================================
TEST (EffectsScreen, PlacesThePedalsOnTheHeadAndScalesThem)
{
    juce::ScopedJuceInitialiser_GUI gui;
    fxtest::Parameters parameters;
    MorvaneFXSection screen (parameters.parameters, nullptr);
    kxtest::ScreenFrame frame (parameters, screen);
    for (int width : { 1280, 2560 })
    {
        // Hi-DPI goes with the larger width, so each draw mode is laid out once.
        frame.showAtWidth (width, width >= 2560);
        const float s = (float) width / 2560.0f;
        // Reference rectangles at a width of 2560. At 1280 the delay pedal is expected at x = 302
        // and y = (168 - 66) * 0.5 = 51, 295 wide and 623 high.
        const std::pair<juce::Component*, juce::Rectangle<float>> children[] = {
            { &screen.delay, { 604, 168, 590, 1246 } },
            { &screen.reverb, { 1366, 168, 590, 1246 } },
            { &screen.ampPanel, { 551, 1021, 1458, 718 } },
            { &screen.cabStrip, { 441, 1739, 1678, 151 } } };
        for (auto [child, r] : children)
            EXPECT_EQ (kxtest::boundsIn (frame, *child), kxtest::floatRule (r.getX() * s, (r.getY() - 66.0f) * s, r.getWidth() * s,
                                                                             r.getHeight() * s))
                << child->getName() << " at " << width;
        EXPECT_NEAR (screen.ampPanel.scale, 0.5710659623146057 * s, 1e-9);
        // An exact comparison works because the two factors, 0.5 and 1, have exact floating-point
        // forms; the amp panel's scale above needs a tolerance.
        EXPECT_EQ (screen.delay.scale, s);
    }
    // Stacking: strip, head, then the pedals over it.
    EXPECT_LT (screen.getIndexOfChildComponent (&screen.cabStrip), screen.getIndexOfChildComponent (&screen.ampPanel));
    // Children with a higher index are drawn later and get the mouse first, so the pedals must
    // come after the head they stand on.
    EXPECT_LT (screen.getIndexOfChildComponent (&screen.ampPanel), screen.getIndexOfChildComponent (&screen.delay));
    EXPECT_LT (screen.getIndexOfChildComponent (&screen.delay), screen.getIndexOfChildComponent (&screen.reverb));
    EXPECT_TRUE (screen.ampPanel.shadowEnabled && screen.ampPanel.shadowPicture.isValid());

    // Mono: the delay's ping-pong is off limits.
    screen.setDelayMonoMode (true);
    EXPECT_FALSE (screen.delay.pingPongSwitch.isEnabled());

    int switched = 0;
    screen.onPedalSwitched = [&] { ++switched; };
    parameters.setPlain ("Delay-On", 1.0f);
    parameters.setPlain ("Reverb-On", 1.0f);
    fxtest::runMessages();
    // Both pedals report to the same callback of the screen, one call for each switch.
    EXPECT_EQ (switched, 2);
}
