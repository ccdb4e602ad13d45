// The header strips: in/out strip (buttons, faders, meters, captions), stereo pan
// strip and top bar, placed where the editor places them.

#include "editor/InOutNavSection.h"
#include "editor/StereoPanSection.h"
#include "editor/TopBarSection.h"
#include "editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** The in/out strip inside a 2560-wide editor, where the editor puts it. */
struct InOutFixture
{
    // Height follows from the width: 2560 wide gives an editor 1824 high, so the strip starts at
    // 0.09 x 1824 = 164.16 and is 145.92 high. The exact positions in the tests below rest on
    // these figures.
    InOutFixture() : processor (edtest::makeProcessor()), editor (*processor, 2560), strip (processor->parameters, nullptr)
    {
        const float H = (float) editor.getHeight();
        editor.place (strip, 0.0f, 0.09f * H, 2560.0f, 0.08f * H);
    }
    // Order of declaration matters. JUCE must be initialised before any component exists and shut
    // down after the last one is gone, and the strip uses the processor's parameters, so it is
    // declared last and destroyed first.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MorvaneAudioProcessor> processor;
    edtest::HostEditor editor;
    MorvaneInOutNavSection strip;
};

juce::Rectangle<int> boundsInEditor (juce::Component& c, juce::Component& editor)
{
    // A component's bounds are relative to its parent, so the conversion starts from the parent;
    // starting from the component itself would add its own position twice.
    return editor.getLocalArea (c.getParentComponent(), c.getBounds());
}
} // namespace

TEST (InOutStrip, ClickingAnotherButtonSelectsItThroughTheRadioGroup)
{
    InOutFixture f;
    std::vector<int> toggled;
    f.strip.toggleSection = [&] (int index) { toggled.push_back (index); };

    // A single entry means that no other button's callback ran for this click.
    edtest::click (f.strip.stompButton);
    EXPECT_EQ (toggled, std::vector<int> { 0 });

    toggled.clear();
    // Stomp is lit from the first click, so the radio group switches it off, which reports 0,
    // before eq reports 3.
    edtest::click (f.strip.eqButton);
    EXPECT_EQ (toggled, (std::vector<int> { 0, 3 })) << "the lit button's callback runs first";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (f.strip.sectionButtons[(size_t) i]->getToggleState(), i == 3) << i;

    toggled.clear();
    // A click on the lit button still reports its index but can't switch it off, so one section
    // stays selected.
    edtest::click (f.strip.eqButton);
    EXPECT_EQ (toggled, std::vector<int> { 3 });
    EXPECT_TRUE (f.strip.eqButton.getToggleState());
}

TEST (InOutStrip, ButtonsAndCaptionsSitOnTheirGrid)
{
    InOutFixture f;
    // Strip height 0.08 x 1824 = 145.92; buttons 0.9 of it, 1.18 apart, row centred.
    const float b = 0.9f * 145.92f;
    for (int i = 0; i < 5; ++i)
    {
        // The component has whole-pixel bounds, and localFloatBounds holds the exact rectangle
        // inside them. Adding the two gives the unrounded position.
        const auto& r = f.strip.sectionButtons[(size_t) i]->localFloatBounds;
        const auto bounds = f.strip.sectionButtons[(size_t) i]->getBounds();
        // Five buttons 1.18 b apart span 4 x 1.18 b + b = 5.72 b, hence half of that, 2.86 b, left
        // of the centre at 1280. With b = 131.33 the first starts at about 904.4 and the next
        // about 155 further on.
        EXPECT_NEAR ((float) bounds.getX() + r.getX(), 1280.0f - 2.86f * b + (float) i * 1.18f * b, 1.0e-3f) << i;
        EXPECT_NEAR (r.getWidth(), b, 1.0e-3f);
    }

    // Compared in the editor's coordinates, because the strip itself starts 164.16 down.
    EXPECT_EQ (boundsInEditor (f.strip.inputCaption, f.editor), juce::Rectangle<int> (60, 220, 24, 20));
    EXPECT_EQ (boundsInEditor (f.strip.outputCaption, f.editor), juce::Rectangle<int> (2440, 220, 55, 20));
    EXPECT_NEAR (f.strip.outputCaption.textHeight, 0.88f * 20.0f, 1.0e-3f) << "the art's text size";
}

