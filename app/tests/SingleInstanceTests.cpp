#include "app/KastolSingleInstance.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
using Answer = juce::KastolSingleInstance::Answer;

/** A second copy's request, asked on a thread of its own while this one runs
    the message loop (where the running copy reads its requests) until the
    answer is there. */
Answer askWhileTheLoopRuns (juce::KastolSingleInstance& second, const juce::String& commandLine)
{
    auto asked = std::async (std::launch::async, [&] { return second.askRunningCopyToShow (commandLine); });
    while (asked.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return asked.get();
}

// One copy per configuration folder: a second start reaches the running copy
// with its command line, while a copy with another folder (another user) runs
// beside it; whatever was left at the pipe's name is replaced.
TEST (SingleInstance, RegressionASecondStartReachesTheRunningCopyAndOtherFoldersNeverMeet)
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::TemporaryFile temp;
    const auto mine = temp.getFile().getChildFile ("mine");
    const auto theirs = temp.getFile().getChildFile ("theirs");

    auto first = std::make_unique<juce::KastolSingleInstance> (mine);
    ASSERT_TRUE (mine.createDirectory());
    ASSERT_TRUE (first->getRequestPipe().replaceWithText ("left behind"));
    ASSERT_TRUE (first->acquire());
    first->markRunning();
    juce::StringArray heard;
    first->onSecondStart = [&heard] (const juce::String& commandLine) { heard.add (commandLine); };

    juce::KastolSingleInstance second (mine);
    EXPECT_FALSE (second.acquire());
    EXPECT_TRUE (second.whyNoLock().isEmpty());
    EXPECT_EQ (askWhileTheLoopRuns (second, "--one \"two three\""), Answer::shown);
    EXPECT_EQ (heard, juce::StringArray ({ "--one \"two three\"" }));

    juce::KastolSingleInstance other (theirs);
    EXPECT_TRUE (other.acquire()) << "a copy with another configuration folder runs";

    // The running copy ends: the next start is the running copy.
    first = nullptr;
    EXPECT_TRUE (second.acquire());
    EXPECT_FALSE (juce::KastolSingleInstance (mine).acquire());

    temp.getFile().deleteRecursively();
}

// A running copy that no longer reads its requests (its message thread hangs)
// is not taken for one that showed its window: the second start hears no
// answer and says so. One that is still building its window is waited for.
TEST (SingleInstance, RegressionAHungRunningCopyIsToldFromOneThatAnswers)
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();

    juce::KastolSingleInstance first (folder);
    ASSERT_TRUE (first.acquire());
    first.markRunning();

    // Nothing runs the message loop while the second copy waits: the first
    // copy's requests lie unread, as in a copy whose message thread hangs.
    juce::KastolSingleInstance second (folder);
    ASSERT_FALSE (second.acquire());
    const auto asked = juce::Time::getMillisecondCounter();
    EXPECT_EQ (second.askRunningCopyToShow ({}), Answer::notAnswering);
    EXPECT_GE (juce::Time::getMillisecondCounter() - asked, (juce::uint32) juce::KastolSingleInstance::answerWaitMs)
        << "the answer is waited for";

    // Still starting (its window not up yet): the request is read once the
    // copy's loop runs, here after more than the usual wait.
    juce::TemporaryFile otherTemp;
    juce::KastolSingleInstance starting (otherTemp.getFile());
    ASSERT_TRUE (starting.acquire());
    juce::StringArray heard;
    starting.onSecondStart = [&heard] (const juce::String& commandLine) { heard.add (commandLine); };
    juce::KastolSingleInstance later (otherTemp.getFile());
    auto answer = std::async (std::launch::async, [&] { return later.askRunningCopyToShow ("late"); });
    EXPECT_EQ (answer.wait_for (std::chrono::milliseconds (juce::KastolSingleInstance::answerWaitMs + 1000)),
               std::future_status::timeout)
        << "a starting copy is given more time";
    while (answer.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (answer.get(), Answer::shown);
    EXPECT_EQ (heard, juce::StringArray ({ "late" }));

    folder.deleteRecursively();
    otherTemp.getFile().deleteRecursively();
}

// A lock file that cannot be opened where the program could otherwise write
// would let two copies share one configuration folder: the start is refused,
// and why is said. Where nothing can be written at all, nothing is shared.
TEST (SingleInstance, RegressionALockFileThatCannotBeOpenedRefusesTheStart)
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();

    const struct
    {
        const char* name;
        std::function<bool (const juce::File& lock)> make;
    } cases[] = {
        { "a folder in the lock's place", [] (const juce::File& lock) { return lock.createDirectory().wasOk(); } },
        { "a link in the lock's place", [&folder] (const juce::File& lock)
          { return folder.getChildFile ("elsewhere").createSymbolicLink (lock, true); } },
    };

    for (const auto& c : cases)
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        juce::KastolSingleInstance copy (folder);
        ASSERT_TRUE (c.make (copy.getLockFile())) << c.name;

        EXPECT_FALSE (copy.acquire()) << c.name;
        EXPECT_TRUE (copy.whyNoLock().contains (copy.getLockFile().getFullPathName())) << c.name << ": " << copy.whyNoLock();
    }

    // A folder that cannot be made (a file stands in its way): nothing is kept there.
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("a file"));
    juce::KastolSingleInstance nowhere (folder.getChildFile ("config"));
    EXPECT_TRUE (nowhere.acquire());
    EXPECT_TRUE (nowhere.whyNoLock().isEmpty());

    folder.deleteFile();
}
} // namespace

// A copy that is ending reads no more requests: a second start made then was
// told that it did not answer, and never started. It waits for the ending copy
// instead and takes the lock once that copy has let it go; a request already
// waiting is answered as "ending" as soon as the copy begins to end.
TEST (SingleInstance, RegressionASecondStartWaitsForAnEndingCopyAndThenStarts)
{
    juce::ScopedJuceInitialiser_GUI init;
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();

    auto first = std::make_unique<juce::KastolSingleInstance> (folder);
    ASSERT_TRUE (first->acquire());
    first->markRunning();

    juce::KastolSingleInstance second (folder);
    ASSERT_FALSE (second.acquire());
    EXPECT_FALSE (second.isRunningCopyEnding());

    // Asked while running, the copy then begins to end without reading.
    auto asked = std::async (std::launch::async, [&] { return second.askRunningCopyToShow ({}); });
    juce::Thread::sleep (200);
    first->markEnding();
    ASSERT_EQ (asked.wait_for (std::chrono::milliseconds (juce::KastolSingleInstance::answerWaitMs)),
               std::future_status::ready);
    EXPECT_EQ (asked.get(), Answer::ending);
    EXPECT_TRUE (second.isRunningCopyEnding());

    // The ending copy lets the lock go a moment later: the second start has it.
    auto taken = std::async (std::launch::async, [&] { return second.acquireOnceEnded(); });
    juce::Thread::sleep (300);
    EXPECT_NE (taken.wait_for (std::chrono::milliseconds (0)), std::future_status::ready) << "it waits while the copy ends";
    first = nullptr;
    ASSERT_EQ (taken.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_TRUE (taken.get());
    EXPECT_FALSE (juce::KastolSingleInstance (folder).acquire()) << "the second start holds the lock";

    temp.getFile().deleteRecursively();
}
