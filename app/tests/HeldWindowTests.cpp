// A window whose size the window manager holds (maximised, full screen, or a size
// request refused): the window keeps that size and the editor its shape, centred
// inside it. Asking for the editor's size again would never end: the window manager
// answers every request with its own size.

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

using namespace shelltest;
using juce::KastolStandaloneFilterWindow;

namespace
{
constexpr float heightPerWidth = 0.7125f;

struct HeldWindow : ::testing::Test
{
    void SetUp() override
    {
        nextProcessorConfig() = {};
        nextProcessorConfig().editorWidth = 800;
        nextProcessorConfig().editorHeight = (int) (800 * heightPerWidth);
        nextProcessorConfig().editorHeightPerWidth = heightPerWidth;

        window = std::make_unique<KastolStandaloneFilterWindow> ("QRT Mor_Vane 100", juce::Colours::black, temp.props.get(), false);
        window->setUsingNativeTitleBar (true);
        chooseNoAudioDevice (*window->getPluginHolder());
        window->getPluginHolder()->shouldMuteInput = false; // no bar above the editor
        pumpMessages();
    }

    void TearDown() override { nextProcessorConfig() = {}; }

    KastolStandaloneFilterWindow::MainContentComponent& content() { return *window->getMainContent(); }
    juce::AudioProcessorEditor& editor() { return *content().getEditor(); }

    /** The editor keeps its shape, fits inside the content and is centred in it. */
    void expectEditorCentredWithItsShape (const char* what)
    {
        const auto e = editor().getBounds();
        const auto area = content().getLocalBounds();
        EXPECT_EQ (e.getHeight(), (int) ((float) e.getWidth() * heightPerWidth)) << what;
        EXPECT_TRUE (area.contains (e)) << what << ": editor " << e.toString() << " in " << area.toString();
        EXPECT_LE (std::abs (e.getCentreX() - area.getCentreX()), 1) << what;
        EXPECT_LE (std::abs (e.getCentreY() - area.getCentreY()), 1) << what;
    }

    TempProperties temp;
    std::unique_ptr<KastolStandaloneFilterWindow> window;
};
} // namespace

TEST_F (HeldWindow, MaximisedTheWindowKeepsTheWorkAreaAndTheEditorItsShape)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto workArea = display->userArea;

    // What a window manager does on maximise (this X server has none: the window's
    // frame is its client area).
    window->setBounds (workArea);
    pumpMessages();

    EXPECT_EQ (window->getBounds(), workArea) << "the window asks for no other size";
    EXPECT_TRUE (window->isSizeHeldByWindowManager());
    expectEditorCentredWithItsShape ("maximised");

    // Restored: the editor fills the window again, which takes the editor's size.
    window->setBounds (100, 100, 800, 570);
    pumpMessages();
    EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (0, 0, 800, 570));
    EXPECT_EQ (content().getLocalBounds(), editor().getBounds());
}

TEST_F (HeldWindow, ASizeRequestAnsweredWithTheOldSizeIsNotRepeated)
{
    // A window manager that holds the window at 1000 x 500 (a tiling one, say).
    window->setBounds (50, 50, 1000, 500);
    pumpMessages();
    ASSERT_EQ (content().getHeight(), 712) << "the editor asked for the height of its width";

    // It answers with its own size again.
    window->setBounds (50, 50, 1000, 500);
    pumpMessages();
    EXPECT_EQ (content().getLocalBounds().getBottomRight(), juce::Point<int> (1000, 500)) << "no second request";
    expectEditorCentredWithItsShape ("refused");
}

TEST (HeldWindowFrame, AFrameCoveringTheWorkAreaIsAMaximisedWindow)
{
    const juce::Rectangle<int> workArea (0, 0, 1920, 1080);
    const struct
    {
        const char* name;
        juce::Rectangle<int> frame;
        bool covers;
    } cases[] = {
        { "exactly the work area", workArea, true },
        { "a border's few pixels short", { 2, 2, 1916, 1076 }, true },
        { "the editor's own largest size", { 300, 50, 1350, 1000 }, false },
        { "full width, half height", { 0, 0, 1920, 540 }, false },
        { "larger than the work area", { -10, -30, 1940, 1120 }, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KastolStandaloneFilterWindow::frameCoversArea (c.frame, workArea), c.covers) << c.name;
    EXPECT_FALSE (KastolStandaloneFilterWindow::frameCoversArea (workArea, {})) << "no work area known";
}
