// The screen buttons: clicks, section switch gestures, veil, highlight and dots.

#include "editor/SectionButtons.h"
#include "editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Binds two running counters to a button's callbacks. The lambdas capture this, so a Counted must
// stay where it was built and the button must not fire once it is gone. The tests declare it after
// the button and send their events while both live.
struct Counted
{
    explicit Counted (SvgSectionButton& b) : button (b)
    {
        button.setFloatBounds (0.0f, 0.0f, 100.0f, 100.0f);
        button.setVisible (true); // an invisible button ignores the mouse
        button.onSectionStateChange = [this] { ++switches; };
        button.onClick = [this] { ++clicks; };
    }
    SvgSectionButton& button;
    int switches = 0, clicks = 0;
};

const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);
} // namespace

// Both counters are running totals over the two clicks: the Alt click moves only switches to 1,
// and the plain click after it moves only clicks to 1.
TEST (SectionButton, AltClickSwitchesTheSectionWithoutSelecting)
{
    // Declared first so that it is destroyed last: JUCE components need the GUI set up for as long
    // as they exist.
    const juce::ScopedJuceInitialiser_GUI gui;
    SvgSectionButton button ("Cab section", 2);
    Counted counted (button);

    edtest::click (button, alt);
    EXPECT_EQ (counted.switches, 1);
    EXPECT_EQ (counted.clicks, 0);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal) << "the button does not stay pressed";

    edtest::click (button);
    EXPECT_EQ (counted.switches, 1);
    EXPECT_EQ (counted.clicks, 1);
    EXPECT_TRUE (button.getToggleState());
}

TEST (SectionButton, DoubleClickSelectsAndSwitchesOnce)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SvgSectionButton button ("EQ section", 3);
    button.setRadioGroupId (123); // as in the strip: a click on the lit button keeps it lit
    Counted counted (button);

    // The framework delivers the first click of a double-click as a click.
    const juce::Point<float> centre { 50.0f, 50.0f };
    edtest::click (button);
    // The second press of the double-click is played by hand with a click count of 2. The total of
    // one switch at the end shows that neither the single click before it nor this press and
    // release adds another.
    button.mouseDown (edtest::mouseEvent (button, centre, edtest::leftButton, centre, 2));
    button.mouseDoubleClick (edtest::mouseEvent (button, centre, edtest::leftButton, centre, 2));
    button.mouseUp (edtest::mouseEvent (button, centre, {}, centre, 2));

    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (counted.switches, 1);
}

TEST (SectionButton, ControlAndCommandTogetherDoNothing)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // The events below carry ctrl alone. The command half of the combination comes from this
    // object, so it has to outlive both of them.
    const edtest::ScopedMetaKey metaDown (true);
    SvgSectionButton button ("Stomp section", 0);
    Counted counted (button);

    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    edtest::click (button, ctrl);
    button.mouseDoubleClick (edtest::mouseEvent (button, { 50.0f, 50.0f }, ctrl, { 50.0f, 50.0f }, 2));
    EXPECT_EQ (counted.switches, 0);
    EXPECT_EQ (counted.clicks, 0);
    EXPECT_FALSE (button.getToggleState());
}

TEST (SectionButton, DisabledSectionIsVeiledAndTheSelectedButtonGetsNoHighlight)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SvgSectionButton button ("Pre-amp section", 1);
    button.setFloatBounds (0.0f, 0.0f, 100.0f, 100.0f);

    // The icon drawn with the pointer over it, as the button would be painted.
    auto paintedAlpha = [&] (bool hovered) {
        // The image starts out transparent, so the alpha read back at its centre comes from
        // paintOverlay alone.
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        button.paintOverlay (g, hovered, false);
        return image.getPixelAt (50, 50);
    };

    EXPECT_EQ (paintedAlpha (false).getAlpha(), 0);
    const auto highlight = paintedAlpha (true);
    // 0.35 * 255 is 89.25. The tolerance of 2 absorbs rounding, which also touches the red value
    // because ARGB images store colours multiplied by their alpha.
    EXPECT_NEAR (highlight.getAlpha(), 0.35f * 255.0f, 2.0f);
    EXPECT_NEAR (highlight.getRed(), 128, 2);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (paintedAlpha (true).getAlpha(), 0) << "no highlight on the selected button";

    // The veil has to come out the same on a selected and an unselected button: black at about 0.7
    // * 255 = 178.5.
    for (bool selected : { true, false })
    {
        button.setToggleState (selected, juce::dontSendNotification);
        button.sectionEnabled = false;
        const auto veil = paintedAlpha (false);
        EXPECT_NEAR (veil.getAlpha(), 0.7f * 255.0f, 2.0f) << "selected " << selected;
        EXPECT_EQ (veil.getRed(), 0);
        button.sectionEnabled = true;
    }
}

TEST (SectionButton, PedalDotsLightAtTheirCornersAndAreRingedWhileSelected)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    StompSectionButton stomp ("Stomp section", 0);
    FXSectionButton fx ("FX section", 4);
    stomp.setFloatBounds (0.0f, 0.0f, 400.0f, 400.0f);
    fx.setFloatBounds (0.0f, 0.0f, 400.0f, 400.0f);

    // Paints into a fresh transparent image on each call, so a dot from an earlier state cannot
    // linger and flags set between calls show up in the next one.
    auto overlay = [] (SvgSectionButton& b) {
        juce::Image image (juce::Image::ARGB, 400, 400, true);
        juce::Graphics g (image);
        b.paintOverlay (g, false, false);
        return image;
    };

    // Dots of diameter 40 with their tops at 32: the stomp button's centred at x 48 and
    // 98.4, the effects button's at 301.6 and 352; rings of diameter 48 while selected.
    EXPECT_EQ (overlay (stomp).getPixelAt (48, 52).getAlpha(), 0);
    stomp.saffrelSkyOn = stomp.ovd1On = true;
    const auto lit = overlay (stomp);
    // An exact match is possible here because the sample lies well inside an opaque dot, away from
    // its softened edge.
    EXPECT_EQ (lit.getPixelAt (48, 52), juce::Colour (213, 217, 224));
    EXPECT_EQ (lit.getPixelAt (98, 52), juce::Colour (165, 53, 48));
    // The dot around x 48 has radius 20 and begins at x 28, while the ring has radius 24 and
    // begins at x 24. A sample at x 26 therefore meets the ring but never the dot.
    EXPECT_EQ (lit.getPixelAt (26, 52).getAlpha(), 0) << "no ring while not selected";

    stomp.setToggleState (true, juce::dontSendNotification);
    const auto ringed = overlay (stomp);
    EXPECT_EQ (ringed.getPixelAt (48, 52), juce::Colour (213, 217, 224));
    EXPECT_EQ (ringed.getPixelAt (26, 52), juce::Colours::black) << "the black ring around the dot";

    // The two effects are switched on one after the other, which ties each flag to its own dot:
    // delay to the left one, reverb to the right one.
    fx.delayOn = true;
    const auto delayOnly = overlay (fx);
    EXPECT_EQ (delayOnly.getPixelAt (301, 52), juce::Colour (143, 73, 109));
    EXPECT_EQ (delayOnly.getPixelAt (352, 52).getAlpha(), 0);
    fx.reverbOn = true;
    EXPECT_EQ (overlay (fx).getPixelAt (352, 52), juce::Colour (70, 139, 178));
}
