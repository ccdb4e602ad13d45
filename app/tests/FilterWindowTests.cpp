#include "ShellTestSupport.h"

#include <gtest/gtest.h>

using namespace shelltest;
using juce::KastolStandaloneFilterWindow;

namespace
{

class FilterWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { nextProcessorConfig() = {}; }

    std::unique_ptr<KastolStandaloneFilterWindow> makeWindow()
    {
        return std::make_unique<KastolStandaloneFilterWindow> ("QRT Mor_Vane 100", juce::Colours::black,
                                                               temp.props.get(), false);
    }

    static KastolStandaloneFilterWindow::MainContentComponent& contentOf (KastolStandaloneFilterWindow& window)
    {
        auto* content = window.getMainContent();
        jassert (content != nullptr);
        return *content;
    }

    TempProperties temp;
};

TEST_F (FilterWindowTest, NotificationBarShowsWhileTheInputIsMuted)
{
    auto window = makeWindow();
    auto& content = contentOf (*window);
    auto& bar = content.getNotificationArea();
    const auto editorHeight = 400;
    const auto barHeight = (int) (editorHeight * 0.04f); // 16

    ASSERT_NE (content.getEditor(), nullptr);
    EXPECT_EQ (content.getHeight(), editorHeight + barHeight);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 600, barHeight));
    EXPECT_EQ (content.getEditor()->getY(), barHeight);
    EXPECT_EQ (bar.notification.getText(), "Input muted to avoid feedback");
    EXPECT_TRUE (bar.settingsButton.isVisible());
    EXPECT_EQ (bar.settingsButton.getButtonText(), "Settings");

    // Margin 1 px; the button takes inner height x 3.3 = 46 px on the right.
    EXPECT_EQ (bar.settingsButton.getBounds(), juce::Rectangle<int> (600 - 1 - 46, 1, 46, 14));
    EXPECT_EQ (bar.notification.getRight(), bar.settingsButton.getX());

    const auto snapshot = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (0, 0), juce::Colour (250, 250, 210));

    const auto windowHeight = window->getHeight();
    window->getPluginHolder()->shouldMuteInput = false;
    pumpMessages();

    EXPECT_EQ (content.getHeight(), editorHeight);
    EXPECT_EQ (bar.getBounds(), juce::Rectangle<int> (0, 0, 1, 1));
    EXPECT_EQ (bar.notification.getText(), "");
    EXPECT_EQ (content.getEditor()->getY(), 0);
    EXPECT_EQ (window->getHeight(), windowHeight - barHeight);

    window->getPluginHolder()->shouldMuteInput = true;
    pumpMessages();
    EXPECT_EQ (window->getHeight(), windowHeight);
}

TEST_F (FilterWindowTest, NoBarWithoutFeedbackRisk)
{
    struct Case
    {
        const char* name;
        int numIns;
        bool savedMute;
    };

    const Case cases[] = {
        { "protection switched off in the properties", 2, false },
        { "processor without inputs", 0, true },
    };

    for (const auto& c : cases)
    {
        nextProcessorConfig().numIns = c.numIns;
        temp.props->setValue ("shouldMuteInput", c.savedMute);
        auto window = makeWindow();
        auto& content = contentOf (*window);
        EXPECT_EQ (content.getHeight(), 400) << c.name;
        EXPECT_FALSE (content.getNotificationArea().isMuted) << c.name;
        EXPECT_EQ (content.getNotificationArea().getBounds(), juce::Rectangle<int> (0, 0, 1, 1)) << c.name;
    }
}

TEST_F (FilterWindowTest, ResizeLimitsAddTheBarAndAllowanceToTheEditorLimits)
{
    auto window = makeWindow();
    window->setUsingNativeTitleBar (true); // as the application shows it: no border of our own
    window->getPluginHolder()->shouldMuteInput = false;
    pumpMessages();
    window->getPluginHolder()->shouldMuteInput = true;
    pumpMessages();

    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    const auto border = window->getContentComponentBorder();
    const auto barHeight = (int) ((float) contentOf (*window).getEditor()->getHeight() * 0.04f);
    const auto vertical = barHeight + 24 + 4; // bar + menu-bar height + 4
    EXPECT_EQ (constrainer->getMinimumWidth(), 300 + border.getLeftAndRight());
    EXPECT_EQ (constrainer->getMinimumHeight(), 200 + vertical);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1200 + border.getLeftAndRight());
    EXPECT_EQ (constrainer->getMaximumHeight(), 800 + vertical);

    // The editor's own resizer: the window follows.
    auto& content = contentOf (*window);
    content.getEditor()->setSize (800, 500);
    EXPECT_EQ (content.getWidth(), 800);
    EXPECT_EQ (content.getHeight(), 500 + (int) (500 * 0.04f));
}

