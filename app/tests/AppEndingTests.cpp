// How the program ends and starts: the player's state is on disk however the
// program is ended (a signal, the X server going away, a kill after a change
// had time to be saved), and a start that cannot go on says why.
//
// A quit ends the framework's message loop, after which a test program could
// pump no more messages: each scenario runs in a fresh copy of the test program
// and reports through its exit status, as in FilterAppTests.

#include "ShellTestSupport.h"

#include "app/KastolStandaloneFilterApp.h"
#include "modules/KX_core/settings/SettingsManager.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dlfcn.h>

using namespace shelltest;
using juce::KastolStandaloneFilterApp;

namespace
{
using ScopedEnv = kxtest::ScopedEnvironment;

/** A configuration folder of its own for one scenario. */
struct FreshConfig
{
    FreshConfig() : xdg ("XDG_CONFIG_HOME", temp.getFile().getFullPathName().toRawUTF8()) { nextProcessorConfig() = {}; }
    ~FreshConfig() { temp.getFile().deleteRecursively(); }

    juce::TemporaryFile temp;
    ScopedEnv xdg;
};

juce::File propertiesFile()
{
    return KastolStandaloneFilterApp::createPropertiesOptions ("QRT Mor_Vane 100").getDefaultFile();
}

/** The gain that the processor state in the properties file on disk holds, or -1. */
float gainOnDisk()
{
    juce::PropertiesFile saved (propertiesFile(), {});
    juce::MemoryBlock block;
    if (! juce::KastolStandalonePluginHolder::decodeStoredState (saved.getValue ("filterState"), block))
        return -1.0f;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    return xml != nullptr ? (float) xml->getDoubleAttribute ("gain", -1.0) : -1.0f;
}

/** Runs the message loop until the program quits; false after a generous hang guard. */
bool loopUntilQuit()
{
    auto* messages = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! messages->hasStopMessageBeenSent() && juce::Time::getMillisecondCounter() < deadline)
        messages->runDispatchLoopUntil (10);
    return messages->hasStopMessageBeenSent();
}

constexpr float changedGain = 0.3f;

int signalScenario (int signalNumber)
{
    FreshConfig config;
    KastolStandaloneFilterApp app;
    app.initialise ({});
    testProcessorOf (*app.getMainWindow()->getPluginHolder()).gain = changedGain; // the player's change

    ::raise (signalNumber);

    if (! loopUntilQuit())
        return 1; // the signal asked for a quit
    app.shutdown();
    return gainOnDisk() == changedGain ? 0 : 2; // and the change was saved on the way out
}

// SIGTERM (a logout, a shutdown), SIGHUP (the terminal closed) and SIGINT
// (Ctrl+C) end the program the way its close button does: with the state saved.
TEST (AppEndingDeathTest, RegressionASignalQuitsWithTheStateSaved)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    for (const auto signalNumber : { SIGTERM, SIGHUP, SIGINT })
        EXPECT_EXIT (std::_Exit (signalScenario (signalNumber)), ::testing::ExitedWithCode (0), "")
            << ::strsignal (signalNumber);
}

int hungScenario()
{
    FreshConfig config;
    KastolStandaloneFilterApp app;
    app.initialise ({});

    // A message thread that no longer runs: the request lies unread, and a
    // second one that comes later than forceAfterMs ends the program.
    ::raise (SIGTERM);
    juce::Thread::sleep (juce::KastolQuitRequests::forceAfterMs + 200);
    ::raise (SIGTERM);
    return 3;
}

// A program that no longer answers can still be stopped.
TEST (AppEndingDeathTest, ASecondSignalLongAfterTheFirstEndsAProgramThatDoesNotAnswer)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (hungScenario()), ::testing::KilledBySignal (SIGTERM), "");
}

int displayLostScenario()
{
    FreshConfig config;
    KastolStandaloneFilterApp app;
    app.initialise ({});
    testProcessorOf (*app.getMainWindow()->getPluginHolder()).gain = changedGain;

    // What Xlib calls when the connection to the X server breaks, just before it
    // ends the process: the handler installed now.
    auto* xlib = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr)
        return 1;
    using Handler = int (*) (void*);
    auto* set = reinterpret_cast<Handler (*) (Handler)> (::dlsym (xlib, "XSetIOErrorHandler"));
    if (set == nullptr)
        return 1;
    const auto handler = set (nullptr);
    set (handler);
    if (handler == nullptr)
        return 1;
    handler (nullptr);

    return gainOnDisk() == changedGain ? 0 : 2;
}

// The X server goes away (the session ends): Xlib ends the process as soon as
// its handler returns; the handler saves the state first.
TEST (AppEndingDeathTest, RegressionTheEndOfTheXServerSavesTheStateFirst)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (displayLostScenario()), ::testing::ExitedWithCode (0), "");
}

int savedWhileRunningScenario()
{
    FreshConfig config;
    KastolStandaloneFilterApp app;
    app.initialise ({});
    auto& processor = testProcessorOf (*app.getMainWindow()->getPluginHolder());

    // The player keeps turning a knob and nothing ends the program: the changes
    // reach the disk by themselves. The properties file's own save waits for a
    // pause of 3 s in them, which never comes: only the state keeper writes.
    const auto changedOnDisk = [] { return gainOnDisk() >= changedGain && gainOnDisk() < 1.0f; };
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    for (int step = 0; ! changedOnDisk() && juce::Time::getMillisecondCounter() < deadline; ++step)
    {
        processor.gain = changedGain + 0.001f * (float) (step % 500);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }

    return changedOnDisk() ? 0 : 1; // then a kill -9 or a power cut loses only the last few seconds
}

