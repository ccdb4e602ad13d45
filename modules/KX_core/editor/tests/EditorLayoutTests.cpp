// Layout of the editor base: window size rules, centred popups, menu, header
// tools, tooltip bar, and placement on opening and on resizing.

#include "EditorTestSupport.h"

using namespace edtest;

namespace
{
// Checks the rectangles and font sizes the editor base works out from its own width and height.
// Each test calls make, which builds a new editor on the fixture's processor, then opens popups,
// resizes the editor or changes the input channels. It reads back localFloatBounds and compares
// them, mostly through expectRect, with fractions of the window size written out in the test. The
// editor refers to the processor and its parameters, so the processor must outlive it. A reference
// returned by make dies at the next make or editor.reset().
struct EditorLayoutTest : ::testing::Test
{
    // Declared first so that JUCE's GUI is up before the processor and editor are built and goes
    // down after both.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<TestProcessor> processor = TestProcessor::make (true);
    std::unique_ptr<TestEditor> editor;

    TestEditor& make (int width, float aspect = 0.7125f, bool gate = false)
    {
        editor = std::make_unique<TestEditor> (*processor, processor->parameters, gate);
        // Must precede build, which derives the first height from it: 1280 x 0.7125 gives 912.
        editor->aspectRatio = aspect;
        editor->build (width);
        return *editor;
    }

    void TearDown() override { editor.reset(); }
};

constexpr float tolerance = 1.0e-3f;

// Works in the coordinates of the owner's parent. The 0.01 pixel margin is tight enough to catch a
// position or size rounded to whole pixels, and the non-fatal checks report all four values at
// once.
void expectRect (const FloatPrecisionPositioner& c, juce::Rectangle<float> expected, const char* what)
{
    // localFloatBounds keeps the exact size; the integer origin plus the offset gives the position.
    const auto& owner = *c.owner;
    const float x = (float) owner.getX() + c.localFloatBounds.getX();
    const float y = (float) owner.getY() + c.localFloatBounds.getY();
    EXPECT_NEAR (x, expected.getX(), 0.01f) << what;
    EXPECT_NEAR (y, expected.getY(), 0.01f) << what;
    EXPECT_NEAR (c.localFloatBounds.getWidth(), expected.getWidth(), 0.01f) << what;
    EXPECT_NEAR (c.localFloatBounds.getHeight(), expected.getHeight(), 0.01f) << what;
}

// For a 1000 x 712 window and an 800 x 477.04 popup this gives x = 100 and y = 117.48.
juce::Rectangle<float> centred (float W, float H, float w, float h)
{
    return { 0.5f * (W - w), 0.5f * (H - h), w, h };
}
} // namespace

