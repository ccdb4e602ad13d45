// Sizes the window manager gives the window. A window it holds (maximised, full
// screen, or a size request refused) keeps that size and the editor its shape,
// centred inside it: asking for the editor's size again would never end, the
// window manager answers every request with its own size. A size the player drags
// the frame to is the editor's shape once the button is let go, and no size is
// larger than the display.

#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace shelltest;
using juce::KastolStandaloneFilterWindow;

namespace
{
constexpr float heightPerWidth = 0.7125f;

int heightFor (int width) { return (int) ((float) width * heightPerWidth); }

/** What a window manager writes when it maximises a window: its EWMH state. */
void setMaximisedState (juce::Component& window, bool maximised)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const auto handle = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    const auto state = XInternAtom (display, "_NET_WM_STATE", False);
    Atom atoms[] = { XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                     XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False) };
    XChangeProperty (display, handle, state, XA_ATOM, 32, PropModeReplace, (unsigned char*) atoms, maximised ? 2 : 0);
    XSync (display, False);
    XCloseDisplay (display);
}

/** Runs the message loop until `done` holds, for at most ten seconds. */
template <typename Condition>
void pumpUntil (Condition done)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 10000;
    while (! done() && juce::Time::getMillisecondCounter() < giveUp)
        pumpMessages (10);
}

struct HeldWindow : ::testing::Test
{
    void SetUp() override
    {
        nextProcessorConfig() = {};
        nextProcessorConfig().editorWidth = 800;
        nextProcessorConfig().editorHeight = heightFor (800);
        nextProcessorConfig().editorHeightPerWidth = heightPerWidth;

        window = std::make_unique<KastolStandaloneFilterWindow> ("QRT Mor_Vane 100", juce::Colours::black, temp.props.get(), false);
        // As the application does: the editor keeps its size through the switch.
        window->setUsingNativeTitleBar (true);
        editor().setSize (800, heightFor (800));
        runOnFakeAudioDevice (*window->getPluginHolder());
        // No mouse button is held on a frame, whatever other tests on this X server do.
        ownFrameResizeCheck = window->isFrameBeingResized;
        window->isFrameBeingResized = [this] { return frameDragged; };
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
        EXPECT_EQ (e.getHeight(), heightFor (e.getWidth())) << what;
        EXPECT_TRUE (area.contains (e)) << what << ": editor " << e.toString() << " in " << area.toString();
        EXPECT_LE (std::abs (e.getCentreX() - area.getCentreX()), 1) << what;
        EXPECT_LE (std::abs (e.getCentreY() - area.getCentreY()), 1) << what;
    }

    /** The editor fills the window, at the editor's shape. */
    void expectWindowOfTheEditorsShape (int width, const char* what)
    {
        EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (0, 0, width, heightFor (width))) << what;
        EXPECT_EQ (content().getLocalBounds(), editor().getBounds()) << what;
    }

    TempProperties temp;
    std::unique_ptr<KastolStandaloneFilterWindow> window;
    bool frameDragged = false;
    /** The window's own check, which asks the X server. */
    std::function<bool()> ownFrameResizeCheck;
};
} // namespace

TEST_F (HeldWindow, MaximisedTheWindowKeepsTheWorkAreaAndTheEditorItsShape)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto workArea = display->userArea;

    // What a window manager does on maximise (this X server has none: the window's
    // frame is its client area).
    setMaximisedState (*window, true);
    window->setBounds (workArea);
    pumpMessages();

    EXPECT_EQ (window->getBounds(), workArea) << "the window asks for no other size";
    EXPECT_TRUE (window->isSizeHeldByWindowManager());
    expectEditorCentredWithItsShape ("maximised");

    // Restored: the editor fills the window again, which takes the editor's size.
    setMaximisedState (*window, false);
    window->setBounds (100, 100, 800, 570);
    pumpMessages();
    EXPECT_FALSE (window->isSizeHeldByWindowManager());
    expectWindowOfTheEditorsShape (800, "restored");
}