TEST (InOutStrip, StereoInputShowsItsSecondMeterAndMovesTheFirstUp)
{
    InOutFixture f;
    const float I = 0.37f * 145.92f;
    const float K = 0.48076922f * I;

    auto floatY = [] (FloatPrecisionComponent& c) { return (float) c.getY() + c.localFloatBounds.getY(); };
    const float monoBackground = floatY (f.strip.inputBackground);
    const float monoMeter = floatY (f.strip.inputLeftMeter);
    // The mono background is centred 0.11 I, about 5.94, above the strip's middle: 72.96 - 5.94 -
    // 12.98 gives a top of about 54.04, plus the strip's own offset within its whole-pixel bounds.
    EXPECT_NEAR (monoBackground, f.strip.localFloatBounds.getY() + 145.92f / 2.0f - 0.11f * I - K / 2.0f, 1.0e-3f);

    // The flag is set by hand, so the layout has to be run again before the positions are read.
    f.strip.inputIsStereo = true;
    f.strip.layoutComponents();
    // The first row goes up by 0.235 K, about 6.1 pixels, and the second sits 0.165 K, about 4.3,
    // below the old mono place, which puts the rows 0.4 K apart.
    EXPECT_NEAR (floatY (f.strip.inputBackground), monoBackground - 0.235f * K, 1.0e-3f);
    EXPECT_NEAR (floatY (f.strip.inputLeftMeter), monoMeter - 0.235f * K, 1.0e-3f);
    EXPECT_NEAR (floatY (f.strip.inputSecondBackground), monoBackground + 0.165f * K, 1.0e-3f);
    EXPECT_NEAR (floatY (f.strip.inputRightMeter), monoMeter + 0.165f * K, 1.0e-3f);
    EXPECT_EQ (floatY (f.strip.outputLeftMeter), monoMeter) << "the output group stays mono";

    // Meters are 0.985 of the fader wide and start where the backgrounds start.
    EXPECT_NEAR (f.strip.inputLeftMeter.localFloatBounds.getWidth(), 0.985f * 7.15f * I, 1.0e-3f);
    EXPECT_EQ (f.strip.inputLeftMeter.getX(), f.strip.inputBackground.getX());
}

TEST (InOutStrip, FaderDragsRelativelyAndAPressFirstClosesPopups)
{
    InOutFixture f;
    auto& fader = f.strip.inputFader;
    // Starting from the minimum makes the expected result of the drag a plain fraction of the
    // range.
    fader.setValue (fader.getMinimum(), juce::sendNotificationSync);

    std::vector<std::string> order;
    f.strip.closePopups = [&] { order.push_back ("closePopups"); };
    // The existing callback is copied into the lambda before it is replaced, so the strip's own
    // handling still runs. "drag" is recorded before that call, so closePopups can only come first
    // if the press triggers it ahead of onDragStart.
    fader.onDragStart = [&, previous = fader.onDragStart] {
        order.push_back ("drag");
        previous();
    };

    // A press on the track far from the handle does not move the value.
    const juce::Point<float> far { (float) fader.getWidth() - 5.0f, (float) fader.getHeight() / 2.0f };
    fader.mouseDown (edtest::mouseEvent (fader, far, edtest::leftButton, far));
    EXPECT_EQ (fader.getValue(), fader.getMinimum());
    EXPECT_EQ (order.front(), "closePopups");

    // 125 pixels to the right: half the travel (250 pixels cover the range).
    const auto to = far.translated (125.0f, 0.0f);
    // Only the distance from the press counts: 125 / 250 = 0.5. The pointer ends 120 pixels beyond
    // the fader's right edge, and the drag still goes on.
    fader.mouseDrag (edtest::mouseEvent (fader, to, edtest::leftButton, far));
    EXPECT_NEAR (fader.valueToProportionOfLength (fader.getValue()), 0.5, 0.01);
    fader.mouseUp (edtest::mouseEvent (fader, to, {}, far));

    // getValue() of a parameter is normalised from 0 to 1, so it compares directly with the
    // fader's proportion.
    const auto* parameter = f.processor->parameters.getParameter ("Input-Volume");
    EXPECT_NEAR (parameter->getValue(), 0.5f, 0.01f) << "the attachment carries the drag to the parameter";
}

