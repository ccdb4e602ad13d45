/*
 * Drives the standalone application's window from outside, through its menu, its notification bar
 * and the property store, then reads back bounds, texts, stored values and the test processor's
 * counters. The fixture tests write the processor configuration and the properties first and build
 * the window afterwards, on a fake audio device. What a test changes through a juce::Value or a
 * button click arrives with the message loop, so messages are pumped before the result is checked.
 * File dialogs and alerts are looked up among the desktop's components and closed by ending their
 * modal state. The expected sizes rest on a test editor that opens at 600 x 400.
 */
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace shelltest;
using juce::KastolStandaloneFilterWindow;

namespace
{

// Counts down from the last desktop component, which JUCE keeps frontmost, so of several matches
// the one nearest the user is returned. The pointer is borrowed, and null means that no component
// has this type.
template <typename ComponentType>
ComponentType* findOnDesktop()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = dynamic_cast<ComponentType*> (desktop.getComponent (i)))
            return c;

    return nullptr;
}

// Searches depth first: a child is tested before its own children, and its whole subtree before
// the next sibling. The parent itself is not tested, and null means no match below it.
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* c = dynamic_cast<ComponentType*> (child))
            return c;
        if (auto* c = findChild<ComponentType> (*child))
            return c;
    }

    return nullptr;
}

// Answers the open file dialog (JUCE's own one: there is no zenity or kdialog
// here) with the given file, or cancels it when the file is File().
bool answerFileDialog (const juce::File& file, juce::String& title)
{
    juce::FileChooserDialogBox* box = nullptr;
    // The dialog comes up through the message loop, so it is polled for between pumps. The limit
    // of 100 rounds turns a dialog that does not appear into a false result instead of a hang.
    for (int attempt = 0; attempt < 100 && box == nullptr; ++attempt)
    {
        pumpMessages (30);
        box = findOnDesktop<juce::FileChooserDialogBox>();
    }

    if (box == nullptr)
        return false;

    // The title is read while the box still exists, because ending its modal state can lead to its
    // deletion in the pump below. When no dialog appeared, the caller's string is left as it was.
    title = box->getName();

    if (file == juce::File())
    {
        // JUCE reads a modal result of 0 as cancelled, so the chooser reports no file.
        box->exitModalState (0);
    }
    else
    {
        auto* browser = findChild<juce::FileBrowserComponent> (*box);
        if (browser == nullptr)
            return false;
        // The full path goes into the name field, so the result does not depend on the folder the
        // dialog opened in. Ending the modal state with 1 accepts it without pressing the dialog's
        // own button, so what that button would ask first is not run.
        browser->setFileName (file.getFullPathName());
        box->exitModalState (1);
    }

    // Ending the modal state only marks the dialog as finished, and its callbacks run from the
    // message loop. After this pump the window has acted on the answer, so callers may check files
    // and properties, or look for an alert, straight away.
    pumpMessages (30);
    return true;
}

// Windows are locals of the test bodies, so they are destroyed before the fixture's property
// store, to which they hold a plain pointer.
class FilterWindowTest : public ::testing::Test
{
protected:
    // The configuration is shared between tests, so it is reset here. Otherwise the 0 inputs left
    // by one test would carry over into the next and keep its bar from showing.
    void SetUp() override { nextProcessorConfig() = {}; }

    // Settings that have to act at start must be in place before this call. The final false leaves
    // the properties owned by the fixture, which lets a test read them after the window has gone.
    std::unique_ptr<KastolStandaloneFilterWindow> makeWindow()
    {
        auto window = std::make_unique<KastolStandaloneFilterWindow> ("QRT Mor_Vane 100", juce::Colours::black,
                                                                      temp.props.get(), false);
        runOnFakeAudioDevice (*window->getPluginHolder());
        return window;
    }

    // The reference lives no longer than the window's present content. After a reset to the
    // default state, the test below asks for the content afresh instead of keeping an old
    // reference.
    static KastolStandaloneFilterWindow::MainContentComponent& contentOf (KastolStandaloneFilterWindow& window)
    {
        auto* content = window.getMainContent();
        jassert (content != nullptr);
        return *content;
    }

    TempProperties temp;
};

