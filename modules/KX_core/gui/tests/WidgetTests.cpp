/*
 * Drives the GUI widgets directly with synthetic mouse events and checks values, bounds, pixels
 * and undo steps. A small panel binds a knob and a fader to one parameter and a switch to another,
 * so a gesture runs from widget through attachment and parameter to the value tree and its undo
 * manager. Tests that count undo steps flush pending values into the tree before they undo. Static
 * and global settings that a test changes are put back by hand at its end. Each test first creates
 * the JUCE GUI initialiser, which components and the message loop depend on.
 */
#include "GuiTestSupport.h"

#include <modules/KX_core/gui/Buttons.h>
#include <modules/KX_core/gui/MorvaneSection.h>
#include <modules/KX_core/gui/Popups.h>
#include <tests/support/ParameterTreeProcessor.h>
#include <tests/support/WindowClick.h>

#include <gtest/gtest.h>

namespace
{
struct CountingComponent : FloatPrecisionComponent
{
    void resized() override { ++resizedCalls; }
    int resizedCalls = 0;
};

// The tests rely on these numbers: the range of 10 turns drag pixels into value changes, and the
// default of 5 is what a double-click must restore.
juce::AudioProcessorValueTreeState::ParameterLayout layout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout l;
    l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Gain", 1 }, "Gain",
                                                        juce::NormalisableRange<float> (0.0f, 10.0f, 0.001f), 5.0f));
    l.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "Power", 1 }, "Power", false));
    return l;
}

/** A panel with one knob, one fader and one switch, built by the section protocol. */
struct TestPanel : MorvaneSection
{
    explicit TestPanel (juce::AudioProcessorValueTreeState& state, juce::Label* bar = nullptr)
        : MorvaneSection (state, bar, false)
    {
        referenceSize = { 200, 100 };
        // The protocol calls the virtual overrides below. It has to start from this constructor
        // body, because during the base constructor those calls would not reach this class and its
        // widgets would not exist yet.
        runConstructionProtocol();
    }

    void addComponents() override
    {
        addAndMakeVisible (knob);
        addAndMakeVisible (fader);
        addAndMakeVisible (power);
        // Added without being made visible; the knob shows it during a gesture when the preference
        // or the Alt key asks for it.
        addChildComponent (label);
        steps.push_back ("addComponents");
    }
    void attachLabels() override
    {
        knob.valueLabel = &label;
        steps.push_back ("attachLabels");
    }
    void attachParameters() override
    {
        attachSlider (knobAttachment, knob, "Gain");
        // Both sliders share one parameter, so moving either one also moves the other.
        attachSlider (faderAttachment, fader, "Gain");
        attachButton (powerAttachment, power, "Power");
        steps.push_back ("attachParameters");
    }
    void setLambdas() override { steps.push_back ("setLambdas"); }
    void initialiseTooltips() override
    {
        knob.tooltipBar = tooltipBar;
        knob.tooltipId = gain1;
        steps.push_back ("initialiseTooltips");
    }
    void layoutComponents() override
    {
        // These are coordinates in the 200 by 100 design, scaled to the panel's real size on
        // layout.
        placeInDesign (knob, 10, 20, 50, 50);
        placeInDesign (fader, 80, 40, 100, 20);
        placeInDesign (power, 10, 80, 20, 10);
    }
    void paintWithoutBackground (juce::Graphics&) override { ++paintsWithoutBackground; }

    PngKnob knob { "Gain" };
    PopupLabelSlider fader { "Fader" };
    MorvaneBaseToggleButton power { "POWER" };
    KXSliderValueLabel label;
    // Declared after the widgets, so they are destroyed before them. An attachment detaches itself
    // from its widget in its destructor and needs that widget to be alive.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> knobAttachment, faderAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> powerAttachment;
    std::vector<std::string> steps;
    int paintsWithoutBackground = 0;
};

