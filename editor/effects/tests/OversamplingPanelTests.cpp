/*
 * Drives a real oversampling panel by simulated clicks and checks what a user would see: which
 * switches and labels are shown, which are dimmed, and where they sit. The fixture builds a new
 * panel over new parameters for each test, so a test always starts from the default state and has
 * to click its way to any other. Appearance is checked by reading single pixels out of pictures of
 * a switch, and layout by comparing sub-pixel centres with fractions of the panel's size.
 */
#include "EffectsTestSupport.h"

#include "editor/screens/MorvaneOversamplingTestSubsection.h"

#include <gtest/gtest.h>

namespace
{
struct OversamplingPanel : ::testing::Test
{
    OversamplingPanel()
    {
        // The box the editor gives it at 2560 x 1824: 0.38 H high, 0.525 of that wide.
        const float h = 0.38f * 1824.0f;
        // With h = 693.12 the width is 363.89. The origin is fractional on purpose of the layout
        // test, which adds integer position and fractional remainder together again.
        panel.setFloatBounds (10.3f, 20.6f, 0.525f * h, h);
        panel.updateVisibility();
    }

    // Declared first, so JUCE is running before the parameters and the panel are built and is shut
    // down only after both are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    fxtest::Parameters parameters;
    MorvaneOversamplingTestSubsection panel { parameters.parameters, nullptr };

    // Reads the label's own visibility flag, which does not depend on a parent being on screen.
    // The enum value doubles as the index into the labels.
    bool shown (MorvaneOversamplingTestSubsection::Label l) const { return panel.labels[(size_t) l]->isVisible(); }
};

/** The alpha of a switch's background square, probed between its top edge and the dots. */
float backgroundAlpha (juce::Component& sw)
{
    const auto image = fxtest::snapshot (sw);
    const auto c = sw.getLocalBounds().toFloat().getCentre();
    const float h = (float) sw.getHeight();
    return image.getPixelAt ((int) c.x, (int) (c.y - 0.17f * h)).getFloatAlpha();
}
} // namespace

TEST_F (OversamplingPanel, FreshPanelShowsTheStageOrdersAndDimsTheSpeakerDynamicsOrder)
{
    using P = MorvaneOversamplingTestSubsection;
    EXPECT_EQ (panel.mode.getValue(), 0.0);
    EXPECT_EQ (panel.globalOrder.getValue(), 0.0);
    EXPECT_TRUE (panel.firstStageOrder.isVisible() && panel.secondStageOrder.isVisible());
    EXPECT_TRUE (shown (P::firstStageTitle) && shown (P::secondStage4x));
    EXPECT_FALSE (panel.globalOrder.isVisible() || shown (P::globalTitle) || shown (P::global8x));

    // Disabled is not hidden: the order switch and its labels stay visible, and only the response
    // to clicks goes away.
    EXPECT_FALSE (panel.speakerDynamicsOrder.isEnabled());
    EXPECT_TRUE (shown (P::speakerDynamicsOrderTitle) && shown (P::speakerDynamicsOrder4x));
    fxtest::click (panel.speakerDynamicsOrder);
    EXPECT_FALSE (panel.speakerDynamicsOrder.getToggleState()) << "a disabled switch does not respond";
}

TEST_F (OversamplingPanel, ModeThreeSwapsTheStageOrdersForTheGlobalOrder)
{
    using P = MorvaneOversamplingTestSubsection;
    // Switched on before its row is hidden, so the end of the test can tell a kept state from one
    // reset to the default.
    fxtest::click (panel.secondStageOrder);
    ASSERT_TRUE (panel.secondStageOrder.getToggleState());

    // The right third of the MODE switch is position "3".
    const auto right = juce::Point<float> ((float) panel.mode.getWidth() * 0.8f, (float) panel.mode.getHeight() / 2.0f);
    fxtest::click (panel.mode, right);
    EXPECT_EQ (panel.mode.getValue(), 2.0);
    EXPECT_TRUE (panel.globalOrder.isVisible() && shown (P::globalTitle) && shown (P::global2x) && shown (P::global4x));
    EXPECT_FALSE (panel.firstStageOrder.isVisible() || panel.secondStageOrder.isVisible() || shown (P::firstStageTitle)
                  || shown (P::secondStage2x));

    // Values count from 0 while the legends count from 1, so the centre third gives 1.0, the
    // position marked "2". Leaving "3" has to bring the stage orders back.
    fxtest::click (panel.mode); // the centre: "2"
    EXPECT_EQ (panel.mode.getValue(), 1.0);
    EXPECT_TRUE (panel.secondStageOrder.isVisible() && panel.secondStageOrder.getToggleState()) << "the state it had";
    EXPECT_FALSE (panel.globalOrder.isVisible());
}

