// The amp head and the pedals as the five screens hold them: where each screen puts
// its head and at which scale, the stomp screen's pedals, the pre-amp screen's
// worked example and its developer panels, and the amp switch on the small heads.

#include "AmpHeadLayoutCheck.h"
#include "PanelTestSupport.h"

#include <editor/screens/MorvaneCabSection.h>
#include <editor/screens/MorvaneEQSection.h>
#include <editor/screens/MorvaneFXSection.h>
#include <editor/screens/MorvanePreampSection.h>
#include <editor/screens/MorvaneStompSection.h>

#include <functional>
#include <memory>

namespace
{
struct ScreenCase
{
    const char* name;
    std::function<std::unique_ptr<MorvaneScreenSection> (juce::AudioProcessorValueTreeState&)> make;
    /** The head's rectangle on the editor's grid (y with the offset 66). */
    float x, y, w, h;
    double headScale; ///< relative to the screen's
    bool small;       ///< follows the amp switch
};

template <typename Screen>
std::function<std::unique_ptr<MorvaneScreenSection> (juce::AudioProcessorValueTreeState&)> maker()
{
    return [] (juce::AudioProcessorValueTreeState& state) { return std::make_unique<Screen> (state, nullptr); };
}

const std::vector<ScreenCase>& screenCases()
{
    static const std::vector<ScreenCase> cases {
        { "stomp", maker<MorvaneStompSection>(), 551, 1021, 1458, 718, 0.5710659623146057, true },
        { "cabinet", [] (juce::AudioProcessorValueTreeState& state) -> std::unique_ptr<MorvaneScreenSection> {
              return std::make_unique<MorvaneCabSection> (state, nullptr, juce::ValueTree ("GuiState"));
          },
          549, 5, 1462, 721, 0.5710659623146057, true },
        { "EQ", maker<MorvaneEQSection>(), 183, 665, 2194, 1080, 0.8598726391792297, true },
        { "effects", maker<MorvaneFXSection>(), 551, 1021, 1458, 718, 0.5710659623146057, true },
    };
    return cases;
}

/** Runs `body` on each screen that shows a small head, standing in an editor-sized frame. */
void forEachSmallHeadScreen (kxtest::ProductParameters& processor,
                             const std::function<void (const ScreenCase&, MorvaneScreenSection&, kxtest::ScreenFrame&)>& body)
{
    for (const auto& c : screenCases())
    {
        auto screen = c.make (processor.parameters);
        kxtest::ScreenFrame frame (processor, *screen);
        body (c, *screen, frame);
    }
}

/** The float rule for an editor-grid rectangle, in the screen's coordinates. */
juce::Rectangle<int> onGrid (const juce::Component& screen, int editorWidth, float x, float y, float w, float h)
{
    const float s = (float) editorWidth / 2560.0f;
    return kxtest::floatRule (s * x - (float) screen.getX(), s * (y - 66.0f) - (float) screen.getY(), s * w, s * h);
}
} // namespace

TEST (Screens, EachPutsItsAmpHeadOnTheGridAtItsScale)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    forEachSmallHeadScreen (processor, [] (const ScreenCase& c, MorvaneScreenSection& screen, kxtest::ScreenFrame& frame) {
        auto* head = screen.getAmpHead();
        ASSERT_NE (head, nullptr) << c.name;
        EXPECT_EQ (head->getParentComponent(), &screen) << c.name;
        for (int width : { 2560, 1280 })
        {
            const std::string where = std::string (c.name) + " at " + std::to_string (width);
            frame.showAtWidth (width);
            const double s = width / 2560.0;
            EXPECT_DOUBLE_EQ (head->scale, s * c.headScale) << where;
            EXPECT_FALSE (head->hiDpi) << where;
            EXPECT_EQ (head->getBounds(), onGrid (screen, width, c.x, c.y, c.w, c.h)) << where;
            kxtest::expectHeadLayout (*head, s * c.headScale, where);
        }

        // Hi-DPI: the head draws full size, its widgets follow its width.
        frame.showAtWidth (2560, true);
        EXPECT_TRUE (head->hiDpi) << c.name;
        kxtest::expectHeadLayout (*head, head->localFloatBounds.getWidth() / 2553.0, std::string (c.name) + " hi-DPI");
    });
}