// Runs the message loop for 150 ms so that posted work, such as a triggered button click, is
// delivered before the test looks at the result.
void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (150); }

/** Parameter values reach the tree, and so the undo history, on the tree's own
    timer, whose period grows to half a second while nothing changes: hand them
    over now instead of hoping the timer ran while the test pumped messages. */
void flushToTree (kxtest::ParameterTreeProcessor& processor) { juce::ignoreUnused (processor.parameters.copyState()); }

const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto leftFine = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
} // namespace

TEST (FloatPrecision, BoundsAreTheSmallestIntegerContainerAndResizedRunsOncePerPlacement)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        juce::Rectangle<float> placed;
        juce::Rectangle<int> bounds;
        juce::Point<float> offset;
    };
    // The first row spans x from 10.25 to 30.75. Rounding the left edge down and the right edge up
    // gives 10 to 31, so the width is 21, one more than rounding 20.5 down would give. The offset
    // is what the integer origin lost: 0.25. For x = -0.25 the edge goes down to -1, not to 0,
    // which leaves an offset of 0.75.
    const Case cases[] = {
        { { 10.25f, 4.5f, 20.5f, 8.0f }, { 10, 4, 21, 9 }, { 0.25f, 0.5f } },
        { { 5.0f, 5.0f, 10.0f, 10.0f }, { 5, 5, 10, 10 }, { 0.0f, 0.0f } },
        { { 0.5f, 0.0f, 9.5f, 1.0f }, { 0, 0, 10, 1 }, { 0.5f, 0.0f } },
        { { -0.25f, 0.0f, 1.0f, 1.0f }, { -1, 0, 2, 1 }, { 0.75f, 0.0f } },
    };
    for (const auto& c : cases)
    {
        // A fresh component per case starts the call counter at zero.
        CountingComponent component;
        component.setFloatBounds (c.placed);
        EXPECT_EQ (component.getBounds(), c.bounds) << c.placed.toString();
        EXPECT_EQ (component.localFloatBounds, (juce::Rectangle<float> { c.offset.x, c.offset.y, c.placed.getWidth(), c.placed.getHeight() }));
        EXPECT_EQ (component.resizedCalls, 1);
        // In the first row the shifted edges, 10.35 and 30.85, still give 10 to 31. JUCE does not
        // call resized() for an unchanged size, so the second call has to come from setFloatBounds
        // itself. In the second row the width grows to 11, and the call must still come once, not
        // twice.
        component.setFloatBounds (c.placed.translated (0.1f, 0.0f)); // may keep the integer bounds
        EXPECT_EQ (component.resizedCalls, 2);
    }

    QuorelLabel label ("Channel Volume", 36);
    // This label lowercases its name and adds a suffix, while the centred label below keeps its
    // name as given.
    EXPECT_EQ (label.getName(), "channel volume_label");
    EXPECT_EQ (label.getJustificationType().getFlags(), 36);
    QuorelCentredLabel title ("textLabel", "Save recording");
    EXPECT_EQ (title.getName(), "textLabel");
    // The first pair is the centre: 50 - 40 / 2 = 30 and 20 - 10 / 2 = 15. The height of 10 also
    // becomes the font height.
    label.setCentredBoundsAndFontHeight (juce::Font(), 50.0f, 20.0f, 40.0f, 10.0f);
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (30, 15, 40, 10));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 10.0f);
}