TEST_F (HeldWindow, ASizeRequestAnsweredWithTheOldSizeIsMadeOnceMoreAndNoMore)
{
    // A window manager that holds the window at 1000 x 500 (a tiling one, say).
    window->setBounds (50, 50, 1000, 500);
    pumpMessages();
    ASSERT_EQ (content().getHeight(), 712) << "the editor asked for the height of its width";

    // It answers with its own size again: the editor keeps its shape inside it,
    // and the request is made once more a little later (this X server has no
    // window manager and grants it).
    window->setBounds (50, 50, 1000, 500);
    pumpMessages();
    expectEditorCentredWithItsShape ("refused");
    pumpUntil ([this] { return content().getHeight() == 712; });
    EXPECT_EQ (content().getLocalBounds().getBottomRight(), juce::Point<int> (1000, 712)) << "asked once more";

    // Refused again: no more requests.
    window->setBounds (50, 50, 1000, 500);
    pumpMessages (4 * KastolStandaloneFilterWindow::MainContentComponent::askAgainMs);
    EXPECT_EQ (content().getLocalBounds().getBottomRight(), juce::Point<int> (1000, 500)) << "no third request";
    expectEditorCentredWithItsShape ("refused twice");
}

TEST_F (HeldWindow, RegressionALateAnswerToAnEarlierRequestLeavesTheWindowAtTheEditorsSize)
{
    // While the window manager maps the window it may answer a request after a
    // later one was made: the earlier size then came back like a refusal of the
    // later one, and the window kept it, the editor inside it at another width.
    editor().setSize (900, heightFor (900));
    pumpMessages();
    ASSERT_NO_FATAL_FAILURE (expectWindowOfTheEditorsShape (900, "the first request"));
    editor().setSize (800, heightFor (800));
    pumpMessages();
    ASSERT_NO_FATAL_FAILURE (expectWindowOfTheEditorsShape (800, "the second request"));

    // The first request's answer, late.
    window->setSize (900, heightFor (900));
    pumpUntil ([this] { return content().getWidth() == 800; });
    expectWindowOfTheEditorsShape (800, "after the late answer");
}

TEST_F (HeldWindow, RegressionASizeNotOfAFrameDragLeavesTheEditorItsWidth)
{
    // A size the window manager gives while it maps the window (here one with the
    // height of a notification bar that is gone) is no drag of an edge: the editor
    // keeps its width and the window takes the editor's size again; the editor
    // did not follow the height to another width.
    for (const int extraHeight : { 35, -40 })
    {
        window->setSize (800, heightFor (800) + extraHeight);
        pumpUntil ([this] { return content().getHeight() == heightFor (800); });
        expectWindowOfTheEditorsShape (800, extraHeight > 0 ? "taller" : "lower");
    }
}

TEST_F (HeldWindow, RegressionAFrameDragEndsWithTheWindowInTheEditorsShape)
{
    // Each edge of the window manager's frame dragged from 800 x 570: the editor
    // keeps its shape inside every size of the drag, and when the button is let go
    // the window takes the editor's shape, following the edge that moved.
    const struct
    {
        const char* edge;
        juce::Rectangle<int> dragged;
        bool followsHeight;
    } drags[] = {
        { "the right edge 300 px out", { 100, 100, 1100, 570 }, false },
        { "the right edge 200 px in", { 100, 100, 600, 570 }, false },
        { "the bottom edge 170 px up", { 100, 100, 800, 400 }, true },
        { "the top edge 130 px up", { 100, -30, 800, 700 }, true },
        { "the left edge 100 px out, a little down", { 0, 100, 900, 580 }, false },
    };
    for (const auto& drag : drags)
    {
        window->setTopLeftPosition (100, 100);
        editor().setSize (800, heightFor (800)); // the editor's own corner grip
        pumpMessages();
        ASSERT_NO_FATAL_FAILURE (expectWindowOfTheEditorsShape (800, "before the drag"));

        frameDragged = true;
        window->setBounds (drag.dragged);
        pumpMessages();
        EXPECT_EQ (window->getBounds(), drag.dragged) << drag.edge << ": the window manager's size while dragging";
        expectEditorCentredWithItsShape (drag.edge);
        EXPECT_TRUE (content().isWaitingForFrameResizeToEnd()) << drag.edge;

        // Still held: nothing changes.
        content().timerCallback();
        EXPECT_EQ (window->getBounds(), drag.dragged) << drag.edge;

        frameDragged = false;
        content().timerCallback();
        EXPECT_FALSE (content().isWaitingForFrameResizeToEnd()) << drag.edge;
        // As wide as the dragged edge says, or as high, give or take the pixel that
        // the editor's whole-pixel shape leaves.
        if (drag.followsHeight)
        {
            EXPECT_NEAR (editor().getHeight(), drag.dragged.getHeight(), 1) << drag.edge;
        }
        expectWindowOfTheEditorsShape (drag.followsHeight ? editor().getWidth() : drag.dragged.getWidth(), drag.edge);
        EXPECT_EQ (window->getPosition(), drag.dragged.getPosition()) << drag.edge;
    }
}

