#include "app/KastolSingleInstance.h"

#include <gtest/gtest.h>

namespace
{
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
    juce::StringArray heard;
    first->onSecondStart = [&heard] (const juce::String& commandLine) { heard.add (commandLine); };

    juce::KastolSingleInstance second (mine);
    EXPECT_FALSE (second.acquire());
    EXPECT_TRUE (second.askRunningCopyToShow ("--one \"two three\""));
    first->readRequests();
    EXPECT_EQ (heard, juce::StringArray ({ "--one \"two three\"" }));

    juce::KastolSingleInstance other (theirs);
    EXPECT_TRUE (other.acquire()) << "a copy with another configuration folder runs";

    // The running copy ends: the next start is the running copy.
    first = nullptr;
    EXPECT_TRUE (second.acquire());
    EXPECT_FALSE (juce::KastolSingleInstance (mine).acquire());

    temp.getFile().deleteRecursively();
}
} // namespace