TEST (Knobs, DragsWheelAndDoubleClickSetTheParameterAsOneUndoStepEach)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ParameterTreeProcessor processor (layout());
    TestPanel panel (processor.parameters);
    panel.setFloatBounds (0, 0, 200, 100);
    auto& knob = panel.knob;
    auto* gain = processor.parameters.getRawParameterValue ("Gain");
    // The expected values below depend on this: 25 px are a tenth of the travel and so change the
    // value by 1.
    ASSERT_EQ (knob.getMouseDragSensitivity(), 250); // 250 px for the whole 0..10 range

    struct Step
    {
        // The offset is measured from the press, not from the previous step, and negative is up.
        float dy;
        juce::ModifierKeys mods;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> drag; // relative to the press at (25, 100)
        bool wheel, doubleClick;
        float expected;
    };
    // All cases start from 3. In the mixed drags each stretch counts at its own rate: 25 fine
    // pixels add 0.1 and the next 25 plain ones add 1, giving 4.1 in either order. Applying the
    // new rate to the whole distance from the press would make the value jump when the key
    // changes. The 1000 px drag would add 40 and is held at 10.
    const Case cases[] = {
        { "plain drag up 25 px", { { -25.0f, left } }, false, false, 4.0f },
        { "plain drag down 50 px", { { 50.0f, left } }, false, false, 1.0f },
        { "fine drag up 25 px", { { -25.0f, leftFine } }, false, false, 3.1f },
        { "fine, then plain mid-drag", { { -25.0f, leftFine }, { -50.0f, left } }, false, false, 4.1f },
        { "plain, then fine mid-drag", { { -25.0f, left }, { -50.0f, leftFine } }, false, false, 4.1f },
        { "drag past the end stops at the maximum", { { -1000.0f, left } }, false, false, 10.0f },
        { "wheel one notch", {}, true, false, 3.15f },
        { "double-click returns to the default", {}, false, true, 5.0f },
    };

    for (const auto& c : cases)
    {
        processor.setPlain ("Gain", 3.0f);
        pump();
        flushToTree (processor);
        // Cleared after the flush, because a starting value that reached the tree later would join
        // the history and end up in the step being undone.
        processor.undoManager.clearUndoHistory();
        processor.undoManager.beginNewTransaction();
        ASSERT_NEAR (knob.getValue(), 3.0, 1e-6) << c.name;

        const juce::Point<float> press (25.0f, 100.0f);
        if (c.wheel)
        {
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = 0.1f;
            knob.mouseWheelMove (kxtest::mouseEvent (knob, press, {}, press), wheel);
        }
        else if (c.doubleClick)
        {
            knob.mouseDoubleClick (kxtest::mouseEvent (knob, press, left, press, 2));
        }
        else
        {
            // The press carries the modifiers of the first step, so a fine drag is fine from the
            // start.
            knob.mouseDown (kxtest::mouseEvent (knob, press, c.drag.front().mods, press));
            for (const auto& s : c.drag)
                knob.mouseDrag (kxtest::mouseEvent (knob, press.translated (0.0f, s.dy), s.mods, press, 1, true));
            // Released where the last drag event was, so the release adds no movement of its own.
            knob.mouseUp (kxtest::mouseEvent (knob, press.translated (0.0f, c.drag.back().dy), c.drag.back().mods, press, 1, true));
        }
        pump();
        // The gesture has to be in the tree before the undo, or the undo manager might have
        // nothing to revert.
        flushToTree (processor);
        EXPECT_NEAR (gain->load(), c.expected, 1e-3) << c.name;

        // A single undo must reach 3 again; a gesture recorded as several steps would stop at a
        // value in between.
        EXPECT_TRUE (processor.undoManager.undo()) << c.name;
        pump();
        EXPECT_NEAR (gain->load(), 3.0f, 1e-3) << c.name << ": one undo brings back the value before the gesture";
    }
}