TEST_F (HeldWindow, ADragEndingAtTheSizeAnEarlierDragEndedAtStillTakesTheEditorsShape)
{
    // The right edge out to 1100: the window becomes 1100 x 783 once let go.
    const auto drag = [this] (juce::Rectangle<int> bounds) {
        frameDragged = true;
        window->setBounds (bounds);
        pumpMessages();
        frameDragged = false;
        content().timerCallback();
    };
    drag ({ 100, 100, 1100, 570 });
    ASSERT_NO_FATAL_FAILURE (expectWindowOfTheEditorsShape (1100, "the first drag"));

    // The bottom edge up to 570 again: no answer to a request of the editor's, but
    // the player's drag, which the window follows.
    drag ({ 100, 100, 1100, 570 });
    EXPECT_NEAR (editor().getHeight(), 570, 1);
    expectWindowOfTheEditorsShape (editor().getWidth(), "the second drag");
}

TEST_F (HeldWindow, RegressionTheWindowIsNeverLargerThanItsDisplay)
{
    // The editor allows 5000 pixels of width; a window manager that is asked for a
    // larger window than the display only refuses it when the window says so.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_LE (constrainer->getMaximumWidth(), display->userArea.getWidth());
    EXPECT_LE (constrainer->getMaximumHeight(), display->userArea.getHeight());
    EXPECT_EQ (constrainer->getMinimumWidth(), 400);
}

namespace
{
/** The window with the "Input muted" bar above the editor, as at a first start. */
struct HeldWindowWithBar : HeldWindow
{
    void SetUp() override
    {
        HeldWindow::SetUp();
        window->getPluginHolder()->shouldMuteInput = true;
        pumpMessages();
    }

    static int barFor (int editorHeight) { return (int) ((float) editorHeight * 0.04f); }

    /** The bar is 4 % of the editor's height, the editor lies right below it, and
        the window ends where the editor does: nothing of the editor is off the
        window and no band is left below it. */
    void expectBarAboveTheWholeEditor (int width, const char* what)
    {
        const auto editorHeight = heightFor (width);
        const auto bar = barFor (editorHeight);
        // As text: "x y width height".
        EXPECT_EQ (content().getNotificationArea().getBounds().toString(), juce::Rectangle<int> (0, 0, width, bar).toString()) << what;
        EXPECT_EQ (editor().getBounds().toString(), juce::Rectangle<int> (0, bar, width, editorHeight).toString()) << what;
        EXPECT_EQ (content().getLocalBounds().toString(), juce::Rectangle<int> (0, 0, width, bar + editorHeight).toString()) << what;
    }
};
} // namespace

TEST_F (HeldWindowWithBar, RegressionTheBarIsSizedFromTheEditorsNewHeight)
{
    ASSERT_NO_FATAL_FAILURE (expectBarAboveTheWholeEditor (800, "at the start"));
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);

    // Maximised, the editor (and the bar with it) is taller; restored to the size
    // from before, the bar was left at its maximised height and pushed the
    // editor's bottom row off the window.
    setMaximisedState (*window, true);
    window->setBounds (display->userArea);
    pumpMessages();
    const auto maximisedBar = content().getNotificationArea().getHeight();
    EXPECT_EQ (maximisedBar, barFor (editor().getHeight())) << "maximised";
    EXPECT_GE (editor().getY(), maximisedBar) << "maximised";
    EXPECT_LE (editor().getBottom(), content().getHeight()) << "maximised";

    setMaximisedState (*window, false);
    window->setBounds (100, 100, 800, heightFor (800) + barFor (heightFor (800)));
    pumpMessages();
    expectBarAboveTheWholeEditor (800, "restored");

    // Sizes that a window manager sets and that are the editor's shape already,
    // bar included: smaller, then larger than the editor was.
    for (const int width : { 600, 1200 })
    {
        window->setSize (width, heightFor (width) + barFor (heightFor (width)));
        pumpMessages();
        expectBarAboveTheWholeEditor (width, width < 800 ? "a smaller size of the editor's shape"
                                                         : "a larger size of the editor's shape");
    }
}