// Takes the bar through shown, hidden and shown again. Nothing is stored beforehand, so this also
// fixes the starting state: muted, with the bar visible.
TEST_F (FilterWindowTest, NotificationBarShowsWhileTheInputIsMuted)
{
    auto window = makeWindow();
    auto& content = contentOf (*window);
    auto& bar = content.getNotificationArea();
    const auto editorHeight = 400;
    // The product is truncated to whole pixels. The content is then 400 + 16 = 416 high, and the
    // editor starts at y = 16.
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
    // Both edges meet at x = 600 - 1 - 46 = 553, so the text runs up to the button without going
    // under it.
    EXPECT_EQ (bar.notification.getRight(), bar.settingsButton.getX());

    // Rendering into an image shows the background colour without reading the screen. The corner
    // pixel lies in the 1 px margin, clear of the button.
    const auto snapshot = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (0, 0), juce::Colour (250, 250, 210));

    // Taken while the bar is showing. The window must lose exactly the bar's 16 px below and
    // regain them, so that repeated toggling does not make its size drift.
    const auto windowHeight = window->getHeight();
    // A juce::Value tells its listeners asynchronously, so the layout changes during the pump and
    // not at this assignment.
    window->getPluginHolder()->shouldMuteInput = false;
    pumpMessages();

    EXPECT_EQ (content.getHeight(), editorHeight);
    // A hidden bar keeps bounds of 1 x 1 instead of empty ones, which is why a later test takes a
    // height above 1 as the sign of a visible bar.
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

    // Each row removes one of the two conditions for the bar. The first has inputs but a saved
    // false, and the second has a saved true but no inputs, which shows that the stored value
    // alone does not bring up the bar.
    const Case cases[] = {
        { "protection switched off in the properties", 2, false },
        { "processor without inputs", 0, true },
    };

    for (const auto& c : cases)
    {
        // Both values are written on each pass, so nothing is left over from the previous row,
        // whose window was destroyed at the end of its pass.
        nextProcessorConfig().numIns = c.numIns;
        temp.props->setValue ("shouldMuteInput", c.savedMute);
        auto window = makeWindow();
        auto& content = contentOf (*window);
        EXPECT_EQ (content.getHeight(), 400) << c.name;
        EXPECT_FALSE (content.getNotificationArea().isMuted) << c.name;
        EXPECT_EQ (content.getNotificationArea().getBounds(), juce::Rectangle<int> (0, 0, 1, 1)) << c.name;
    }
}

// An audio device that stopped under the program is told in the bar, with its
// "Settings" button, also while the input is not muted; the bar goes once the
// device runs again.
TEST_F (FilterWindowTest, RegressionAStoppedDeviceIsToldInTheBar)
{
    // With muting off, the device problem set below is the sole reason for the bar to appear.
    temp.props->setValue ("shouldMuteInput", false);
    auto window = makeWindow();
    auto& content = contentOf (*window);
    auto& bar = content.getNotificationArea();
    ASSERT_FALSE (bar.isMuted);

    const juce::String text = "The JACK server stopped: reconnecting when it is back";
    // Writing the watcher's value stands in for a real device failure, and the bar follows that
    // value.
    window->getPluginHolder()->deviceWatcher.problem = text;
    pumpMessages();
    // The input is still not muted here, so this flag tells whether the bar has something to show
    // and not whether the input is silent.
    EXPECT_TRUE (bar.isMuted);
    EXPECT_EQ (bar.notification.getText(), text);
    EXPECT_GT (bar.getHeight(), 1);
    EXPECT_TRUE (bar.settingsButton.isVisible());
    EXPECT_EQ (content.getHeight(), 400 + bar.getHeight());

    window->getPluginHolder()->deviceWatcher.problem = juce::String();
    pumpMessages();
    EXPECT_FALSE (bar.isMuted);
    EXPECT_EQ (content.getHeight(), 400);
}

