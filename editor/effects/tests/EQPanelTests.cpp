/*
 * Checks the EQ panel inside a complete EQ screen: its bindings to the parameters, the mouse
 * handling of the faders, the choice and caching of filmstrip frames, and the layout. Each test
 * gets a fresh parameter set and a screen laid out 1280 wide with hi-DPI off, without pictures
 * until it loads them. Changes come in either through mouse events on a widget or through a
 * parameter, and the latter are followed by a run of the message queue before the widgets are
 * read.
 */
#include "EffectsTestSupport.h"

#include "editor/screens/MorvaneEQSection.h"

#include <gtest/gtest.h>

namespace
{
// Member order matters: JUCE has to be up before the first component, the parameters before the
// screen bound to them, and the screen before the frame that holds it. Destruction runs the other
// way round.
struct EQScreen : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    fxtest::Parameters parameters;
    MorvaneEQSection screen { parameters.parameters, nullptr };
    kxtest::ScreenFrame frame { parameters, screen };
    MorvaneEQSubSection& panel = screen.eqPanel;

    EQScreen()
    {
        // Value popups on, as the editor sets them from the preference (the kit's default is off).
        KXPopupLabelKnob::showValuePopups = PopupLabelSlider::showValuePopups = true;
        frame.showAtWidth (1280, false);
    }
    // The popup flags are static and outlive the fixture, so a test that switched them off must
    // not pass that on to the next one.
    ~EQScreen() override { KXPopupLabelKnob::showValuePopups = PopupLabelSlider::showValuePopups = true; }

    /** `c`'s float rectangle in the editor. */
    juce::Rectangle<float> inEditor (juce::Component& c)
    {
        auto* fp = dynamic_cast<FloatPrecisionPositioner*> (&c);
        // A widget's float rectangle is relative to its own integer position, so that position is
        // first converted from the parent to the frame and then added. The sum keeps the fraction
        // that integer bounds would lose.
        return fp->localFloatBounds + frame.getLocalPoint (c.getParentComponent(), c.getPosition()).toFloat();
    }
};
} // namespace

TEST_F (EQScreen, ButtonSwitchesTheEQAndTheLampFollowsEveryChange)
{
    EXPECT_TRUE (panel.button.getToggleState()) << "\"EQ-On\" is on by default";
    EXPECT_TRUE (panel.lamp.isOn);

    fxtest::click (panel.button);
    EXPECT_EQ (parameters.plain ("EQ-On"), 0.0f);
    EXPECT_FALSE (panel.lamp.isOn);

    parameters.setPlain ("EQ-On", 1.0f); // a preset or the host
    fxtest::runMessages();
    EXPECT_TRUE (panel.lamp.isOn);
}

TEST_F (EQScreen, ControlsCarryTheirNamesParametersAndTooltips)
{
    EXPECT_EQ (panel.button.getName(), "EQ on");
    EXPECT_EQ (panel.button.tooltipId, 67);
    for (int i = 0; i < 10; ++i)
    {
        auto& fader = *panel.faders[(size_t) i];
        EXPECT_EQ (fader.getName(), juce::String (MorvaneEQSubSection::bands[(size_t) i].componentName));
        EXPECT_EQ ((int) fader.tooltipId, 68 + i);
        EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
        // The bands get ten different values, -5 to 4, so a fader attached to a neighbour's
        // parameter would show up in the next loop.
        parameters.setPlain (MorvaneEQSubSection::bands[(size_t) i].parameterID, (float) i - 5.0f);
    }
    fxtest::runMessages();
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (panel.faders[(size_t) i]->getValue(), i - 5.0, 1e-6);
    EXPECT_EQ (getTooltipText (eq1kHz, english), "EQ 1 kHz.");
}

TEST_F (EQScreen, PressingAFaderLeavesOnlyItsOwnValueLabel)
{
    for (bool popups : { true, false })
    {
        PopupLabelSlider::showValuePopups = popups;
        // Two labels of other faders are left showing; the press on fader 5 has to hide them even
        // when popups are off and no label of its own appears.
        panel.valueLabels[1].setVisible (true);
        panel.valueLabels[3].setVisible (true);
        auto& fader = *panel.faders[5];
        const auto c = fader.getLocalBounds().getCentre().toFloat();
        fader.mouseDown (fxtest::mouseAt (fader, c, c));
        for (size_t j = 0; j < 10; ++j)
            EXPECT_EQ (panel.valueLabels[j].isVisible(), popups && j == 5) << "label " << j << ", popups " << popups;
        fader.mouseUp (fxtest::mouseAt (fader, c, c, {}));
        // Puts label 5 away so that the round with popups off does not start with it showing.
        panel.valueLabels[5].setVisible (false);
    }
}

