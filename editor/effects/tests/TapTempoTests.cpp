/*
 * Feeds made-up tap times to the tap tempo manager and checks the delay time in milliseconds and
 * the note index it reports. The times are passed in, so no test waits or depends on the real
 * clock. The expected notes follow from f = ms x bpm / 1000: 500 ms at 120 gives 60, which the
 * bounds table maps to index 6.
 */
#include "editor/effects/TapTempoManager.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace
{
using namespace std::chrono;

struct Report
{
    int ms, note;
    bool operator== (const Report& o) const { return ms == o.ms && note == o.note; }
};

/** Taps at the given times (ms after a start) and collects what is reported after
    each tap (nothing: no report). */
std::vector<std::optional<Report>> run (std::vector<double> tapTimesMs, std::optional<int> bpm)
{
    // A new manager for each run, so no series carries over from one case to the next.
    TapTempoManager manager;
    if (bpm)
        manager.setTempoSource ([b = *bpm] { return b; });
    std::optional<Report> last;
    manager.onTimeUpdate = [&last] (int ms, int note) { last = Report { ms, note }; };

    std::vector<std::optional<Report>> reports;
    // An hour past the clock's epoch, so that a tap at 0 ms differs from a default time point.
    const auto start = TapTempoManager::Clock::time_point {} + hours (1);
    for (auto t : tapTimesMs)
    {
        // Cleared before the tap, so a tap without a report yields an empty entry and not the
        // previous report again.
        last.reset();
        manager.tap (start + duration_cast<TapTempoManager::Clock::duration> (duration<double, std::milli> (t)));
        reports.push_back (last);
    }
    return reports;
}

const std::optional<Report> none;
std::optional<Report> r (int ms, int note) { return Report { ms, note }; }
} // namespace

TEST (TapTempo, SequencesOfTaps)
{
    struct Case
    {
        const char* what;
        std::vector<double> taps;
        // Empty installs no tempo source at all, which differs from a source that returns 0.
        std::optional<int> bpm;
        std::vector<std::optional<Report>> expected;
    };
    // In the series 0, 400, 900, 1500 the averages are 400, 900 / 2 = 450 and 1500 / 3 = 500. In
    // the restart case the gap from 500 to 2500 is exactly 2000, so the next report is 600 alone,
    // not averaged with the earlier 500.
    const std::vector<Case> cases = {
        { "first tap starts, 500 ms at 120 is a quarter", { 0, 500 }, 120, { none, r (500, 6) } },
        { "250 ms at 120 is an eighth", { 0, 250, 500 }, 120, { none, r (250, 3), r (250, 3) } },
        { "every interval of the series is averaged", { 0, 400, 900, 1500 }, 120, { none, r (400, 4), r (450, 6), r (500, 6) } },
        { "integer average", { 0, 500, 1001 }, 120, { none, r (500, 6), r (500, 6) } },
        { "a sub-millisecond remainder is dropped", { 0, 500.9 }, 120, { none, r (500, 6) } },
        { "f = 35 exactly at 140 goes to the shorter note", { 0, 250 }, 140, { none, r (250, 3) } },
        { "1500 ms at 120 is a dotted half", { 0, 1500 }, 120, { none, r (1500, 10) } },
        { "a sixteenth reads as an eighth triplet", { 0, 125 }, 120, { none, r (125, 2) } },
        { "f = 24 is a sixteenth", { 0, 200 }, 120, { none, r (200, 0) } },
        { "f = 22.2 is an eighth triplet", { 0, 185 }, 120, { none, r (185, 2) } },
        { "f = 23 is a dotted sixteenth", { 0, 191.7 }, 120, { none, r (191, 1) } },
        { "1999 ms keeps the series", { 0, 1999 }, 120, { none, r (1999, 12) } },
        { "2000 ms starts a new one", { 0, 500, 2500, 3100 }, 120, { none, r (500, 6), none, r (600, 8) } },
        { "two taps at the same instant", { 0, 0, 0 }, 120, { none, r (0, 2), r (0, 2) } },
        { "no tempo source: 120", { 0, 1000 }, std::nullopt, { none, r (1000, 9) } },
        { "the tempo only moves the note", { 0, 1000 }, 60, { none, r (1000, 6) } },
        { "a tempo of 0", { 0, 1000 }, 0, { none, r (1000, 2) } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (run (c.taps, c.bpm), c.expected) << c.what;
}

TEST (TapTempo, NoteBoundsAreInclusive)
{
    // Each bound appears with a value just above it. The bounds are multiples of 0.25, exact in a
    // float, so equality is really tested. The indices do not rise in step with f.
    const std::vector<std::pair<float, int>> table = {
        { 0.0f, 2 },     { 22.25f, 2 }, { 22.26f, 1 }, { 23.75f, 1 },  { 23.76f, 0 },  { 27.5f, 0 },   { 27.6f, 3 },
        { 35.0f, 3 },    { 35.1f, 5 },  { 42.5f, 5 },  { 42.6f, 4 },   { 52.5f, 4 },   { 52.6f, 6 },   { 70.0f, 6 },
        { 70.1f, 8 },    { 85.0f, 8 },  { 85.1f, 7 },  { 105.0f, 7 },  { 105.1f, 9 },  { 140.0f, 9 },  { 140.1f, 11 },
        { 170.0f, 11 },  { 170.1f, 10 }, { 210.0f, 10 }, { 210.1f, 12 }, { 1.0e9f, 12 },
    };
    for (auto [f, index] : table)
        EXPECT_EQ (TapTempoManager::noteIndexFor (f), index) << f;
}

TEST (TapTempo, LongSeriesKeepAveraging)
{
    TapTempoManager manager;
    int lastMs = -1;
    manager.onTimeUpdate = [&] (int ms, int) { lastMs = ms; };
    auto t = TapTempoManager::Clock::time_point {} + hours (1);
    // Gaps of 1999 ms keep one series going. The 1199999 intervals add up to 2398798001 ms, more
    // than a signed 32-bit integer holds, so the sum needs a wider type.
    for (int i = 0; i < 1200000; ++i, t += milliseconds (1999))
        manager.tap (t);
    EXPECT_EQ (lastMs, 1999);
}