// Settings that cannot be kept are told in the bar, before anything else it
// has to tell, until the player dismisses them with its button.
TEST_F (FilterWindowTest, RegressionSettingsThatCannotBeKeptAreToldUntilDismissed)
{
    temp.props->setValue ("shouldMuteInput", false);
    auto window = makeWindow();
    auto& content = contentOf (*window);
    auto& bar = content.getNotificationArea();
    // Both messages are pending before the first pump, so the bar has to choose between them, and
    // the settings notice must win.
    window->getPluginHolder()->deviceWatcher.problem = "No audio device was found: opening one when it appears";
    window->settingsNotice = "Settings will not be kept: the folder cannot be written";
    pumpMessages();

    EXPECT_TRUE (bar.isMuted);
    EXPECT_EQ (bar.notification.getText(), "Settings will not be kept: the folder cannot be written");
    EXPECT_EQ (bar.settingsButton.getButtonText(), "OK");
    EXPECT_EQ (content.getHeight(), 400 + bar.getHeight());

    // The click is delivered through the message loop. It clears the notice, and the device
    // problem waiting behind it takes over the bar, together with the usual button text.
    bar.settingsButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE (window->settingsNotice.toString().isEmpty());
    EXPECT_EQ (bar.notification.getText(), "No audio device was found: opening one when it appears");
    EXPECT_EQ (bar.settingsButton.getButtonText(), "Settings");
}

TEST_F (FilterWindowTest, RegressionResizeLimitsAreTheEditorsWithItsBarAndTheWindowManagersFrame)
{
    // At its smallest the window stood 4 pixels taller than the editor with its
    // bar, in black rows above and below: its limits added a fixed allowance of a
    // title bar's height, where the window manager is told the limits less its
    // own frame. The window's smallest and largest client areas are now the
    // editor's limits with the bar that an editor of that size has over it (the
    // window manager's frame is counted in only to be taken off again: here, with
    // no window manager, there is none).
    auto window = makeWindow();
    window->setUsingNativeTitleBar (true); // as the application shows it: no border of our own
    // Hiding the bar and bringing it back makes the limits below the ones in force after a bar
    // change made under the native title bar.
    window->getPluginHolder()->shouldMuteInput = false;
    pumpMessages();
    window->getPluginHolder()->shouldMuteInput = true;
    pumpMessages();

    auto* constrainer = window->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The numbers below hold only without a frame, so this is a precondition. A frame size that is
    // not known passes as well as one of zero.
    const auto frame = window->getPeer()->getFrameSizeIfPresent();
    ASSERT_TRUE (! frame || (frame->getTopAndBottom() == 0 && frame->getLeftAndRight() == 0));

    // The allowance follows the height of the limit and not the editor's present height: 200 gives
    // 8 and 800 gives 32, so the limits are 208 and 832. The widths have no such addition.
    const auto barOver = [] (int editorHeight) { return (int) ((float) editorHeight * 0.04f); };
    EXPECT_EQ (constrainer->getMinimumWidth(), 300);
    EXPECT_EQ (constrainer->getMinimumHeight(), 200 + barOver (200));
    EXPECT_EQ (constrainer->getMaximumWidth(), 1200);
    EXPECT_EQ (constrainer->getMaximumHeight(), 800 + barOver (800));

    // The editor's own resizer: the window follows.
    auto& content = contentOf (*window);
    // The bar is recalculated for the new height: 500 x 0.04 = 20, so the content becomes 520
    // high.
    content.getEditor()->setSize (800, 500);
    EXPECT_EQ (content.getWidth(), 800);
    EXPECT_EQ (content.getHeight(), 500 + (int) (500 * 0.04f));
}