TEST (Knobs, FaderDragIsRelativeAndControlCommandGesturesNeverReachTheWidget)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ParameterTreeProcessor processor (layout());
    TestPanel panel (processor.parameters);
    panel.setFloatBounds (0, 0, 200, 100);
    auto& fader = panel.fader;
    processor.setPlain ("Gain", 2.0f);

    // A press far from the handle does not jump; 25 px of the 250 px drag extent add 1.
    const juce::Point<float> press (90.0f, 10.0f);
    fader.mouseDown (kxtest::mouseEvent (fader, press, left, press));
    // No pump is needed here: on the message thread the attachment passes a parameter change to
    // the slider at once.
    EXPECT_NEAR (fader.getValue(), 2.0, 1e-6);
    fader.mouseDrag (kxtest::mouseEvent (fader, press.translated (25.0f, 0.0f), left, press, 1, true));
    fader.mouseUp (kxtest::mouseEvent (fader, press.translated (25.0f, 0.0f), left, press, 1, true));
    EXPECT_NEAR (fader.getValue(), 3.0, 1e-6);

    // The query is a global hook, so it is saved here and put back at the end; left replaced, it
    // would make knobs in later tests ignore their drags.
    const auto previousQuery = kx::metaKeyQuery;
    kx::metaKeyQuery = [] { return true; }; // the macOS Control key (Meta here) held
    int extraCalls = 0;
    panel.knob.additionalOnMouseDown = [&] { ++extraCalls; };
    const double before = panel.knob.getValue();
    const juce::Point<float> p (25.0f, 25.0f);
    panel.knob.mouseDown (kxtest::mouseEvent (panel.knob, p, leftFine, p));
    // Moving 100 px would change the value by 4, or by 0.4 in fine mode, so an unchanged value
    // shows that the gesture was dropped.
    panel.knob.mouseDrag (kxtest::mouseEvent (panel.knob, p.translated (0, -100), leftFine, p, 1, true));
    panel.knob.mouseUp (kxtest::mouseEvent (panel.knob, p.translated (0, -100), leftFine, p, 1, true));
    EXPECT_EQ (panel.knob.getValue(), before);
    // The extra mouse-down callback still runs, once for the whole gesture.
    EXPECT_EQ (extraCalls, 1);
    kx::metaKeyQuery = previousQuery;
}

TEST (Knobs, ValueLabelFollowsThePreferenceAndFormatsByTruncation)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ParameterTreeProcessor processor (layout());
    juce::Label bar;
    TestPanel panel (processor.parameters, &bar);
    panel.setFloatBounds (0, 0, 200, 100);
    auto& knob = panel.knob;
    panel.label.labelSize = { 30.0f, 10.0f };
    panel.label.verticalGap = 2.0f;
    const juce::Point<float> p (25.0f, 25.0f);

    // The preference is static and shared by all these knobs, so the test sets it explicitly and
    // turns it off again afterwards.
    KXPopupLabelKnob::showValuePopups = false;
    knob.mouseEnter (kxtest::mouseEvent (knob, p, {}, p));
    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getText(), "Gain (distortion amount).");
    knob.mouseDown (kxtest::mouseEvent (knob, p, left, p));
    EXPECT_FALSE (panel.label.isVisible());
    knob.mouseUp (kxtest::mouseEvent (knob, p, left, p));

    KXPopupLabelKnob::showValuePopups = true;
    knob.mouseDown (kxtest::mouseEvent (knob, p, left, p));
    EXPECT_TRUE (panel.label.isVisible());
    knob.positionValueLabel();
    // Centred over the knob (x 10, width 50), bottom 2 px above its top (y 20).
    EXPECT_EQ (panel.label.getBounds(), juce::Rectangle<int> (20, 8, 30, 10));
    knob.mouseUp (kxtest::mouseEvent (knob, p, left, p));
    EXPECT_FALSE (panel.label.isVisible());

    // With Alt the label outlives the release and its hiding is left to a timer, whereas the plain
    // release above hides it at once. Calling the timer callback directly spares the test the
    // wait.
    knob.mouseDown (kxtest::mouseEvent (knob, p, left.withFlags (juce::ModifierKeys::altModifier), p));
    knob.mouseUp (kxtest::mouseEvent (knob, p, left.withFlags (juce::ModifierKeys::altModifier), p));
    EXPECT_TRUE (panel.label.isVisible());
    EXPECT_TRUE (panel.label.hideScheduled);
    panel.label.timerCallback(); // the 400 ms hide
    EXPECT_FALSE (panel.label.isVisible());
    KXPopupLabelKnob::showValuePopups = false;

    knob.mouseExit (kxtest::mouseEvent (knob, p, {}, p));
    EXPECT_FALSE (bar.isVisible());
    EXPECT_TRUE (bar.getText().isEmpty());

    KXSliderValueLabel label;
    struct Case
    {
        float value;
        int decimals;
        bool trim;
        const char* expected;
    };
    // Digits are cut towards minus infinity: 1.239 gives 1.23, but -1.239 gives -1.24. The float
    // nearest to 0.29 lies slightly below it, so a bare cut in double precision would print 0.28;
    // the expected text rules that out. Trimming removes one zero at most and keeps a decimal, so
    // 12.00 becomes 12.0, and the zero of a whole number such as 50 stays.
    for (const auto& c : { Case { 0.5f, 2, true, "0.5" }, Case { 12.0f, 2, true, "12.0" }, Case { 1.239f, 2, true, "1.23" },
                           Case { 0.29f, 2, true, "0.29" }, Case { -1.239f, 2, true, "-1.24" }, Case { 50.0f, 0, false, "50" }, Case { 50.0f, 0, true, "50" }, Case { 0.0f, 1, true, "0.0" }, Case { 2.0f, 2, true, "2.0" },
                           Case { 1.5f, 2, false, "1.50" } })
    {
        label.decimals = c.decimals;
        label.trimTrailingZero = c.trim;
        label.setValue (c.value);
        EXPECT_EQ (label.valueText, c.expected) << c.value;
    }
    label.valueToText = [] (float v, int decimals) { return juce::String (v * 100.0f, 1) + "/" + juce::String (decimals); };
    // With this scale applied the text would start with 50000.0. The 2 after the slash is the
    // decimals setting left over from the last case above.
    label.valueScale = 1000.0f;
    label.setValue (0.5f);
    EXPECT_EQ (label.valueText, "50.0/2"); // no scale, truncation or trimming; only the decimals are passed
}