TEST_F (EditorLayoutTest, CentredPopupsFollowTheWindowWidth)
{
    // Narrower than 889 pixels: about, preferences and gate 0.9 W; narrower than
    // 1000: in/out 0.8 W; wider: 800, or the proportional width when larger.
    struct Case
    {
        int width;
        float about, inOut, preferences, gate;
    };
    // The proportional widths are 0.69 W for about, 0.6 W for in/out and preferences, and 0.84 W
    // for gate. At 1200, about takes 828, while 0.6 W is 720 and so gives way to the minimum of
    // 800.
    const Case cases[] = {
        { 800, 720.0f, 640.0f, 720.0f, 720.0f },
        { 888, 799.2f, 710.4f, 799.2f, 799.2f },
        { 1000, 800.0f, 800.0f, 800.0f, 840.0f },
        { 1200, 828.0f, 800.0f, 800.0f, 1008.0f },
        { 2000, 1380.0f, 1200.0f, 1200.0f, 1680.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        auto& e = make (c.width, 0.7125f, true);
        // Read back rather than computed, because the height is truncated: 888 x 0.7125 = 632.7
        // becomes 632, and the popups are centred in that.
        const float W = (float) e.getWidth(), H = (float) e.getHeight();
        e.openAboutWindow();
        e.openPreferencesWindow();
        e.openGateSettingsWindow();
        e.inOutWindow.setVisible (true); // placed with the others, kept open
        e.placeCentredPopups();

        expectRect (e.aboutWindow, centred (W, H, c.about, 0.67f * H), "about");
        // The height follows the popup's own width, not the window's height: at 2000 it is 0.85 x
        // 1200 = 1020.
        expectRect (e.inOutWindow, centred (W, H, c.inOut, 0.85f * c.inOut), "in/out");
        // Width alone is checked here, since the height depends on the rows in the list; the next
        // test covers it.
        EXPECT_NEAR (e.preferencesWindow.localFloatBounds.getWidth(), c.preferences, 0.01f);
        expectRect (e.gateSettingsWindow, centred (W, H, c.gate, 0.28f * c.gate), "gate");
        EXPECT_FLOAT_EQ (e.gateSettingsWindow.quitOffsetY, -0.7f);
    }
}

TEST_F (EditorLayoutTest, PreferencesHeightGrowsByRowsAndSections)
{
    auto& e = make (2000);
    e.openPreferencesWindow();
    // The popup's width at a window width of 2000, 0.6 x 2000; the heights below are built from
    // it.
    const float b = 1200.0f;
    auto& settingsList = e.preferencesWindow.getSettingsComponent();

    // Two input channels: "Audio" (1 row), "Preferences" (3 rows), "Recording" (2 rows).
    ASSERT_EQ (settingsList.sections.size(), 3);
    // 60 fixed, plus 3 sections at 105.6, plus 6 rows at 59, makes 730.8. The 5 pixels in each row
    // do not scale with the width.
    const float expected = 0.05f * b + 3.0f * 0.088f * b + 6.0f * (0.045f * b + 5.0f);
    EXPECT_NEAR (e.preferencesWindow.localFloatBounds.getHeight(), expected, tolerance * expected);
    // Height over popup width: 730.8 / 1200 = 0.609.
    EXPECT_NEAR (e.preferencesWindow.contentHeightRatio, expected / b, 1.0e-5f);
    EXPECT_FLOAT_EQ (e.preferencesWindow.quitOffsetY, -0.85f);

    // Closed first so that the mono height comes from a fresh opening. One section and one row
    // fewer than in stereo leave 60 + 211.2 + 295 = 566.2.
    e.closeAllPopups();
    processor->setInputChannels (1);
    e.openPreferencesWindow();
    const float mono = 0.05f * b + 2.0f * 0.088f * b + 5.0f * (0.045f * b + 5.0f);
    EXPECT_NEAR (e.preferencesWindow.localFloatBounds.getHeight(), mono, tolerance * mono);
}

TEST_F (EditorLayoutTest, MenuHeightCountsItsEntries)
{
    for (const bool standalone : { true, false })
    {
        processor = TestProcessor::make (standalone);
        auto& e = make (1280);
        e.openMenu();
        const float H = (float) e.getHeight();
        // The standalone menu has one entry more than the plug-in's. With one extra row's worth of
        // height, the menu is 1.02 m tall for five entries and 0.85 m for four.
        const float n = standalone ? 5.0f : 4.0f;
        const float m = e.menuWidthRatio * H;
        EXPECT_NEAR (e.burgerMenu.localFloatBounds.getWidth(), m, 0.01f);
        EXPECT_NEAR (e.burgerMenu.localFloatBounds.getHeight(), (n + 1.0f) * 0.17f * m, 0.01f);
        // At the nominal width both top rules give 0.05 H; the right margin is 0.01 H.
        expectRect (e.burgerMenu, { (float) e.getWidth() - 0.01f * H - m, 0.05f * H, m, (n + 1.0f) * 0.17f * m }, "menu");
        EXPECT_FLOAT_EQ (e.burgerMenu.menuWidth, m);
        // The next pass replaces the processor, so the editor that refers to it has to go first.
        editor.reset();
    }
}

TEST_F (EditorLayoutTest, NarrowEditorGetsANarrowMenuKeepingItsBottomEdge)
{
    auto& e = make (150);
    e.openMenu();
    const float W = (float) e.getWidth(), H = (float) e.getHeight();
    // A width of 150 gives a height of 106, so m is 135 and the menu is 137.7 tall.
    const float m = 0.9f * W, height = 6.0f * 0.17f * m;
    // The bottom edge a menu of the usual width would have; the expected top is worked back from
    // it, not from 0.05 H.
    const float nominalBottom = 0.05f * H + 6.0f * 0.17f * e.menuWidthRatio * H;
    expectRect (e.burgerMenu, { W - 0.01f * H - m, nominalBottom - height, m, height }, "menu");

    e.menuAnchoredAtTop = true;
    e.layoutMenu();
    // With the flag set the top edge is the fixed one, at 0.05 x 106 = 5.3 pixels.
    EXPECT_NEAR ((float) e.burgerMenu.getY() + e.burgerMenu.localFloatBounds.getY(), 0.05f * H, 0.01f);
}

TEST_F (EditorLayoutTest, EditorStaysWithinTheDisplayAndTheLiveHostsParent)
{
    auto& e = make (1280);
    e.display.userArea = { 0, 0, 1920, 1000 };
    // At most 0.9 x the display's usable height; the width truncated, the height
    // then truncated from that width.
    const auto expectedSize = [] (float limit) {
        // A limit of 900 gives 1263.2, cut to 1263, and then 899.9, cut to 899. A limit of 500
        // gives 701 x 499.
        const int w = (int) (limit / 0.7125f);
        return juce::Point<int> (w, (int) (0.7125f * (float) w));
    };
    e.setSize (2560, 1824);
    // The bottom right corner equals the size as long as the editor's origin is 0, 0.
    EXPECT_EQ (e.getBounds().getBottomRight(), expectedSize (900.0f));
    EXPECT_LE (e.getHeight(), 900);

    // A Live host whose plug-in window is smaller than the editor.
    juce::Component parent;
    parent.setSize (1000, 500);
    parent.addAndMakeVisible (e);
    e.isLiveHost = true;
    // 712 is within the display's limit of 900, so it is the parent's 500 that shrinks the editor.
    // The parent's full height counts, without the factor 0.9.
    e.setSize (1000, 712);
    EXPECT_EQ (e.getBounds().getBottomRight(), expectedSize (500.0f));
    parent.removeChildComponent (&e);

    // The product's 2560 x 1824 survives the float error of its ratio.
    e.isLiveHost = false;
    e.display.userArea = { 0, 0, 4000, 4000 };
    // The limit is now 3600, so nothing should shrink. 1824 / 0.7125 is exactly 2560 on paper, but
    // 0.7125 has no exact float, and truncating a result just below would lose a pixel.
    e.setSize (2560, 1824);
    EXPECT_EQ (e.getBounds(), juce::Rectangle<int> (0, 0, 2560, 1824));
}

TEST_F (EditorLayoutTest, ZeroWidthEditorLaysOutNothing)
{
    auto& e = make (1280);
    const auto tunerBounds = e.tunerButton.getBounds();
    // Correcting the height from a width of 0 would collapse it to 0. The tuner button stands for
    // the whole layout: it must keep its place from the 1280 layout.
    e.setSize (0, 400);
    EXPECT_EQ (e.getHeight(), 400);
    EXPECT_EQ (e.tunerButton.getBounds(), tunerBounds);
}

TEST_F (EditorLayoutTest, HeaderToolsAndTooltipBarSitOnTheToolRow)
{
    auto& e = make (2560);
    // The recording controls are centred on y0, 9.12 pixels below the metronome and tuner, whose
    // centres are at 0.946 H. A is the record button's height, about 62.4.
    const float W = 2560.0f, H = 1824.0f, y0 = 0.946f * H + 0.005f * H, A = 0.0342f * H;
    const auto around = [] (float cx, float cy, float w, float h) { return juce::Rectangle<float> (cx - 0.5f * w, cy - 0.5f * h, w, h); };

    expectRect (e.startRecordingButton, around (0.69f * W, y0, 2.709f * A, A), "start");
    expectRect (e.stopRecordingButton, around (0.69f * W, y0, 2.709f * A, A), "stop");
    expectRect (e.recordingFolderButton, around (0.762f * W, y0, 1.307f * 0.0336f * H, 0.0336f * H), "folder");
    // 1.3545 A is half the button's width, so the dot's centre lies half a button height inside
    // the left edge, at x = 1713.1.
    expectRect (e.recordingIndicator, around (0.69f * W - 1.3545f * A + 0.5f * A, y0, 0.443f * A, 0.443f * A), "dot");
    expectRect (e.metronomeButton, around (0.809f * W, 0.946f * H, 0.93f * 0.04763f * H, 0.04763f * H), "metronome");
    expectRect (e.tunerButton, around (0.854f * W, 0.946f * H, 0.04328f * H, 0.04328f * H), "tuner");
    // The bar reaches from 0.872 H to 0.992 H, so the tool row's centre line runs through it.
    expectRect (e.tooltipBar, { 0.15f * W, 0.872f * H, 0.7f * W, 0.12f * H }, "tooltip bar");
    EXPECT_FLOAT_EQ (e.tooltipLookAndFeel.fontHeight, 0.02f * H);
    EXPECT_FLOAT_EQ (e.getHeaderButtonSize(), H * 0.06f * 0.8f);
}

TEST_F (EditorLayoutTest, PopupsArePlacedOnOpeningAndOnEveryResize)
{
    auto& e = make (1280);
    e.tunerButton.onClick();
    e.metronomeButton.onClick();
    e.openAboutWindow();

    // The first width is the current one. JUCE sends no resize for an unchanged size, so that pass
    // checks the placement made on opening; the other two check resizing.
    for (const int width : { 1280, 2000, 1000 })
    {
        e.setSize (width, (int) (0.7125f * (float) width + 1.0e-3f));
        const float W = (float) e.getWidth(), H = (float) e.getHeight();
        expectRect (e.tunerPopupWindow, centred (W, H, 0.957f * W, 0.317f * 0.957f * W), "tuner");
        expectRect (e.metronomePopupWindow, centred (W, H, 0.935f * W, 0.272f * 0.935f * W), "metronome");
        expectRect (e.aboutWindow, centred (W, H, W < 889.0f ? 0.9f * W : juce::jmax (0.69f * W, 800.0f), 0.67f * H), "about");
        // This popup, the confirm popup and the trainer are not opened here, yet must follow each
        // size. The confirm popup is 0.85 times this one in both directions.
        expectRect (e.recordingPopupWindow, centred (W, H, 0.68f * W, 0.55f * H), "save recording");
        expectRect (e.confirmDeleteRecordingPopupWindow, centred (W, H, 0.578f * W, 0.4675f * H), "confirm delete");
        // Sized from the metronome popup: 0.785 of its width and 0.52 of its height, centred on
        // 0.457 H. At 1280 x 912 that is about 939.5 x 169.3 with its top at 332.1.
        expectRect (e.metronomeTrainerPopupWindow,
                    { 0.5f * (W - 0.785f * 0.935f * W), 0.457f * H - 0.26f * 0.272f * 0.935f * W, 0.785f * 0.935f * W,
                      0.52f * 0.272f * 0.935f * W },
                    "trainer");
        EXPECT_EQ (e.backgroundVeil.getBounds(), e.getLocalBounds());
    }
}

TEST_F (EditorLayoutTest, InputChannelChangeRePlacesOnlyTheVisiblePopups)
{
    auto& e = make (2000);
    e.openAboutWindow();
    const auto preferencesBefore = e.preferencesWindow.getBounds();

    // Used as a probe: the new minimum shows in the about width only once the popups are placed
    // again, turning max (0.69 x 2000, 800) = 1380 into 1500.
    e.popupMinWidth = 1500.0f;
    processor->guiState.setProperty (GuiStateIDs::inputPeakL, 0.5f, nullptr); // no handler
    EXPECT_NEAR (e.aboutWindow.localFloatBounds.getWidth(), 1380.0f, 0.01f);

    processor->setInputChannels (1); // writes "numInputChannels"
    EXPECT_NEAR (e.aboutWindow.localFloatBounds.getWidth(), 1500.0f, 0.01f);
    // Preferences was not opened, so the channel change must leave its bounds alone.
    EXPECT_EQ (e.preferencesWindow.getBounds(), preferencesBefore);

    // The same value again notifies nobody.
    e.popupMinWidth = 1600.0f;
    processor->guiState.setProperty (GuiStateIDs::numInputChannels, 1, nullptr);
    // Another placement would have made this 1600.
    EXPECT_NEAR (e.aboutWindow.localFloatBounds.getWidth(), 1500.0f, 0.01f);
}