// The function under test is static and works on plain values, so no window is needed and frames
// can be tried that this display does not have.
TEST (FilterWindowPosition, RegressionRestoredWindowDoesNotCreepByItsFrameAcrossStarts)
{
    using P = juce::Point<int>;
    const juce::BorderSize<int> frame (20, 1, 1, 1); // title bar 20, sides 1
    const juce::BorderSize<int> noFrame;

    // The frame's left and top are taken off the client position: (501, 420) gives (500, 400), and
    // (300, 200) without a restored point gives (299, 180). A client area standing exactly on the
    // restored point keeps that point instead, or the saved position would move by (1, 20) with
    // each start.
    const struct
    {
        const char* name;
        P client;
        juce::BorderSize<int> frame;
        // Empty when no position was restored at this start.
        std::optional<P> restored;
        P expected;
    } cases[] = {
        { "frame at the restored corner", { 301, 220 }, frame, P (300, 200), { 300, 200 } },
        { "client area at the restored corner", { 300, 200 }, frame, P (300, 200), { 300, 200 } },
        { "frame not known yet", { 300, 200 }, noFrame, P (300, 200), { 300, 200 } },
        { "moved by the player", { 501, 420 }, frame, P (300, 200), { 500, 400 } },
        { "never restored", { 300, 200 }, frame, std::nullopt, { 299, 180 } },
        { "no window manager", { 300, 200 }, noFrame, std::nullopt, { 300, 200 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (KastolStandaloneFilterWindow::savedPositionFor (c.client, c.frame, c.restored), c.expected) << c.name;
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

    // A value of -100 in either coordinate counts as no position, so a half-stored pair is centred
    // and not used in part.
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
            // Growing by 3 px on every side makes the window 6 px wider and higher while its top
            // left corner stays put, so the centre moves by 3 px.
            EXPECT_NEAR (bounds.getCentreX(), screen.getCentreX(), resizableBorderGrowth) << c.name;
            EXPECT_NEAR (bounds.getCentreY(), screen.getCentreY(), resizableBorderGrowth) << c.name;
        }
        else if (c.x < screen.getRight())
        {
            // The corner is not moved by the later growth, so this comparison can be exact.
            EXPECT_EQ (bounds.getPosition(), juce::Point<int> (c.x, c.y)) << c.name;
        }
        else
        {
            // The whole window must have been brought back, not just a corner of it. The 6 px
            // allowance is the growth in width and height after it was placed.
            EXPECT_TRUE (screen.expanded (2 * resizableBorderGrowth).contains (bounds)) << c.name;
        }
    }
}

TEST_F (FilterWindowTest, ClosingWritesThePosition)
{
    {
        // The inner scope destroys the window, so what it writes on closing is in the properties
        // before they are read below.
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

    // The iterator stands before the first item, so next() has to run before getItem().
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            ++separators;
        else
            items.emplace_back (item.itemID, item.text);
    }

    // The numbers are spelled out instead of taken from the window's constants, so a changed id
    // fails here. Comparing vectors also fixes the order of the items.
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
    // Replacing the action counts the requests without opening a settings dialog.
    window->getPluginHolder()->onSettingsButtonClicked = [&calls] { ++calls; };

    // The menu result is handled within the call, so the count can be checked without pumping,
    // unlike the button's click below.
    window->handleMenuResult (KastolStandaloneFilterWindow::audioSettingsItem);
    EXPECT_EQ (calls, 1);

    contentOf (*window).getNotificationArea().settingsButton.triggerClick();
    pumpMessages();
    EXPECT_EQ (calls, 2);

    // JUCE reports 0 for a menu dismissed without a choice, and 99 belongs to none of the four
    // items. Neither may start an action.
    window->handleMenuResult (0);
    window->handleMenuResult (99);
    EXPECT_EQ (calls, 2);
}

TEST_F (FilterWindowTest, EditorsReachTheHolderThroughTheShellInterface)
{
    auto window = makeWindow();
    auto* access = kx::findStandaloneWindow();
    // The cast matters: the interface part of the window object may lie at another address than
    // the window itself.
    ASSERT_EQ (access, static_cast<kx::StandaloneWindowAccess*> (window.get()));

    auto* holder = access->getStandaloneHolder();
    ASSERT_NE (holder, nullptr);
    auto& real = *window->getPluginHolder();
    EXPECT_EQ (&holder->getStandaloneDeviceManager(), &real.deviceManager);
    // Checks for one shared source and not merely equal values, so a change made by an editor
    // reaches the holder and the other way round.
    EXPECT_TRUE (holder->getShouldMuteInputValue().refersToSameSourceAs (real.shouldMuteInput));
    EXPECT_FALSE (holder->getFirstChannelConfiguration().has_value());

    int calls = 0;
    // The request is assigned through the interface and then run by the menu, which shows that
    // both use the same callback.
    holder->audioSettingsRequest() = [&calls] { ++calls; };
    window->handleMenuResult (KastolStandaloneFilterWindow::audioSettingsItem);
    EXPECT_EQ (calls, 1);
}

TEST_F (FilterWindowTest, ResetToDefaultStateBuildsAFreshProcessor)
{
    auto window = makeWindow();
    auto* holder = window->getPluginHolder();
    // A gain of 0.5 differs from the fresh processor's 1.0, so the check after the reset can tell
    // the two apart.
    testProcessorOf (*holder).gain = 0.5f;
    holder->savePluginState();
    // Without a stored state, its absence after the reset would prove nothing.
    ASSERT_TRUE (temp.props->containsKey ("filterState"));

    auto* deviceBefore = holder->deviceManager.getCurrentAudioDevice();

    window->handleMenuResult (KastolStandaloneFilterWindow::resetStateItem);

    EXPECT_FALSE (temp.props->containsKey ("filterState"));
    // The processor is fetched again, because the one changed above has been replaced. The live
    // count of 1 below shows that the old one was destroyed and not kept beside the new one.
    EXPECT_FLOAT_EQ (testProcessorOf (*holder).gain, 1.0f);
    EXPECT_EQ (TestProcessor::liveInstances.load(), 1);
    // Only the processor is exchanged, and the device stays the same object.
    EXPECT_EQ (holder->deviceManager.getCurrentAudioDevice(), deviceBefore);
    ASSERT_NE (contentOf (*window).getEditor(), nullptr);
    // The editor and the player must both have moved to the new processor, since either would
    // otherwise be left pointing at the destroyed one.
    EXPECT_EQ (&contentOf (*window).getEditor()->processor, holder->processor.get());
    EXPECT_EQ (holder->player.getCurrentProcessor(), holder->processor.get());
}

TEST_F (FilterWindowTest, StateFilesAreSavedAndLoadedThroughTheMenu)
{
    auto window = makeWindow();
    auto* holder = window->getPluginHolder();
    // This reference stays good for the whole test, because loading a state changes the processor
    // in place, unlike the reset above.
    auto& processor = testProcessorOf (*holder);
    const auto stateFile = temp.folder.getFile().getChildFile ("my sound.state");
    juce::String title;

    processor.gain = 0.3f;
    window->handleMenuResult (KastolStandaloneFilterWindow::saveStateItem);
    ASSERT_TRUE (answerFileDialog (stateFile, title));
    EXPECT_EQ (title, "Save current state");

    // The processor supplies the expected bytes at the same gain, so the test does not depend on
    // the format of the state.
    juce::MemoryBlock expected;
    processor.getStateInformation (expected);
    juce::MemoryBlock written;
    ASSERT_TRUE (stateFile.loadFileAsData (written));
    EXPECT_EQ (written, expected);
    EXPECT_EQ (temp.props->getValue ("lastStateFile"), stateFile.getFullPathName());

    // Moved away from the saved value, so that 0.3 can come back only from the file.
    processor.gain = 1.0f;
    window->handleMenuResult (KastolStandaloneFilterWindow::loadStateItem);
    ASSERT_TRUE (answerFileDialog (stateFile, title));
    EXPECT_EQ (title, "Load a saved state");
    EXPECT_FLOAT_EQ (processor.gain, 0.3f);

    // Whatever the file holds goes to the processor, which decides.
    const auto other = temp.folder.getFile().getChildFile ("notes.txt");
    other.replaceWithText ("not a state");
    const auto callsBefore = processor.setStateCalls;
    window->handleMenuResult (KastolStandaloneFilterWindow::loadStateItem);
    ASSERT_TRUE (answerFileDialog (other, title));
    EXPECT_EQ (processor.setStateCalls, callsBefore + 1);
    // The processor was handed the text but kept its gain. The file is still remembered below,
    // since the last path records the choice and not whether the contents were accepted.
    EXPECT_FLOAT_EQ (processor.gain, 0.3f);
    EXPECT_EQ (temp.props->getValue ("lastStateFile"), other.getFullPathName());

    // A dialog closed without a file changes nothing.
    window->handleMenuResult (KastolStandaloneFilterWindow::saveStateItem);
    // The empty braces make a juce::File(), which the helper takes as cancel.
    ASSERT_TRUE (answerFileDialog ({}, title));
    EXPECT_EQ (temp.props->getValue ("lastStateFile"), other.getFullPathName());
}

TEST_F (FilterWindowTest, UnwritableStateFileShowsTheSaveError)
{
    auto window = makeWindow();
    // A plain file used as a parent folder makes the write fail whatever rights the user running
    // the test has, which a read-only folder would not do for root.
    const auto notAFolder = temp.folder.getFile().getChildFile ("plain file");
    notAFolder.replaceWithText ("x");
    juce::String title;

    window->handleMenuResult (KastolStandaloneFilterWindow::saveStateItem);
    ASSERT_TRUE (answerFileDialog (notAFolder.getChildFile ("state"), title));

    auto* alert = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Error whilst saving");
    // The alert is closed and its messages pumped, so that it does not stay on the desktop for the
    // next test to find.
    alert->exitModalState (0);
    pumpMessages (30);
}

TEST_F (FilterWindowTest, RegressionOversizedStateFileIsReportedWithoutBeingRead)
{
    auto window = makeWindow();
    auto& processor = testProcessorOf (*window->getPluginHolder());

    // Sparse: the size is there without the bytes being written.
    const auto huge = temp.folder.getFile().getChildFile ("huge.state");
    {
        // The inner scope closes the stream, so the file has its full size before it is measured
        // and loaded.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        // Seeking to the limit and writing one byte there gives a size of the limit plus 1, the
        // smallest that is too large.
        ASSERT_TRUE (out.setPosition ((juce::int64) juce::KastolStandalonePluginHolder::maxStoredStateBytes));
        ASSERT_TRUE (out.writeByte (1));
    }
    ASSERT_GT (huge.getSize(), (juce::int64) juce::KastolStandalonePluginHolder::maxStoredStateBytes);

    const auto callsBefore = processor.setStateCalls;
    juce::String title;

    window->handleMenuResult (KastolStandaloneFilterWindow::loadStateItem);
    ASSERT_TRUE (answerFileDialog (huge, title));

    auto* alert = findOnDesktop<juce::AlertWindow>();
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getName(), "Error whilst loading");
    // An unchanged count shows that the refusal came before the processor was reached.
    EXPECT_EQ (processor.setStateCalls, callsBefore);
    EXPECT_EQ (temp.props->getValue ("lastStateFile"), huge.getFullPathName());
    alert->exitModalState (0);
    pumpMessages (30);
}