namespace
{
/** Another program that holds the pointer, as a window manager does while the
    player resizes a window with the keyboard (openbox: Alt+Space, Resize, the
    arrow keys, Return). Every window on the X server sees it held: the test runs
    on a server of its own (the ctest app_tests_pointer_held). */
struct HeldPointer : HeldWindow
{
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("KX_OWN_X_SERVER", {}).isEmpty())
            GTEST_SKIP() << "holds the X server's pointer: runs on a server of its own (ctest app_tests_pointer_held)";
        HeldWindow::SetUp();
        window->isFrameBeingResized = ownFrameResizeCheck;
        windowManager = XOpenDisplay (nullptr);
        ASSERT_NE (windowManager, nullptr);
    }

    void TearDown() override
    {
        if (windowManager != nullptr)
            XCloseDisplay (windowManager);
        HeldWindow::TearDown();
    }

    void holdPointer (bool hold)
    {
        if (hold)
            ASSERT_EQ (XGrabPointer (windowManager, DefaultRootWindow (windowManager), False, 0, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime),
                       GrabSuccess)
                << "the window's own check left the pointer held";
        else
            XUngrabPointer (windowManager, CurrentTime);
        XSync (windowManager, False);
    }

    ::Display* windowManager = nullptr;
};
} // namespace

TEST_F (HeldPointer, RegressionAKeyboardResizeEndsWithTheWindowInTheEditorsShape)
{
    // The arrow keys move the bottom edge down, then the right edge out, 72 px
    // each (openbox's nine steps of 8 px).
    const struct
    {
        const char* edge;
        int width, height;
        bool followsHeight;
    } resizes[] = {
        { "the bottom edge 72 px down", 800, heightFor (800) + 72, true },
        { "the right edge 72 px out", 872, heightFor (800), false },
    };
    for (const auto& resize : resizes)
    {
        window->setTopLeftPosition (100, 100);
        editor().setSize (800, heightFor (800));
        pumpMessages();
        ASSERT_NO_FATAL_FAILURE (expectWindowOfTheEditorsShape (800, "before the resize"));
        EXPECT_FALSE (window->isFrameBeingResized()) << "nobody holds the pointer";

        ASSERT_NO_FATAL_FAILURE (holdPointer (true));
        EXPECT_TRUE (window->isFrameBeingResized()) << resize.edge;
        window->setSize (resize.width, resize.height);
        pumpMessages();
        // The window manager's size stands while it holds the pointer (it would
        // ignore a request meanwhile); the editor keeps its shape inside it.
        EXPECT_EQ (window->getBounds().toString(), juce::Rectangle<int> (100, 100, resize.width, resize.height).toString())
            << resize.edge;
        expectEditorCentredWithItsShape (resize.edge);
        EXPECT_TRUE (content().isWaitingForFrameResizeToEnd()) << resize.edge;

        // Return: the window manager lets go, and the window takes the editor's
        // shape, following the edge that moved.
        ASSERT_NO_FATAL_FAILURE (holdPointer (false));
        EXPECT_FALSE (window->isFrameBeingResized()) << resize.edge;
        pumpUntil ([this] { return ! content().isWaitingForFrameResizeToEnd(); });
        pumpMessages();
        if (resize.followsHeight)
        {
            EXPECT_NEAR (editor().getHeight(), resize.height, 1) << resize.edge;
        }
        expectWindowOfTheEditorsShape (resize.followsHeight ? editor().getWidth() : resize.width, resize.edge);
    }
}