TEST (Screens, PreampHeadIsCentredFullSizeWithItsStripAndDeveloperPanels)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvanePreampSection preamp (processor.parameters, nullptr);
    kxtest::ScreenFrame frame (processor, preamp);
    frame.showAtWidth (2560);
    EXPECT_DOUBLE_EQ (preamp.ampPanel.scale, 1.0);
    EXPECT_FALSE (preamp.developerPanels.testFilters.isVisible());
    EXPECT_FALSE (preamp.developerPanels.ampTest.isVisible());

    // The worked example: editor 2560 wide, the screen at y 100, 2560 x 1600.
    preamp.developerPanels.testFilters.setVisible (true);
    preamp.developerPanels.ampTest.setVisible (true);
    preamp.setFloatBounds (0, 100, 2560, 1600);
    EXPECT_EQ (preamp.ampPanel.getBounds(), juce::Rectangle<int> (3, 218, 2554, 1256));
    EXPECT_EQ (preamp.cabStrip.getBounds(), juce::Rectangle<int> (4, 1471, 2551, 253));
    EXPECT_EQ (preamp.developerPanels.testFilters.getBounds(), juce::Rectangle<int> (560, 232, 1440, 464));
    EXPECT_EQ (preamp.developerPanels.ampTest.getBounds(), juce::Rectangle<int> (25, 1120, 2510, 400));
    // The developer panels lie over the head, the head over the strip.
    EXPECT_LT (preamp.getIndexOfChildComponent (&preamp.cabStrip), preamp.getIndexOfChildComponent (&preamp.ampPanel));
    EXPECT_LT (preamp.getIndexOfChildComponent (&preamp.ampPanel),
               preamp.getIndexOfChildComponent (&preamp.developerPanels.testFilters));

    // At 1280 every size halves.
    frame.showAtWidth (1280);
    EXPECT_DOUBLE_EQ (preamp.ampPanel.scale, 0.5);
    EXPECT_FLOAT_EQ (preamp.ampPanel.localFloatBounds.getWidth(), 1276.5f);
    EXPECT_FLOAT_EQ (preamp.ampPanel.localFloatBounds.getHeight(), 628.0f);
    EXPECT_NEAR (preamp.ampPanel.getBounds().getCentreX(), preamp.getWidth() / 2, 1);
    kxtest::expectHeadLayout (preamp.ampPanel, 0.5, "pre-amp at 1280");

    // An unchanged scale without force leaves the head alone; the pre-amp head never
    // follows the amp switch (its whole screen dims instead).
    preamp.ampPanel.scale = 0.25; // a marker: overwritten only when the head is rescaled
    preamp.setScale (false, 0.25);
    EXPECT_DOUBLE_EQ (preamp.ampPanel.scale, 0.25);
    preamp.setAmpSectionEnabled (false);
    EXPECT_FALSE (preamp.ampPanel.overlay.isVisible());
}

TEST (Screens, StompPedalsStandOverTheHeadAndAlwaysRescaleIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    MorvaneStompSection stomp (processor.parameters, nullptr);
    kxtest::ScreenFrame frame (processor, stomp);
    for (int width : { 2560, 1280 })
    {
        frame.showAtWidth (width);
        EXPECT_EQ (stomp.saffrelSky.getBounds(), onGrid (stomp, width, 604, 168, 590, 1246)) << width;
        EXPECT_EQ (stomp.vaz1.getBounds(), onGrid (stomp, width, 1366, 168, 590, 1246)) << width;
        EXPECT_EQ (stomp.cabStrip.getBounds(), onGrid (stomp, width, 441, 1739, 1678, 151)) << width;
        EXPECT_DOUBLE_EQ (stomp.vaz1.scale, width / 2560.0);
    }
    // In the editor's coordinates the VAZ-1 stands at (1366, 102, 590, 1246) at 2560.
    frame.showAtWidth (2560);
    EXPECT_EQ (kxtest::boundsIn (frame, stomp.vaz1), juce::Rectangle<int> (1366, 102, 590, 1246));

    // Z-order: strip, head, VAZ-1, Saffrel Sky.
    const auto z = [&stomp] (juce::Component& c) { return stomp.getIndexOfChildComponent (&c); };
    EXPECT_LT (z (stomp.cabStrip), z (stomp.ampPanel));
    EXPECT_LT (z (stomp.ampPanel), z (stomp.vaz1));
    EXPECT_LT (z (stomp.vaz1), z (stomp.saffrelSky));
    EXPECT_TRUE (stomp.ampPanel.shadowEnabled);

    // The same scale again: the pedals are left alone, the head is rescaled anyway.
    stomp.vaz1.scale = 1.0;
    stomp.vaz1.setScale (false, 1.0);
    stomp.ampPanel.scale = 0.1;
    stomp.setScale (false, 1.0);
    EXPECT_DOUBLE_EQ (stomp.vaz1.scale, 1.0);
    EXPECT_DOUBLE_EQ (stomp.ampPanel.scale, 0.5710659623146057);

    // A foot switch reports through the screen.
    int reports = 0;
    stomp.onPedalSwitched = [&reports] { ++reports; };
    stomp.vaz1.footSwitch.setToggleState (! stomp.vaz1.footSwitch.getToggleState(), juce::sendNotificationSync);
    stomp.saffrelSky.footSwitch.setToggleState (! stomp.saffrelSky.footSwitch.getToggleState(), juce::sendNotificationSync);
    EXPECT_EQ (reports, 2);
}