/** The sizes of the shared-memory segments mapped into this process (/proc/self/maps). */
std::vector<size_t> sharedMemorySegments()
{
    // Stays empty when the file cannot be read, so a caller then sees no segments.
    std::vector<size_t> sizes;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/maps").loadFileAsString());
    for (const auto& line : lines)
        if (line.contains ("/SYSV"))
        {
            // A line starts with its address range in hexadecimal, ended by a space. For example,
            // 7f0000000000-7f0000200000 gives 0x200000, which is 2097152 bytes. The addresses need
            // the 64-bit conversion.
            const auto range = line.upToFirstOccurrenceOf (" ", false, false);
            const auto start = (size_t) range.upToFirstOccurrenceOf ("-", false, false).getHexValue64();
            const auto end = (size_t) range.fromFirstOccurrenceOf ("-", false, false).getHexValue64();
            sizes.push_back (end - start);
        }
    return sizes;
}

TEST_F (FilterWindowTest, RegressionTheWindowKeepsItsPaintBufferWhileItIsIdle)
{
    // The framework paints a window into an image in memory shared with the X
    // server and lets it go after three seconds without a paint: the next screen
    // switch, seconds after the last, then waited for a new image of the whole
    // window, every page of it faulted in while it was cleared.
    auto window = makeWindow();
    window->setVisible (true);
    window->toFront (false);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    // Counts four bytes for each pixel. Segments are rounded up to whole pages, so a match is one
    // at least this large.
    const auto windowBytes = (size_t) window->getWidth() * (size_t) window->getHeight() * 4;
    const auto holdsWindowImage = [windowBytes] {
        const auto sizes = sharedMemorySegments();
        return std::any_of (sizes.begin(), sizes.end(), [windowBytes] (size_t size) { return size >= windowBytes; });
    };

    // repaint() only marks the area as dirty. The peer is made to paint at once, so that the image
    // exists before it is looked for.
    window->repaint();
    peer->performAnyPendingRepaintsNow();
    if (! holdsWindowImage())
        GTEST_SKIP() << "this X server takes no shared-memory images";

    // Longer than the three seconds after which the image would go. Messages are pumped instead of
    // sleeping, so that timers can run and a release would really happen.
    pumpMessages (4000);
    EXPECT_TRUE (holdsWindowImage()) << "the window's image of itself was let go while the window was idle";
}

TEST_F (FilterWindowTest, OptionsButtonVanishesWithTheNativeTitleBar)
{
    auto window = makeWindow();
    EXPECT_EQ (window->getOptionsButton().getBounds(),
               juce::Rectangle<int> (8, 6, 60, window->getTitleBarHeight() - 8));

    // The window manager now draws the title bar, so the window has no strip of its own for the
    // button, which is left with no height.
    window->setUsingNativeTitleBar (true);
    EXPECT_EQ (window->getOptionsButton().getHeight(), 0);
}

} // namespace
