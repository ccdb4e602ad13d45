// The keeper's timing, on a clock of the test's own: what the player changes
// reaches the disk at the latest a few seconds after it, however long the
// changes go on.

#include "ShellTestSupport.h"

#include "app/KastolStateKeeper.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
using juce::KastolStateKeeper;

// A knob turned without a pause for half a minute, starting just after one of
// the keeper's looks (the worst case): every change is on disk at the latest
// maxDelayMs after the first change that was not.
TEST (StateKeeper, RegressionSteadyChangesAreWrittenAtTheLatestFiveSecondsAfterTheFirstUnsavedOne)
{
    shelltest::TempProperties temp;
    auto& properties = *temp.props;
    int knob = 0;
    properties.setValue ("knob", knob);
    ASSERT_TRUE (properties.save());
    juce::uint32 time = 1000000;
    KastolStateKeeper keeper (properties, [&] { properties.setValue ("knob", knob); }, [&] { return time; });

    const auto onDisk = [&properties]
    {
        juce::PropertiesFile saved (properties.getFile(), {});
        return saved.getIntValue ("knob", -1);
    };

    time += (juce::uint32) keeper.getNextLookDelayMs();
    keeper.check();
    ASSERT_EQ (onDisk(), 0);

    constexpr int turnedForMs = 30000;
    const auto firstChange = time + 1;
    auto firstUnsaved = firstChange;
    juce::String writes;
    int numWrites = 0;
    juce::uint32 longestWait = 0;

    for (knob = 1; (int) (time - firstChange) < turnedForMs; ++knob) // each change comes just after a look
    {
        time += (juce::uint32) keeper.getNextLookDelayMs();
        keeper.check();

        if (onDisk() == knob)
        {
            const auto waited = time - firstUnsaved;
            longestWait = juce::jmax (longestWait, waited);
            writes << " " << (int) waited;
            ++numWrites;
            firstUnsaved = time + 1;
        }
    }

    EXPECT_LE (longestWait, (juce::uint32) KastolStateKeeper::maxDelayMs)
        << "ms from the first unsaved change to each write:" << writes;
    EXPECT_GE (numWrites, (int) (turnedForMs / KastolStateKeeper::maxDelayMs)) << writes;

    std::cout << "ms from the first unsaved change to each write:" << writes << std::endl;

    // Once the knob rests, its last value is written at the look after the one that saw it.
    time += (juce::uint32) keeper.getNextLookDelayMs();
    keeper.check();
    time += (juce::uint32) keeper.getNextLookDelayMs();
    keeper.check();
    EXPECT_EQ (onDisk(), knob);
}
} // namespace