TEST (Screens, AmpSwitchDarkensTheSmallHeadsAndTheDisplayScaleReachesThem)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    forEachSmallHeadScreen (processor, [] (const ScreenCase& c, MorvaneScreenSection& screen, kxtest::ScreenFrame& frame) {
        frame.showAtWidth (1280);
        auto& head = *screen.getAmpHead();
        screen.setAmpSectionEnabled (false);
        EXPECT_TRUE (head.overlay.isVisible()) << c.name;
        EXPECT_FALSE (screen.overlay.isVisible()) << c.name; // only the head dims
        screen.setAmpSectionEnabled (true);
        EXPECT_FALSE (head.overlay.isVisible()) << c.name;

        head.setVisible (true);
        screen.setDisplayScale (0.5, 2560.0);
        EXPECT_DOUBLE_EQ (head.displayScale, 0.5) << c.name;
    });
}

TEST (Screens, RegressionASectionSwitchedOffLeavesTheSmallHeadUnveiled)
{
    // The screen's "section off" veil darkened the small amp head too, and took its
    // clicks, although the amp stays on: the head follows the amp switch alone. The
    // panels standing over the head's top (pedals, the EQ) stay veiled.
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    forEachSmallHeadScreen (processor, [] (const ScreenCase& c, MorvaneScreenSection& screen, kxtest::ScreenFrame& frame) {
        frame.showAtWidth (1280);
        screen.overlay.setVisible (true); // what the editor does when the screen's section is off
        const auto veil = screen.overlay.createComponentSnapshot (screen.overlay.getLocalBounds(), false, 1.0f);
        const auto veiled = [&] (juce::Point<int> inScreen) {
            const auto p = screen.overlay.getLocalPoint (&screen, inScreen);
            return veil.getPixelAt (p.x, p.y).getAlpha() > 0;
        };

        auto& head = *screen.getAmpHead();
        const auto face = head.getBounds();
        for (const auto& share : { juce::Point<float> (0.2f, 0.85f), juce::Point<float> (0.5f, 0.9f), juce::Point<float> (0.85f, 0.8f) })
        {
            const juce::Point<int> p (face.getX() + (int) (share.x * (float) face.getWidth()),
                                      face.getY() + (int) (share.y * (float) face.getHeight()));
            EXPECT_FALSE (veiled (p)) << c.name << ": the head's face at " << p.toString();
            auto* hit = screen.getComponentAt (p);
            EXPECT_TRUE (hit == &head || head.isParentOf (hit)) << c.name << ": a click at " << p.toString() << " reaches the head";
        }
        EXPECT_TRUE (veiled ({ 5, screen.getHeight() / 2 })) << c.name << ": the rest of the screen is veiled";
        for (auto* child : screen.getChildren())
            if (child != &head && child != &screen.overlay && child->isVisible()
                && dynamic_cast<MorvaneSection*> (child) != nullptr && child->getBounds().intersects (face))
                EXPECT_TRUE (veiled (child->getBounds().getCentre())) << c.name << ": " << child->getName() << " over the head";
    });
}

TEST (Screens, ADisplayModeChangeAloneRendersTheHeadsAtTheirShareOfTheStoredScale)
{
    // The editor stores the screen's scale and, when only the display mode changes,
    // sends just the mode.
    const juce::ScopedJuceInitialiser_GUI gui;
    kxtest::ProductParameters processor;
    forEachSmallHeadScreen (processor, [] (const ScreenCase& c, MorvaneScreenSection& screen, kxtest::ScreenFrame& frame) {
        frame.showAtWidth (1280, true);
        auto& head = *screen.getAmpHead();
        head.loadImages (true);

        screen.scale = 0.5;
        screen.hiDpi = false;
        screen.setHiDpi (false);
        screen.hiDpiChanged();
        EXPECT_FALSE (head.hiDpi) << c.name;
        EXPECT_DOUBLE_EQ (head.scale, 0.5 * c.headScale) << c.name;
        head.waitForPictureRenders();
        EXPECT_EQ (head.getResampledBackgroundImage().getWidth(), (int) (2553 * 0.5 * c.headScale)) << c.name;
        kxtest::expectHeadLayout (head, 0.5 * c.headScale, std::string (c.name) + " after the mode change");
    });
}