TEST (Knobs, FilmstripFrameFollowsTheValueAndThePanKnobRunsBackwards)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::Image strip (juce::Image::ARGB, 4, 4 * 127, true);
    // Frames are stacked downwards, 4 px apart, and the top-left pixel of each holds its index as
    // the red value. Reading that pixel back tells which frame was cut out; the highest index,
    // 126, fits in the 8-bit channel.
    for (int i = 0; i < 127; ++i)
        strip.setPixelAt (0, i * 4, juce::Colour ((juce::uint8) i, 0, 0));

    PngKnob knob ("k", 127, 4, 4);
    knob.setRange (0.0, 10.0);
    knob.setFilmstrip (strip);
    // The 127 frames span indices 0 to 126, so the middle value gives 0.5 * 126 = 63.
    for (const auto& [value, frame] : std::vector<std::pair<double, int>> { { 0.0, 0 }, { 5.0, 63 }, { 10.0, 126 } })
    {
        knob.setValue (value, juce::sendNotificationSync);
        EXPECT_EQ (knob.getFrameIndex(), frame) << value;
        EXPECT_EQ (knob.currentFrame.getPixelAt (0, 0).getRed(), frame) << value;
    }

    StereoPanKnob pan;
    pan.setRange (-100.0, 100.0);
    pan.setValue (-100.0);
    // The lowest value shows frame 0 although its proportion is 1.0, so the frame follows the
    // value and not the reversed travel.
    EXPECT_EQ (pan.getFrameIndex(), 0);
    EXPECT_DOUBLE_EQ (pan.valueToProportionOfLength (-100.0), 1.0);
    EXPECT_DOUBLE_EQ (pan.proportionOfLengthToValue (1.0), -100.0);
}

