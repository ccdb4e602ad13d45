#include <gtest/gtest.h>

#include "modules/KX_core/log/KXNotices.h"

#include <unistd.h>

#include <future>

namespace
{
// Writing never waits for the output: with a reader that does not read, the
// lines beyond what the queue holds are counted instead, and what is written
// comes in the order it was given.
TEST (LineWriter, AStreamNobodyReadsNeverHoldsUpTheCaller)
{
    int pipeFds[2];
    ASSERT_EQ (::pipe (pipeFds), 0);
    constexpr int lines = 3000;
    const juce::String padding = juce::String::repeatedString ("x", 1000);

    auto writer = std::make_unique<kx::LineWriter> (pipeFds[1]);
    auto writing = std::async (std::launch::async, [&]
    {
        for (int i = 0; i < lines; ++i)
            writer->write (juce::String (i) + " " + padding);
    });
    // The pipe holds 64 kB: the writer is stuck long before the callers are done.
    ASSERT_EQ (writing.wait_for (std::chrono::seconds (30)), std::future_status::ready) << "a caller waited on the output";

    auto reading = std::async (std::launch::async, [fd = pipeFds[0]]
    {
        std::string all;
        char buffer[65536];
        for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
            all.append (buffer, (size_t) n);
        return all;
    });
    writer = nullptr; // writes what is queued
    ::close (pipeFds[1]);
    const auto written = juce::StringArray::fromLines (juce::String (reading.get()));
    ::close (pipeFds[0]);

    int previous = -1, count = 0, dropped = 0;
    for (const auto& line : written)
    {
        if (line.startsWith ("("))
            dropped += line.fromFirstOccurrenceOf ("(", false, false).getIntValue();
        else if (line.isNotEmpty())
        {
            const auto number = line.getIntValue();
            EXPECT_GT (number, previous);
            previous = number;
            ++count;
        }
    }

    EXPECT_GT (dropped, 0) << "more lines than the queue holds were given while nothing was read";
    EXPECT_EQ (count + dropped, lines) << "every line is written or counted";
}
} // namespace