TEST_F (EQScreen, AClickDoesNotMoveAFaderADragMovesItFromItsValue)
{
    auto& fader = *panel.faders[5];
    parameters.setPlain ("EQ-1kHz", 3.0f);
    fxtest::runMessages();
    // Two pixels below the top edge, where a slider that snaps to the mouse would jump close to
    // its maximum.
    const auto top = juce::Point<float> (fader.getWidth() / 2.0f, 2.0f);
    fxtest::click (fader, top);
    EXPECT_NEAR (parameters.plain ("EQ-1kHz"), 3.0f, 1e-4f) << "a click near the top end";

    // Down by 50 pixels of the 250 that sweep the whole range (24 dB): -4.8 dB.
    const auto from = fader.getLocalBounds().getCentre().toFloat();
    // The second point passed is where the button went down, and it stays the same through the
    // gesture because the drag distance is measured from it. The result expected is 3.0 - 4.8 =
    // -1.8 dB.
    fader.mouseDown (fxtest::mouseAt (fader, from, from));
    fader.mouseDrag (fxtest::mouseAt (fader, from.translated (0.0f, 50.0f), from));
    fader.mouseUp (fxtest::mouseAt (fader, from.translated (0.0f, 50.0f), from, {}));
    EXPECT_NEAR (parameters.plain ("EQ-1kHz"), 3.0f - 4.8f, 0.11f);
}

TEST_F (EQScreen, FramesFollowTheValueOneFrameCutAtATime)
{
    // One frame covers 24 / 127, about 0.189 dB. 0 dB gives 12 / 0.189 = 63.5, cut to 63; -11.82
    // is 0.95 of a step above the minimum and stays at 0, while -11.8 is 1.06 steps up and gives
    // 1. The maximum would give 127 and is held at 126, as is a value beyond the range.
    EXPECT_EQ (EQFader::frameIndexFor (-12.0, -12.0, 12.0), 0);
    EXPECT_EQ (EQFader::frameIndexFor (0.0, -12.0, 12.0), 63);
    EXPECT_EQ (EQFader::frameIndexFor (12.0, -12.0, 12.0), 126);
    EXPECT_EQ (EQFader::frameIndexFor (-11.82, -12.0, 12.0), 0);
    EXPECT_EQ (EQFader::frameIndexFor (-11.8, -12.0, 12.0), 1);
    EXPECT_EQ (EQFader::frameIndexFor (100.0, -12.0, 12.0), 126);

    auto& fader = *panel.faders[0];
    EXPECT_EQ (fader.framesCut(), 0) << "nothing before the filmstrip is there";
    panel.loadImages (true);
    EXPECT_EQ (fader.shownFrame(), 63);

    const int before = fader.framesCut();
    parameters.setPlain ("EQ-31-Hz", 12.0f);
    fxtest::runMessages();
    EXPECT_EQ (fader.shownFrame(), 126);
    // Going from frame 63 to 126 costs a single cut; the frames in between are skipped.
    EXPECT_EQ (fader.framesCut(), before + 1);

    // Drawn: the fader is not blank, and the value moves the picture.
    const auto a = fxtest::snapshot (fader);
    parameters.setPlain ("EQ-31-Hz", -12.0f);
    fxtest::runMessages();
    const auto b = fxtest::snapshot (fader);
    int differing = 0, opaque = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y);
            opaque += a.getPixelAt (x, y).getAlpha() > 128;
        }
    // Comparing two pictures proves nothing if both are blank, so at least a tenth of the first
    // must be mostly opaque. The second limit then asks for a visible change between the two ends
    // of the range.
    EXPECT_GT (opaque, a.getWidth() * a.getHeight() / 10);
    EXPECT_GT (differing, 50);
}

TEST_F (EQScreen, AFaderRendersItsFrameOnlyForANewFrameOrSize)
{
    panel.loadImages (true);
    auto& fader = *panel.faders[0];
    const int before = fader.framesCut();
    const auto width = fader.getWidth();

    // The screen laid out again where it is, as the editor does each time it shows it.
    frame.resized();
    EXPECT_EQ (fader.framesCut(), before) << "a layout that changes nothing renders nothing";

    // At another width: one frame rendered, for the new size.
    frame.showAtWidth (1750);
    // Makes sure the new width really reached the fader; otherwise the count below would be
    // checked against an unchanged size.
    EXPECT_NE (fader.getWidth(), width);
    EXPECT_EQ (fader.framesCut(), before + 1);
    frame.resized();
    EXPECT_EQ (fader.framesCut(), before + 1);
}