TEST (InOutStrip, PicturesLoadBeforeLoadImagesReturnsAndScaleWaitsForTheDrawMode)
{
    InOutFixture f;
    f.strip.loadImages (true);
    for (auto* picture : { &f.strip.inputBackground, &f.strip.outputSecondBackground })
        EXPECT_TRUE (picture->image.isValid());
    // Checked straight after the call, with no message loop run in between, so pictures delivered
    // later would fail here.
    EXPECT_TRUE (f.strip.outputFader.handleImage.isValid());

    // Drawn from the full-size pictures: a scale changes nothing.
    f.strip.hiDpi = true;
    f.strip.setScale (false, 0.5);
    EXPECT_EQ (f.strip.inputBackground.scale.load(), 1.0);

    // With the full-size mode off, the same setScale call now takes effect and makes a resampled
    // copy.
    f.strip.hiDpi = false;
    f.strip.setHiDpi (false);
    f.strip.setScale (false, 0.5);
    EXPECT_EQ (f.strip.inputBackground.scale.load(), 0.5);
    // Integer division: 345 / 2 is 172, so the half pixel is dropped.
    EXPECT_EQ (f.strip.inputBackground.resampledImage.getWidth(), 345 / 2);
}

TEST (InOutStrip, MetersGetTheirOwnPeaks)
{
    InOutFixture f;
    // The order is input left, input right, output left, output right. All four values differ, so
    // swapped channels would show, and only the full-scale 1.0 may raise a clip flag.
    f.strip.pushLevels (0.1f, 0.2f, 0.3f, 1.0f);
    EXPECT_FLOAT_EQ (f.strip.inputLeftMeter.shownLevel, 0.1f);
    EXPECT_FLOAT_EQ (f.strip.inputRightMeter.shownLevel, 0.2f);
    EXPECT_FLOAT_EQ (f.strip.outputLeftMeter.shownLevel, 0.3f);
    EXPECT_TRUE (f.strip.outputRightMeter.clip);
    EXPECT_FALSE (f.strip.outputLeftMeter.clip);
}

//==============================================================================
TEST (StereoPanStrip, ValueTextShowsTheSideAndCentre)
{
    // The arrow replaces the minus sign and stands on the side the pan leans to; whole values such
    // as 100 carry no decimals.
    EXPECT_EQ (MorvaneStereoPanSection::panValueText (-0.25f), "<0.25");
    EXPECT_EQ (MorvaneStereoPanSection::panValueText (0.25f), "0.25>");
    EXPECT_EQ (MorvaneStereoPanSection::panValueText (0.0f), "C");
    EXPECT_EQ (MorvaneStereoPanSection::panValueText (-100.0f), "<100");
}