TEST_F (FilterWindowTest, SavedPositionIsRestoredOnScreen)
{
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    struct Case
    {
        const char* name;
        int x, y;
        bool centred;
    };

    const Case cases[] = {
        { "no position", -100, -100, true },
        { "x missing", -100, 300, true },
        { "y missing", 300, -100, true },
        { "ordinary position", 200, 150, false },
        { "far outside every screen", 1000000, 1000000, false },
    };

    for (const auto& c : cases)
    {
        temp.props->setValue ("windowX", c.x);
        temp.props->setValue ("windowY", c.y);
        auto window = makeWindow();
        const auto bounds = window->getBounds();

        // The window is placed first and made resizable afterwards, which widens
        // its own border by 3 px on every side.
        constexpr int resizableBorderGrowth = 3;

        if (c.centred)
        {
            EXPECT_NEAR (bounds.getCentreX(), screen.getCentreX(), resizableBorderGrowth) << c.name;
            EXPECT_NEAR (bounds.getCentreY(), screen.getCentreY(), resizableBorderGrowth) << c.name;
        }
        else if (c.x < screen.getRight())
        {
            EXPECT_EQ (bounds.getPosition(), juce::Point<int> (c.x, c.y)) << c.name;
        }
        else
        {
            EXPECT_TRUE (screen.expanded (2 * resizableBorderGrowth).contains (bounds)) << c.name;
        }
    }
}

TEST_F (FilterWindowTest, ClosingWritesThePosition)
{
    {
        auto window = makeWindow();
        window->setTopLeftPosition (123, 87);
    }
    EXPECT_EQ (temp.props->getIntValue ("windowX"), 123);
    EXPECT_EQ (temp.props->getIntValue ("windowY"), 87);
    EXPECT_TRUE (temp.props->containsKey ("audioSetup")) << "the holder went with the window";
    EXPECT_EQ (TestProcessor::liveInstances.load(), 0);
}

TEST_F (FilterWindowTest, OptionsMenuHoldsTheFourActions)
{
    const auto menu = KastolStandaloneFilterWindow::createOptionsMenu();
    std::vector<std::pair<int, juce::String>> items;
    int separators = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            ++separators;
        else
            items.emplace_back (item.itemID, item.text);
    }

    const std::vector<std::pair<int, juce::String>> expected {
        { 1, "Audio Settings..." },
        { 2, "Save current state..." },
        { 3, "Load a saved state..." },
        { 4, "Reset to default state" },
    };
    EXPECT_EQ (items, expected);
    EXPECT_EQ (separators, 2);
}

TEST_F (FilterWindowTest, SettingsMenuItemAndBarButtonRunTheSettingsAction)
{
    auto window = makeWindow();
    int calls = 0;
    window->getPluginHolder()->onSettingsButtonClicked = [&calls] { ++calls; };

    window->handleMenuResult (KastolStandaloneFilterWindow::audioSettingsItem);
    EXPECT_EQ (calls, 1);

    contentOf (*window).getNotificationArea().settingsButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (calls, 2);

    window->handleMenuResult (0);
    window->handleMenuResult (99);
    EXPECT_EQ (calls, 2);
}

TEST_F (FilterWindowTest, ResetToDefaultStateBuildsAFreshProcessor)
{
    auto window = makeWindow();
    auto* holder = window->getPluginHolder();
    testProcessorOf (*holder).gain = 0.5f;
    holder->savePluginState();
    ASSERT_TRUE (temp.props->containsKey ("filterState"));

    auto* deviceBefore = holder->deviceManager.getCurrentAudioDevice();

    window->handleMenuResult (KastolStandaloneFilterWindow::resetStateItem);

    EXPECT_FALSE (temp.props->containsKey ("filterState"));
    EXPECT_FLOAT_EQ (testProcessorOf (*holder).gain, 1.0f);
    EXPECT_EQ (TestProcessor::liveInstances.load(), 1);
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), deviceBefore);
    ASSERT_NE (contentOf (*window).getEditor(), nullptr);
    EXPECT_EQ (&contentOf (*window).getEditor()->processor, holder->processor.get());
    EXPECT_EQ (holder->player.getCurrentProcessor(), holder->processor.get());
}

TEST_F (FilterWindowTest, OptionsButtonVanishesWithTheNativeTitleBar)
{
    auto window = makeWindow();
    EXPECT_EQ (window->getOptionsButton().getBounds(),
               juce::Rectangle<int> (8, 6, 60, window->getTitleBarHeight() - 8));

    window->setUsingNativeTitleBar (true);
    EXPECT_EQ (window->getOptionsButton().getHeight(), 0);
}

} // namespace
