#include "editor/effects/TapTempoManager.h"

int TapTempoManager::noteIndexFor (float f)
{
    // Upper bounds are inclusive. From 35 on each bound lies halfway between two
    // note lengths (a tie goes to the shorter note); the three lowest are not
    // midpoints, so a tapped sixteenth (15) reads as an eighth triplet.
    struct Range
    {
        float upTo;
        int index;
    };
    static constexpr Range ranges[] = { { 22.25f, 2 }, { 23.75f, 1 }, { 27.5f, 0 },  { 35.0f, 3 },   { 42.5f, 5 },   { 52.5f, 4 },
                                        { 70.0f, 6 },  { 85.0f, 8 },  { 105.0f, 7 }, { 140.0f, 9 },  { 170.0f, 11 }, { 210.0f, 10 } };
    for (const auto& r : ranges)
        if (f <= r.upTo)
            return r.index;
    return 12;
}

void TapTempoManager::tap (Clock::time_point now)
{
    const float bpm = tempoSource != nullptr ? (float) tempoSource() : 120.0f;

    const auto gapMs = std::chrono::duration_cast<std::chrono::milliseconds> (now - previousTap).count();
    const bool continues = hasPreviousTap && gapMs >= 0 && gapMs <= maximumGapMs;
    previousTap = now;
    hasPreviousTap = true;

    if (! continues)
    {
        tapCount = 0;
        intervalSumMs = 0;
        return;
    }

    ++tapCount;
    intervalSumMs += gapMs;
    const int averageMs = (int) (intervalSumMs / tapCount); // tapCount >= 1 here

    const float f = bpm * ((float) averageMs / 1000.0f);
    onTimeUpdate (averageMs, noteIndexFor (f));
}