TEST (Section, ProtocolOrderOverlayAndMouseUp)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ParameterTreeProcessor processor (layout());
    TestPanel panel (processor.parameters);
    EXPECT_EQ (panel.steps, (std::vector<std::string> { "addComponents", "attachLabels", "attachParameters", "setLambdas", "initialiseTooltips" }));
    // The last child is drawn in front, so the overlay covers the widgets once it is shown.
    EXPECT_EQ (panel.getChildren().getLast(), &panel.overlay);
    EXPECT_FALSE (panel.overlay.isVisible());
    EXPECT_EQ (panel.overlay.getName(), "overlay");

    panel.setFloatBounds (0.0f, 0.0f, 400.0f, 100.0f);
    EXPECT_EQ (panel.overlay.localFloatBounds.getHeight(), 97.0f);
    EXPECT_EQ (panel.overlay.getY(), 3);
    // Design placement: 400 px wide for a 200-wide design doubles every coordinate.
    EXPECT_EQ (panel.knob.getBounds(), juce::Rectangle<int> (20, 40, 100, 100));

    std::vector<std::string> order;
    panel.closePopups = [&] { order.push_back ("closePopups"); };
    panel.mouseUp (kxtest::mouseEvent (panel, { 5, 5 }, left, { 5, 5 }));
    EXPECT_EQ (order, std::vector<std::string> { "closePopups" });

    // Taking the snapshot makes the panel paint. The check asks for at least one call, not an
    // exact number.
    auto snapshot = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_GE (panel.paintsWithoutBackground, 1);
}

TEST (Section, ButtonPressIsOneUndoStep)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ParameterTreeProcessor processor (layout());
    TestPanel panel (processor.parameters);
    panel.setFloatBounds (0.0f, 0.0f, 200.0f, 100.0f);

    // A host change still on its way to the tree when the player clicks, and
    // the click as the window system delivers it (the press begins the step).
    processor.setPlain ("Gain", 7.0f);
    kxtest::windowClick (panel, panel.power.getBounds().getCentre().toFloat());
    flushToTree (processor);
    ASSERT_TRUE (processor.parameters.getRawParameterValue ("Power")->load() > 0.5f);
    // Undoing the click must leave Gain at 7, which shows that the pending host change was not
    // recorded in the switch's step.
    processor.undoManager.undo();
    pump();
    EXPECT_FALSE (processor.parameters.getRawParameterValue ("Power")->load() > 0.5f);
    EXPECT_NEAR (processor.parameters.getRawParameterValue ("Gain")->load(), 7.0f, 1e-4);
    panel.removeFromDesktop();
}

TEST (Section, AChangeJustBeforeAGestureStaysOutOfTheGesturesUndoStep)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ParameterTreeProcessor processor (layout());
    TestPanel panel (processor.parameters);
    panel.setFloatBounds (0.0f, 0.0f, 200.0f, 100.0f);
    auto* gain = processor.parameters.getRawParameterValue ("Gain");
    auto* power = processor.parameters.getRawParameterValue ("Power");

    // A host change, then at once (before the tree's timer runs) a knob drag.
    processor.setPlain ("Gain", 6.0f);
    const juce::Point<float> press (25.0f, 100.0f);
    // The press has to push the pending 6 into the tree before it opens its own step. Otherwise 6
    // and the dragged 7 would share one step, and a single undo would go back past 6. The 25 px
    // drag adds 1.
    panel.knob.mouseDown (kxtest::mouseEvent (panel.knob, press, left, press));
    panel.knob.mouseDrag (kxtest::mouseEvent (panel.knob, press.translated (0.0f, -25.0f), left, press, 1, true));
    panel.knob.mouseUp (kxtest::mouseEvent (panel.knob, press.translated (0.0f, -25.0f), left, press, 1, true));
    flushToTree (processor);
    ASSERT_NEAR (gain->load(), 7.0f, 1e-3);

    // The same for a switch pressed right after the drag.
    const juce::Point<float> p (5.0f, 5.0f);
    panel.power.mouseDown (kxtest::mouseEvent (panel.power, p, left, p));
    // The press has already opened the step, so setting the state with a synchronous notification
    // is enough to send the change through the attachment.
    panel.power.setToggleState (true, juce::sendNotificationSync);
    flushToTree (processor);
    ASSERT_GT (power->load(), 0.5f);

    // Undo runs newest first: the switch goes back and Gain stays at 7, then the second undo takes
    // Gain to 6.
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_LT (power->load(), 0.5f);
    EXPECT_NEAR (gain->load(), 7.0f, 1e-3) << "the switch's step holds the switch only";
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_NEAR (gain->load(), 6.0f, 1e-3) << "the drag's step holds the drag only";
}