TEST_F (EQScreen, LayoutKeepsTheReferenceProportions)
{
    for (int width : { 1280, 1920, 2560 })
        for (bool hiDpi : { false, true })
        {
            frame.showAtWidth (width, hiDpi);
            // The reference numbers belong to a width of 2560. At 1280 the factor is 0.5, so the
            // panel starts at x = 308.5 and y = (488 - 66) * 0.5 = 211.
            const float s = (float) width / 2560.0f;
            const auto p = inEditor (panel);
            EXPECT_NEAR (p.getX(), 617.0f * s, 1e-3f);
            EXPECT_NEAR (p.getY(), (488.0f - 66.0f) * s, 1e-3f);
            EXPECT_NEAR (p.getWidth(), 1326.0f * s, 1e-3f);
            EXPECT_NEAR (p.getHeight(), 449.0f * s, 1e-3f);
            EXPECT_NEAR (inEditor (screen.cabStrip).getY(), (1745.0f - 66.0f) * s, 1e-3f);

            const float W = p.getWidth(), H = p.getHeight(), F = 0.6258068f * H;
            for (int i = 0; i < 10; ++i)
            {
                const auto f = inEditor (*panel.faders[(size_t) i]);
                // Ten faders have nine gaps: the first centre lies at 17.5 % of the panel's width,
                // the last at 17.5 + 65.14 = 82.64 %.
                EXPECT_NEAR (f.getCentreX(), p.getX() + 0.175f * W + (float) i * 0.6514f * W / 9.0f, 1e-3f);
                EXPECT_NEAR (f.getCentreY(), p.getY() + 0.64f * H, 1e-3f);
                EXPECT_NEAR (f.getHeight(), F, 1e-3f);
                // 0.1696113 is 48 / 283, the shape of one filmstrip frame, so the frame is drawn
                // undistorted.
                EXPECT_NEAR (f.getWidth(), 0.1696113f * F, 1e-3f);
            }
            const auto b = inEditor (panel.button);
            EXPECT_NEAR (b.getCentreX(), p.getX() + 0.893f * W, 1e-3f);
            EXPECT_NEAR (b.getHeight(), 0.18354046f * H, 1e-3f);
            const auto lamp = inEditor (panel.lamp);
            // Off hi-DPI the lamp sits one pixel further left and up, whatever the width.
            const float nudge = hiDpi ? 0.0f : -1.0f;
            EXPECT_NEAR (lamp.getCentreX(), p.getX() + 0.9048f * W + nudge, 1e-3f) << width << " " << hiDpi;
            EXPECT_NEAR (lamp.getCentreY(), p.getY() + 0.559f * H + nudge, 1e-3f);
        }
}

TEST_F (EQScreen, ValueLabelFloatsAboveTheFaderLeftEdge)
{
    auto& fader = *panel.faders[2];
    const auto c = fader.getLocalBounds().getCentre().toFloat();
    fader.mouseDown (fxtest::mouseAt (fader, c, c));
    auto& label = panel.valueLabels[2];
    ASSERT_TRUE (label.isVisible());
    // At this width the panel is 224.5 high, which makes d about 22.1 and the label about 50.8
    // wide. Half of that, 1.15 d, is taken off below because the label is centred on the fader's
    // left edge plus 10; 0.1 d is its vertical gap.
    const float d = 0.09840426f * panel.localFloatBounds.getHeight();
    EXPECT_NEAR (label.localFloatBounds.getWidth(), 2.3f * d, 1e-3f);
    const float left = (float) label.getX() + label.localFloatBounds.getX();
    const float bottom = (float) label.getY() + label.localFloatBounds.getBottom();
    EXPECT_NEAR (left, (float) fader.getX() + 10.0f - 1.15f * d, 1e-3f);
    EXPECT_NEAR (bottom, (float) fader.getY() - 21.0f - 0.1f * d, 1e-3f);
    EXPECT_EQ (label.valueText, "0.0"); // the label's default text
    fader.mouseUp (fxtest::mouseAt (fader, c, c, {}));
}