TEST (AppEndingDeathTest, RegressionAChangeReachesTheDiskWhileTheProgramRuns)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (savedWhileRunningScenario()), ::testing::ExitedWithCode (0), "");
}

/** The message box a start shows, or an empty text. */
juce::String shownMessage()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return box->getDescription(); // its title and its text
    return {};
}

enum class Obstacle
{
    hungCopy,
    unopenableLock
};

int secondStartScenario (Obstacle obstacle, const char* expectedWords)
{
    FreshConfig config;
    const auto folder = KastolStandaloneFilterApp::getPropertiesFolder();
    juce::KastolSingleInstance first (folder);

    if (obstacle == Obstacle::hungCopy)
    {
        // A copy that runs but never reads its requests.
        if (! first.acquire())
            return 1;
        first.markRunning();
    }
    else if (! folder.getChildFile ("QRT Mor_Vane 100.lock").createDirectory())
    {
        return 1;
    }

    KastolStandaloneFilterApp app;
    app.initialise ({});
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    if (juce::MessageManager::getInstance()->hasStopMessageBeenSent() || app.getMainWindow() != nullptr)
        return 2; // neither gone without a word nor started beside the other copy
    if (! shownMessage().contains (expectedWords))
        return 3; // the player is told why

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    return loopUntilQuit() ? 0 : 4; // and the start ends once the player has read it
}

// A copy that hangs does not make every later start end without a word, and a
// lock file that cannot be opened does not let two copies share one folder.
TEST (AppEndingDeathTest, RegressionASecondStartThatCannotGoOnSaysWhy)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (std::_Exit (secondStartScenario (Obstacle::hungCopy, "does not answer")), ::testing::ExitedWithCode (0), "");
    EXPECT_EXIT (std::_Exit (secondStartScenario (Obstacle::unopenableLock, "lock file")), ::testing::ExitedWithCode (0), "");
}

// Settings that cannot be kept are told in the notification bar, once; the
// log says it all.
TEST (AppEndingTest, RegressionSettingsThatCannotBeKeptAreTold)
{
    juce::TemporaryFile temp;
    const auto root = temp.getFile();
    // A configuration folder whose product folder holds a file made by `make`;
    // returns the folder (XDG_CONFIG_HOME).
    const auto configWith = [&root] (const char* fileName, std::function<void (const juce::File&)> make)
    {
        const auto config = root.getChildFile ("config");
        const auto file = config.getChildFile ("Kastol Digital/QRT Mor_Vane 100").getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        make (file);
        return config.getFullPathName();
    };

    const struct
    {
        const char* name;
        std::function<juce::String()> prepare; // returns XDG_CONFIG_HOME
        const char* told;
    } cases[] = {
        { "no folder can be made (a file stands in the way)", [&root]
          {
              root.getChildFile ("home").replaceWithText ("a file");
              return root.getChildFile ("home/config").getFullPathName();
          },
          "Settings will not be kept" },
        { "a link to a file elsewhere set aside", [&]
          {
              root.getChildFile ("elsewhere.settings").replaceWithText ("<PROPERTIES/>");
              return configWith ("QRT Mor_Vane 100.settings", [&] (const juce::File& file)
                                 { root.getChildFile ("elsewhere.settings").createSymbolicLink (file, true); });
          },
          "was a link" },
        { "an unreadable file set aside", [&]
          {
              return configWith ("QRT Mor_Vane 100.settings",
                                 [] (const juce::File& file) { file.replaceWithText ("<PROPERTIES><broken"); });
          },
          "could not be read" },
        { "Settings.xml a link to a file elsewhere, set aside", [&]
          {
              root.getChildFile ("notes.xml").replaceWithText ("<notes/>");
              return configWith ("Settings.xml", [&] (const juce::File& file)
                                 { root.getChildFile ("notes.xml").createSymbolicLink (file, true); });
          },
          "Settings.xml was a link to " },
        { "everything in order", [&root] { return root.getChildFile ("config").getFullPathName(); }, "" },
    };

    for (const auto& c : cases)
    {
        root.deleteRecursively();
        root.createDirectory();
        ScopedEnv xdg ("XDG_CONFIG_HOME", c.prepare().toRawUTF8());
        nextProcessorConfig() = {};
        SettingsManager::deleteInstance(); // the store opens the case's Settings.xml

        KastolStandaloneFilterApp app;
        app.initialise ({});
        auto* window = app.getMainWindow();
        ASSERT_NE (window, nullptr) << c.name;
        runOnFakeAudioDevice (*window->getPluginHolder());
        pumpMessages();

        auto& bar = window->getMainContent()->getNotificationArea();
        const auto notice = window->settingsNotice.toString();
        EXPECT_EQ (notice.isNotEmpty(), juce::String (c.told).isNotEmpty()) << c.name << ": " << notice;
        EXPECT_TRUE (notice.contains (c.told)) << c.name << ": " << notice;

        if (notice.isNotEmpty())
        {
            EXPECT_EQ (bar.notification.getText(), notice) << c.name;
            EXPECT_EQ (bar.settingsButton.getButtonText(), "OK") << c.name;

            // Read and dismissed: the bar goes back to the muted input's notice.
            bar.settingsButton.triggerClick();
            pumpMessages();
            EXPECT_TRUE (window->settingsNotice.toString().isEmpty()) << c.name;
            EXPECT_EQ (bar.notification.getText(), "Input muted to avoid feedback") << c.name;
            EXPECT_EQ (bar.settingsButton.getButtonText(), "Settings") << c.name;
        }

        app.shutdown();
    }

    SettingsManager::deleteInstance();
    root.deleteRecursively();
}
} // namespace