TEST (StereoPanStrip, DraggingUpTurnsRightToTheMaximumAndAPressClosesPopupsFirst)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto processor = edtest::makeProcessor();
    edtest::HostEditor editor (*processor, 2560);
    MorvaneStereoPanSection pan (processor->parameters, nullptr);
    const float H = (float) editor.getHeight();
    const float side = 1.25f * 0.08f * H;
    // The square is 1.25 x 145.92 = 182.4 wide, flush with the editor's right edge, and starts
    // 0.52 of the in/out strip's height below that strip's top.
    editor.place (pan, 2560.0f - side, 0.09f * H + 0.52f * 0.08f * H, side, side);
    pan.loadImages (true);

    int closed = 0;
    pan.closePopups = [&] { ++closed; };
    auto& knob = pan.knob;
    auto* parameter = processor->parameters.getParameter ("Pan");

    const juce::Point<float> centre { (float) knob.getWidth() / 2.0f, (float) knob.getHeight() / 2.0f };
    // Each row holds the vertical drag, the expected plain value and the knob frame. Negative is
    // up. The second drag starts from the 100 the first one left, so 300 pixels must cover the
    // whole way down to -100.
    for (const auto& [dy, plain, frame] : std::vector<std::tuple<float, float, int>> { { -300.0f, 100.0f, 126 },
                                                                                     { 300.0f, -100.0f, 0 } })
    {
        knob.mouseDown (edtest::mouseEvent (knob, centre, edtest::leftButton, centre));
        knob.mouseDrag (edtest::mouseEvent (knob, centre.translated (0.0f, dy), edtest::leftButton, centre));
        knob.mouseUp (edtest::mouseEvent (knob, centre.translated (0.0f, dy), {}, centre));
        // Exact equality works because both drags end at a limit of the range.
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getValue()), plain) << dy;
        EXPECT_EQ (knob.getFrameIndex(), frame) << "frame 0 shows the left end";
    }
    // One call for each press; dragging and releasing add none.
    EXPECT_EQ (closed, 2);

    // Knob 0.4 of the strip high, centred 0.38 down; "L" and "R" under its sides.
    EXPECT_NEAR (knob.localFloatBounds.getWidth(), 0.4f * side, 1.0e-3f);
    EXPECT_LT (pan.leftCaption.getBounds().getCentreX(), knob.getBounds().getCentreX());
    EXPECT_GT (pan.rightCaption.getBounds().getCentreX(), knob.getBounds().getCentreX());
    // The margin lets the caption start up to one pixel above the knob's bottom edge.
    EXPECT_GT (pan.leftCaption.getY(), knob.getBottom() - 2);
}

//==============================================================================
TEST (TopBar, MenuButtonAndDotSitOnTheReferenceGrid)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto processor = edtest::makeProcessor();

    // The scales are 1, 0.5 and about 0.528; the last puts the edges between pixels, so the
    // rounding is tested too.
    for (const int width : { 2560, 1280, 1351 })
    {
        edtest::HostEditor editor (*processor, width);
        MorvaneTopBarSection bar (processor->parameters, nullptr);
        editor.place (bar, 0.0f, 0.0f, (float) width, 0.06f * (float) editor.getHeight());

        const float s = (float) width / 2560.0f;
        const auto expected = juce::Rectangle<float> (2482.0f * s, 33.0f * s, 49.0f * s, 40.0f * s);
        const auto button = bar.menuButton.getBounds();
        // The bounds grow outwards to whole pixels: at 1351 the exact edges 1309.84 and 1335.70
        // become 1309 and 1336. Rounding to the nearest pixel would give 1310 on the left.
        EXPECT_EQ (button.getX(), (int) std::floor (expected.getX())) << width;
        EXPECT_EQ (button.getRight(), (int) std::ceil (expected.getRight())) << width;
        EXPECT_EQ (button.getY(), (int) std::floor (expected.getY())) << width;
        EXPECT_EQ (button.getBottom(), (int) std::ceil (expected.getBottom())) << width;
        EXPECT_EQ (bar.notificationDot.getBounds(), button) << width;

        if (width == 2560)
        {
            EXPECT_EQ (button, juce::Rectangle<int> (2482, 33, 49, 40));
        }
    }
}

TEST (TopBar, MenuClickCallsOpenMenuAndIsHarmlessWithoutIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto processor = edtest::makeProcessor();
    MorvaneTopBarSection bar (processor->parameters, nullptr);

    // openMenu is still empty here, so the button has to check it: calling an empty std::function
    // throws.
    bar.menuButton.onClick();
    int opened = 0;
    bar.openMenu = [&] { ++opened; };
    bar.menuButton.onClick();
    bar.menuButton.onClick();
    // Only the two clicks made after openMenu was set are counted.
    EXPECT_EQ (opened, 2);
    EXPECT_FALSE (bar.menuButton.getToggleState());
    EXPECT_FALSE (bar.notificationDot.isVisible());
}