TEST (Popups, GeometryCloseButtonsAndWrapperClicks)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // Declared before the window and the wrapper, so these children are destroyed first and leave
    // the parent while it still exists.
    juce::Component parent;
    parent.setSize (1500, 1000);
    KXPopupWindow window;
    parent.addAndMakeVisible (window);
    window.setFloatBounds (100.0f, 100.0f, 600.0f, 400.0f);
    EXPECT_FLOAT_EQ (window.margin, 4.0f);
    EXPECT_NEAR (window.cornerSize, 5.88f, 1e-4);
    EXPECT_NEAR (window.layoutUnit, 52.0f, 1e-4);
    // The float rectangle ends at 582.75 and 40.25. Rounded outwards it covers 559 to 583 and 17
    // to 41, hence 24 px for a 23 px button.
    EXPECT_EQ (window.quitButton->getBounds(), juce::Rectangle<int> (600 - 41, 17, 24, 24)); // 23 px at (559.75, 17.25)
    EXPECT_EQ (window.quitButton->getName(), "Close");
    EXPECT_EQ (window.quitButton->getDescription(), "Close Window");

    int closes = 0;
    window.onWindowClose = [&] { ++closes; };
    window.quitButton->triggerClick();
    // triggerClick() posts the click instead of performing it, so the loop must run before the
    // window can be seen as closed.
    pump();
    EXPECT_FALSE (window.isVisible());
    EXPECT_EQ (closes, 1);

    auto content = std::make_unique<juce::Component>();
    // Taken before the move, since ownership passes to the wrapper and the unique_ptr is empty
    // afterwards. It is valid as long as the wrapper keeps the content.
    auto* contentPtr = content.get();
    PopupWrapper wrapper (std::move (content));
    parent.addAndMakeVisible (wrapper);
    wrapper.setFloatBounds (0.0f, 0.0f, 500.0f, 300.0f);
    EXPECT_EQ (contentPtr->getBounds(), juce::Rectangle<int> (0, 250, 500, 50));
    const float d = 0.06f * 500.0f;
    // With d = 30 the limit is 500 + 15 - 1 = 514. The 1 px allows for the left edge being rounded
    // down to an integer.
    EXPECT_GE ((float) wrapper.quitButton->getX(), 500.0f + 0.5f * d - 1.0f); // wholly right of the window

    int wrapperCloses = 0;
    wrapper.onWindowClose = [&] { ++wrapperCloses; };
    // The point (10, 10) of the content is (10, 260) in the wrapper, inside the content area that
    // starts at y = 250. The later press at (10, 10) of the wrapper lies above it and closes the
    // popup. The content press comes first because it must leave the wrapper open.
    const auto onContent = kxtest::mouseEvent (*contentPtr, { 10, 10 }, left, { 10, 10 }).getEventRelativeTo (&wrapper);
    wrapper.mouseDown (onContent);
    EXPECT_TRUE (wrapper.isVisible());
    wrapper.mouseDown (kxtest::mouseEvent (wrapper, { 10, 10 }, left, { 10, 10 }));
    EXPECT_FALSE (wrapper.isVisible());
    EXPECT_EQ (wrapperCloses, 1);
}

