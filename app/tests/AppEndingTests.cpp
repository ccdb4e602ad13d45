// How the program starts when it cannot go on: it says why.
//
// A quit ends the framework's message loop, after which a test program could
// pump no more messages: each scenario runs in a fresh copy of the test program
// and reports through its exit status, as in FilterAppTests.

#include "ShellTestSupport.h"

#include "app/KastolStandaloneFilterApp.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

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

/** Runs the message loop until the program quits; false after a generous hang guard. */
bool loopUntilQuit()
{
    auto* messages = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! messages->hasStopMessageBeenSent() && juce::Time::getMillisecondCounter() < deadline)
        messages->runDispatchLoopUntil (10);
    return messages->hasStopMessageBeenSent();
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

} // namespace