TEST_F (OversamplingPanel, SpeakerDynamicsOffDimsItsOrderButKeepsItsState)
{
    fxtest::click (panel.speakerDynamics);
    ASSERT_TRUE (panel.speakerDynamicsOrder.isEnabled());
    fxtest::click (panel.speakerDynamicsOrder);
    ASSERT_TRUE (panel.speakerDynamicsOrder.getToggleState());
    // The second click turns the feature off again. The order was switched on in between, so its
    // toggle state must survive being disabled.
    fxtest::click (panel.speakerDynamics);
    EXPECT_FALSE (panel.speakerDynamicsOrder.isEnabled());
    EXPECT_TRUE (panel.speakerDynamicsOrder.getToggleState());

    // Dimmed: background and both dots at half alpha.
    EXPECT_NEAR (backgroundAlpha (panel.speakerDynamicsOrder), 0.5f, 0.02f);
    const auto image = fxtest::snapshot (panel.speakerDynamicsOrder);
    const auto c = panel.speakerDynamicsOrder.getLocalBounds().toFloat().getCentre();
    const float h = (float) panel.speakerDynamicsOrder.getHeight();
    const auto rightDot = image.getPixelAt ((int) (c.x + 0.25f * h), (int) c.y); // its outer half, off the square
    EXPECT_NEAR (rightDot.getFloatAlpha(), 0.5f, 0.02f);
    // The pixel is half transparent, so its alpha is forced to 1 to compare the colour alone.
    // Eight-bit storage at half alpha rounds the channels, hence a tolerance of 4 steps.
    EXPECT_NEAR (rightDot.withAlpha (1.0f).getBlue(), 0xE1, 4) << "the lit (right) dot is blue";
    EXPECT_NEAR (rightDot.withAlpha (1.0f).getRed(), 0x41, 4);
}

TEST_F (OversamplingPanel, SwitchBackgroundAlphaFollowsThePointer)
{
    // Painting directly with chosen flags tests each pointer state without moving a mouse. The
    // image starts cleared, so the alpha read back is that of the switch alone.
    auto& sw = panel.firstStageOrder;
    auto alphaFor = [&sw] (bool highlighted, bool down) {
        juce::Image image (juce::Image::ARGB, sw.getWidth(), sw.getHeight(), true);
        juce::Graphics g (image);
        sw.paintButton (g, highlighted, down);
        const auto c = sw.getLocalBounds().toFloat().getCentre();
        return image.getPixelAt ((int) c.x, (int) (c.y - 0.17f * (float) sw.getHeight())).getFloatAlpha();
    };
    EXPECT_NEAR (alphaFor (false, false), 0.55f, 0.02f);
    EXPECT_NEAR (alphaFor (true, false), 0.9f, 0.02f);
    EXPECT_NEAR (alphaFor (true, true), 1.0f, 0.02f);
    // Disabled wins over the pointer: the same flags that gave 1.0 now give 0.5.
    sw.setEnabled (false);
    EXPECT_NEAR (alphaFor (true, true), 0.5f, 0.02f);

    EXPECT_NEAR (backgroundAlpha (panel.mode), 0.55f, 0.02f);
}

TEST_F (OversamplingPanel, RowsAndLabelsSitWhereTheLayoutPutsThem)
{
    using P = MorvaneOversamplingTestSubsection;
    const auto r = panel.localFloatBounds;
    const float H = r.getHeight(), W = r.getWidth(), e = 0.115f * H;
    // The panel's origin in its parent, to sub-pixel precision: the component's integer position
    // plus the fraction kept in its float bounds.
    const float x0 = (float) panel.getX() + r.getX(), y0 = (float) panel.getY() + r.getY();
    // Adds child position, child float centre and panel position, so the result is in the same
    // coordinates as x0 and y0. The component passed must be a FloatPrecisionPositioner.
    auto centreOf = [&panel = panel] (juce::Component& c) {
        auto* fp = dynamic_cast<FloatPrecisionPositioner*> (&c);
        return (c.getPosition().toFloat() + fp->localFloatBounds.getCentre()) + panel.getPosition().toFloat();
    };
    // The global order's row lies between those of the two stage orders. It is hidden in a fresh
    // panel, so this also requires the layout to place hidden controls.
    const std::pair<juce::Component*, float> rows[] = { { &panel.mode, 0.2f },           { &panel.firstStageOrder, 0.375f },
                                                        { &panel.globalOrder, 0.425f },   { &panel.secondStageOrder, 0.55f },
                                                        { &panel.speakerDynamicsOrder, 0.725f }, { &panel.speakerDynamics, 0.9f } };
    for (auto [c, y] : rows)
    {
        EXPECT_NEAR (centreOf (*c).y, y0 + y * H, 0.01f);
        EXPECT_NEAR (centreOf (*c).x, x0 + W / 2.0f, 0.01f);
        EXPECT_NEAR (dynamic_cast<FloatPrecisionPositioner*> (c)->localFloatBounds.getWidth(), e, 1e-3f);
    }
    // With H = 693.12, e is 79.71, so the title's centre lies 48.5 above the switch's and the
    // legend "2" 38.8 below it.
    EXPECT_NEAR (centreOf (*panel.labels[P::modeTitle]).y, y0 + 0.2f * H - 0.6088f * e, 0.01f);
    EXPECT_NEAR (centreOf (*panel.labels[P::mode1]).x, x0 + 0.27f * W, 0.01f);
    EXPECT_NEAR (centreOf (*panel.labels[P::mode3]).x, x0 + 0.73f * W, 0.01f);
    EXPECT_NEAR (centreOf (*panel.labels[P::mode2]).y, y0 + 0.2f * H + 0.48704f * e, 0.01f);
    EXPECT_NEAR (centreOf (*panel.labels[P::global4x]).x, x0 + W / 2.0f, 0.01f);
    EXPECT_EQ (panel.labels[P::speakerDynamicsOrderTitle]->getText(), "SpkDnm STAGE ORDER");
}