TEST (Popups, ButtonsTextFieldAndVeilPaintTheirColours)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    KXPopupButton button ("Don't save", greyPopupButton);
    button.setFloatBounds (0.0f, 0.0f, 200.0f, 40.0f);
    button.setEnabled (false);
    auto shot = button.createComponentSnapshot (button.getLocalBounds());
    EXPECT_EQ (shot.getPixelAt (3, 10).getARGB(), juce::Colour (45, 45, 45).getARGB());

    PopupQuitButton quit;
    quit.setFloatBounds (0.0f, 0.0f, 40.0f, 40.0f);
    // Forces the pressed look without a mouse event.
    quit.setState (juce::Button::buttonDown);
    EXPECT_EQ (quit.createComponentSnapshot (quit.getLocalBounds()).getPixelAt (20, 8).getARGB(), juce::Colour (239, 83, 80).getARGB());

    KXPopupTextEditor field (false);
    field.setText (juce::String::repeatedString ("x", 40));
    // The field already holds up to 40 characters from setText(), and typing must not make it
    // longer. The empty field below shows the typing limit itself: 34 of the 40 characters are
    // kept.
    field.insertTextAtCaret (juce::String::repeatedString ("y", 40));
    EXPECT_LE (field.getText().length(), 40);
    KXPopupTextEditor typed (false);
    typed.insertTextAtCaret (juce::String::repeatedString ("y", 40));
    EXPECT_EQ (typed.getText().length(), 34);
    KXPopupTextEditor masked (true);
    EXPECT_EQ (masked.getPasswordCharacter(), (juce::juce_wchar) 0x2022);

    juce::Component parent;
    parent.setSize (100, 100);
    QuorelBackgroundVeil veil;
    parent.addAndMakeVisible (veil);
    veil.setFloatBounds (0.0f, 0.0f, 100.0f, 100.0f);
    // The parent paints nothing itself, so the alpha is the veil's own: 0.8 * 255 = 204. A rounded
    // corner would give less at (0, 0).
    const auto veilShot = parent.createComponentSnapshot (parent.getLocalBounds());
    EXPECT_EQ (veilShot.getPixelAt (0, 0).getAlpha(), 204); // 80 % black, square corners
}

TEST (Buttons, SelectorsAndPillsShowTheirState)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MorvaneBaseToggleButton pill ("ON");
    pill.setFloatBounds (0.0f, 0.0f, 100.0f, 40.0f);
    pill.setEnabled (false);
    const auto off = pill.createComponentSnapshot (pill.getLocalBounds());
    EXPECT_EQ (off.getPixelAt (50, 1).getARGB(), juce::Colour (30, 30, 30).getARGB()); // outline only
    // Zero alpha inside the outline shows that the pill is not filled while it is off.
    EXPECT_EQ (off.getPixelAt (20, 20).getAlpha(), 0);

    juce::Label bar;
    MorvaneToggleButton toggle ("t");
    toggle.tooltipBar = &bar;
    toggle.tooltipId = ampPower;
    std::vector<juce::String> seen;
    // The callbacks record the bar as they find it, which pins the order: the text is set before
    // onMouseEnter runs, and the bar is hidden before onMouseExit runs.
    toggle.onMouseEnter = [&] { seen.push_back (bar.getText()); };
    toggle.onMouseExit = [&] { seen.push_back (bar.isVisible() ? "visible" : "hidden"); };
    toggle.mouseEnter (kxtest::mouseEvent (toggle, {}, {}, {}));
    toggle.mouseExit (kxtest::mouseEvent (toggle, {}, {}, {}));
    EXPECT_EQ (seen, (std::vector<juce::String> { "Power on / off.", "hidden" }));

    // An unknown drawing name must give an empty button, not a failure: the four image slots
    // exist, but the normal image is null and its bounds are empty.
    SvgButton missing ("none", "no_such_drawing");
    EXPECT_EQ (missing.drawables.size(), 4u);
    EXPECT_EQ (missing.getNormalImage(), nullptr);
    EXPECT_TRUE (missing.getImageBounds().isEmpty());
}
